// Functions the loaded TALVEX32 transport may export by name beyond its two ordinals, found at
// run time: the host imports nothing of the transport, so it loads beside any transport.
#pragma once

#include <cstdint>

namespace quillon::host {

// The address of the transport's export `name`, or null when the loaded transport has none.
void* transportFunction(const char* name);

// The largest data phase the transport takes on the scanner it attached; 0 when it does not
// say. Linux: the transport's talvexMaxTransfer. Windows, where the transport exports only its
// two ordinals: the adapter's limit for the scanner named in TALVEX_DEVICE, asked of the system.
std::uint32_t transportMaxTransfer();

}  // namespace quillon::host
