// Faults from the settings: each kind, and how occurrences are counted.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace talvex::test {
namespace {

// There is no SetUp here, because fault rules are part of the power-on settings: each test powers
// the device on with its own.
class Faults : public DeviceTest {
protected:
    // Entry i is the answer to the command sent as number i + 1, whether or not the device carried
    // it out.
    std::vector<std::uint32_t> testUnitReadyResults(int count) {
        std::vector<std::uint32_t> results;
        for (int i = 0; i < count; ++i) results.push_back(run({0x00, 0, 0, 0, 0, 0}).result);
        return results;
    }
    using Results = std::vector<std::uint32_t>;
};

TEST_F(Faults, OccurrencesSelectTheCommands) {
    struct Case {
        const char* fault;
        Results results;  // of six TEST UNIT READY
    };
    // The part after @ picks occurrences counted from 1: a single one, a range, or n+ for all from
    // n on; without it every occurrence is hit. A command may be written by name, in lower case
    // with spaces, as an opcode, or as * for any command. With busy*3 the second command is turned
    // away three times, so it is carried out only as the fifth one sent.
    const Case cases[] = {
        {"TEST_UNIT_READY@2:transport", {0, 2, 0, 0, 0, 0}},
        {"TEST_UNIT_READY@2-3:result=7", {0, 7, 7, 0, 0, 0}},
        {"TEST_UNIT_READY@5+:transport", {0, 0, 0, 0, 2, 2}},
        {"every 2 TEST_UNIT_READY:result=9", {0, 9, 0, 9, 0, 9}},
        {"test unit ready:transport", {2, 2, 2, 2, 2, 2}},
        {"0x00@1:transport", {2, 0, 0, 0, 0, 0}},
        {"READ@1:transport", {0, 0, 0, 0, 0, 0}},
        {"*@3:result=0x10", {0, 0, 16, 0, 0, 0}},
        {"TEST_UNIT_READY@2:busy*3", {0, 3, 3, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Powering on again also restarts the counting, so each case begins at occurrence 1.
        powerOn(std::string("warmup-ms=0; fault=") + c.fault);
        EXPECT_EQ(testUnitReadyResults(6), c.results);
    }
}

TEST_F(Faults, BusyRepeatsDoNotCountAsOccurrences) {
    // Of five READs sent, the first is carried out, the next two are busy, the fourth is carried
    // out as occurrence 2, and the fifth is occurrence 3 and fails. If busy answers were counted,
    // the transport fault would strike at the third.
    powerOn("warmup-ms=0; data-ready-ms=0; fault=READ@2:busy*2; fault=READ@3:transport");
    startScan(0x41);
    EXPECT_EQ(read(1, 2550).result, 0u);
    EXPECT_EQ(read(1, 2550).result, 3u);
    EXPECT_EQ(read(1, 2550).result, 3u);
    EXPECT_EQ(read(1, 2550).result, 0u) << "the second READ carried out at its third attempt";
    EXPECT_EQ(device->linesSent(), 2u);
    EXPECT_EQ(read(1, 2550).result, 2u);
}

TEST_F(Faults, CheckConditionsCarryTheirSense) {
    powerOn("warmup-ms=0; fault=SCAN@1:check=83,80,01");
    ASSERT_EQ(modeSelect(modePage()), 0u);
    ASSERT_EQ(setWindow(windowList(0, 0, 99, 99)), 0u);
    EXPECT_EQ(start(0x41), 1u);
    EXPECT_EQ(sense(), (Bytes{0x83, 0x80, 0x01}));
    EXPECT_EQ(device->phase(), ScanPhase::idle) << "the faulted command was not carried out";
    // The rule covers the first SCAN only, and the mode page and window outlive it, so the same
    // start now succeeds without a new set-up.
    EXPECT_EQ(start(0x41), 0u);
}

// A short transfer is an underrun the transport reports (2), unless the rule hides it as a
// transport that loses the underrun would; either way the rest of the buffer stays as it was.
TEST_F(Faults, ShortTransfersLeaveTheRestOfTheBuffer) {
    // Without a number, short moves half of the transfer: 100 of 200 bytes, so index 99 is the
    // last one written. A number is a limit in bytes, so 5 stops after index 4 and 400 has no
    // effect on 200 bytes.
    powerOn(
        "warmup-ms=0; data-ready-ms=0; fault=READ@1:short; fault=READ@2:short-hidden=5; "
        "fault=READ@3:short=400; fault=INQUIRY@1:short; fault=INQUIRY@2:short-hidden");
    startScan(0x41, modePage(), 99, 99);
    Reply r = read(2, 200);
    EXPECT_EQ(r.result, 2u) << "the underrun is reported";
    EXPECT_EQ(r.in[99], 255);
    EXPECT_EQ(r.in[100], 0xEE);
    r = read(2, 200);
    EXPECT_EQ(r.result, 0u) << "the underrun is hidden";
    EXPECT_EQ(r.in[4], 255);
    EXPECT_EQ(r.in[5], 0xEE);
    EXPECT_EQ(read(2, 200).result, 0u) << "a limit above the transfer moves it whole";
    // Three READs of two lines each count as six, although the first two delivered only 100 and 5
    // bytes. A caller cannot get the missing part by reading again.
    EXPECT_EQ(device->linesSent(), 6u) << "the lines are gone all the same";
    r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.in[47], 0);
    EXPECT_EQ(r.in[48], 0xEE) << "half of the 96 bytes";
    r = run({0x12, 0, 0, 0, 0x60, 0}, {}, 96);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.in[48], 0xEE);
    EXPECT_NE(trace->text().find("underrun, 48 of 96 bytes"), std::string::npos);
}

// Rules that answer in place of the device count from the first arrival, warm or not.
TEST_F(Faults, AnswersInPlaceOfTheDeviceApplyDuringTheWarmUp) {
    struct Case {
        const char* rule;
        std::uint32_t result;
        Bytes sense;  // after a check condition
    };
    const Case cases[] = {
        {"never-ready", 1, {0x81, 0x01, 0x00}},
        {"check=82,01,00", 1, {0x82, 0x01, 0x00}},
        {"transport", 2, {}},
        {"result=7", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // The clock is not advanced, so the device is still warming up at both commands. The first
        // gets the rule's answer instead of busy, and the second shows that the rule used up its
        // single occurrence.
        powerOn(std::string("warmup-ms=5000; fault=TEST_UNIT_READY@1:") + c.rule);
        EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).result, c.result) << "not swallowed by the warm-up";
        // Sense is requested only for the rows that end in a check condition.
        if (!c.sense.empty()) {
            EXPECT_EQ(sense(), c.sense);
        }
        EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).result, 3u) << "then the warm-up as usual";
    }
}

