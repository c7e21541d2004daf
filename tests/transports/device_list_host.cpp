// The hosts' device list over the SCSI transport: every scanner the system lists, in the
// form scanimage shows them, and the one named on the command line picked and identified.
//   transport_device_list_host [NAME]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/device_list.h"
#include "quillon.h"

int main(int argc, char** argv) {
    if (const char* trace = std::getenv("TALVEX_TRACE")) std::remove(trace);  // this run's lines only
    quillon::host::DeviceList devices = quillon::host::standardDevices();
    for (const auto& d : devices.devices())
        std::printf("device `%s' is a %s %s %s\n", d.name.c_str(), d.vendor.c_str(), d.model.c_str(),
                    d.type.c_str());
    if (argc < 2) return 0;
    std::string error;
    auto device = devices.open(argv[1], error);
    if (device == nullptr) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    QuillonDeviceInfoBlock info;
    std::memset(&info, 0, sizeof info);
    vInitializeScanner(&info);
    std::printf("picked %s: status %ld\n", device->entry().name.c_str(),
                static_cast<long>(info.header.status));
    // The transport's trace says which device it opened.
    if (const char* trace = std::getenv("TALVEX_TRACE"))
        if (FILE* f = std::fopen(trace, "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f) != nullptr)
                if (std::strstr(line, "opened") != nullptr) std::fputs(line, stdout);
            std::fclose(f);
        }
    return info.header.status == QUILLON_STATUS_SUCCESS ? 0 : 1;
}
