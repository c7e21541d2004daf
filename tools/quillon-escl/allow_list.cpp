/*
 * Decides whether a client's address lies in one of a list of networks. Addresses of both families
 * become 16 bytes, IPv4 in its mapped form ::ffff:a.b.c.d, so a single prefix comparison serves
 * both. The list is filled either from CIDR text or from loopback and the machine's own
 * interfaces, and each check then walks it until a network matches. An empty list refuses all
 * clients.
 */
#include "allow_list.h"

#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <vector>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace quillon::escl {

namespace {

#if !defined(_WIN32)
// A netmask's length (Windows gives the length itself).
unsigned prefixOf(const std::uint8_t* mask, std::size_t bytes) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        for (int b = 7; b >= 0 && (mask[i] >> b & 1) != 0; --b) ++bits;
    return bits;
}
#endif

// Takes four bytes in network order and a prefix of at most 32; the 96 bits before the IPv4 part
// are added, so /24 becomes 120.
Network mapped(const std::uint8_t* v4, unsigned prefix) {
    Network n;
    n.address[10] = n.address[11] = 0xFF;
    std::memcpy(n.address.data() + 12, v4, 4);
    n.prefixBits = 96 + prefix;
    return n;
}

}  // namespace

// IPv4 text and its mapped IPv6 spelling give the same 16 bytes, so a client matches whichever way
// its address is written. On failure the address is left all zero.
bool parseAddress(const std::string& text, std::array<std::uint8_t, 16>& address) {
    address.fill(0);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address[10] = address[11] = 0xFF;
        std::memcpy(address.data() + 12, &v4, 4);
        return true;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(address.data(), &v6, 16);
        return true;
    }
    return false;
}

bool parseNetwork(const std::string& text, Network& network) {
    std::size_t slash = text.find('/');
    std::string host = text.substr(0, slash);
    if (!parseAddress(host, network.address)) return false;
    bool v4 = host.find(':') == std::string::npos;
    unsigned most = v4 ? 32 : 128;
    unsigned prefix = most;
    if (slash != std::string::npos) {
        std::string bits = text.substr(slash + 1);
        // Three digits at most keep stoul from overflowing or throwing; the range test below then
        // refuses values such as 999. A slash with nothing after it is refused as well.
        if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        prefix = static_cast<unsigned>(std::stoul(bits));
        if (prefix > most) return false;
    }
    network.prefixBits = v4 ? 96 + prefix : prefix;
    return true;
}

bool AllowList::parse(const std::string& list, std::string& error) {
    std::size_t at = 0;
    // The <= gives an empty list or a trailing comma one last empty entry, which parseNetwork
    // refuses.
    while (at <= list.size()) {
        std::size_t comma = list.find(',', at);
        std::string entry = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        Network network;
        if (!parseNetwork(entry, network)) {
            error = "'" + entry + "' is not a network such as 192.168.1.0/24 or fd00::/8";
            return false;
        }
        // Entries are appended to what the list already holds, and those before a bad entry stay
        // in it.
        networks_.push_back(network);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

// If the interfaces can't be read, the list still holds loopback, so local clients are answered.
AllowList AllowList::localDefault() {
    AllowList list;
    Network n;
    parseNetwork("127.0.0.0/8", n);
    list.add(n);
    parseNetwork("::1/128", n);
    list.add(n);
#if defined(_WIN32)
    // Each unicast address with its on-link prefix; the size the list needs is asked first.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call writes the needed size into size, and the next try uses it. The
    // adapters can change between two calls, hence more than one retry.
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result == NO_ERROR) {
        for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
            for (IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
                const sockaddr* address = u->Address.lpSockaddr;
                if (address == nullptr) continue;
                if (address->sa_family == AF_INET && u->OnLinkPrefixLength <= 32) {
                    auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
                    list.add(
                        mapped(reinterpret_cast<const std::uint8_t*>(&v4->sin_addr), u->OnLinkPrefixLength));
                } else if (address->sa_family == AF_INET6 && u->OnLinkPrefixLength <= 128) {
                    Network v6;
                    std::memcpy(v6.address.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr,
                                16);
                    v6.prefixBits = u->OnLinkPrefixLength;
                    list.add(v6);
                }
            }
        }
    }
#else
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
            // An interface can come without an address or a netmask, and both are read below.
            if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr) continue;
            if (i->ifa_addr->sa_family == AF_INET) {
                auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
                auto* m = reinterpret_cast<sockaddr_in*>(i->ifa_netmask);
                unsigned prefix = prefixOf(reinterpret_cast<std::uint8_t*>(&m->sin_addr), 4);
                list.add(mapped(reinterpret_cast<std::uint8_t*>(&a->sin_addr), prefix));
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                Network v6;
                auto* a = reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
                auto* m = reinterpret_cast<sockaddr_in6*>(i->ifa_netmask);
                std::memcpy(v6.address.data(), &a->sin6_addr, 16);
                v6.prefixBits = prefixOf(reinterpret_cast<std::uint8_t*>(&m->sin6_addr), 16);
                list.add(v6);
            }
        }
        // The addresses were copied into the list, so the system's list can go.
        freeifaddrs(interfaces);
    }
#endif
    return list;
}

bool AllowList::allows(const std::string& text) const {
    std::array<std::uint8_t, 16> address{};
    if (!parseAddress(text, address)) return false;
    for (const Network& n : networks_) {
        unsigned full = n.prefixBits / 8, rest = n.prefixBits % 8;
        if (std::memcmp(address.data(), n.address.data(), full) != 0) continue;
        if (rest != 0) {
            std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
            if ((address[full] & mask) != (n.address[full] & mask)) continue;
        }
        return true;
    }
    return false;
}

}  // namespace quillon::escl
