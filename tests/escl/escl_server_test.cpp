// quillon-escl as clients meet it: over loopback, against the emulated scanner, its images
// byte for byte those quillon-scan writes for the same settings.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "escl_client.h"
#include "server_process.h"
#include "tool_runner.h"

namespace quillon::escl::test {
namespace {

// A file that cannot be opened gives an empty string and no error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Three hundred units are an inch, so 150 becomes 12.7. Seventeen significant digits bring a
// double back exactly, so the tool works from the same value and no rounding here can move an edge
// of its image.
std::string millimetres(unsigned threeHundredths) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", threeHundredths * 25.4 / 300.0);
    return text;
}

// What quillon-scan writes for the same settings (and `emulator`, its emulator settings).
std::string toolImage(const Settings& s, const std::string& name, const std::string& emulator = "") {
    std::string dir = tool::test::freshDirectory("escl-" + name);
    // Two pairs of eSCL modes share one tool mode; the depth argument added further down tells
    // them apart.
    static const std::pair<const char*, const char*> modes[] = {{"BlackAndWhite1", "Lineart"},
                                                                {"Grayscale8", "Gray"},
                                                                {"Grayscale16", "Gray"},
                                                                {"RGB24", "Color"},
                                                                {"RGB48", "Color"}};
    static const std::pair<const char*, const char*> formats[] = {
        {"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/tiff", ".tif"}, {"application/pdf", ".pdf"}};
    std::vector<std::string> args = {"-q",
                                     "--resolution",
                                     std::to_string(s.resolution),
                                     "-l",
                                     millimetres(s.x),
                                     "-t",
                                     millimetres(s.y),
                                     "-x",
                                     millimetres(s.width),
                                     "-y",
                                     millimetres(s.height)};
    for (const auto& [escl, tool] : modes)
        if (s.mode == escl) args.insert(args.end(), {"--mode", tool});
    if (s.mode == "Grayscale16" || s.mode == "RGB48") args.insert(args.end(), {"--depth", "16"});
    if (s.threshold >= 0) {
        // A threshold is a one-cell pattern, to the tool a pattern file of one number.
        std::ofstream(dir + "/threshold.txt") << s.threshold << "\n";
        args.insert(args.end(), {"--mode", "Halftone", "--halftone", dir + "/threshold.txt"});
    }
    // The format has to be one of the four in the table, which also gives the file its extension;
    // otherwise no output name is set.
    std::string out;
    for (const auto& [mime, extension] : formats)
        if (s.format == mime) out = dir + "/scan" + extension;
    if (!emulator.empty()) args.insert(args.end(), {"--emulator", emulator});
    args.insert(args.end(), {"-o", out});
    tool::test::RunResult run = tool::test::runTool(args, dir);
    // A failed run is reported with the tool's own message, and the function still returns, so the
    // caller's comparison fails as well.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return fileBytes(out);
}

// A page of noise, which no format compresses: its image is far larger than what the pipe
// and both sockets' buffers hold, so a client that stops reading stops the scan, and a scan
// cannot end before a client that waits on something else goes on reading.
std::string noiseDocument() {
    // Made on the first call and then shared by the other tests of this process, as a static local
    // is initialised only once.
    static const std::string path = [] {
        std::string p = tool::test::freshDirectory("escl-noise") + "/noise.ppm";
        const int width = 2550, height = 2000;
        // Three bytes a pixel, 2550 * 2000 * 3 = 15300000 bytes in all.
        std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
        // A fixed seed, so the page is the same in each run.
        std::mt19937 random(25);
        for (char& c : pixels) c = static_cast<char>(random());
        // The stream is a temporary that ends with this statement, so the file is flushed and
        // closed before its path is given to a server.
        std::ofstream(p, std::ios::binary) << "P6\n" << width << " " << height << "\n255\n" << pixels;
        return p;
    }();
    return path;
}

// A colour 300-dpi job of the bed's width, `height` three-hundredths of an inch long.
Settings colourPage(unsigned height) {
    // 2550 three-hundredths are 8.5 inches; at 300 dpi one unit is also one pixel, so the image is
    // `height` lines long.
    Settings s;
    s.mode = "RGB24";
    s.resolution = 300;
    s.width = 2550;
    s.height = height;
    return s;
}

// Busy until the scanner is free again, asked as a client would: ScannerStatus until Idle
// with no job Pending, within a bound of tries.
bool scannerFree(EsclClient& client) {
    // The limit is longer than the time-outs and leeway used in the tests below, so a scanner
    // freed late is measured there and not just reported as never free.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::string s = client.get("/eSCL/ScannerStatus").body;
        // An idle scanner alone is not enough: a job still listed as Pending or Processing would
        // turn the next one away. A request that got no answer has an empty body and counts as
        // busy.
        if (s.find("<pwg:State>Idle") != std::string::npos && s.find(">Pending<") == std::string::npos &&
            s.find(">Processing<") == std::string::npos)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Gives each test a server of its own, so jobs left by one test are not in the next one's status.
// If the start fails, gtest skips the test's body.
class EsclServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.said() << server.complaints(); }
    // Each test ends the server as the system would, and it ends cleanly.
    void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.complaints(); }
    ServerProcess server;
};

