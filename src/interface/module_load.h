// What happens when the library is loaded into a process.
#pragma once

namespace quillon {

// Puts the command table and the exchange descriptors in place. Cannot fail.
void loadModule();

// Tests only: back to the state just after load, buffers given back, no profile selected.
void resetModuleForTests();

}  // namespace quillon
