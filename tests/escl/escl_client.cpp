/*
 * Sends requests to a server on this machine's loopback address and hands back what it answered,
 * in two ways. The calls built on httplib make well-formed requests and turn each result into a
 * plain Answer, and scan strings them into a whole job: post the settings, take the job's path
 * from the Location, get the document. The socket calls send bytes exactly as given, for requests
 * that httplib would not make and for clients that stall. The client keeps nothing but the port,
 * so the state of a job lives in the server and in the Answer the caller holds.
 */
#include "escl_client.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::escl::test {

namespace {

// With no result the Answer stays as constructed, its status 0. A header the server did not send
// comes out as an empty string.
Answer answerOf(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.body = r->body;
    a.location = r->get_header_value("Location");
    a.retryAfter = r->get_header_value("Retry-After");
    a.contentType = r->get_header_value("Content-Type");
    return a;
}

}  // namespace

// Mode and format go in as they are, unescaped, so a caller can also send values the server should
// refuse. A negative threshold leaves its element out altogether, which is a different request
// from any number.
std::string settingsXml(const Settings& s) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
           "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\">"
           "<pwg:Version>2.63</pwg:Version><pwg:ScanRegions><pwg:ScanRegion>"
           "<pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches</pwg:ContentRegionUnits>"
           "<pwg:XOffset>" +
           std::to_string(s.x) + "</pwg:XOffset><pwg:YOffset>" + std::to_string(s.y) +
           "</pwg:YOffset><pwg:Width>" + std::to_string(s.width) + "</pwg:Width><pwg:Height>" +
           std::to_string(s.height) +
           "</pwg:Height></pwg:ScanRegion></pwg:ScanRegions>"
           "<pwg:InputSource>Platen</pwg:InputSource><scan:ColorMode>" +
           s.mode + "</scan:ColorMode>" +
           (s.threshold >= 0 ? "<scan:Threshold>" + std::to_string(s.threshold) + "</scan:Threshold>" : "") +
           "<scan:XResolution>" + std::to_string(s.resolution) + "</scan:XResolution><scan:YResolution>" +
           std::to_string(s.resolution) + "</scan:YResolution><pwg:DocumentFormat>" + s.format +
           "</pwg:DocumentFormat></scan:ScanSettings>";
}

Answer EsclClient::get(const std::string& path) {
    // A new connection for each call, so a test can send a request from inside the callback of
    // stream while that one is still under way.
    httplib::Client c("127.0.0.1", port_);
    return answerOf(c.Get(path.c_str()));
}

Answer EsclClient::post(const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", port_);
    return answerOf(c.Post(path.c_str(), body, "text/xml"));
}

Answer EsclClient::del(const std::string& path) {
    httplib::Client c("127.0.0.1", port_);
    return answerOf(c.Delete(path.c_str()));
}

Answer EsclClient::stream(const std::string& path,
                          const std::function<bool(const char*, std::size_t)>& take) {
    httplib::Client c("127.0.0.1", port_);
    Answer a;
    // When take returns false httplib gives up the request, and r is then empty: the status stays
    // 0 even if the server had answered 200.
    auto r = c.Get(path.c_str(), [&](const char* data, std::size_t size) { return take(data, size); });
    if (r) {
        a.status = r->status;
        a.contentType = r->get_header_value("Content-Type");
    }
    return a;
}

std::string EsclClient::jobPath(const Answer& created) {
    // Cuts off scheme, host and port, if there are any, so that the rest can be passed to get and
    // del.
    std::size_t at = created.location.find("/eSCL/ScanJobs/");
    return at == std::string::npos ? std::string() : created.location.substr(at);
}

std::string EsclClient::scan(const Settings& s, Answer* created) {
    Answer job = post("/eSCL/ScanJobs", settingsXml(s));
    // Handed over before the status is looked at, so the caller sees the reason for a refusal too.
    if (created != nullptr) *created = job;
    if (job.status != 201) return {};
    Answer doc = get(jobPath(job) + "/NextDocument");
    return doc.status == 200 ? doc.body : std::string();
}

int EsclClient::openSocket(int receiveBuffer) const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // Set before connect, because the TCP window scaling is agreed on while the connection is
    // made.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool EsclClient::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only a part, hence the loop. Without MSG_NOSIGNAL a connection the server
        // has closed would raise SIGPIPE and end the test program.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string EsclClient::readAnswer(int fd) {
    std::string back;
    char buffer[4096];
    ssize_t n;
    // Until the close, or the end of one answer with a Content-Length (a server may keep
    // reading a refused body it has already answered).
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        back.append(buffer, static_cast<std::size_t>(n));
        std::size_t head = back.find("\r\n\r\n");
        std::size_t length = back.find("Content-Length: ");
        if (head == std::string::npos) continue;
        if (length == std::string::npos || length > head) break;  // an answer with no body
        // The header name with its colon and space is 16 characters, so the number starts at
        // length + 16, and stoul stops at the line's end. With the blank line at 100 and a length
        // of 20, the answer is whole at 100 + 4 + 20 = 124 bytes.
        if (back.size() >= head + 4 + std::stoul(back.substr(length + 16))) break;
    }
    return back;
}

std::string EsclClient::raw(const std::string& bytes, bool endInput) {
    int fd = openSocket();
    if (fd < 0) return {};
    // What the server answered counts even if it cut the sending short.
    sendAll(fd, bytes);
    // Closes the sending half only; the answer can still be read.
    if (endInput) shutdown(fd, SHUT_WR);
    std::string back = readAnswer(fd);
    close(fd);
    return back;
}

}  // namespace quillon::escl::test