// Sends the same settings to the server and to the command-line tool and compares the bytes. Five
// modes in four formats, less the two 16-bit modes in JPEG, make 18 images.
TEST_F(EsclServer, EveryModeInEveryFormatIsQuillonScansImage) {
    EsclClient client(server.port());
    Answer caps = client.get("/eSCL/ScannerCapabilities");
    ASSERT_EQ(caps.status, 200);
    // Both builds write JPEG with the same libjpeg-turbo, so even the Windows server's JPEG is
    // the Linux quillon-scan's byte for byte.
    const std::vector<const char*> formats = {"image/png", "image/tiff", "application/pdf", "image/jpeg"};
    for (const char* mode : {"BlackAndWhite1", "Grayscale8", "RGB24", "Grayscale16", "RGB48"}) {
        // Looked for with the brackets around it, so that the mode must be an element's whole text
        // and not the start of a longer name.
        ASSERT_NE(caps.body.find(std::string(">") + mode + "<"), std::string::npos) << mode;
        for (const char* format : formats) {
            if ((std::string(mode) == "Grayscale16" || std::string(mode) == "RGB48") &&
                std::string(format) == "image/jpeg")
                continue;  // JPEG holds 8 bits; the 16-bit modes are checked in the others
            Settings s;
            s.mode = mode;
            s.format = format;
            // In pixels at 100 dpi, a third of these numbers: an image of 130 by 80 that starts 50
            // to the right and 70 down. Offsets that differ from each other show up if the two
            // axes are swapped.
            s.x = 150;
            s.y = 210;
            s.width = 390;
            s.height = 240;
            s.resolution = 100;
            Answer created;
            std::string image = client.scan(s, &created);
            ASSERT_EQ(created.status, 201) << mode << " " << format << ": " << created.body;
            ASSERT_FALSE(image.empty()) << mode << " " << format;
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both images into the log on
            // a difference.
            EXPECT_TRUE(image == toolImage(s, std::string(mode) + "-" + (format + 6)))
                << mode << " " << format << ": the server's image differs from quillon-scan's";
        }
    }
}

TEST_F(EsclServer, AThresholdIsQuillonScansOneCellPattern) {
    EsclClient client(server.port());
    ASSERT_NE(
        client.get("/eSCL/ScannerCapabilities").body.find("<scan:ThresholdSupport><scan:Min>0</scan:Min>"),
        std::string::npos);
    // One value well below and one well above 128, so that a server which ignores the threshold
    // cannot match both.
    for (int threshold : {40, 200}) {
        Settings s;
        s.mode = "BlackAndWhite1";
        s.threshold = threshold;
        std::string image = client.scan(s);
        ASSERT_FALSE(image.empty()) << threshold;
        EXPECT_TRUE(image == toolImage(s, "threshold-" + std::to_string(threshold))) << threshold;
    }
    // Asking for 128 and sending no threshold element at all must give the same image.
    Settings plain;
    plain.mode = "BlackAndWhite1";
    plain.threshold = 128;
    Settings none;
    none.mode = "BlackAndWhite1";
    EXPECT_EQ(client.scan(plain), client.scan(none)) << "128 is the scanner's own threshold";
}

TEST_F(EsclServer, RefusesWhatTheScannerCannotDoWithAReason) {
    EsclClient client(server.port());
    Settings s;
    s.resolution = 9999;
    Answer a = client.post("/eSCL/ScanJobs", settingsXml(s));
    EXPECT_EQ(a.status, 400);
    // The reason has to quote the refused value, so the client can tell which setting was at
    // fault.
    EXPECT_NE(a.body.find("9999"), std::string::npos) << a.body;
    // A refused job must not keep hold of the scanner.
    EXPECT_TRUE(scannerFree(client));
}

