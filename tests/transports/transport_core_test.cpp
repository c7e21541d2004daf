// The transports' shared core on a port of the test's own: requests from the driver's slot
// and data phases, the result mapping, the sense kept from a check condition, the choice
// of scanner, and a device that goes away.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>

#include "core/transport_session.h"

namespace quillon::transports {
namespace {

// A valid 6-byte command with a 10-second timeout and no data; each test case changes single
// fields. The slot and both phases point into the object's own arrays, so a copy would still refer
// to the original.
struct Phases {
    std::uint8_t command[10] = {0x12, 0, 0, 0, 96, 0};
    std::uint8_t buffer[256] = {};
    CommandSlot slot{10, 6, command};
    DataPhase in{0, buffer};
    DataPhase out{0, buffer};
};

TEST(TransportRequest, DirectionTimeoutAndRefusals) {
    struct Case {
        std::uint32_t in, out;
        std::uint16_t timeout, commandLength;
        bool nullBuffer;
        Direction direction;
        std::uint32_t timeoutMs;
        const char* refusal;  // null: built
    };
    // The limit passed below is 128, so 200 bytes are refused and 96 pass. Seconds become
    // milliseconds, and a timeout of 0 takes the default instead of meaning no wait. Command
    // lengths of 6 and 10 are accepted, 8 is not.
    const Case cases[] = {
        {0, 0, 1, 6, false, Direction::none, 1000, nullptr},
        {96, 0, 10, 6, false, Direction::fromDevice, 10000, nullptr},
        {0, 11, 30, 10, false, Direction::toDevice, 30000, nullptr},
        {0, 0, 0, 6, false, Direction::none, kDefaultTimeoutSeconds * 1000, nullptr},
        {4, 11, 10, 6, false, Direction::none, 0, "both directions"},
        {200, 0, 10, 6, false, Direction::none, 0, "more than the adapter takes (128)"},
        {96, 0, 10, 6, true, Direction::none, 0, "without a buffer"},
        {0, 0, 10, 8, false, Direction::none, 0, "a command of 8 bytes"},
    };
    for (const Case& c : cases) {
        Phases p;
        p.in.length = c.in;
        p.out.length = c.out;
        p.slot.timeoutSeconds = c.timeout;
        p.slot.commandLength = c.commandLength;
        if (c.nullBuffer) p.in.buffer = nullptr;
        Request r;
        std::string reason;
        const bool built = buildRequest(&p.slot, &p.in, &p.out, 128, r, reason);
        SCOPED_TRACE(testing::Message() << c.in << " in, " << c.out << " out, timeout " << c.timeout);
        if (c.refusal != nullptr) {
            EXPECT_FALSE(built);
            EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
            // A refused request has no promised contents, so its fields are not compared.
            continue;
        }
        ASSERT_TRUE(built) << reason;
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.timeoutMs, c.timeoutMs);
        // At most one direction has data in an accepted case, so the sum is the length of the one
        // in use.
        EXPECT_EQ(r.length, c.in + c.out);
        EXPECT_EQ(r.data, c.in + c.out != 0 ? p.buffer : nullptr);
        // Compares addresses, not bytes: the request refers to the slot's command, which therefore
        // has to outlive it.
        EXPECT_EQ(r.command, p.command);
    }
}

TEST(TransportResult, EachOutcomeItsResult) {
    struct Case {
        bool reached, adapterError;
        std::uint8_t status;
        std::uint32_t residual;
        Direction direction;
        std::uint32_t result;
    };
    // The adapter's verdict and the SCSI status come before the residual: status 0x02 with 96
    // bytes missing is still a check condition. With a good status, missing bytes fail a read but
    // not a write.
    const Case cases[] = {
        {true, false, 0x00, 0, Direction::fromDevice, kResultGood},
        {true, false, 0x00, 10, Direction::fromDevice, kResultTransportFailure},  // short data in
        {true, false, 0x00, 10, Direction::toDevice, kResultGood},  // the device took what it needed
        {true, false, 0x02, 96, Direction::fromDevice, kResultCheckCondition},
        {true, false, 0x08, 0, Direction::none, kResultBusy},
        {true, false, 0x28, 0, Direction::none, kResultBusy},               // TASK SET FULL
        {true, false, 0x18, 0, Direction::none, kResultTransportFailure},   // RESERVATION CONFLICT
        {true, true, 0x00, 0, Direction::none, kResultTransportFailure},    // time-out, reset, ...
        {false, false, 0x00, 0, Direction::none, kResultTransportFailure},  // EIO
    };
    for (const Case& c : cases) {
        Request r;
        r.direction = c.direction;
        Outcome o;
        o.reachedDevice = c.reached;
        o.adapterError = c.adapterError;
        o.status = c.status;
        o.residual = c.residual;
        // The status is widened to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(transportResult(r, o), c.result) << "status 0x" << std::hex << int{c.status};
    }
}

// A port whose answers the test queues; it records what reached it.
class FakePort final : public ScsiPort {
public:
    // One scanner at adapter 2, target 4. Tests replace or clear the list before an attach to
    // change what is found.
    std::vector<ScannerEntry> scanners{{"/dev/sg3", "V", "M", "1.0", 2, 4}};
    // Each command takes one answer from the front, and an empty queue means success. A test
    // therefore queues only the outcomes it cares about.
    std::deque<std::function<Outcome(const Request&)>> answers;
    // Includes the INQUIRY sent by attach, so tests compare the size before and after a command
    // instead of expecting a fixed number.
    std::vector<std::uint8_t> opcodes;
    int opens = 0;
    bool isOpen = false;

