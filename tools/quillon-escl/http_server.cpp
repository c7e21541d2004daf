/*
 * Puts the scanner service and the web page behind one cpp-httplib server. bind() creates the
 * server, installs limits and handlers through route() and takes the port; run() then blocks
 * serving connections until stop() is called. An accepted connection waits for a free thread of
 * the pool, its requests pass the allow list, and each is copied into a plain Request for the
 * service or the site handler. The answer goes back as one body, or chunk by chunk when it carries
 * a document stream.
 */
#include "http_server.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "escl_limits.h"

namespace quillon::escl {

namespace {

// The connection threads: a fixed number, and a hand-over that waits while they are all
// busy, so that the accept loop stops taking connections and the kernel's listen queue holds
// (and then refuses) further ones.
class BoundedPool final : public httplib::TaskQueue {
public:
    // The threads start in the constructor's body, when all members are already initialised,
    // because work() uses them at once.
    explicit BoundedPool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Each queued task has a claim on one idle thread, so there is room only while idle
        // threads outnumber queued tasks. With 2 idle and 1 queued a task is taken; with 2 and 2
        // the caller, which is the accept loop, blocks here.
        room_.wait(lock, [this] { return stopping_ || idle_ > queue_.size(); });
        if (stopping_) return;
        queue_.push_back(std::move(fn));
        ready_.notify_one();
    }

    // The flag is set under the lock so that a thread about to wait cannot miss it, and the lock
    // is released before the joins because the workers need it to leave. Both conditions are
    // notified: one wakes idle workers, the other a blocked enqueue(). A later call, such as the
    // destructor's, returns early, as a thread can be joined only once.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // A thread counts as idle from here until it wakes with work or to stop, and that
                // may make room for a waiting enqueue(). Taking a task lowers idle_ and the
                // queue's size together, which leaves the room test unchanged, so no notification
                // is needed then.
                ++idle_;
                room_.notify_one();
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                --idle_;
                // An empty queue after the wait means the pool is stopping. Tasks already queued
                // are still run before the threads end.
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs without the lock; otherwise one connection would hold up all the others.
            fn();
        }
    }

    // Guards queue_, idle_ and stopping_.
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The reason the last socket call failed.
std::string socketError() {
#if defined(_WIN32)
    // Starts empty so that, if the system has no text for the code, the number is reported
    // instead.
    char text[256] = "";
    int code = WSAGetLastError();
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string reason = text;
    // System messages end in a full stop and a line break, which would split the error line this
    // text is put into.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason.empty() ? "Winsock error " + std::to_string(code) : reason;
#else
    return std::strerror(errno);
#endif
}

// The slash is part of the prefix, so /eSCLx goes to the site handler; the bare /eSCL needs its
// own test.
bool isEscl(const std::string& path) { return path.compare(0, 6, "/eSCL/") == 0 || path == "/eSCL"; }

}  // namespace

bool parseListen(const std::string& text, ServerSettings& settings, std::string& error) {
    std::string host = text, port;
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "--listen " + text + ": an IPv6 address needs its closing ]";
            return false;
        }
        // For [::1]:8090 the bracket closes at index 4, so the host is ::1 and the port text
        // starts at index 6.
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') {
                error = "--listen " + text + ": expected :PORT after the address";
                return false;
            }
            port = text.substr(close + 2);
        }
    } else if (std::size_t colon = text.rfind(':'); colon != std::string::npos && text.find(':') == colon) {
        // Reached only with exactly one colon. Text with several, such as ::1, is taken whole as
        // an IPv6 address without a port.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty()) host = "0.0.0.0";
    std::array<std::uint8_t, 16> address{};
    if (!parseAddress(host, address) && host != "localhost") {
        error = "--listen " + text + ": '" + host + "' is not an address";
        return false;
    }
    settings.host = host;
    if (!port.empty()) {
        // The length and digit tests come first, so stoul sees at most 99999 and cannot throw.
        // 70000 passes them and fails the range test; 0 is accepted and asks for any free port.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) > 65535) {
            error = "--listen " + text + ": '" + port + "' is not a port";
            return false;
        }
        settings.port = static_cast<int>(std::stoul(port));
    }
    return true;
}

bool parseTimeout(const std::string& option, const std::string& text, int& seconds, std::string& error) {
    // At most four digits reach stoi, so it cannot overflow. On failure seconds keeps its value.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > kMaxTimeoutSeconds) {
        error =
            option + " " + text + ": expected whole seconds from 1 to " + std::to_string(kMaxTimeoutSeconds);
        return false;
    }
    seconds = std::stoi(text);
    return true;
}

