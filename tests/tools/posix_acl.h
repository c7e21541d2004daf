// An access ACL as the kernel stores it in the system.posix_acl_access attribute, so that the
// tests set one without libacl or setfacl.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::tool::test {

// Owner rw, the user nobody rw, owning group r, mask rw, others r (ls: -rw-rw-r--+).
inline std::string aclGivingNobodyReadWrite() {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 6, 65534}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::string blob(4, '\0');
    blob[0] = 2;  // the format's version
    for (const Entry& e : entries) blob.append(reinterpret_cast<const char*>(&e), sizeof e);
    return blob;
}

}  // namespace quillon::tool::test