    std::vector<ScannerEntry> listScanners() override { return scanners; }
    // Succeeds for any path, listed or not; the recorded path and the count show what the session
    // asked for.
    bool open(const std::string& path, std::string&) override {
        ++opens;
        openedPath = path;
        isOpen = true;
        return true;
    }
    std::uint32_t maxTransfer() override { return 65536; }
    Outcome execute(const Request& r) override {
        opcodes.push_back(r.command[0]);
        // Answered before the queue is consulted, so an attach does not use up an answer meant for
        // a later command. Only byte 0, the device type, is set; the rest is zero.
        if (r.command[0] == kOpInquiry && r.length == 36) {  // the transport's own check
            std::memset(r.data, 0, r.length);
            r.data[0] = inquiryType;
            return good();
        }
        if (answers.empty()) return good();
        // Copied out before the pop, which destroys the queued element.
        auto answer = answers.front();
        answers.pop_front();
        return answer(r);
    }
    void close() override { isOpen = false; }

    static Outcome good() {
        Outcome o;
        o.reachedDevice = true;
        return o;
    }
    std::string openedPath;
    // 6 is the SCSI type of a scanner; tests set another value to have the attach refused.
    std::uint8_t inquiryType = 6;
};

// An empty list leaves senseLength at 0, which is a check condition that arrived without auto
// sense.
Outcome checkCondition(std::initializer_list<std::uint8_t> sense) {
    Outcome o = FakePort::good();
    o.status = kStatusCheckCondition;
    std::copy(sense.begin(), sense.end(), o.sense);
    o.senseLength = static_cast<std::uint32_t>(sense.size());
    return o;
}

// Sends a 6-byte command through the session with the length in byte 4. That byte holds at most
// 255, and commands without data pass a null buffer with length 0.
std::uint32_t run(TransportSession& s, std::uint8_t opcode, std::uint8_t* in, std::uint32_t inLength) {
    std::uint8_t command[6] = {opcode, 0, 0, 0, static_cast<std::uint8_t>(inLength), 0};
    CommandSlot slot{10, 6, command};
    DataPhase dataIn{inLength, in};
    DataPhase dataOut{0, nullptr};
    return s.execute(&slot, &dataIn, &dataOut);
}

// Elements 1 and 2 are the adapter and target; zero in both takes the first scanner listed.
const std::uint16_t kAnyScanner[4] = {7, 0, 0, 1};

TEST(TransportSense, KeptFromTheCheckConditionAndAnsweredOnce) {
    FakePort port;
    TransportSession session(port);
    ASSERT_EQ(session.attach(kAnyScanner, ""), 0u);
    // The auto sense comes with the check condition; the device has cleared it.
    port.answers.push_back([](const Request&) {
        return checkCondition({0x83, 0x01, 0x00, 0x00, 0, 0, 0, 0});
    });
    EXPECT_EQ(run(session, 0x1B, nullptr, 0), kResultCheckCondition);
    // Filled with a value the expected sense does not contain, so the comparison below passes only
    // if the session wrote all four bytes.
    std::uint8_t sense[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // Taken after the failing command, so an unchanged size proves that the REQUEST SENSE did not
    // reach the port.
    const std::size_t sent = port.opcodes.size();
    EXPECT_EQ(run(session, kOpRequestSense, sense, 4), kResultGood);
    EXPECT_EQ(port.opcodes.size(), sent) << "answered from the kept sense, not the device";
    EXPECT_EQ(std::vector<std::uint8_t>(sense, sense + 4), (std::vector<std::uint8_t>{0x83, 0x01, 0, 0}));
    // Asked again, the device answers: the sense described one command.
    EXPECT_EQ(run(session, kOpRequestSense, sense, 4), kResultGood);
    EXPECT_EQ(port.opcodes.back(), kOpRequestSense);
}

// Two ways to have no sense to hand out: none came with the check condition, or another command
// followed it. In both, REQUEST SENSE has to go to the port.
TEST(TransportSense, WithoutAutoSenseOrAfterAnotherCommandTheDeviceAnswers) {
    FakePort port;
    TransportSession session(port);
    ASSERT_EQ(session.attach(kAnyScanner, ""), 0u);
    std::uint8_t sense[4] = {};
    port.answers.push_back([](const Request&) { return checkCondition({}); });
    EXPECT_EQ(run(session, 0x1B, nullptr, 0), kResultCheckCondition);
    EXPECT_EQ(run(session, kOpRequestSense, sense, 4), kResultGood);
    EXPECT_EQ(port.opcodes.back(), kOpRequestSense);

    port.answers.push_back([](const Request&) { return checkCondition({0x82, 0x20, 0x00, 0x00}); });
    EXPECT_EQ(run(session, 0x08, sense, 4), kResultCheckCondition);
    // This successful command ends the life of the sense kept from the one before, which described
    // only that command.
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultGood);
    const std::size_t sent = port.opcodes.size();
    EXPECT_EQ(run(session, kOpRequestSense, sense, 4), kResultGood);
    EXPECT_EQ(port.opcodes.size(), sent + 1);
}

TEST(TransportSession, ShortDataInFailsAndLeavesZerosNotStaleBytes) {
    FakePort port;
    TransportSession session(port);
    ASSERT_EQ(session.attach(kAnyScanner, ""), 0u);
    // Writes 4 of the 8 bytes and reports the other 4 as residual, with a good status, so the
    // failure can only come from the missing data.
    port.answers.push_back([](const Request& r) {
        std::memset(r.data, 0x11, r.length / 2);
        Outcome o = FakePort::good();
        o.residual = r.length - r.length / 2;
        return o;
    });
    std::uint8_t data[8];
    // The stale pattern must be gone from the second half afterwards: a caller that ignores the
    // failure then sees zeros, not bytes of an earlier transfer.
    std::memset(data, 0xA5, sizeof data);
    EXPECT_EQ(run(session, 0x08, data, 8), kResultTransportFailure);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 8),
              (std::vector<std::uint8_t>{0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0}));
}

