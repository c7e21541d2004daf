/*
 * Answers eSCL requests and runs at most one scan job at a time. createJob checks the settings and
 * puts a Pending job in active_; nextDocument starts a worker thread that scans into a BytePipe,
 * and the PipeDocument in the answer reads the other end. jobs_ keeps recent jobs, newest first,
 * for status and imageInfo. One mutex guards the job list, active_ and the jobs' states, while
 * stop, scannedAll and the line counts are atomics that cross threads without it. Whoever joins
 * the worker must not hold the mutex, since the worker takes it to finish.
 */
#include "escl_service.h"

#include <condition_variable>
#include <cstdio>
#include <future>
#include <random>

#include "byte_pipe.h"
#include "escl_limits.h"
#include "scan_settings.h"

namespace quillon::escl {

using TimePoint = std::chrono::steady_clock::time_point;

class EsclService::Job {
public:
    std::string uuid;
    JobSettings settings;
    TimePoint created;
    // Guarded by the service's mutex.
    JobState state = JobState::Pending;
    std::string reason = "JobScanning";
    std::string message;
    unsigned imagesCompleted = 0;
    // Also set when a scan ends without ever reporting its shape; otherwise nextDocument would
    // wait forever.
    bool started = false;  // the scan has its geometry, or has ended
    ImageGeometry geometry;
    // Shared with the scan without the lock.
    std::atomic<bool> stop{false};
    std::atomic<bool> scannedAll{false};
    std::atomic<std::uint64_t> linesDone{0}, linesTotal{0};
    std::condition_variable startedChanged;
    // Set once the scan's thread has given the job its final state.
    std::promise<void> endedPromise;
    // Must stay declared after endedPromise, because members are initialised in that order and
    // this one takes its future. The future is shared so that it can be waited on more than once.
    std::shared_future<void> ended = endedPromise.get_future().share();

