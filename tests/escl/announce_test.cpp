// The DNS-SD announcement's full service name, as the system's DNS-SD API on Windows takes it.
#include "announce.h"

#include <gtest/gtest.h>

namespace quillon::escl {
namespace {

TEST(Announcement, FullServiceNameKeepsTheInstanceNameInItsOwnLabel) {
    const struct {
        const char* name;
        const char* type;
        const char* full;
    } cases[] = {
        {"Quillon emulator (driver model 21)", "_uscan._tcp",
         "Quillon emulator (driver model 21)._uscan._tcp.local"},
        {"Scanner 2.1", "_uscans._tcp", "Scanner 2\\.1._uscans._tcp.local"},
        {"back\\slash", "_uscan._tcp", "back\\\\slash._uscan._tcp.local"},
    };
    for (const auto& c : cases) {
        Announcement a;
        a.name = c.name;
        a.type = c.type;
        EXPECT_EQ(fullServiceName(a), c.full) << c.name;
    }
}

}  // namespace
}  // namespace quillon::escl
