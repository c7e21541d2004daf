// Functions the loaded TALVEX32 transport may export by name beyond its two ordinals, found at
// run time: the host imports nothing of the transport, so it loads beside any transport.
#pragma once

namespace quillon::host {

// The address of the transport's export `name`, or null when the loaded transport has none.
void* transportFunction(const char* name);

}  // namespace quillon::host