    bool holdsScanner() const { return state == JobState::Pending || state == JobState::Processing; }
};

namespace {

Response text(int status, const std::string& message) {
    Response r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = message + "\n";
    return r;
}

Response xml(std::string body) {
    Response r;
    r.contentType = "text/xml; charset=utf-8";
    r.body = std::move(body);
    return r;
}

Response busyAnswer(const std::string& why) {
    Response r = text(503, why);
    r.headers.emplace_back("Retry-After", std::to_string(kRetryAfterSeconds));
    return r;
}

Response notAllowed(const char* allow) {
    Response r = text(405, std::string("method not allowed here; allowed: ") + allow);
    r.headers.emplace_back("Allow", allow);
    return r;
}

// A Host header fit to be repeated in a Location: a name or address and a port, nothing else.
bool plainHost(const std::string& host) {
    // Brackets and colons let an IPv6 address with a port pass; a slash, a space or a line break
    // makes the answer do without the host.
    if (host.empty() || host.size() > 255) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

// Scheme and host of the URIs an answer gives, the way the request came.
std::string origin(const Request& request) { return (request.tls ? "https://" : "http://") + request.host; }

// Holds its own shares of the pipe and the job, so both stay valid for the connection even after
// the job has dropped out of the history.
class PipeDocument final : public DocumentStream {
public:
    PipeDocument(std::shared_ptr<BytePipe> pipe, std::shared_ptr<EsclService::Job> job)
        : pipe_(std::move(pipe)), job_(std::move(job)) {}
    ~PipeDocument() override { stop(); }
    long read(char* into, std::size_t size) override;
    void stop() override;

private:
    std::shared_ptr<BytePipe> pipe_;
    std::shared_ptr<EsclService::Job> job_;
    bool ended_ = false;
};

}  // namespace

// The job's fields read here are atomics: the scan sets scannedAll before it closes the pipe.
long PipeDocument::read(char* into, std::size_t size) {
    if (ended_) return -1;
    long got = pipe_->read(into, size);
    if (got > 0) return got;
    // The reading end is closed before the wait below. After a failed read the scan may still be
    // blocked on a full pipe, and waiting first could then last forever.
    ended_ = true;
    pipe_->closeReader();
    // The body ends only once the job shows as ended, so that a client's next request finds
    // the scanner free.
    job_->ended.wait();
    // An end of data counts as the document's end only if the scan succeeded; after a canceled or
    // failed scan it is reported as an error, so a cut-off image does not pass for a whole one.
    return got == 0 && job_->scannedAll.load() ? 0 : -1;
}

void PipeDocument::stop() {
    // Only a document that was left before its end stops the scan. After a normal end, the call
    // from the destructor changes nothing.
    if (!ended_) job_->stop = true;
    ended_ = true;
    pipe_->closeReader();
}

bool splitJobPath(const std::string& path, std::string& uuid, std::string& rest) {
    static const std::string prefix = "/eSCL/ScanJobs/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    std::string tail = path.substr(prefix.size());
    std::size_t slash = tail.find('/');
    // "/eSCL/ScanJobs/ab/NextDocument" gives "ab" and "NextDocument". "ab" and "ab/" both leave
    // rest empty and so mean the job itself.
    uuid = tail.substr(0, slash);
    rest = slash == std::string::npos ? "" : tail.substr(slash + 1);
    return !uuid.empty();
}

EsclService::EsclService(Scanner& scanner, Clock clock) : scanner_(scanner), clock_(std::move(clock)) {
    std::random_device device;
    seed_ = (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

EsclService::~EsclService() {
    {
        // The lock ends with this block, before join: the worker needs the mutex to record its
        // final state, and joining under it would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (active_) active_->stop = true;
    }
    join();
}

void EsclService::join() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread is moved out under the lock and joined outside it. worker_ is left empty, so
        // a second call finds nothing to join.
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

// The caller holds mutex_, which guards counter_.
std::string EsclService::newUuid() {
    // Unique in this run (the counter) and unlikely to repeat an earlier run's (the seed).
    std::mt19937_64 mix(seed_ ^ (++counter_ * 0x9E3779B97F4A7C15ull));
    std::uint64_t a = mix(), b = mix();
    // Sets the version digit to 4, so the third group reads 4xxx; the next line sets the top two
    // bits of the fourth group to 10.
    a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

Response EsclService::handle(const Request& request) {
    // Runs ahead of the routing, so a createJob that comes after an unfetched job's time is up
    // finds the scanner free.
    expire();
    const std::string& p = request.path;
    const std::string& m = request.method;
    if (p == "/eSCL/ScannerCapabilities") return m == "GET" ? capabilities(request) : notAllowed("GET");
    if (p == "/eSCL/ScannerStatus") return m == "GET" ? status() : notAllowed("GET");
    if (p == "/eSCL/ScanJobs") return m == "POST" ? createJob(request) : notAllowed("POST");
    std::string uuid, rest;
    if (splitJobPath(p, uuid, rest)) {
        if (rest.empty()) return m == "DELETE" ? cancelJob(uuid) : notAllowed("DELETE");
        if (rest == "NextDocument") return m == "GET" ? nextDocument(uuid) : notAllowed("GET");
        if (rest == "ScanImageInfo") return m == "GET" ? imageInfo(uuid) : notAllowed("GET");
    }
    return text(404, "no such resource");
}

Response EsclService::capabilities(const Request& request) {
    std::string admin = plainHost(request.host) ? origin(request) + "/" : "";
    return xml(capabilitiesXml(scanner_.offer(), admin));
}

Response EsclService::status() {
    std::lock_guard<std::mutex> lock(mutex_);
    TimePoint now = clock_();
    std::vector<JobView> views;
    for (const auto& job : jobs_) {
        JobView v;
        v.uuid = job->uuid;
        v.state = job->state;
        v.reason = job->reason;
        v.ageSeconds = static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::seconds>(now - job->created).count());
        v.imagesCompleted = job->imagesCompleted;
        v.imagesToTransfer = job->holdsScanner() ? 1 : 0;
        views.push_back(v);
    }
    // A job that is only Pending holds the scanner against other jobs, yet is not reported as
    // processing.
    bool processing = active_ && active_->state == JobState::Processing;
    return xml(statusXml(processing, views));
}

Response EsclService::createJob(const Request& request) {
    JobSettings settings;
    // Starting values for settings the request leaves out: 300 dpi if offered, otherwise the first
    // resolution in the list, or 0 if the list is empty.
    settings.resolution = scanner_.offer().resolutions.empty() ? 0 : scanner_.offer().resolutions.front();
    for (unsigned r : scanner_.offer().resolutions)
        if (r == 300) settings.resolution = r;
    if (!scanner_.offer().offers(settings.format) && !scanner_.offer().formats.empty())
        settings.format = scanner_.offer().formats.front();
    std::string reason;
    if (!readScanSettings(request.body, scanner_.offer(), settings, reason)) return text(400, reason);
    reason = scanner_.check(settings);
    if (!reason.empty()) return text(400, reason);

    // Reading and checking the settings need no lock, so a slow or refused request does not hold
    // up the others. From here on, the test of active_ and the new job must be one locked step, or
    // two clients could both get the scanner.
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_) return busyAnswer("the scanner is busy with another job; try again shortly");
    auto job = std::make_shared<Job>();
    job->uuid = newUuid();
    job->settings = settings;
    job->created = clock_();
    // The new job goes in front and the oldest leave at the back. No running job can be dropped,
    // since active_ was empty just now.
    jobs_.push_front(job);
    while (jobs_.size() > kJobHistory) jobs_.pop_back();
    active_ = job;

    Response r;
    r.status = 201;
    std::string path = "/eSCL/ScanJobs/" + job->uuid;
    r.headers.emplace_back("Location", plainHost(request.host) ? origin(request) + path : path);
    return r;
}

Response EsclService::nextDocument(const std::string& uuid) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::shared_ptr<Job> job;
    for (const auto& j : jobs_)
        if (j->uuid == uuid) job = j;
    if (!job) return text(404, "no such job");
    if (job->state == JobState::Processing)
        return busyAnswer("the document is being sent on another connection");
    if (job->state != JobState::Pending) return text(404, "no more documents in this job");

    auto pipe = std::make_shared<BytePipe>();
    // On failure the job is still Pending, so the client can ask again until the job expires.
    if (!pipe->open()) return text(500, "the server could not set up the document's stream");
    // Set before the lock is let go: a second request for the document is then told to wait, and a
    // cancel goes through the stop flag instead of freeing the scanner.
    job->state = JobState::Processing;
    lock.unlock();
    // The previous scan has ended (its job no longer holds the scanner); its thread is joined
    // here before the next one starts.
    join();
    lock.lock();

    std::thread worker([this, job, pipe] {
        ScanObserver observer;
        observer.started = [this, job](const ImageGeometry& geometry) {
            std::lock_guard<std::mutex> guard(mutex_);
            job->geometry = geometry;
            job->started = true;
            job->startedChanged.notify_all();
        };
        observer.progress = [job](std::uint64_t done, std::uint64_t total) {
            job->linesDone = done;
            job->linesTotal = total;
            return !job->stop.load();
        };
        // Runs without the mutex, which the started callback takes for itself.
        ScanResult result = scanner_.scan(job->settings, pipe->writer(), observer);
        if (result.ok) job->scannedAll = true;
        pipe->closeWriter();
        std::unique_lock<std::mutex> guard(mutex_);
        if (result.ok) {
            job->state = JobState::Completed;
            job->reason = "JobCompletedSuccessfully";
            job->imagesCompleted = 1;
        } else if (result.canceled || job->stop) {
            // A client that went away sets stop through PipeDocument, so a scan that breaks off
            // for that reason counts as canceled, not aborted.
            job->state = JobState::Canceled;
            job->reason = "JobCanceledByUser";
        } else {
            job->state = JobState::Aborted;
            job->reason = "AbortedBySystem";
        }
        job->message = result.message;
        job->started = true;
        // Frees the scanner in the same locked step that sets the final state, so no request sees
        // an ended job still holding it.
        if (active_ == job) active_.reset();
        job->startedChanged.notify_all();
        // The promise is kept only after the state is final and the mutex free, so a reader that
        // wakes in PipeDocument::read can end its answer and the next createJob is not refused on
        // this job's account.
        guard.unlock();
        job->endedPromise.set_value();
    });
    // worker_ is empty after the join above; assigning over a thread that is still joinable would
    // end the process.
    worker_ = std::move(worker);
    // Waiting releases the mutex, which the worker needs to report the shape or its end. If the
    // scan aborts by then, the client gets a 503 with the reason instead of a broken document.
    job->startedChanged.wait(lock, [&] { return job->started; });
    if (job->state == JobState::Aborted) return text(503, "the scan did not start: " + job->message);
    Response r;
    r.contentType = mimeType(job->settings.format);
    r.document = std::make_shared<PipeDocument>(pipe, job);
    return r;
}

Response EsclService::imageInfo(const std::string& uuid) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& job : jobs_) {
        if (job->uuid != uuid) continue;
        // started alone is not enough, since a scan that failed early sets it too; a width of 0
        // shows that no shape ever came.
        if (!job->started || job->geometry.width == 0)
            return text(404, "the image is not known before its scan");
        JobView v;
        v.uuid = job->uuid;
        return xml(scanImageInfoXml(v, job->geometry));
    }
    return text(404, "no such job");
}

