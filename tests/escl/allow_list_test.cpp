/*
 * Checks who may connect to the eSCL server and how its address and time-out options are read. The
 * allow list is tested first with networks given as text, then with its default, which takes
 * loopback and the machine's own addresses; for the latter a helper asks the system's routing for
 * one such address. The option parsers are run over tables of accepted and refused texts, with
 * their results compared only where a text is accepted. The tests start no server and send nothing
 * over the network.
 */
#include "allow_list.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "http_server.h"

namespace quillon::escl {
namespace {

TEST(AllowList, MatchesNetworksOfBothFamilies) {
    AllowList list;
    std::string error;
    ASSERT_TRUE(list.parse("192.168.1.0/24,10.0.0.1,fd00::/8,127.0.0.0/8", error)) << error;
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"192.168.1.7", true},
        {"192.168.2.7", false},
        {"10.0.0.1", true},
        {"10.0.0.2", false},
        {"fd12::1", true},
        {"fe80::1", false},
        {"127.9.9.9", true},
        {"::ffff:192.168.1.9", true},
        {"::ffff:192.168.3.9", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(list.allows(c.address), c.allowed) << c.address;
}

TEST(AllowList, RefusesWhatIsNoNetwork) {
    // The longest prefixes are 32 for IPv4 and 128 for IPv6. A trailing comma leaves an empty
    // entry, which is refused like an empty list.
    for (const char* bad :
         {"192.168.1.0/33", "::/129", "300.1.1.1", "10.0.0.0/", "10.0.0.0/x", "", "10.0.0.0,"}) {
        AllowList list;
        std::string error;
        EXPECT_FALSE(list.parse(bad, error)) << bad;
    }
}

TEST(AllowList, DefaultTakesLoopbackOnly) {
    AllowList list = AllowList::localDefault();
    EXPECT_TRUE(list.allows("127.0.0.1"));
    EXPECT_TRUE(list.allows("::1"));
    EXPECT_FALSE(list.allows("203.0.113.5")) << "a documentation address is on no interface here";
}

// The address this machine would send from to a documentation address, found by the system's
// routing (a UDP socket sends nothing when it connects); empty where no route leaves it.
std::string sendingAddress() {
#if defined(_WIN32)
    // Winsock has to be started before the first socket call of the process, or socket fails.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
    using Socket = SOCKET;
    auto closeSocket = [](Socket s) { closesocket(s); };
#else
    using Socket = int;
    auto closeSocket = [](Socket s) { close(s); };
#endif
    Socket s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    inet_pton(AF_INET, "198.51.100.1", &to.sin_addr);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char text[INET_ADDRSTRLEN] = "";
    // If there is no route, one of the two calls fails and text keeps its initial empty string,
    // which is the answer the caller tests for.
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&from), &length) == 0)
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    closeSocket(s);
    return text;
}

TEST(AllowList, DefaultTakesThisMachinesOwnAddresses) {
    // From the interfaces' list: getifaddrs on Linux, GetAdaptersAddresses on Windows.
    std::string own = sendingAddress();
    // Skipped and not failed, since a machine or container without a network is no fault of the
    // allow list.
    if (own.empty() || own == "0.0.0.0") GTEST_SKIP() << "no route leaves this machine";
    EXPECT_TRUE(AllowList::localDefault().allows(own)) << own;
}

// Without a port 8090 holds, and without a host all IPv4 interfaces. Brackets part an IPv6 address
// from its port, so a bare ::1 is an address as a whole and not a host with port 1. Host names are
// refused.
TEST(Listen, ParsesAddressesAndPorts) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:9000", true, "127.0.0.1", 9000},
        {":9001", true, "0.0.0.0", 9001},
        {"[::]:9002", true, "::", 9002},
        {"::1", true, "::1", 8090},
        {"10.1.2.3", true, "10.1.2.3", 8090},
        {"127.0.0.1:70000", false, "", 0},
        {"host.example:80", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const auto& c : cases) {
        ServerSettings s;
        std::string error;
        EXPECT_EQ(parseListen(c.text, s, error), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(s.host, c.host) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
    }
}

// Both ends of the range, 1 and the maximum, are accepted. The last text is beyond a 32-bit int
// and must be refused, not wrapped into the range.
TEST(Timeouts, TakeWholeSecondsWithinTheirBound) {
    const std::string max = std::to_string(kMaxTimeoutSeconds);
    const std::string over = std::to_string(kMaxTimeoutSeconds + 1);
    const struct {
        std::string text;
        bool ok;
    } cases[] = {{"1", true},    {max, true},   {"0", false}, {over, false},
                 {"1.5", false}, {"-1", false}, {"", false},  {"99999999999", false}};
    for (const auto& c : cases) {
        // No accepted text stands for -1, so a parser that reports success without storing its
        // result is noticed.
        int seconds = -1;
        std::string error;
        EXPECT_EQ(parseTimeout("--read-timeout", c.text, seconds, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::to_string(seconds), c.text);
        } else {
            EXPECT_NE(error.find("--read-timeout"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace quillon::escl
