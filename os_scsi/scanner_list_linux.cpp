/*
 * Finds scanners on Linux through sysfs alone, without opening a device node. The listing walks
 * the scsi_generic class directory, keeps entries whose type attribute is 6, takes names from
 * attribute files and the address from the device link, then sorts by number because readdir
 * promises no order.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "scsi_scanners.h"

namespace quillon::os_scsi {

namespace {

constexpr const char* kSysfsClass = "/sys/class/scsi_generic";

// sysfs files are read with open and read, one small text each, trailing blanks cut.
std::string readAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// "H:C:T:L" at the end of the device link.
bool hctl(const std::string& link, unsigned (&parts)[4]) {
    char target[512];
    // readlink does not terminate the text, so one byte of the buffer is held back for the null.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* name = std::strrchr(target, '/');
    name = name != nullptr ? name + 1 : target;
    // A link ending in "2:0:4:0" gives host 2, channel 0, target 4 and LUN 0; fewer than four
    // numbers is a refusal.
    return std::sscanf(name, "%u:%u:%u:%u", &parts[0], &parts[1], &parts[2], &parts[3]) == 4;
}

}  // namespace

std::vector<ScannerEntry> listScanners() {
    std::vector<std::pair<unsigned, ScannerEntry>> found;
    DIR* dir = ::opendir(kSysfsClass);
    if (dir == nullptr) return {};
    while (const dirent* entry = ::readdir(dir)) {
        unsigned number = 0;
        char end = 0;
        // The %c catches leftovers: "sg3" converts one item and passes, "sg3x" converts two and
        // "." none, so both are skipped.
        if (std::sscanf(entry->d_name, "sg%u%c", &number, &end) != 1) continue;
        const std::string device = std::string(kSysfsClass) + "/" + entry->d_name + "/device";
        if (readAttribute(device + "/type") != "6") continue;
        ScannerEntry s;
        s.path = std::string("/dev/") + entry->d_name;
        s.vendor = readAttribute(device + "/vendor");
        s.model = readAttribute(device + "/model");
        s.revision = readAttribute(device + "/rev");
        unsigned parts[4] = {};
        // Without a readable address the scanner is still listed, with adapter and target left at
        // 0.
        if (hctl(device, parts)) {
            s.adapter = static_cast<std::uint16_t>(parts[0]);
            s.target = static_cast<std::uint16_t>(parts[2]);
        }
        found.emplace_back(number, std::move(s));
    }
    ::closedir(dir);
    // Sorting by number puts sg2 before sg10, which sorting by path would not.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ScannerEntry> scanners;
    for (auto& f : found) scanners.push_back(std::move(f.second));
    return scanners;
}

}  // namespace quillon::os_scsi
