// The fault matrix: for each kind of scan on both model classes, every fault action the
// emulator offers at every command of the scan's sequence (READ at its first, a middle and
// its last occurrence), then a failure at every allocation in turn. Each cell runs the whole
// scan from vInitializeScanner as a host does, into exact-size host buffers between guard
// bytes, and asserts the status by name, that no scan buffer is held afterwards, and that the
// same scan then runs exact in the same process. The short-hidden action is left out: a
// transport that hides an underrun is what the library cannot detect (docs/reliability.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "command/sense.h"
#include "common/block_layout.h"
#include "common/byte_fields.h"
#include "common/step_result.h"
#include "emulator_backend.h"
#include "interface/exports.h"
#include "interface/module_load.h"
#include "platform/global_memory.h"
#include "virtual_clock.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPoison = 0xA5;
constexpr std::size_t kGuard = 16;

// A host buffer of exactly `size` bytes, poisoned, between guard bytes.
class Guarded {
public:
    explicit Guarded(std::size_t size) : bytes_(size + 2 * kGuard, kPoison), size_(size) {}
    std::uint8_t* data() { return bytes_.data() + kGuard; }
    std::size_t size() const { return size_; }
    void poison() { std::fill(bytes_.begin(), bytes_.end(), kPoison); }
    bool guardsIntact() const {
        auto untouched = [](std::uint8_t b) { return b == kPoison; };
        return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, untouched) &&
               std::all_of(bytes_.end() - kGuard, bytes_.end(), untouched);
    }

private:
    Bytes bytes_;
    std::size_t size_;
};

std::string statusName(std::int32_t status) {
    static const std::map<std::int32_t, const char*> kNames = {
        {STATUS_SUCCESS, "QUILLON_STATUS_SUCCESS"},
        {STATUS_DATA_TIMEOUT, "QUILLON_STATUS_DATA_TIMEOUT"},
        {STATUS_NO_SCAN, "QUILLON_STATUS_NO_SCAN"},
        {STATUS_TRANSPORT_FAILURE, "QUILLON_STATUS_TRANSPORT_FAILURE"},
        {STATUS_MODEL_CHANGED, "QUILLON_STATUS_MODEL_CHANGED"},
        {STATUS_NOT_SUPPORTED, "QUILLON_STATUS_NOT_SUPPORTED"},
        {STATUS_OUT_OF_MEMORY, "QUILLON_STATUS_OUT_OF_MEMORY"},
        {STATUS_NOT_IDENTIFIED, "QUILLON_STATUS_NOT_IDENTIFIED"},
        {STATUS_BUSY_TIMEOUT, "QUILLON_STATUS_BUSY_TIMEOUT"},
        {STATUS_BAD_GEOMETRY, "QUILLON_STATUS_BAD_GEOMETRY"},
        {SENSE_UNKNOWN_CLASS, "QUILLON_SENSE_UNKNOWN_CLASS"},
        {SENSE_81_B1_01, "QUILLON_SENSE_81_B1_01"},
        {SENSE_83_B2_10, "QUILLON_SENSE_83_B2_10"},
    };
    auto it = kNames.find(status);
    return it != kNames.end() ? it->second : "status " + std::to_string(status);
}

struct Model {
    const char* name;
    const char* settings;
    std::uint16_t base;
};
constexpr Model kModels[] = {{"300", "model=300; warmup-ms=0", 300}, {"600", "model=600; warmup-ms=0", 600}};

struct Kind {
    const char* name;
    std::uint16_t mode, bitsPerSample, halftoneKind;
    int resolutionFactor;  // of the base resolution: 2 interpolates
    int passes;
};
constexpr Kind kKinds[] = {
    {"grey_direct", 1, 8, 1, 1, 1},        {"grey_interpolated", 1, 8, 1, 2, 1},
    {"dithered", 1, 1, 2, 1, 1},           {"dithered_interpolated", 1, 1, 2, 2, 1},
    {"colour_three_pass", 14, 8, 1, 1, 3},
};

struct Outcome {
    std::int32_t status = STATUS_SUCCESS;  // the first export that failed, or success
    std::string failedIn;
    Bytes image;  // every line delivered, pass after pass
    bool guardsIntact = true;
};

