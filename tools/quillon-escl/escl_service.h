// The eSCL resources, one handler each, over one scanner, with the job state machine:
// a job is Pending from its POST until its document is asked for, Processing while it is
// scanned and sent, then Completed, Canceled (DELETE, or the client went away) or Aborted
// (the scanner failed, or nobody fetched the document in time). One job at a time: while one
// is Pending or Processing, a new POST is told 503 with Retry-After.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "escl_xml.h"
#include "scanner.h"

namespace quillon::escl {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

struct Request {
    std::string method;
    std::string path;  // without the query
    std::string body;
    std::string host;  // the Host header, for the URIs the answers give
    bool tls = false;  // came over HTTPS: the URIs the answers give say https
};

// The image of a job as it is scanned: read() until it returns 0 (the whole document) or -1
// (the scan failed: the connection must end without completing the body). stop() says the
// client is gone.
class DocumentStream {
public:
    virtual ~DocumentStream() = default;
    virtual long read(char* into, std::size_t size) = 0;
    virtual void stop() = 0;
};

struct Response {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<DocumentStream> document;  // a body sent in chunks as it is made
};

// Progress of the current job, for the web page.
struct JobProgress {
    std::string uuid;
    JobState state = JobState::Pending;
    std::string message;
    std::uint64_t linesDone = 0, linesTotal = 0;
};

class EsclService {
public:
    EsclService(Scanner& scanner, Clock clock);
    ~EsclService();
    EsclService(const EsclService&) = delete;
    EsclService& operator=(const EsclService&) = delete;

    Response handle(const Request& request);
    // Ends a Pending job nobody fetched in time; the server calls it now and then, every
    // request calls it too.
    void expire();
    // Whether a job holds the scanner (Pending or Processing).
    bool busy();
    JobProgress progress();
    // Waits for a running scan to end (shutdown, tests).
    void join();

    class Job;

private:
    Response capabilities(const Request& request);
    Response status();
    Response createJob(const Request& request);
    Response nextDocument(const std::string& uuid);
    Response imageInfo(const std::string& uuid);
    Response cancelJob(const std::string& uuid);

    std::shared_ptr<Job> find(const std::string& uuid);
    void expireLocked(std::chrono::steady_clock::time_point now);
    std::string newUuid();

    Scanner& scanner_;
    Clock clock_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Job>> jobs_;  // newest first
    std::shared_ptr<Job> active_;            // the one Pending or Processing job
    std::thread worker_;
    std::uint64_t counter_ = 0;
    std::uint64_t seed_ = 0;
};

// Splits /eSCL/ScanJobs/{id}/{rest}: false when the path is no job's.
bool splitJobPath(const std::string& path, std::string& uuid, std::string& rest);

}  // namespace quillon::escl