TEST(EsclServerCancel, CancelMidScanAndDisconnectLeaveTheScannerReady) {
    // On noise, so that the DELETE, sent while the client reads nothing, comes before the scan
    // could have ended, however fast the machine scans.
    ServerProcess server;
    ASSERT_TRUE(server.start({"--emulator", "document=" + noiseDocument()}))
        << server.said() << server.complaints();
    EsclClient client(server.port());
    Settings big = colourPage(3500);
    // DELETE from another connection while the document comes.
    Answer created;
    ASSERT_EQ((created = client.post("/eSCL/ScanJobs", settingsXml(big))).status, 201);
    std::string job = EsclClient::jobPath(created);
    std::size_t got = 0;
    bool deleted = false;
    // The callback runs between two reads of this connection, so nothing more is taken from it
    // until the DELETE has been answered. It goes on returning true afterwards, which leaves it to
    // the server to end the transfer; returning false would test a disconnect instead.
    client.stream(job + "/NextDocument", [&](const char*, std::size_t n) {
        got += n;
        if (!deleted) deleted = EsclClient(server.port()).del(job).status == 200;
        return true;
    });
    EXPECT_TRUE(deleted);
    ASSERT_TRUE(scannerFree(client));
    // The status must name the cancelled job as such, not as one that completed.
    EXPECT_NE(client.get("/eSCL/ScannerStatus").body.find(">Canceled<"), std::string::npos);

    // A client that goes away after the first bytes.
    ASSERT_EQ((created = client.post("/eSCL/ScanJobs", settingsXml(big))).status, 201);
    // Returning false on the first piece closes the connection while most of the image is still to
    // come. No DELETE is sent, so the server has to find out by itself.
    client.stream(EsclClient::jobPath(created) + "/NextDocument",
                  [](const char*, std::size_t) { return false; });
    ASSERT_TRUE(scannerFree(client));
    Settings small;
    // After two scans broken off midway, an ordinary one must match the tool's image of the same
    // noise page, so nothing of the earlier scans may be left in it.
    EXPECT_EQ(client.scan(small), toolImage(small, "after-disconnect", "document=" + noiseDocument()));
}

TEST_F(EsclServer, TwoClientsOneScansTheOtherIsToldToWait) {
    EsclClient a(server.port()), b(server.port());
    // The job holds the scanner from its creation on: no document has been asked for yet, and the
    // second client is already turned away.
    Answer first = a.post("/eSCL/ScanJobs", settingsXml(Settings{}));
    ASSERT_EQ(first.status, 201);
    Answer second = b.post("/eSCL/ScanJobs", settingsXml(Settings{}));
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(second.retryAfter, "5");
    // Fetching the document ends the first job, and only then can the other client's request
    // succeed.
    EXPECT_EQ(a.get(EsclClient::jobPath(first) + "/NextDocument").status, 200);
    EXPECT_TRUE(scannerFree(b));
    EXPECT_EQ(b.post("/eSCL/ScanJobs", settingsXml(Settings{})).status, 201);
}

