// Builds without a DNS-SD library: the server says discovery is off and runs on.
#include "announce.h"

namespace quillon::escl {

std::unique_ptr<Announcer> announce(const Announcement&, std::string& why) {
    why = "this build has no DNS-SD library";
    return nullptr;
}

}  // namespace quillon::escl