HttpServer::HttpServer(EsclService& service, SiteHandler site, ServerSettings settings)
    : service_(service), site_(std::move(site)), settings_(std::move(settings)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::bind(std::string& error) {
#if defined(CPPHTTPLIB_OPENSSL_SUPPORT)
    if (tls()) {
        auto secure =
            std::make_unique<httplib::SSLServer>(settings_.tlsCert.c_str(), settings_.tlsKey.c_str());
        if (!secure->is_valid()) {
            error = "the TLS certificate or key could not be loaded (" + settings_.tlsCert + ", " +
                    settings_.tlsKey + ")";
            return false;
        }
        server_ = std::move(secure);
    }
#endif
    if (!server_) server_ = std::make_unique<httplib::Server>();
    // Stops here when a certificate is set but the build has no TLS, so that plain HTTP is not
    // served in place of HTTPS.
    if (tls() && !tlsBuilt()) {
        error = "TLS is not in this build";
        return false;
    }
    // Handlers and limits must be in place before the socket is bound and connections come in.
    route();
    if (settings_.port == 0) {
        // Gives the port the system picked, which port() then reports; a failure in either branch
        // ends up as a value the test below rejects.
        port_ = server_->bind_to_any_port(settings_.host);
    } else {
        port_ = server_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
    }
    if (port_ <= 0) {
        error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " +
                socketError();
        return false;
    }
    return true;
}

void HttpServer::route() {
    httplib::Server& s = *server_;
    // The library calls this when it starts to listen, and owns and deletes the pool it gets.
    s.new_task_queue = [] { return new BoundedPool(kMaxConnections); };
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(settings_.readTimeout, 0);
    s.set_write_timeout(settings_.writeTimeout, 0);
    s.set_keep_alive_timeout(settings_.idleTimeout);
    s.set_keep_alive_max_count(kKeepAliveRequests);
    s.set_tcp_nodelay(true);

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Unhandled lets the request go on to the routes; Handled ends it with the 403 set below.
        if (settings_.allow.allows(req.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("this server does not answer " + req.remote_addr + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });

    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        Request request;
        request.method = req.method;
        request.path = req.path;
        request.body = req.body;
        request.host = req.get_header_value("Host");
        request.tls = tls();
        Response answer = isEscl(req.path) ? service_.handle(request) : site_(request);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (!answer.document) {
            res.set_content(answer.body,
                            answer.contentType.empty() ? "text/plain" : answer.contentType.c_str());
            return;
        }
        std::shared_ptr<DocumentStream> document = answer.document;
        // The library calls the provider after this handler has returned, so the buffer and the
        // stream are held by shared pointers that the lambdas keep alive.
        auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
        res.set_chunked_content_provider(
            answer.contentType,
            [document, buffer](std::size_t, httplib::DataSink& sink) {
                // Each call sends at most one buffer. Zero ends the body properly with done(); a
                // negative result returns false, which breaks off the connection so that the
                // client does not take a partial image for a whole one.
                long got = document->read(buffer->data(), buffer->size());
                if (got > 0) return sink.write(buffer->data(), static_cast<std::size_t>(got));
                if (got == 0) {
                    sink.done();
                    return true;
                }
                return false;
            },
            [document](bool success) {
                // Runs when the transfer is over; without success the stream is told to stop, so
                // that a scan does not go on for a client that has left.
                if (!success) document->stop();
            });
    };
    // The second pattern catches targets that do not start with a slash, such as the * of an
    // OPTIONS request.
    for (const char* pattern : {"/.*", ".*"}) {
        s.Get(pattern, dispatch);
        s.Post(pattern, dispatch);
        s.Put(pattern, dispatch);
        s.Delete(pattern, dispatch);
        s.Patch(pattern, dispatch);
        s.Options(pattern, dispatch);
    }
    // An exception from the service or the site handler becomes a 500 with a fixed text, so its
    // details do not reach the client.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error\n", "text/plain");
    });
}

// Does nothing if bind() has not created a server.
void HttpServer::run() {
    if (server_) server_->listen_after_bind();
}

// Called from another thread while run() blocks, and again by the destructor.
void HttpServer::stop() {
    if (server_) server_->stop();
}

}  // namespace quillon::escl