TEST_F(EsclServer, HostileRequestsGetA4xxAndNeverStopTheServer) {
    EsclClient client(server.port());
    // Entities inside entities: c stands for ten b, each of them ten a, each of those ten letters,
    // so the one reference in the body would become 1000 characters. The server is to answer 400.
    std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\">"
        "<scan:Intent>&c;</scan:Intent></scan:ScanSettings>";
    // An empty status line means that the outcome is not fixed: either silence or some 4xx will
    // do. The garbage gives its length because it contains zero bytes, at which a plain literal
    // would end.
    const struct {
        const char* what;
        std::string request;
        const char* statusLine;
    } cases[] = {
        {"oversized header",
         "GET /eSCL/ScannerStatus HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Big: " +
             std::string(20000, 'a') + "\r\n\r\n",
         ""},
        {"XML bomb",
         "POST /eSCL/ScanJobs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
             std::to_string(bomb.size()) + "\r\n\r\n" + bomb,
         "HTTP/1.1 400"},
        {"bad UTF-8",
         "POST /eSCL/ScanJobs HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
         "4\r\n\r\n\xff\xfe<a",
         "HTTP/1.1 400"},
        {"wrong method",
         "PUT /eSCL/ScannerStatus HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 405"},
        {"unknown method", "BREW /eSCL/ScannerStatus HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 400"},
        {"path traversal", "GET /../../../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404"},
        {"encoded traversal",
         "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), ""},
        {"no request line", "\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        // For those cases the sending side is closed as well, or the server would wait for the
        // rest of a request that never comes until its read time-out.
        std::string back = client.raw(c.request, std::string(c.statusLine).empty());
        // rfind from position 0 asks whether the answer starts with the status line; an empty one
        // always matches, and the check further down takes over.
        EXPECT_EQ(back.rfind(c.statusLine, 0), 0u) << c.what << ": " << back.substr(0, 80);
        // The text a password file would start with, in case a traversal got through to it.
        EXPECT_EQ(back.find("root:"), std::string::npos) << c.what;
        if (std::string(c.statusLine).empty()) {
            EXPECT_TRUE(back.empty() || back.rfind("HTTP/1.1 4", 0) == 0)
                << c.what << ": " << back.substr(0, 80);
        }
    }
    // 100000 bytes against a limit of 65536. The 413 shows that the size is judged, not the
    // content, which would have been a 400.
    Answer big = client.post("/eSCL/ScanJobs", std::string(100000, '<'));
    EXPECT_EQ(big.status, 413) << "a body over 64 KiB";
    EXPECT_TRUE(scannerFree(client));
    EXPECT_EQ(client.get("/eSCL/ScannerCapabilities").status, 200) << "still serving";
    // The same server must still complete a whole scan after everything above.
    Settings s;
    EXPECT_FALSE(client.scan(s).empty());
}

// The server with time-outs of a second, so that waiting for them takes seconds, not the
// defaults' tens; the waits below are the server's own, bounded by what it was told.
class EsclServerTimeouts : public ::testing::Test {
protected:
    static constexpr int kTimeout = 1;
    // Beyond the time-out, what a loaded machine may add before the server acts on it.
    static constexpr double kLeeway = 5;
    // All three time-outs are set alike. The noise page makes an unread scan stall on full
    // buffers, where a plain page might fit into them and finish.
    void SetUp() override {
        std::string t = std::to_string(kTimeout);
        ASSERT_TRUE(server.start({"--read-timeout", t, "--write-timeout", t, "--idle-timeout", t,
                                  "--emulator", "document=" + noiseDocument()}))
            << server.said() << server.complaints();
    }
    // Seconds until the server closes `fd`, taking what it sends into `got`; -1 if it has not
    // within kTimeout + kLeeway.
    static double secondsUntilClosed(int fd, std::string& got) {
        auto start = std::chrono::steady_clock::now();
        auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (elapsed() < kTimeout + kLeeway) {
            // Waits at most 100 ms at a time, so the overall limit is looked at again even when
            // the server sends nothing.
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative result a broken connection; for the caller
            // both mean that the server has ended it.
            if (n <= 0) return elapsed();
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return -1;
    }
    ServerProcess server;
};

TEST_F(EsclServerTimeouts, HeadersSentSlowerThanTheReadTimeoutAreCutOffWhileOthersAreServed) {
    EsclClient client(server.port());
    int slow = client.openSocket();
    ASSERT_GE(slow, 0);
    // The request's first bytes one at a time, then a pause past the read time-out.
    for (char c : std::string("GET /eSCL/Scanner")) ASSERT_TRUE(EsclClient::sendAll(slow, std::string(1, c)));
    auto paused = std::chrono::steady_clock::now();
    Answer caps = client.get("/eSCL/ScannerCapabilities");
    EXPECT_EQ(caps.status, 200) << "another client is served meanwhile";
    EXPECT_FALSE(client.scan(Settings{}).empty()) << "and can scan";
    std::string got;
    // Counts from here, after the other client's scan, by which time the server may already have
    // closed the connection. The lower bound is therefore checked against the time since the
    // pause, and this value only tells whether it closed at all.
    double closed = secondsUntilClosed(slow, got);
    double sincePause = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count();
    close(slow);
    ASSERT_GE(closed, 0) << "the slow client was never cut off";
    // A tenth less than the time-out is allowed for, as the server's clock and this one do not
    // start at the same moment.
    EXPECT_GE(sincePause, kTimeout * 0.9) << "cut off before the read time-out";
    EXPECT_TRUE(got.empty() || got.rfind("HTTP/1.1 408", 0) == 0) << got.substr(0, 80);
    EXPECT_EQ(client.get("/eSCL/ScannerStatus").status, 200);
}

TEST_F(EsclServerTimeouts, AnIdleKeptConnectionIsClosedAfterTheIdleTime) {
    EsclClient client(server.port());
    int fd = client.openSocket();
    ASSERT_GE(fd, 0);
    // Without a Connection header, HTTP/1.1 keeps the connection open after the answer.
    const std::string request = "GET /eSCL/ScannerStatus HTTP/1.1\r\nHost: x\r\n\r\n";
    // The second round is the proof that the connection was kept: it goes over the same socket.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(EsclClient::sendAll(fd, request));
        // Reads exactly one answer by its Content-Length. Waiting for the close instead would use
        // up the idle time that is measured next.
        std::string answer = EsclClient::readAnswer(fd);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "request " << i << " on the kept connection";
        EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
    }
    std::string got;
    double closed = secondsUntilClosed(fd, got);
    close(fd);
    ASSERT_GE(closed, 0) << "the idle connection was never closed";
    EXPECT_GE(closed, kTimeout * 0.9) << "closed before the idle time";
    // An idle connection is closed without a word, as there is no request an answer could belong
    // to.
    EXPECT_TRUE(got.empty()) << got;
}

TEST_F(EsclServerTimeouts, AClientThatStopsReadingEndsTheScanWithinTheWriteTimeout) {
    EsclClient client(server.port());
    Settings page = colourPage(2000);
    Answer created = client.post("/eSCL/ScanJobs", settingsXml(page));
    ASSERT_EQ(created.status, 201) << created.body;
    // A small receive buffer, so that the server's writes block soon after the client stops.
    int fd = client.openSocket(4096);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(EsclClient::sendAll(
        fd, "GET " + EsclClient::jobPath(created) + "/NextDocument HTTP/1.1\r\nHost: x\r\n\r\n"));
    char head[64];
    // One read is enough to know that the answer has begun; "HTTP/1.1 200" is its first 12
    // characters.
    ASSERT_GT(recv(fd, head, sizeof head, 0), 0);
    ASSERT_EQ(std::string(head, 12), "HTTP/1.1 200");
    // Reads nothing more, and keeps the connection open.
    auto stalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(scannerFree(client));
    double freed = std::chrono::duration<double>(std::chrono::steady_clock::now() - stalled).count();
    // Closed only once the scanner is free. Closing earlier would have ended the scan by a
    // disconnect, and the write time-out would not have been tested.
    close(fd);
    EXPECT_LE(freed, kTimeout + kLeeway);
    EXPECT_NE(client.get("/eSCL/ScannerStatus").body.find(">Canceled<"), std::string::npos);
    EXPECT_FALSE(client.scan(Settings{}).empty()) << "the scanner is ready for the next job";
}

// One replay file of tests/escl/replays (its README gives the format and the sources), against
// the server at `port` or one of the file's own.
void replay(const std::string& name, int port) {
    // The file is worked through line by line: comments, server and header lines that prepare
    // requests, expect and retry-after lines that look at the last answer, wait, and requests. A
    // request is a method, a path, the expected status, then optionally a file for the body and &
    // to leave it running, as in "GET {job}/NextDocument 200 &".
    std::ifstream in(std::string(QUILLON_ESCL_REPLAYS) + "/" + name);
    ASSERT_TRUE(in) << name;
    std::unique_ptr<ServerProcess> own;
    httplib::Headers headers;
    std::vector<std::string> jobs;
    // The latest answer of a request in the foreground; those left running do not change it.
    struct Last {
        bool answered = false;
        int status = 0;
        std::string body, location;
        bool retryAfter = false;
    } last;
    // A request left running while the next ones are sent: it reads its answer's first bytes,
    // then nothing more until `wait`, so that what it asked for stays under way.
    struct Background {
        std::string where;
        int expected = 0;
        std::atomic<int> status{0};
        // Two signals between the threads: the request's thread sets begun once its answer has
        // started, and the replay sets release to let it read on.
        std::promise<void> begun, release;
        std::thread thread;
        bool released = false;
        // Also when a failed step ends the replay early.
        ~Background() { finish(); }
        void finish() {
            // Guarded by the flag, because setting a promise twice throws and the destructor calls
            // this again after a wait. The join is needed before the thread object goes, as
            // destroying a joinable one ends the program.
            if (!released) release.set_value();
            released = true;
            if (thread.joinable()) thread.join();
        }
    };
    std::vector<std::unique_ptr<Background>> background;
    auto waitAll = [&] {
        for (auto& b : background) {
            // Joins first; only then is the status final and fit to compare.
            b->finish();
            EXPECT_EQ(b->status.load(), b->expected) << b->where;
        }
        background.clear();
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string where = name + ":" + std::to_string(number);
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("server ", 0) == 0) {
            // One server for a file, and none after an answer: the jobs remembered so far would
            // belong to another process.
            ASSERT_FALSE(own || last.answered) << where << ": server comes before the requests";
            std::istringstream words(line.substr(7));
            std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
            // Seven is the length of the mark, which is replaced by the path of the noise page.
            for (std::string& a : args)
                if (std::size_t at = a.find("{noise}"); at != std::string::npos)
                    a.replace(at, 7, noiseDocument());
            own = std::make_unique<ServerProcess>();
            ASSERT_TRUE(own->start(args)) << where << ": " << own->said();
            // From here on requests go to the file's own server, as does the last check for a free
            // scanner.
            port = own->port();
            continue;
        }
        if (line.rfind("header ", 0) == 0) {
            std::size_t colon = line.find(": ");
            // In "header Host: x" the colon is at 11, so the name is the 4 characters from 7 and
            // the value starts at 13. Headers add up and go with each request that follows.
            headers.emplace(line.substr(7, colon - 7), line.substr(colon + 2));
            continue;
        }
        if (line.rfind("expect ", 0) == 0) {
            ASSERT_TRUE(last.answered) << where;
            EXPECT_NE(last.body.find(line.substr(7)), std::string::npos) << where << ": " << last.body;
            continue;
        }
        if (line == "retry-after") {
            ASSERT_TRUE(last.answered) << where;
            EXPECT_TRUE(last.retryAfter) << where;
            continue;
        }
        if (line == "wait") {
            // Releases all the requests left running and checks their statuses, so the lines after
            // it meet a server that has finished them.
            waitAll();
            continue;
        }
        std::istringstream words(line);
        std::string method, path;
        int status = 0;
        words >> method >> path >> status;
        std::vector<std::string> rest{std::istream_iterator<std::string>(words), {}};
        bool inBackground = !rest.empty() && rest.back() == "&";
        if (inBackground) rest.pop_back();
        std::string file = rest.empty() ? "" : rest.front();
        // {job} is the job created last and {job2} the one before it; with three jobs, {job2} is
        // the second. Only the first place of each mark in a path is filled in.
        for (const char* mark : {"{job2}", "{job}"}) {
            std::size_t at = path.find(mark);
            if (at == std::string::npos) continue;
            std::size_t back = std::string(mark) == "{job}" ? 1 : 2;
            ASSERT_GE(jobs.size(), back) << where;
            path.replace(at, std::string(mark).size(), jobs[jobs.size() - back]);
        }
        ASSERT_TRUE(method == "GET" || method == "POST" || method == "DELETE") << where << ": " << method;
        if (inBackground) {
            ASSERT_EQ(method, "GET") << where;
            auto b = std::make_unique<Background>();
            b->where = where;
            b->expected = status;
            // Path, headers and port are copied, since the loop goes on changing its own. The
            // plain pointer stays good while the vector grows, because the object is held by a
            // unique_ptr, and its destructor joins the thread before the members go.
            b->thread = std::thread([b = b.get(), path, headers, port] {
                httplib::Client client("127.0.0.1", port);
                bool begun = false;
                // Shared, because the callback waits on it for each piece of the body and a plain
                // future can be waited for through get only once; after the release every further
                // wait returns at once.
                std::shared_future<void> released = b->release.get_future().share();
                auto take = [&](const char*, std::size_t) {
                    if (!begun) b->begun.set_value();
                    begun = true;
                    // Blocks inside the read, so httplib takes nothing more from the socket and
                    // the server's writes fill up.
                    released.wait();
                    return true;
                };
                auto r = client.Get(path.c_str(), headers, take);
                b->status = r ? r->status : 0;
                // An answer without a body, or none at all, never reaches the callback. Without
                // this the replay would wait for begun for ever.
                if (!begun) b->begun.set_value();
            });
            // On once the answer's first bytes have come.
            b->begun.get_future().wait();
            background.push_back(std::move(b));
            continue;
        }
        std::string body = file.empty() ? "" : fileBytes(std::string(QUILLON_ESCL_REPLAYS) + "/" + file);
        // The body's type is the file's Content-Type header where it gives one.
        httplib::Headers sent = headers;
        std::string type = "text/xml";
        if (auto given = sent.find("Content-Type"); given != sent.end()) {
            type = given->second;
            // Taken out, because Post gets the type as an argument of its own and the header would
            // be sent twice.
            sent.erase(given);
        }
        httplib::Client client("127.0.0.1", port);
        httplib::Result r = method == "GET"    ? client.Get(path.c_str(), sent)
                            : method == "POST" ? client.Post(path.c_str(), sent, body, type.c_str())
                                               : client.Delete(path.c_str(), sent);
        // Leaves the function at once; requests still running are then released and joined by
        // their destructors.
        ASSERT_TRUE(r) << where << ": no answer";
        last = Last{true, r->status, r->body, r->get_header_value("Location"), r->has_header("Retry-After")};
        EXPECT_EQ(last.status, status) << where << ": " << last.body;
        if (last.status == 201) {
            // Wrapped in an Answer only to reuse jobPath, so that {job} becomes a path without
            // scheme and host.
            Answer created;
            created.location = last.location;
            jobs.push_back(EsclClient::jobPath(created));
        }
    }
    // For files that end with requests still running and no wait line.
    waitAll();
    EsclClient client(port);
    EXPECT_TRUE(scannerFree(client)) << name << " leaves the scanner busy";
}

TEST_F(EsclServer, RealClientsRequestSequences) {
    for (const char* name :
         {"airscan-close-and-delete.replay", "airscan-next-after-last.replay",
          "status-poll-while-scanning.replay", "keep-alive-retry-after-503.replay", "minimal-settings.replay",
          "hp-smart-escl-prefix.replay", "airscan-next-again-after-503.replay"}) {
        // The files run one after the other against one server. A failed ASSERT ends only its own
        // replay, and the trace puts the file's name on each failure.
        SCOPED_TRACE(name);
        replay(name, server.port());
    }
}

TEST(EsclServerSafety, ClientsOutsideTheAllowListGet403) {
    ServerProcess server;
    // A network that this test's loopback client is not in. Both a read and a new job must be
    // refused.
    ASSERT_TRUE(server.start({"--allow", "192.0.2.0/24"})) << server.said() << server.complaints();
    EsclClient client(server.port());
    EXPECT_EQ(client.get("/eSCL/ScannerCapabilities").status, 403);
    EXPECT_EQ(client.post("/eSCL/ScanJobs", settingsXml(Settings{})).status, 403);
}

TEST(EsclServerSafety, TlsServesTheWholeFlowOverHttpsOnly) {
    if (serverBuild().windows) {
        // No TLS library in the Windows build: it says so and serves nothing.
        ServerProcess server;
        EXPECT_FALSE(server.start({"--tls-cert", "cert.pem", "--tls-key", "key.pem"}));
        // stop gives the exit status even of a server that never got as far as serving.
        EXPECT_EQ(server.stop(), 2);
        EXPECT_NE(server.complaints().find("TLS is not in this build"), std::string::npos)
            << server.complaints();
        return;
    }
    std::string dir = tool::test::freshDirectory("escl-tls");
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                       "/cert.pem -days 1 -subj /CN=localhost >/dev/null 2>&1";
    // The output goes to /dev/null, so the exit status is the only sign that the certificate and
    // key were written.
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl made no certificate";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"}))
        << server.said() << server.complaints();
    EXPECT_NE(server.said().find("https://"), std::string::npos) << server.said();
    httplib::SSLClient secure("127.0.0.1", server.port());
    // The certificate is signed by its own key, which no verification would accept.
    secure.enable_server_certificate_verification(false);
    auto caps = secure.Get("/eSCL/ScannerCapabilities");
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->status, 200);
    std::string origin = "https://127.0.0.1:" + std::to_string(server.port());
    EXPECT_NE(caps->body.find("<scan:AdminURI>" + origin + "/</scan:AdminURI>"), std::string::npos)
        << caps->body;
    // A plain request to the same port may fail outright or be answered; it just must not get the
    // capabilities.
    EXPECT_NE(EsclClient(server.port()).get("/eSCL/ScannerCapabilities").status, 200) << "no plain HTTP";

    // A client follows the Location as given, so it must name the scheme the job came by.
    Settings s;
    s.mode = "RGB24";
    auto created = secure.Post("/eSCL/ScanJobs", settingsXml(s), "text/xml");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 201) << created->body;
    std::string location = created->get_header_value("Location");
    // The Location has to start with the https origin; cutting that off leaves the path that the
    // client, already bound to host and port, expects.
    ASSERT_EQ(location.rfind(origin + "/eSCL/ScanJobs/", 0), 0u) << location;
    auto document = secure.Get((location.substr(origin.size()) + "/NextDocument").c_str());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->status, 200);
    EXPECT_TRUE(document->body == toolImage(s, "tls")) << "the image over HTTPS differs from quillon-scan's";
    auto status = secure.Get("/eSCL/ScannerStatus");
    ASSERT_TRUE(status);
    EXPECT_NE(status->body.find(">Completed<"), std::string::npos) << status->body;

    // The two files are swapped, so each exists and can be read but holds the wrong thing.
    ServerProcess wrong;
    EXPECT_FALSE(wrong.start({"--tls-cert", dir + "/key.pem", "--tls-key", dir + "/cert.pem"}));
    EXPECT_EQ(wrong.stop(), 5) << "a key and certificate that do not load end the server";
}