TEST_F(Faults, NeverReady) {
    // The same action works differently by command: DATA STATUS succeeds but keeps reporting 1 in
    // its first byte, while TEST UNIT READY fails with a check condition.
    powerOn(
        "warmup-ms=0; data-ready-ms=0; fault=DATA_STATUS:never-ready; fault=TEST_UNIT_READY@2:never-ready");
    startScan(0x41);
    // Ten minutes of simulated time, so a status that is still not ready cannot be an ordinary
    // delay.
    clock.advanceUs(600'000'000);
    EXPECT_EQ(dataStatus()[0], 1u);
    EXPECT_EQ(read(1, 2550).result, 0u) << "only the status says so";
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).result, 0u);
    EXPECT_EQ(run({0x00, 0, 0, 0, 0, 0}).result, 1u);
    EXPECT_EQ(sense(), (Bytes{0x81, 0x01, 0x00}));
}

TEST_F(Faults, AnotherModelAfterIdentification) {
    powerOn("warmup-ms=0; fault=INQUIRY@2:model=0x57");
    // Every call sends an INQUIRY, so the checks below are themselves occurrences 1, 2 and 3.
    // Unlike the other actions with @2, this one stays in force after its occurrence.
    auto model = [&] { return run({0x12, 0, 0, 0, 0x60, 0}, {}, 96).in[62]; };
    EXPECT_EQ(model(), 0x50);
    EXPECT_EQ(model(), 0x57);
    EXPECT_EQ(model(), 0x57) << "and from then on";
}

TEST(FaultSyntax, MalformedRulesAreRefusedWithTheirText) {
    // Among the limits tested: occurrences start at 1 and ranges must ascend, a check needs three
    // sense bytes, each at most FF, a model must fit in one byte, and "every" needs a number and
    // cannot be combined with @.
    const char* bad[] = {
        "READ",
        "READ@0:busy",
        "READ@x:busy",
        "FOO@1:busy",
        "READ@1:explode",
        "READ@1:busy*0",
        "SCAN:check=82,01",
        "SCAN:check=82,01,100",
        "READ:never-ready",
        "READ:model=0x57",
        "every READ:busy",
        "every 2 READ@3:busy",
        "INQUIRY:model=0x100",
        "READ@3-2:transport",
        "READ:result=x",
    };
    for (const char* text : bad) {
        FaultRule rule;
        std::string error;
        EXPECT_FALSE(parseFault(text, rule, error)) << text;
        // Settings may hold several fault entries, so the message must name the setting and quote
        // the rule that was refused.
        EXPECT_NE(error.find("setting 'fault'"), std::string::npos) << error;
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace talvex::test