// One whole scan as a host runs it.
Outcome runScan(const Model& model, const Kind& kind) {
    Outcome o;
    auto failed = [&o](std::int32_t status, const char* where) {
        o.status = status;
        o.failedIn = where;
        return o;
    };
    Guarded info(deviceinfo::size);
    vInitializeScanner(info.data());
    o.guardsIntact &= info.guardsIntact();
    if (const std::int32_t s = getLEI32(info.data(), header::status); s != STATUS_SUCCESS)
        return failed(s, "vInitializeScanner");

    Guarded capability(capability::size);
    Guarded listA(4u * getLE16(info.data(), deviceinfo::listACount));
    Guarded listB(4u * getLE16(info.data(), deviceinfo::listBCount));
    Guarded listC(4u * getLE16(info.data(), deviceinfo::listCCount));
    Guarded resolutions(2u * getLE16(info.data(), deviceinfo::resolutionListCount));
    Guarded halftones(2u * getLE16(info.data(), deviceinfo::halftoneListCount));
    std::fill(capability.data(), capability.data() + capability.size(), 0);
    putPointer(capability.data(), capability::listA, listA.data());
    putPointer(capability.data(), capability::listB, listB.data());
    putPointer(capability.data(), capability::listC, listC.data());
    putPointer(capability.data(), capability::resolutionList, resolutions.data());
    putPointer(capability.data(), capability::halftoneList, halftones.data());
    vScannerCapability(capability.data());
    for (const Guarded* g : {&capability, &listA, &listB, &listC, &resolutions, &halftones})
        o.guardsIntact &= g->guardsIntact();
    if (const std::int32_t s = getLEI32(capability.data(), header::status); s != STATUS_SUCCESS)
        return failed(s, "vScannerCapability");

    Guarded block(attributes::size);
    vDefaultAttribute(block.data());
    putLE16(block.data(), attributes::mode, kind.mode);
    putLE16(block.data(), attributes::bitsPerSample, kind.bitsPerSample);
    putLE16(block.data(), attributes::halftoneKind, kind.halftoneKind);
    putLE16(block.data(), attributes::halftoneIndex, 3);
    putLE16(block.data(), attributes::resolution,
            static_cast<std::uint16_t>(model.base * kind.resolutionFactor));
    putLE16(block.data(), attributes::windowLeft, 1000);
    putLE16(block.data(), attributes::windowTop, 2000);
    putLE16(block.data(), attributes::windowWidth, 600);
    putLE16(block.data(), attributes::windowHeight, 300);
    vScannerStartScan(block.data());
    o.guardsIntact &= block.guardsIntact();
    if (const std::int32_t s = getLEI32(block.data(), header::status); s != STATUS_SUCCESS)
        return failed(s, "vScannerStartScan");

    const std::uint16_t lineWidth = getLE16(block.data(), attributes::lineWidth);
    const std::uint16_t lineCount = getLE16(block.data(), attributes::lineCount);
    const std::size_t lineBytes =
        kind.bitsPerSample < 4 ? lineWidth : lineWidth * (kind.bitsPerSample > 8 ? 2u : 1u);
    constexpr std::uint32_t kChunk = 16;
    Guarded request(imagerequest::size), lines(kChunk * lineBytes);
    const std::size_t total = static_cast<std::size_t>(kind.passes) * lineCount * lineBytes;
    for (int call = 0; call < 100000; ++call) {
        request.poison();
        lines.poison();
        std::fill(request.data(), request.data() + request.size(), 0);
        putPointer(request.data(), imagerequest::outputBuffer, lines.data());
        putLEI32(request.data(), imagerequest::linesRequested, kChunk);
        vScannerGetImage(request.data());
        o.guardsIntact &= request.guardsIntact() && lines.guardsIntact();
        const std::int32_t s = getLEI32(request.data(), header::status);
        if (s == STATUS_LINES_DELIVERED || s == STATUS_SUCCESS) {
            const auto n = static_cast<std::size_t>(getLEI32(request.data(), imagerequest::linesDelivered));
            if (s == STATUS_LINES_DELIVERED)
                o.image.insert(o.image.end(), lines.data(), lines.data() + n * lineBytes);
            continue;
        }
        // The normal end: the call after the last line of the last pass.
        if (s == STATUS_NO_SCAN && o.image.size() == total) return o;
        return failed(s, "vScannerGetImage");
    }
    return failed(0, "vScannerGetImage (no end)");
}

// The commands of a clean scan, as "NAME@occurrence", in the order sent.
struct Step {
    std::string command;
    std::uint32_t occurrence;
    bool poll = false;  // a TEST UNIT READY of the wait before a later colour pass
};

