/*
 * Answers the driver's exports from one shared DriverScript, so that a test decides what the host
 * is told. A start copies the script's geometry into the block and loads the line counter. Each
 * image read then takes the next scripted answer, fills the buffer and counts the lines down, and
 * the counter refills at the end of a pass. The counter lives outside the script, so a start has
 * to come before the first read.
 */
#include "scripted_driver.h"

#include <algorithm>
#include <cstring>

#include "quillon.h"

namespace quillon::host::test {

DriverScript& driverScript() {
    static DriverScript script;
    return script;
}

namespace {
std::uint32_t left = 0;  // lines of the pass still to come
}

}  // namespace quillon::host::test

using quillon::host::test::DriverScript;
using quillon::host::test::driverScript;

extern "C" {

void QUILLON_CALL vInitializeScanner(QuillonDeviceInfoBlock* block) { block->header.status = 1; }
void QUILLON_CALL vScannerCapability(QuillonCapabilityBlock* block) { block->header.status = 1; }
void QUILLON_CALL vDefaultAttribute(QuillonScanAttributeBlock* block) { block->header.status = 1; }

void QUILLON_CALL vScannerStartScan(QuillonScanAttributeBlock* block) {
    auto& script = driverScript();
    ++script.starts;
    block->header.status = script.startStatus;
    block->lineWidth = script.lineWidth;
    block->lineCount = script.lineCount;
    quillon::host::test::left = script.lineCount;
}

// Every line's bytes are its number in the pass.
void QUILLON_CALL vScannerGetImage(QuillonImageRequestBlock* block) {
    auto& script = driverScript();
    using quillon::host::test::left;
    // A default Read has delivered -1 and leftOff 0, which gives the true counts.
    const DriverScript::Read read = script.readsSeen < static_cast<int>(script.reads.size())
                                        ? script.reads[static_cast<std::size_t>(script.readsSeen)]
                                        : DriverScript::Read{};
    ++script.readsSeen;
    block->header.status = read.status;
    // A failed read leaves the buffer, both counts and the counter as they were.
    if (read.status != QUILLON_STATUS_LINES_DELIVERED) return;
    const auto asked = static_cast<std::uint32_t>(block->linesRequested);
    const std::uint32_t n =
        read.delivered >= 0 ? static_cast<std::uint32_t>(read.delivered) : std::min(asked, left);
    // A scripted count may exceed the request; writing stops at the lines asked for, though
    // linesDelivered reports the scripted number. With 6 lines and 4 left, the first line is
    // filled with 2.
    for (std::uint32_t i = 0; i < std::min(n, asked); ++i)
        std::memset(block->outputBuffer + i * script.lineWidth, static_cast<int>(script.lineCount - left + i),
                    script.lineWidth);
    // Capped, because the unsigned counter would wrap below zero.
    left -= std::min(n, left);
    block->linesDelivered = static_cast<std::int32_t>(n);
    block->linesLeft = static_cast<std::int32_t>(left) + read.leftOff;
    if (left == 0) left = script.lineCount;  // the next pass
}

void QUILLON_CALL vScannerAbortScan(void* block) {
    ++driverScript().aborts;
    static_cast<QuillonBlockHeader*>(block)->status = 1;
}

}  // extern "C"
