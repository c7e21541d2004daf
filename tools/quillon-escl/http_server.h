// The HTTP side: one listening socket, the allow list, the bounds of limits.h, and every
// request handed to the eSCL resources or the web page as a plain Request.
#pragma once

#include <memory>
#include <string>

#include "allow_list.h"
#include "escl_limits.h"
#include "escl_service.h"

namespace httplib {
class Server;
}

namespace quillon::escl {

struct ServerSettings {
    std::string host = "0.0.0.0";  // every IPv4 address; "::" every address
    int port = 8090;               // 0: any free port
    AllowList allow;
    std::string tlsCert, tlsKey;  // both or neither
    // Slow and idle clients' time-outs, in seconds.
    int readTimeout = kReadTimeoutSeconds;
    int writeTimeout = kWriteTimeoutSeconds;
    int idleTimeout = kKeepAliveSeconds;
};

// Parses "ADDR:PORT", "[V6]:PORT", ":PORT" or "ADDR" into the settings.
bool parseListen(const std::string& text, ServerSettings& settings, std::string& error);
// Parses a time-out of whole seconds, 1 to kMaxTimeoutSeconds, for `option`.
bool parseTimeout(const std::string& option, const std::string& text, int& seconds, std::string& error);

// The web page's and any other non-eSCL resource: a GET of a path gives its response.
using SiteHandler = std::function<Response(const Request&)>;

class HttpServer {
public:
    HttpServer(EsclService& service, SiteHandler site, ServerSettings settings);
    ~HttpServer();
    // Binds the socket; false with the reason.
    bool bind(std::string& error);
    int port() const { return port_; }
    bool tls() const { return !settings_.tlsCert.empty(); }
    // Whether this build serves HTTPS at all: the Windows build has no TLS library.
    static constexpr bool tlsBuilt() {
#if defined(CPPHTTPLIB_OPENSSL_SUPPORT)
        return true;
#else
        return false;
#endif
    }
    // Serves until stop().
    void run();
    void stop();

private:
    void route();

    EsclService& service_;
    SiteHandler site_;
    ServerSettings settings_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
};

}  // namespace quillon::escl
