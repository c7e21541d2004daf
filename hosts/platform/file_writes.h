// Writes of a writer's bytes to its stream, with the C library's reason on failure.
#pragma once

#include <cstddef>
#include <cstdio>

namespace quillon::host {

// Writes `size` bytes, or returns false with errno set.
bool writeAll(std::FILE* file, const void* data, std::size_t size);

// The stream's buffer out to its file, or false with errno set.
bool flushAll(std::FILE* file);

// The same for a block a writer has gathered itself: after what the stream holds, straight to
// its file, where the stream's buffer would only copy it once more.
bool writeBlock(std::FILE* file, const void* data, std::size_t size);

}  // namespace quillon::host