std::vector<Step> commandSequence(const std::string& trace) {
    std::vector<Step> steps;
    std::map<std::string, std::uint32_t> seen;
    static const std::regex kLine(R"(#\d+\s+([A-Z_]+)\s)");
    std::smatch m;
    for (std::string::const_iterator it = trace.begin(); std::regex_search(it, trace.end(), m, kLine);
         it = m.suffix().first)
        steps.push_back({m[1], ++seen[m[1]]});
    // The wait before a later pass polls until the scanner is ready, so one failed poll is
    // only followed by the next; the pass start that follows polls once more.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
        steps[i].poll = steps[i].command == "TEST_UNIT_READY" && steps[i + 1].command == "TEST_UNIT_READY";
    std::vector<Step> chosen;
    const std::uint32_t reads = seen["READ"];
    for (const Step& s : steps)
        if (s.command != "READ" || s.occurrence == 1 || s.occurrence == (reads + 1) / 2 ||
            s.occurrence == reads)
            chosen.push_back(s);
    return chosen;
}

struct Action {
    const char* rule;
    // The status the host reads when this action hits a command that moves `dataIn` bytes.
    std::int32_t (*expected)(const Step&, bool dataIn);
};

bool movesDataIn(const std::string& command) {
    return command == "INQUIRY" || command == "DATA_STATUS" || command == "READ" ||
           command == "REQUEST_SENSE";
}

const Action kActions[] = {
    {"busy*2", [](const Step&, bool) { return STATUS_SUCCESS; }},
    {"check=83,00,10", [](const Step&, bool) { return SENSE_83_B2_10; }},
    {"transport", [](const Step&, bool) { return STATUS_TRANSPORT_FAILURE; }},
    {"result=7", [](const Step&, bool) { return 7; }},
    {"short", [](const Step&, bool dataIn) { return dataIn ? STATUS_TRANSPORT_FAILURE : STATUS_SUCCESS; }},
    {"never-ready",
     [](const Step& s, bool) {
         // TEST UNIT READY answers not ready; one DATA STATUS that says not ready is polled again.
         return s.command == "TEST_UNIT_READY" ? SENSE_81_B1_01 : STATUS_SUCCESS;
     }},
    {"model=0x64", [](const Step&, bool) { return STATUS_MODEL_CHANGED; }},
};

bool applies(const Action& a, const Step& s) {
    const std::string rule = a.rule;
    if (rule == "never-ready") return s.command == "TEST_UNIT_READY" || s.command == "DATA_STATUS";
    // The first inquiry identifies the scanner; another model code there is another scanner.
    if (rule.rfind("model=", 0) == 0) return s.command == "INQUIRY" && s.occurrence > 1;
    return true;
}

class FaultMatrix : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override { platform::poisonAllocations(kPoison); }
    void TearDown() override {
        emulator.reset();
        resetModuleForTests();
        platform::poisonAllocations(0xA5);  // every test program's own poison
        platform::failAllocationAfter(0);
    }

    void powerOn(const std::string& settings) {
        emulator.reset();  // the old backend uninstalls itself first
        emulator = std::make_unique<EmulatorBackend>(clock, settings);
    }

    // The cell's scan from a freshly loaded module, then the same scan again on a device without
    // the fault, in the same process: it must be exact. `failAllocation` (0: none) makes that
    // allocation of the cell fail. Returns the cell's status.
    std::int32_t checkCell(const Model& model, const Kind& kind, const std::string& extra,
                           unsigned failAllocation, std::int32_t expected, const Bytes& clean,
                           const std::string& name) {
        SCOPED_TRACE(name);
        resetModuleForTests();
        const int live = platform::liveAllocations();
        powerOn(std::string(model.settings) + "; " + extra);
        platform::failAllocationAfter(failAllocation);
        const Outcome faulted = runScan(model, kind);
        platform::failAllocationAfter(0);
        EXPECT_EQ(statusName(faulted.status), statusName(expected)) << "in " << faulted.failedIn;
        EXPECT_TRUE(faulted.guardsIntact) << "a byte written outside a host buffer";
        // A failed start keeps what it obtained until the next start or an abort, which a host
        // calls after a failure (docs/host-guide.md).
        if (faulted.status != STATUS_SUCCESS) {
            std::uint8_t header[6] = {};
            vScannerAbortScan(header);
        }
        EXPECT_EQ(platform::liveAllocations(), live) << "a scan buffer held after the scan";
        if (expected == STATUS_SUCCESS) {
            EXPECT_TRUE(faulted.image == clean) << "image not exact";
        }

        powerOn(model.settings);
        const Outcome again = runScan(model, kind);
        EXPECT_EQ(statusName(again.status), statusName(STATUS_SUCCESS)) << "in " << again.failedIn;
        EXPECT_TRUE(again.guardsIntact);
        EXPECT_TRUE(again.image == clean) << "the next scan is not exact";
        EXPECT_EQ(platform::liveAllocations(), live);
        return faulted.status;
    }

    VirtualClock clock;
    std::unique_ptr<EmulatorBackend> emulator;
};

