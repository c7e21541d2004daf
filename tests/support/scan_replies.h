// Scripted answers of a scanning device: data status and scanned lines.
#pragma once

#include <cstdint>
#include <vector>

#include "scripted_transport.h"

namespace quillon::test {

// DATA STATUS: byte 0 is 0 when data is ready; W and H low byte first.
inline Reply dataStatus(std::uint8_t notReady, std::uint16_t w, std::uint16_t h) {
    return {0,
            {notReady, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
             static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8), 0}};
}

}  // namespace quillon::test

namespace quillon::test {

// Answers READ commands with consecutive scanned lines; sample i of line j is value(j, i).
class LineSource {
public:
    LineSource(ScriptedTransport& transport, std::uint16_t lineBytes) : lineBytes_(lineBytes) {
        transport.responder = [this](const RecordedCommand& command) -> std::optional<Reply> {
            if (command.opcode() != OP_READ) return std::nullopt;
            const unsigned lines = (command.bytes[3] << 8) | command.bytes[4];
            Reply reply;
            for (unsigned k = 0; k < lines; ++k, ++next_)
                for (unsigned i = 0; i < lineBytes_; ++i) reply.data.push_back(value(next_, i));
            return reply;
        };
    }
    static std::uint8_t value(unsigned line, unsigned sample) {
        return static_cast<std::uint8_t>(line * 31 + sample * 7 + 3);
    }
    unsigned linesSent() const { return next_; }

private:
    std::uint16_t lineBytes_;
    unsigned next_ = 0;
};

}  // namespace quillon::test
