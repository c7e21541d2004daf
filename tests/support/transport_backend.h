// The transport seen by the driver in tests: the two entry points forward to a backend,
// either a scripted double or the emulated scanner.
#pragma once

#include <cstdint>

#include "command/command_table.h"

namespace quillon::test {

class TransportBackend {
public:
    virtual ~TransportBackend() = default;
    virtual std::uint32_t execute(CommandSlot& slot, DataPhase& in, DataPhase& out) = 0;
    virtual std::uint32_t attach(const std::uint16_t words[4]) = 0;
};

// The backend the entry points forward to; null makes every command a transport failure.
void setTransportBackend(TransportBackend* backend);
TransportBackend* transportBackend();

}  // namespace quillon::test
