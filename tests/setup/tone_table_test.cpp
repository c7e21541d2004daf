/*
 * Runs sendToneTable on its own and checks the command it sends, the 256-byte threshold table in
 * lineProcessing, the time that passes before sending and the release of its working buffer.
 * prepare identifies the scanner, writes the decisions and attributes for the step and marks the
 * threshold table, so a test calls it before the step. The host tables differ from one 256-byte
 * stretch to the next, so a wrong offset shows in the data the scripted transport recorded. Two
 * further tests make the allocation and the command fail.
 */
#include "setup/tone_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "lines/line_processing.h"
#include "platform/global_memory.h"
#include "setup_fixture.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes identity() {
    Bytes table(256);
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
    return table;
}

// A host table whose every byte tells where it came from: byte k holds (k * 7 + k / 256) & 0xFF.
Bytes hostTable(std::size_t bytes) {
    Bytes table(bytes);
    // The k / 256 term keeps the 256-byte stretches apart: 256 * 7 is a multiple of 256, so
    // without it byte 256 would repeat byte 0. With it byte 0 holds 0 and byte 256 holds 1.
    for (std::size_t k = 0; k < bytes; ++k) table[k] = static_cast<std::uint8_t>(k * 7 + k / 256);
    return table;
}

// Both numbers count bytes, not table entries, and nothing checks them: from + count must stay
// within the table.
Bytes slice(const Bytes& table, std::size_t from, std::size_t count) {
    return Bytes(table.begin() + from, table.begin() + from + count);
}

// Turns one-byte entries into two-byte ones, low byte first with a zero high byte, so 4096 entries
// become 8192 bytes.
Bytes widened(const Bytes& bytes) {
    Bytes out;
    for (std::uint8_t b : bytes) {
        out.push_back(b);
        out.push_back(0);
    }
    return out;
}

class ToneTable : public SetupStep {
protected:
    // The decisions sendScanMode would have made, set directly.
    struct Pass {
        std::uint16_t passType = 1;
        std::uint16_t channelIndex = 0;
        std::uint16_t bytesPerSample = 1;
        bool bilevel = false;
        bool plainThreshold = true;
        bool interpolateX = false;
    };
    // useScanner refills the block with defaults, so it has to run before the set calls. The block
    // receives only the address of the table's bytes, so the caller's vector must outlive the
    // step.
    void prepare(const Pass& pass, std::uint16_t toneFlags, std::uint16_t sizeCode, const Bytes* table) {
        useScanner();
        scanState.decisions.passType = pass.passType;
        scanState.decisions.channelIndex = pass.channelIndex;
        scanState.decisions.bytesPerSample = pass.bytesPerSample;
        scanState.decisions.bilevel = pass.bilevel;
        scanState.decisions.plainThreshold = pass.plainThreshold;
        scanState.decisions.interpolateX = pass.interpolateX;
        set16(attributes::toneFlags, toneFlags);
        set16(attributes::toneTableSize, sizeCode);
        setPointer(attributes::toneTable, table != nullptr ? table->data() : nullptr);
        // A marker no expected table consists of, so a threshold table the step left alone can be
        // told from one it filled.
        std::memset(lineProcessing.thresholdTable, 0xEE, sizeof lineProcessing.thresholdTable);
    }
    Bytes thresholdTable() const {
        return Bytes(lineProcessing.thresholdTable, lineProcessing.thresholdTable + 256);
    }
};

const Bytes kStale(256, 0xEE);