TEST(TransportSession, ADeviceThatGoesFailsUntilTheNextAttachFindsItAgain) {
    FakePort port;
    TransportSession session(port);
    ASSERT_EQ(session.attach(kAnyScanner, ""), 0u);
    // Leaves reachedDevice at its default and sets deviceLost, which is what makes the session
    // close the port and not merely fail one command.
    port.answers.push_back([](const Request&) {
        Outcome o;
        o.deviceLost = true;
        o.failure = "SG_IO: No such device";
        return o;
    });
    std::uint8_t data[8];
    EXPECT_EQ(run(session, 0x08, data, 8), kResultTransportFailure);
    EXPECT_FALSE(port.isOpen);
    const std::size_t sent = port.opcodes.size();
    // No answer is queued here, so the fake port would have reported success; the failure has to
    // come from the session itself.
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultTransportFailure);
    EXPECT_EQ(port.opcodes.size(), sent) << "nothing sent on a lost handle";
    EXPECT_EQ(session.lastMessage(), "no scanner attached (/dev/sg3 was lost)");
    EXPECT_EQ(session.attach(kAnyScanner, ""), 0u);
    // One open per attach: the session did not try to reopen the device on its own when the
    // command in between failed.
    EXPECT_EQ(port.opens, 2);
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultGood);
}