TEST_P(FaultMatrix, EveryFaultAtEveryCommandAndEveryAllocation) {
    const Model& model = kModels[std::get<0>(GetParam())];
    const Kind& kind = kKinds[std::get<1>(GetParam())];

    resetModuleForTests();
    powerOn(model.settings);
    const unsigned madeBefore = platform::allocationsMade();
    const Outcome clean = runScan(model, kind);
    const unsigned allocations = platform::allocationsMade() - madeBefore;
    ASSERT_EQ(statusName(clean.status), statusName(STATUS_SUCCESS)) << "in " << clean.failedIn;
    ASSERT_TRUE(clean.guardsIntact);
    const std::vector<Step> sequence = commandSequence(emulator->trace());
    ASSERT_FALSE(sequence.empty());

    int faultCells = 0;
    for (const Step& step : sequence) {
        for (const Action& action : kActions) {
            if (!applies(action, step)) continue;
            const std::string rule = step.command + "@" + std::to_string(step.occurrence) + ":" + action.rule;
            const std::int32_t expected =
                step.poll ? STATUS_SUCCESS : action.expected(step, movesDataIn(step.command));
            checkCell(model, kind, "fault=" + rule, 0, expected, clean.image, rule);
            ++faultCells;
            if (HasFatalFailure()) return;
        }
    }

    // The sense fetch after a check condition on the first MODE SELECT, under every action.
    const struct {
        const char* rule;
        std::int32_t status;
    } senseCells[] = {
        {"busy*2", SENSE_83_B2_10},
        {"check=82,01,00", SENSE_UNKNOWN_CLASS},
        {"transport", STATUS_TRANSPORT_FAILURE},
        {"result=7", 7},
        {"short", STATUS_TRANSPORT_FAILURE},
    };
    for (const auto& c : senseCells) {
        const std::string rule = std::string("REQUEST_SENSE@1:") + c.rule;
        checkCell(model, kind, "fault=MODE_SELECT@1:check=83,00,10; fault=" + rule, 0, c.status, clean.image,
                  rule);
        ++faultCells;
    }

    // Every allocation of the clean scan in turn must end it out of memory (none may be
    // absorbed); failing the one after the last fails nothing.
    EXPECT_GT(allocations, 0u);
    for (unsigned n = 1; n <= allocations + 1; ++n)
        checkCell(model, kind, "", n, n <= allocations ? STATUS_OUT_OF_MEMORY : STATUS_SUCCESS, clean.image,
                  "allocation " + std::to_string(n));
    std::printf("fault matrix %s-dpi class, %s: %zu commands, %d fault cells, %u allocation cells\n",
                model.name, kind.name, sequence.size(), faultCells, allocations);
}

// The tick count wrapping from 4294967295 to 0 anywhere in a whole scan's span changes
// nothing: each scan is exact. The test command puts the wrap at about 300 offsets, an odd
// number of milliseconds apart; QUILLON_WRAP_STRIDE=1 puts it at every millisecond
// (docs/reliability.md).
TEST_P(FaultMatrix, ClockWrapAtEveryOffset) {
    const Model& model = kModels[std::get<0>(GetParam())];
    const Kind& kind = kKinds[std::get<1>(GetParam())];
    resetModuleForTests();
    powerOn(model.settings);
    const std::uint32_t before = clock.now();
    const Outcome clean = runScan(model, kind);
    const std::uint32_t span = clock.now() - before;
    ASSERT_EQ(statusName(clean.status), statusName(STATUS_SUCCESS));
    const char* strideText = std::getenv("QUILLON_WRAP_STRIDE");
    const std::uint32_t stride = strideText != nullptr
                                     ? static_cast<std::uint32_t>(std::max(1, std::atoi(strideText)))
                                     : std::max<std::uint32_t>(13, span / 300) | 1;
    int offsets = 0;
    for (std::uint32_t offset = 0; offset <= span; offset += stride) {
        resetModuleForTests();
        clock.set(0u - offset);  // wraps `offset` ms after the start
        powerOn(model.settings);
        const Outcome o = runScan(model, kind);
        ASSERT_EQ(statusName(o.status), statusName(STATUS_SUCCESS)) << "wrap at " << offset << " ms";
        ASSERT_TRUE(o.image == clean.image) << "wrap at " << offset << " ms";
        ++offsets;
    }
    std::printf("clock wrap %s-dpi class, %s: %d offsets over %u ms\n", model.name, kind.name, offsets, span);
}

INSTANTIATE_TEST_SUITE_P(Scans, FaultMatrix,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string("class") + kModels[std::get<0>(info.param)].name + "_" +
                                    kKinds[std::get<1>(info.param)].name;
                         });

}  // namespace
}  // namespace quillon::test