TEST_F(ToneTable, WhatGoesToTheScanner) {
    // Three passes of 4096 two-byte entries, 24576 bytes: the largest layout a case needs. The
    // last case reads its final 8192 bytes, from 16384.
    const Bytes table = hostTable(3 * 4096 * 2);
    struct Case {
        const char* name;
        Pass pass;
        std::uint16_t toneFlags, sizeCode;
        bool withTable;
        std::array<std::uint8_t, 3> bytes7to9;
        Bytes sent;
        Bytes threshold;
    };
    // Bytes 7 and 8 are the data length, high byte first; byte 9 holds the pass in its top two
    // bits and 1 in bit 0 when entries go out as two bytes. A pass starts at channelIndex *
    // entries * bytesPerSample in the host table: second pass, 1024 two-byte entries, gives 1 *
    // 1024 * 2 = 2048. Without flag 0x0008 or without a pointer, 256 identity bytes go out
    // whatever the size code says.
    const Case cases[] = {
        {"no table flag", {}, 0x00F7, 1, true, {0x01, 0x00, 0x00}, identity(), identity()},
        {"flag, null table", {}, 0x0008, 1, false, {0x01, 0x00, 0x00}, identity(), identity()},
        {"no table, 1024 entries", {.passType = 4}, 0, 4, true, {0x01, 0x00, 0x80}, identity(), identity()},
        {"no table, 4096 entries", {.passType = 8}, 0, 16, false, {0x01, 0x00, 0xC0}, identity(), identity()},
        {"mono, 256", {}, 0x0008, 1, true, {0x01, 0x00, 0x00}, slice(table, 0, 256), kStale},
        {"size code 2 is 256",
         {.passType = 2},
         0x0008,
         2,
         true,
         {0x01, 0x00, 0x40},
         slice(table, 0, 256),
         kStale},
        {"size code 0 is 256",
         {.passType = 4, .channelIndex = 1},
         0x0008,
         0,
         true,
         {0x01, 0x00, 0x80},
         slice(table, 256, 256),
         kStale},
        {"third pass, 256",
         {.passType = 8, .channelIndex = 2},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0xC0},
         slice(table, 512, 256),
         kStale},
        {"second pass, 1024 two-byte",
         {.passType = 4, .channelIndex = 1, .bytesPerSample = 2},
         0x0008,
         4,
         true,
         {0x08, 0x00, 0x81},
         slice(table, 2048, 2048),
         kStale},
        {"mono, 4096 two-byte",
         {.bytesPerSample = 2},
         0x0008,
         16,
         true,
         {0x20, 0x00, 0x01},
         slice(table, 0, 8192),
         kStale},
        {"third pass, 4096 one-byte",
         {.passType = 8, .channelIndex = 2},
         0x0008,
         16,
         true,
         {0x20, 0x00, 0xC1},
         widened(slice(table, 8192, 4096)),
         kStale},
        {"first pass, 1024 one-byte",
         {.passType = 2},
         0x0008,
         4,
         true,
         {0x08, 0x00, 0x41},
         widened(slice(table, 0, 1024)),
         kStale},
        {"library thresholds, 256",
         {.bilevel = true, .plainThreshold = true, .interpolateX = true},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0x00},
         identity(),
         slice(table, 0, 256)},
        {"library thresholds, 256, second pass",
         {.passType = 4, .channelIndex = 1, .bilevel = true, .plainThreshold = true, .interpolateX = true},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0x80},
         identity(),
         slice(table, 256, 256)},
        {"scanner thresholds",
         {.bilevel = true, .plainThreshold = true, .interpolateX = false},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0x00},
         slice(table, 0, 256),
         kStale},
        {"dithered",
         {.bilevel = true, .plainThreshold = false, .interpolateX = true},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0x00},
         slice(table, 0, 256),
         kStale},
        {"grey, interpolated",
         {.bilevel = false, .plainThreshold = true, .interpolateX = true},
         0x0008,
         1,
         true,
         {0x01, 0x00, 0x00},
         slice(table, 0, 256),
         kStale},
        // The scanner applies the host's curve; the library's threshold must not apply it again.
        {"library thresholds, 1024",
         {.bilevel = true, .plainThreshold = true, .interpolateX = true},
         0x0008,
         4,
         true,
         {0x08, 0x00, 0x01},
         widened(slice(table, 0, 1024)),
         identity()},
        {"library thresholds, 4096 two-byte",
         {.passType = 8,
          .channelIndex = 2,
          .bytesPerSample = 2,
          .bilevel = true,
          .plainThreshold = true,
          .interpolateX = true},
         0x0008,
         16,
         true,
         {0x20, 0x00, 0xC1},
         slice(table, 16384, 8192),
         identity()},
    };
    for (const Case& c : cases) {
        prepare(c.pass, c.toneFlags, c.sizeCode, c.withTable ? &table : nullptr);
        // Read after prepare, so the 800 ms checked below cover the step alone and not the
        // identification.
        const std::uint32_t start = clock.now();
        EXPECT_EQ(sendToneTable(), STEP_OK) << c.name;
        const RecordedCommand& command = onlyCommand();
        const std::vector<std::uint8_t> bytes{
            0x55, 0, 0x27, 0, 0, 0, 0, c.bytes7to9[0], c.bytes7to9[1], c.bytes7to9[2]};
        EXPECT_EQ(command.bytes, bytes) << c.name;
        EXPECT_EQ(command.inLength, 0u) << c.name;
        EXPECT_EQ(command.outLength, c.sent.size()) << c.name;
        EXPECT_EQ(command.outData, c.sent) << c.name;
        EXPECT_EQ(command.tick - start, 800u) << c.name;
        EXPECT_EQ(thresholdTable(), c.threshold) << c.name;
        // The working buffer must be gone after a successful send too, not only after a failure.
        EXPECT_EQ(platform::liveAllocations(), 0) << c.name;
        // onlyCommand expects exactly one recorded command, so the next case needs an empty list.
        // The command reference points into this vector, which is why the clearing comes after the
        // last check.
        transport.commands.clear();
    }
}

TEST_F(ToneTable, NoWorkingBufferSendsNothing) {
    const Bytes table = hostTable(256);
    prepare({.bilevel = true, .plainThreshold = true, .interpolateX = true}, 0x0008, 1, &table);
    // Armed after prepare, so that only the step meets the failure. These decisions would
    // otherwise fill the threshold table; finding it still stale shows that the allocation comes
    // before both that write and the command.
    platform::failAllocationAfter(1);
    EXPECT_EQ(sendToneTable(), STEP_OUT_OF_MEMORY);
    EXPECT_TRUE(transport.commands.empty());
    EXPECT_EQ(thresholdTable(), kStale);
}

TEST_F(ToneTable, FailedCommandGivesTheBufferBack) {
    for (std::uint32_t result : {1u, 2u}) {
        prepare({}, 0, 1, nullptr);
        // A queued reply is used up by one command, so each round queues its own. The result must
        // come back unchanged as the step's result, with the buffer freed and the identity
        // thresholds already in place.
        transport.queue(OP_SEND_TONE_TABLE, {result, {}});
        EXPECT_EQ(sendToneTable(), static_cast<StepResult>(result));
        EXPECT_EQ(platform::liveAllocations(), 0);
        EXPECT_EQ(thresholdTable(), identity());
    }
}

}  // namespace
}  // namespace quillon::test
