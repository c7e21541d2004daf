// The eSCL resources and the job state machine, over a scripted scanner and a clock the test
// moves: no sockets, no driver, no real waiting for time-outs.
#include "escl_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>

#include "escl_limits.h"

namespace quillon::escl {
namespace {

// Names only a colour mode, the one ScriptedScanner offers. create() expects 201 for this body, so
// settings left out must not get a job refused.
const char* kSettings =
    "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
    "<scan:ColorMode>Grayscale8</scan:ColorMode></scan:ScanSettings>";

// Writes its image in two halves; with `hold`, waits between them until released or told to
// stop through the progress callback.
class ScriptedScanner final : public Scanner {
public:
    ScriptedScanner() {
        offer_.maxWidth = 2550;
        offer_.maxHeight = 3507;
        offer_.colorModes = {ColorMode::Grayscale8};
        offer_.resolutions = {300};
        // The only format offered, so a job made from kSettings, which names no format, is still
        // expected to give image/png.
        offer_.formats = {DocumentFormat::Png};
    }
    const ScannerOffer& offer() const override { return offer_; }
    // An empty string accepts the job; other text turns the POST into a 400 that carries it.
    std::string check(const JobSettings&) const override { return refusal; }
    // Runs on a thread other than the test's: with `hold` set, NextDocument has already answered
    // while this still waits.
    ScanResult scan(const JobSettings&, std::FILE* out, const ScanObserver& observer) override {
        ++scans;
        ScanResult r;
        // Returns before started() is called and before a byte is written, so NextDocument can
        // still answer with an error status and this message.
        if (failStart) {
            r.message = "the scanner is not ready";
            return r;
        }
        observer.started(ImageGeometry{4, 2, 4, 300, 300});
        // Rounds down, and the second write takes size minus half, so an odd length loses nothing:
        // 7 bytes go out as 3 and then 4.
        std::size_t half = image.size() / 2;
        std::fwrite(image.data(), 1, half, out);
        // Without the flush, part of the first half could stay in the stdio buffer for as long as
        // the scan is held, out of the reader's sight.
        std::fflush(out);
        std::unique_lock<std::mutex> lock(mutex);
        while (hold && !released) {
            // A false return is the request to stop. The callback runs with `mutex` locked, so it
            // must not call release(), which takes the same lock.
            if (!observer.progress(1, 2)) {
                r.canceled = true;
                return r;
            }
            // Waiting gives up the lock so that release() can get in. The 1 ms limit matters
            // because a cancel does not notify `wake`; only the next progress() call discovers it.
            wake.wait_for(lock, std::chrono::milliseconds(1));
        }
        lock.unlock();
        // With SIGPIPE ignored, a reader that has gone shows up as a failed write. fwrite may
        // succeed into the buffer alone, so the flush has to be checked too.
        if (std::fwrite(image.data() + half, 1, image.size() - half, out) != image.size() - half ||
            std::fflush(out) != 0) {
            r.message = "write failed";
            return r;
        }
        observer.progress(2, 2);
        r.ok = true;
        return r;
    }
    // The flag stays set, so after this call `hold` no longer stops a scan on this object.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }

    ScannerOffer offer_;
    std::string refusal;
    // Three chunks and a short tail, so the length is off a chunk boundary. If kChunkBytes were
    // 1024, this would be 3075 bytes, written as 1537 and 1538.
    std::string image = std::string(3 * kChunkBytes, 'x') + "end";
    bool failStart = false;
    bool hold = false;
    bool released = false;
    // Atomic because scan() counts on its own thread while a test reads it.
    std::atomic<int> scans{0};
    std::mutex mutex;
    std::condition_variable wake;
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        std::signal(SIGPIPE, SIG_IGN);  // a pipe's reader that stops, as a client that goes away
#endif
    }