TEST(EsclServerDiscovery, OffWhereTheSystemHasNoDnsSdAndServingOn) {
    // Only the Windows build under wine: wine's dnsapi.dll has no DnsServiceRegister. A Linux
    // server would announce through a real Avahi daemon (escl.discovery uses one of its own).
    if (!serverBuild().windows) GTEST_SKIP() << "the Windows build's case";
    ServerProcess server;
    ASSERT_TRUE(server.start({}, true)) << server.said() << server.complaints();
    EXPECT_EQ(EsclClient(server.port()).get("/eSCL/ScannerCapabilities").status, 200);
    // A failed announcement is a complaint and not an end: the server answers requests and later
    // stops with 0.
    EXPECT_NE(server.complaints().find("discovery is off"), std::string::npos) << server.complaints();
    EXPECT_EQ(server.stop(), 0);
}

TEST(EsclServerDiscovery, AnnouncedThroughTheSystemsDnsSdAndWithdrawnAtTheEnd) {
    // The Windows build beside a stand-in dnsapi.dll that logs what the system is given
    // (win32.escl_announce).
    const char* log = std::getenv("QUILLON_FAKE_DNSAPI_LOG");
    if (!serverBuild().windows || log == nullptr)
        GTEST_SKIP() << "the Windows build's case, beside its dnsapi.dll";
    // Lines from an earlier run would otherwise satisfy the checks below.
    std::remove(log);
    ServerProcess server;
    // An allow list of its own: the default's subnets would be asked of wine's iphlpapi.dll,
    // which would then call the stand-in for functions it lacks.
    ASSERT_TRUE(server.start({"--allow", "127.0.0.0/8"}, true)) << server.said() << server.complaints();
    std::string caps = EsclClient(server.port()).get("/eSCL/ScannerCapabilities").body;
    EXPECT_EQ(server.complaints().find("discovery is off"), std::string::npos) << server.complaints();
    // Stopped before the log is read, so that the withdrawal is in it.
    EXPECT_EQ(server.stop(), 0) << server.complaints();
    // The opening tag is 11 characters long and a UUID in text form 36. The announced uuid has to
    // be the one the capabilities give, by which a client knows both as the same scanner.
    std::string uuid = caps.substr(caps.find("<scan:UUID>") + 11, 36);

    std::string said = fileBytes(log);
    std::size_t withdrawn = said.find("deregister Quillon emulator (driver model 21)._uscan._tcp.local\n");
    EXPECT_NE(withdrawn, std::string::npos) << said;
    std::vector<std::string> lines = {"register Quillon emulator (driver model 21)._uscan._tcp.local",
                                      "port " + std::to_string(server.port()),
                                      "addresses none",
                                      "txt txtvers=1",
                                      "txt vers=2.63",
                                      "txt ty=Quillon emulator (driver model 21)",
                                      "txt uuid=" + uuid,
                                      "txt rs=eSCL",
                                      "txt cs=color,grayscale,binary",
                                      "txt is=platen",
                                      "txt pdl=image/jpeg,application/pdf,image/png,image/tiff",
                                      "txt duplex=F",
                                      "txt adminurl=/"};
    for (const std::string& line : lines) {
        // The newline makes the match end where the line does, so a port of 809 is not found in
        // 8090. The order among the lines is left open; each must only come before the withdrawal.
        std::size_t at = said.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line << " in:\n" << said;
        EXPECT_LT(at, withdrawn) << line;
    }
    // The host's name depends on the machine, so only its presence and its ending are checked.
    EXPECT_NE(said.find("host "), std::string::npos) << said;
    EXPECT_NE(said.find(".local\n", said.find("host ")), std::string::npos) << "the host's name in .local";
}

TEST(EsclServerSafety, TheWebPageIsServedFromTheProgramOnly) {
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.said() << server.complaints();
    EsclClient client(server.port());
    Answer page = client.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_EQ(client.get("/app.js").status, 200);
    // A path from the source tree, which must be unknown to the server even if the file exists
    // where it was started.
    EXPECT_EQ(client.get("/tools/quillon-escl/main.cpp").status, 404);
    EXPECT_EQ(client.post("/", "x").status, 405);
}

}  // namespace
}  // namespace quillon::escl::test
