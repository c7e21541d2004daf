// The network scanner's request handling: the eSCL resources with the method, path and body
// a client sends, and the ScanSettings reader behind POST /eSCL/ScanJobs. No request may
// crash the server, hang it or leave the scanner held by a job nobody can fetch.
//
// Input: the method up to the first newline, the path up to the second, the body after it.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "escl_service.h"
#include "scan_settings.h"

namespace {

using namespace quillon::escl;

class NoScanner final : public Scanner {
public:
    NoScanner() {
        offer_.maxWidth = 2550;
        offer_.maxHeight = 3507;
        offer_.minWidth = offer_.minHeight = 2;
        offer_.colorModes = {ColorMode::BlackAndWhite1, ColorMode::Grayscale8, ColorMode::RGB24};
        offer_.resolutions = {75, 100, 150, 300, 600};
        offer_.formats = {DocumentFormat::Jpeg, DocumentFormat::Png};
        offer_.brightness = {-100, 100, 0, 1};
        offer_.contrast = {-42, 49, 0, 7};
    }
    const ScannerOffer& offer() const override { return offer_; }
    std::string check(const JobSettings&) const override { return {}; }
    ScanResult scan(const JobSettings&, std::FILE*, const ScanObserver&) override { return {}; }
    ScannerOffer offer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool once = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)once;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t first = input.find('\n');
    std::size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
    Request request;
    request.method = input.substr(0, first);
    request.path =
        first == std::string::npos ? "/eSCL/ScanJobs" : input.substr(first + 1, second - first - 1);
    request.body = second == std::string::npos ? input : input.substr(second + 1);
    request.host = "scanner.local";

    NoScanner scanner;
    JobSettings settings;
    std::string reason;
    if (!readScanSettings(request.body, scanner.offer(), settings, reason) && reason.empty())
        __builtin_trap();

    EsclService service(scanner, [] { return std::chrono::steady_clock::time_point{}; });
    Response answer = service.handle(request);
    if (answer.status < 200 || answer.status > 599) __builtin_trap();
    // Whatever was asked, the scanner is free again once a created job is canceled.
    if (answer.status == 201) {
        std::string location;
        for (const auto& [name, value] : answer.headers)
            if (name == "Location") location = value.substr(value.find("/eSCL/"));
        if (service.handle(Request{"DELETE", location, "", ""}).status != 200 || service.busy())
            __builtin_trap();
    }
    return 0;
}
