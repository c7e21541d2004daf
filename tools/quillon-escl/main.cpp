// quillon-escl: serves the scanner over eSCL, announced by DNS-SD, with a web page at /.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "announce.h"
#include "driver_scanner.h"
#include "escl_service.h"
#include "http_server.h"
#include "platform/file_names.h"
#include "platform/stop_request.h"
#include "web_page.h"

using namespace quillon::escl;

namespace {

std::string usage() {
    return "usage: quillon-escl [options]\n"
           "Serves the emulated scanner over eSCL (driverless scanning), announced by DNS-SD,\n"
           "with a web page at /.\n"
           "  --listen ADDR:PORT   where to listen (default 0.0.0.0:8090; [::]:8090 for IPv6 too;\n"
           "                       port 0 picks a free one)\n"
           "  --allow CIDR,...     clients answered (default: loopback and this machine's subnets);\n"
           "                       others get 403\n"
#if defined(CPPHTTPLIB_OPENSSL_SUPPORT)
           "  --tls-cert FILE      serve HTTPS with this certificate (PEM) and\n"
           "  --tls-key FILE       this key; announced as _uscans._tcp\n"
#else
           "  --tls-cert FILE      HTTPS, with --tls-key FILE: not in this build, which has no\n"
           "                       TLS library (plain HTTP only)\n"
#endif
           "  --no-announce        no DNS-SD announcement\n"
           "  --read-timeout S     drop a client that sends nothing for S seconds (default " +
           std::to_string(kReadTimeoutSeconds) +
           ")\n"
           "  --write-timeout S    drop a client that reads nothing for S seconds (default " +
           std::to_string(kWriteTimeoutSeconds) +
           ")\n"
           "  --idle-timeout S     close a kept connection idle for S seconds (default " +
           std::to_string(kKeepAliveSeconds) +
           ")\n"
           "  -d, --device NAME    the scanner to serve, as quillon-scan -L lists it (default: the\n"
           "                       first found)\n"
           "  --emulator TEXT      a setting of the emulated scanner (key=value, repeatable;\n"
           "                       default time=simulated, the built-in chart)\n"
           "  --help               this text\n";
}

std::atomic<HttpServer*> running{nullptr};

void stopServing() {
    if (HttpServer* server = running.load()) server->stop();
}

int fail(const std::string& message, int code = 2) {
    std::fprintf(stderr, "quillon-escl: %s\n", message.c_str());
    return code;
}

int run(int argc, const char* const* argv) {
    ServerSettings settings;
    std::string emulator = "time=simulated", device;
    bool announceIt = true, allowGiven = false;
    std::string error;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        } else if (a == "--no-announce") {
            announceIt = false;
        } else if (a == "--listen" && value(v)) {
            if (!parseListen(v, settings, error)) return fail(error);
        } else if (a == "--allow" && value(v)) {
            if (!settings.allow.parse(v, error)) return fail("--allow: " + error);
            allowGiven = true;
        } else if (a == "--read-timeout" && value(v)) {
            if (!parseTimeout(a, v, settings.readTimeout, error)) return fail(error);
        } else if (a == "--write-timeout" && value(v)) {
            if (!parseTimeout(a, v, settings.writeTimeout, error)) return fail(error);
        } else if (a == "--idle-timeout" && value(v)) {
            if (!parseTimeout(a, v, settings.idleTimeout, error)) return fail(error);
        } else if (a == "--tls-cert" && value(v)) {
            settings.tlsCert = v;
        } else if (a == "--tls-key" && value(v)) {
            settings.tlsKey = v;
        } else if ((a == "--device" || a == "-d") && value(v)) {
            device = v;
        } else if (a == "--emulator" && value(v)) {
            emulator += "\n" + v;
        } else {
            return fail("unknown option or missing value: " + a + "\n" + usage());
        }
    }
    if (settings.tlsCert.empty() != settings.tlsKey.empty())
        return fail("--tls-cert and --tls-key go together");
    if (!settings.tlsCert.empty() && !HttpServer::tlsBuilt())
        return fail(
            "--tls-cert: TLS is not in this build (it has no TLS library); serve plain HTTP, "
            "or put a TLS proxy in front of the server");
    if (!allowGiven) settings.allow = AllowList::localDefault();

    DriverScanner scanner;
    if (!scanner.open(device, emulator, error)) return fail(error, 4);
    EsclService service(scanner, [] { return std::chrono::steady_clock::now(); });
    HttpServer server(
        service, [&service](const Request& r) { return webResponse(r, service); }, settings);
    if (!server.bind(error)) return fail(error, 5);

    std::unique_ptr<Announcer> announcer;
    if (announceIt) {
        announcer = announce(announcementFor(scanner.offer(), server.port(), server.tls()), error);
        if (!announcer)
            std::fprintf(stderr, "quillon-escl: discovery is off (%s); serving on\n", error.c_str());
    }
    std::printf("quillon-escl: serving %s %s on %s://%s:%d/\n", scanner.offer().make.c_str(),
                scanner.offer().model.c_str(), server.tls() ? "https" : "http", settings.host.c_str(),
                server.port());
    std::fflush(stdout);

    // A job nobody fetches is ended within a second of its time running out.
    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::thread housekeeping([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (!wake.wait_for(lock, std::chrono::seconds(1), [&] { return ending; })) service.expire();
    });

    running = &server;
    onStopRequest(&stopServing);
    server.run();
    running = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    wake.notify_all();
    housekeeping.join();
    std::fprintf(stderr, "quillon-escl: stopped\n");
    return 0;
}

}  // namespace

// Arguments are UTF-8 inside, as quillon-scan's: on Windows from the wide command line, whose
// file and device names the ANSI one would turn into others of its code page.
#if defined(_WIN32)
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(quillon::host::narrow(wideArgv[i]));
    quillon::host::useUtf8Console();
#else
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
#endif
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    try {
        return run(argc, pointers.data());
    } catch (const std::exception& e) {
        return fail(std::string("internal error: ") + e.what(), 70);
    }
}
