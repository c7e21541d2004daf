// Which clients the server answers: a list of networks in CIDR form (IPv4 and IPv6).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::escl {

struct Network {
    std::array<std::uint8_t, 16> address{};  // IPv4 as ::ffff:a.b.c.d
    unsigned prefixBits = 0;                 // of the 128
};

class AllowList {
public:
    // "a.b.c.d/n,x::y/n,...": false with the entry that is not a network.
    bool parse(const std::string& list, std::string& error);
    void add(const Network& network) { networks_.push_back(network); }
    // The default: loopback and the subnets of this machine's own interfaces.
    static AllowList localDefault();

    bool allows(const std::string& address) const;
    const std::vector<Network>& networks() const { return networks_; }

private:
    std::vector<Network> networks_;
};

// An address in text (IPv4, IPv6, or IPv4-mapped IPv6) as 16 bytes.
bool parseAddress(const std::string& text, std::array<std::uint8_t, 16>& address);
bool parseNetwork(const std::string& text, Network& network);

}  // namespace quillon::escl