    Response call(const std::string& method, const std::string& path, const std::string& body = "") {
        return service.handle(Request{method, path, body, "scanner.local:8090"});
    }
    // Returns the job's path with anything before "/eSCL/" cut from Location, ready to pass to
    // call(). It also serves as a check that the scanner is free, since a busy service answers
    // 503.
    std::string create() {
        Response r = call("POST", "/eSCL/ScanJobs", kSettings);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_EQ(r.status, 201) << r.body;
        for (const auto& [name, value] : r.headers)
            if (name == "Location") return value.substr(value.find("/eSCL/"));
        ADD_FAILURE() << "no Location";
        return {};
    }
    // Reads to the end and leaves the final read() result in `last`: 0 for a complete document, -1
    // for one that was broken off.
    static std::string drain(DocumentStream& doc, long& last) {
        std::string all;
        char buffer[4096];
        while ((last = doc.read(buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(last));
        return all;
    }
    std::string status() { return call("GET", "/eSCL/ScannerStatus").body; }

    ScriptedScanner scanner;
    std::chrono::steady_clock::time_point now{};
    // Declared after `scanner` and `now`, which it uses by reference and through the lambda;
    // members are destroyed in reverse order, so the service goes first.
    EsclService service{scanner, [this] { return now; }};
};

TEST_F(ServiceTest, AJobGoesFromPendingToCompletedAndHasOneDocument) {
    std::string job = create();
    EXPECT_NE(status().find("<pwg:JobState>Pending</pwg:JobState>"), std::string::npos);
    Response doc = call("GET", job + "/NextDocument");
    ASSERT_EQ(doc.status, 200) << doc.body;
    EXPECT_EQ(doc.contentType, "image/png");
    ASSERT_TRUE(doc.document);
    long last = 0;
    EXPECT_EQ(drain(*doc.document, last), scanner.image);
    EXPECT_EQ(last, 0) << "the whole document";
    // The scan thread must have finished before the job's final state is checked.
    service.join();
    std::string s = status();
    EXPECT_NE(s.find("<pwg:State>Idle</pwg:State>"), std::string::npos);
    EXPECT_NE(s.find("<pwg:JobState>Completed</pwg:JobState>"), std::string::npos);
    EXPECT_NE(s.find("<pwg:ImagesCompleted>1</pwg:ImagesCompleted>"), std::string::npos);
    EXPECT_EQ(call("GET", job + "/NextDocument").status, 404) << "after the last document";
    Response info = call("GET", job + "/ScanImageInfo");
    EXPECT_EQ(info.status, 200);
    EXPECT_NE(info.body.find("<scan:ActualWidth>4</scan:ActualWidth>"), std::string::npos);
}

TEST_F(ServiceTest, ASecondJobIsToldToWaitWhileOneHoldsTheScanner) {
    // A job holds the scanner from its creation, before any document is fetched.
    std::string job = create();
    Response busy = call("POST", "/eSCL/ScanJobs", kSettings);
    EXPECT_EQ(busy.status, 503);
    ASSERT_EQ(busy.headers.size(), 1u);
    EXPECT_EQ(busy.headers[0],
              std::make_pair(std::string("Retry-After"), std::to_string(kRetryAfterSeconds)));
    // Set before NextDocument, since that request is what starts the scan.
    scanner.hold = true;
    Response doc = call("GET", job + "/NextDocument");
    ASSERT_EQ(doc.status, 200);
    EXPECT_NE(status().find("<pwg:State>Processing</pwg:State>"), std::string::npos);
    EXPECT_EQ(call("POST", "/eSCL/ScanJobs", kSettings).status, 503);
    EXPECT_EQ(call("GET", job + "/NextDocument").status, 503) << "the document is on its way elsewhere";
    scanner.release();
    long last = 0;
    drain(*doc.document, last);
    service.join();
    create();
}

TEST_F(ServiceTest, AnUnfetchedJobTimesOutAndFreesTheScanner) {
    std::string job = create();
    // Checks both sides of the limit: one second short the job still holds the scanner, and at
    // exactly kUnfetchedJobSeconds it is ended.
    now += std::chrono::seconds(kUnfetchedJobSeconds - 1);
    EXPECT_TRUE(service.busy());
    now += std::chrono::seconds(1);
    service.expire();
    EXPECT_FALSE(service.busy());
    EXPECT_NE(status().find("<pwg:JobState>Aborted</pwg:JobState>"), std::string::npos);
    EXPECT_EQ(call("GET", job + "/NextDocument").status, 404);
    EXPECT_EQ(scanner.scans, 0);
    create();
}

TEST_F(ServiceTest, DeleteCancelsAPendingOrRunningJob) {
    std::string pending = create();
    EXPECT_EQ(call("DELETE", pending).status, 200);
    EXPECT_NE(status().find("<pwg:JobState>Canceled</pwg:JobState>"), std::string::npos);
    EXPECT_EQ(call("DELETE", pending).status, 200) << "clients delete ended jobs too";
    EXPECT_NE(status().find("<pwg:JobState>Canceled</pwg:JobState>"), std::string::npos);

    // release() is never called here, so only the cancel, seen through progress(), can end this
    // scan.
    scanner.hold = true;
    std::string running = create();
    Response doc = call("GET", running + "/NextDocument");
    ASSERT_EQ(doc.status, 200);
    EXPECT_EQ(call("DELETE", running).status, 200);
    long last = 0;
    std::string got = drain(*doc.document, last);
    EXPECT_EQ(last, -1) << "a canceled document does not end as if complete";
    EXPECT_LT(got.size(), scanner.image.size());
    service.join();
    EXPECT_FALSE(service.busy());
    EXPECT_NE(status().find("JobCanceledByUser"), std::string::npos);
}

TEST_F(ServiceTest, AClientGoneMidDocumentStopsTheScan) {
    scanner.hold = true;
    std::string job = create();
    Response doc = call("GET", job + "/NextDocument");
    ASSERT_EQ(doc.status, 200);
    char buffer[1024];
    // Takes at most 1024 bytes, so the client leaves with most of the image undelivered.
    ASSERT_GT(doc.document->read(buffer, sizeof buffer), 0);
    doc.document->stop();
    service.join();
    EXPECT_FALSE(service.busy());
    EXPECT_NE(status().find("<pwg:JobState>Canceled</pwg:JobState>"), std::string::npos);
    // Changed only after join(), when no scan is reading it. The full image below shows that the
    // abandoned job left nothing behind.
    scanner.hold = false;
    std::string next = create();
    Response again = call("GET", next + "/NextDocument");
    long last = 0;
    EXPECT_EQ(drain(*again.document, last), scanner.image);
}

TEST_F(ServiceTest, AScanThatFailsToStartIsAnsweredAndFreesTheScanner) {
    scanner.failStart = true;
    std::string job = create();
    Response doc = call("GET", job + "/NextDocument");
    EXPECT_EQ(doc.status, 503);
    EXPECT_NE(doc.body.find("not ready"), std::string::npos);
    EXPECT_FALSE(doc.document);
    service.join();
    EXPECT_FALSE(service.busy());
    EXPECT_NE(status().find("<pwg:JobState>Aborted</pwg:JobState>"), std::string::npos);
}

TEST_F(ServiceTest, RefusalsAndWrongRequests) {
    scanner.refusal = "the area is less than one pixel";
    Response refused = call("POST", "/eSCL/ScanJobs", kSettings);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("less than one pixel"), std::string::npos);
    EXPECT_FALSE(service.busy()) << "a refused job holds nothing";
    // Cleared so that the next 400 can come only from the malformed body.
    scanner.refusal.clear();
    EXPECT_EQ(call("POST", "/eSCL/ScanJobs", "<x").status, 400);

    // A known resource with the wrong method gives 405, and an unknown path or job gives 404. GET
    // on a job itself is 405 even for the unknown "nope", so the method decides there before the
    // id. Paths with ".." are not resolved: the one ending in ScannerStatus must not reach that
    // resource.
    const struct {
        const char* method;
        const char* path;
        int status;
    } cases[] = {
        {"POST", "/eSCL/ScannerCapabilities", 405},
        {"DELETE", "/eSCL/ScannerStatus", 405},
        {"GET", "/eSCL/ScanJobs", 405},
        {"GET", "/eSCL/ScanJobs/nope/NextDocument", 404},
        {"DELETE", "/eSCL/ScanJobs/nope", 404},
        {"GET", "/eSCL/ScanJobs/nope", 405},
        {"GET", "/eSCL/../etc/passwd", 404},
        {"GET", "/eSCL/ScanJobs/x/../../ScannerStatus", 404},
        {"GET", "/eSCL/Nothing", 404},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.method, c.path).status, c.status) << c.method << " " << c.path;
}

TEST_F(ServiceTest, LocationAndAdminUriRepeatOnlyAPlainHost) {
    Response caps = service.handle(Request{"GET", "/eSCL/ScannerCapabilities", "", "evil\"><x>"});
    EXPECT_EQ(caps.body.find("evil"), std::string::npos);
    Response created = service.handle(Request{"POST", "/eSCL/ScanJobs", kSettings, "a\r\nSet-Cookie: x"});
    ASSERT_EQ(created.status, 201);
    // rfind with position 0 tests for a prefix: with such a host, Location is a bare path.
    EXPECT_EQ(created.headers[0].second.rfind("/eSCL/ScanJobs/", 0), 0u) << created.headers[0].second;
}

}  // namespace
}  // namespace quillon::escl