TEST(TransportAttach, WordsAndNameChooseTheScanner) {
    const std::vector<ScannerEntry> scanners = {{"/dev/sg1", "", "", "", 0, 3},
                                                {"/dev/sg4", "", "", "", 2, 5}};
    struct Case {
        std::uint16_t adapter, target;
        const char* name;
        int index;
        const char* reason;
    };
    // Adapter 2 and target 3 both occur in the list, but not in the same scanner, so that pair
    // finds nothing. A name that is not listed gives -1 even though the words 0,0 alone would have
    // matched the first entry.
    const Case cases[] = {
        {0, 0, "", 0, nullptr},
        {2, 5, "", 1, nullptr},
        {0, 3, "", 0, nullptr},
        {2, 3, "", -1, "no scanner at adapter 2, target 3"},
        {0, 0, "/dev/sg4", 1, nullptr},
        {2, 5, "/dev/sg1", 0, nullptr},  // a name wins over the words
        {0, 0, "/dev/sg9", -1, "no scanner /dev/sg9"},
    };
    for (const Case& c : cases) {
        const std::uint16_t words[4] = {7, c.adapter, c.target, 1};
        std::string reason;
        EXPECT_EQ(chooseScanner(scanners, attachChoice(words), c.name, reason), c.index)
            << c.adapter << "," << c.target;
        if (c.reason != nullptr) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    std::string reason;
    // An empty list has its own message, distinct from a scanner that was asked for and not found.
    EXPECT_EQ(chooseScanner({}, attachChoice(kAnyScanner), "", reason), -1);
    EXPECT_NE(reason.find("no SCSI scanner found"), std::string::npos);
}

TEST(TransportAttach, RefusesADeviceThatIsNoScannerAndOpensANamedPathItDoesNotList) {
    FakePort port;
    TransportSession session(port);
    port.inquiryType = 0;
    // attach returns 0 for success and 1 here, after the port was opened and its INQUIRY answered
    // with type 0; the port must be closed again.
    EXPECT_EQ(session.attach(kAnyScanner, ""), 1u);
    EXPECT_NE(session.lastMessage().find("not a scanner (SCSI device type 0)"), std::string::npos);
    EXPECT_FALSE(port.isOpen);
    // The next command says the attach refused it: the device was never lost.
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultTransportFailure);
    EXPECT_EQ(session.lastMessage(),
              "no scanner attached (the attach refused it: /dev/sg3 is not a scanner (SCSI device type 0))");

    // A device lost mid-scan and then refused at the next attach is told as refused.
    port.inquiryType = 6;
    ASSERT_EQ(session.attach(kAnyScanner, ""), 0u);
    port.answers.push_back([](const Request&) {
        Outcome o;
        o.deviceLost = true;
        o.failure = "gone";
        return o;
    });
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultTransportFailure);
    // The device type changes between two attaches, so the session holds both a loss and a later
    // refusal, and the message must tell of the later one.
    port.inquiryType = 3;
    EXPECT_EQ(session.attach(kAnyScanner, ""), 1u);
    EXPECT_EQ(run(session, 0x00, nullptr, 0), kResultTransportFailure);
    EXPECT_NE(session.lastMessage().find("the attach refused it"), std::string::npos)
        << session.lastMessage();

    port.inquiryType = 6;
    // With nothing listed, chooseScanner alone would find no match; attach still opens the path it
    // was given. The type was set back to 6 first because the INQUIRY check applies to a named
    // path too.
    port.scanners.clear();
    EXPECT_EQ(session.attach(kAnyScanner, "/dev/sg7"), 0u);
    EXPECT_EQ(port.openedPath, "/dev/sg7");
}

}  // namespace
}  // namespace quillon::transports
