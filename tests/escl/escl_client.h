// A client of our own that follows the published eSCL flow: capabilities, a job, its
// document, the status after.
#pragma once

#include <functional>
#include <string>

namespace quillon::escl::test {

struct Settings {
    std::string mode = "Grayscale8";
    unsigned resolution = 150;
    unsigned x = 0, y = 0, width = 300, height = 450;  // three-hundredths of an inch
    std::string format = "image/png";
    int threshold = -1;  // -1: none sent
};

std::string settingsXml(const Settings& s);

struct Answer {
    int status = 0;  // 0: no answer (the connection failed or was cut)
    std::string body;
    std::string location, retryAfter, contentType;
};

class EsclClient {
public:
    explicit EsclClient(int port) : port_(port) {}
    Answer get(const std::string& path);
    Answer post(const std::string& path, const std::string& body);
    Answer del(const std::string& path);
    // GET whose body is handed over as it comes; returning false drops the connection.
    Answer stream(const std::string& path, const std::function<bool(const char*, std::size_t)>& take);
    // A job's path from its Location, or empty.
    static std::string jobPath(const Answer& created);
    // POST the settings and GET the document; the document's bytes, or empty on failure.
    std::string scan(const Settings& s, Answer* created = nullptr);
    // The raw bytes sent on one connection, and what came back: one answer, or all until the
    // server closed the connection (the request should say Connection: close). `endInput`: the client sends
    // nothing more, for requests the server cannot answer (it closes at once rather than at its time-out).
    std::string raw(const std::string& bytes, bool endInput = false);
    // A connection of its own to the server (-1 on failure), with a receive buffer of that
    // size if one is given, for clients that send or read at their own pace.
    int openSocket(int receiveBuffer = 0) const;
    static bool sendAll(int fd, const std::string& bytes);
    // What comes until the close or the end of one answer with a Content-Length.
    static std::string readAnswer(int fd);

private:
    int port_;
};

}  // namespace quillon::escl::test
