/*
 * Plays the scanner's side of the transport. Each command is first copied into a log, then
 * answered by the responder, a queued reply or the opcode's default, in that order, and at last
 * the virtual clock moves on. The constructor registers the object as the process-wide backend, so
 * a test creates it before the driver sends anything.
 */
#include "scripted_transport.h"

#include <algorithm>
#include <cstring>

#include "virtual_clock.h"

namespace quillon::test {

ScriptedTransport::ScriptedTransport(VirtualClock* clock) : clock_(clock) { setTransportBackend(this); }

ScriptedTransport::~ScriptedTransport() {
    // A double created later has taken over the registration by then and must keep it.
    if (transportBackend() == this) setTransportBackend(nullptr);
}

void ScriptedTransport::queue(std::uint8_t opcode, Reply reply) {
    queued_[opcode].push_back(std::move(reply));
}

void ScriptedTransport::queueRepeated(std::uint8_t opcode, Reply reply, int times) {
    for (int i = 0; i < times; ++i) queue(opcode, reply);
}

void ScriptedTransport::setDefault(std::uint8_t opcode, Reply reply) { defaults_[opcode] = std::move(reply); }

std::uint32_t ScriptedTransport::execute(CommandSlot& slot, DataPhase& in, DataPhase& out) {
    RecordedCommand command;
    command.bytes.assign(slot.commandBytes, slot.commandBytes + slot.commandLength);
    command.timeoutSeconds = slot.timeoutSeconds;
    command.inLength = in.length;
    command.outLength = out.length;
    // With a null buffer outLength still records the size the caller claimed.
    if (out.length != 0 && out.buffer != nullptr) command.outData.assign(out.buffer, out.buffer + out.length);
    command.tick = clock_ != nullptr ? clock_->now() : 0;
    // Read before the move below empties command.
    const std::uint8_t opcode = command.opcode();
    commands.push_back(std::move(command));

    Reply reply;
    // References into a std::map stay valid, so a responder may queue further replies meanwhile.
    auto& pending = queued_[opcode];
    std::optional<Reply> answered = responder ? responder(commands.back()) : std::nullopt;
    if (answered) {
        reply = std::move(*answered);
    } else if (!pending.empty()) {
        reply = std::move(pending.front());
        pending.pop_front();
    } else if (auto it = defaults_.find(opcode); it != defaults_.end()) {
        // Copied, not moved, because the default has to serve again.
        reply = it->second;
    }
    if (in.buffer != nullptr && !reply.data.empty()) {
        // A short reply leaves the rest of the buffer as it was; a long one is cut.
        std::memcpy(in.buffer, reply.data.data(), std::min<std::size_t>(reply.data.size(), in.length));
    }
    // Moved after recording, so tick is the time of sending.
    if (clock_ != nullptr) clock_->advance(msPerCommand);
    return reply.result;
}

std::uint32_t ScriptedTransport::attach(const std::uint16_t words[4]) {
    attaches.push_back({words[0], words[1], words[2], words[3]});
    return 0;
}

std::vector<RecordedCommand> ScriptedTransport::withOpcode(std::uint8_t opcode) const {
    std::vector<RecordedCommand> found;
    for (const auto& command : commands)
        if (command.opcode() == opcode) found.push_back(command);
    return found;
}

std::vector<std::uint8_t> ScriptedTransport::opcodes() const {
    std::vector<std::uint8_t> found;
    for (const auto& command : commands) found.push_back(command.opcode());
    return found;
}

std::vector<std::uint8_t> inquiryData(const InquiryFields& fields) {
    std::vector<std::uint8_t> data(96, 0);
    data[0] = fields.deviceType;
    // A revision of fewer than four characters leaves zeros behind it.
    for (std::size_t i = 0; i < 4 && i < fields.revision.size(); ++i) data[32 + i] = fields.revision[i];
    data[57] = fields.features;
    data[58] = fields.halftone;
    data[62] = fields.modelCode;
    data[63] = fields.options;
    data[65] = fields.toneA;
    data[66] = fields.toneInfo;
    data[67] = fields.modeExtra;
    data[71] = fields.extended;
    return data;
}

std::vector<std::uint8_t> senseData(std::uint8_t classByte, std::uint8_t detail1, std::uint8_t detail2) {
    return {classByte, detail1, detail2, 0};
}

}  // namespace quillon::test