Response EsclService::cancelJob(const std::string& uuid) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& job : jobs_) {
        if (job->uuid != uuid) continue;
        // No thread exists yet for a Pending job, so it is ended on the spot and the scanner freed
        // at once.
        if (job->state == JobState::Pending) {
            job->state = JobState::Canceled;
            job->reason = "JobCanceledByUser";
            if (active_ == job) active_.reset();
        } else if (job->state == JobState::Processing) {
            // The scan stops at its next lines and sets the state itself.
            job->stop = true;
        } else {
            // Clients delete a job once its document has come; it has ended already.
            return text(200, "the job had ended");
        }
        return text(200, "canceled");
    }
    return text(404, "no such job");
}

void EsclService::expire() {
    std::lock_guard<std::mutex> lock(mutex_);
    expireLocked(clock_());
}

// The caller holds mutex_. Only a Pending job expires, and exactly 60 seconds already count as too
// long; a job whose document is being sent is left alone however long it takes.
void EsclService::expireLocked(TimePoint now) {
    if (!active_ || active_->state != JobState::Pending) return;
    if (now - active_->created < std::chrono::seconds(kUnfetchedJobSeconds)) return;
    active_->state = JobState::Aborted;
    active_->reason = "AbortedBySystem";
    active_->message = "nobody fetched the document";
    active_.reset();
}

bool EsclService::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_ != nullptr;
}

JobProgress EsclService::progress() {
    std::lock_guard<std::mutex> lock(mutex_);
    JobProgress p;
    if (jobs_.empty()) return p;
    // The newest job, whether it is running or has ended; with no jobs the default progress is
    // returned above.
    const auto& job = jobs_.front();
    p.uuid = job->uuid;
    p.state = job->state;
    p.message = job->message;
    p.linesDone = job->linesDone;
    p.linesTotal = job->linesTotal;
    return p;
}

}  // namespace quillon::escl
