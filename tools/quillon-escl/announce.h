// The DNS-SD announcement of the scanner: _uscan._tcp (or _uscans._tcp over TLS) with the
// TXT keys eSCL clients read.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scanner.h"

namespace quillon::escl {

struct Announcement {
    std::string name;  // the service instance's name
    std::string type;  // "_uscan._tcp" or "_uscans._tcp"
    int port = 0;
    std::vector<std::pair<std::string, std::string>> txt;
};

// What the scanner's announcement says, from its offer.
Announcement announcementFor(const ScannerOffer& offer, int port, bool tls);

// The service instance's full DNS-SD name, "NAME.TYPE.local", as a system's DNS-SD API takes
// it: dots and backslashes of the name escaped, so that they stay within its first label.
std::string fullServiceName(const Announcement& announcement);

class Announcer {
public:
    virtual ~Announcer() = default;
};

// Publishes `announcement` until the returned object is gone; null with the reason when there
// is no DNS-SD service to publish through (the server runs on without discovery).
std::unique_ptr<Announcer> announce(const Announcement& announcement, std::string& why);

}  // namespace quillon::escl
