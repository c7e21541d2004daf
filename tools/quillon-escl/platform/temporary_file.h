// A file of the process's own for an image that must be complete before it is sent (TIFF):
// gone when closed, or when the process ends.
#pragma once

#include <cstdio>

namespace quillon::escl {

// Opened for reading and writing, binary; null when none can be made. On Linux an unnamed
// file (tmpfile); on Windows one in the user's temporary folder, deleted on close (the C
// runtime's tmpfile would make it in the drive's root, which a user may not write).
std::FILE* openTemporaryFile();

}  // namespace quillon::escl
