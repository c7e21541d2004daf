// quillon-scan as careful users and scripts meet it, end to end with real files and paths:
// what -o does to what stands there, the resolution a file records, bad documents,
// signals, names that contradict formats, checks before the scanner, messages, standard
// output, batches and the information options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "image_readers.h"
#include "posix_acl.h"
#include "tool_runner.h"

namespace quillon::tool::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so a missing output shows up
// as a failed comparison in the caller. On a FIFO the open waits for a writer and the read lasts
// until the last writer closes, which the reader threads of the FIFO test rely on.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Compares all eight signature bytes. A shorter string, such as the empty one slurp gives for a
// missing file, compares unequal, so it counts as no PNG and nothing is read out of range.
bool isPng(const std::string& bytes) { return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// A small grey PNM page of one level, 1 x 1 inch at 100 dpi.
std::string greyPage(const std::string& path, int level) {
    // One byte per pixel, as the maxval of 255 asks. A level above 127, such as 200, may turn
    // negative as a char, but the byte written is still 0xC8.
    std::string pixels(100 * 100, static_cast<char>(level));
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // page is complete on disk before a tool run is given the path.
    std::ofstream(path, std::ios::binary) << "P5\n100 100\n255\n" << pixels;
    return path;
}

// Lengths are in millimetres, so a run with these options scans 10 / 25.4 * 60, about 24 pixels
// each way. Tests that need a lot of data, or a page that takes a while, must leave them out.
const std::vector<std::string> kSmall = {"-x", "10", "-y", "10", "--resolution", "60"};

// Takes the list by value and appends to that copy, so a case table can pass its const arguments
// and use them again in a failure message. The test's own options come first.
std::vector<std::string> small(std::vector<std::string> more) {
    more.insert(more.end(), kSmall.begin(), kSmall.end());
    return more;
}

// The runs share one folder, so each step builds on what the last one left, and the listing at the
// end covers them all. The tool runs inside the folder and gets bare names, as a user would type
// them.
TEST(OutputTarget, SymlinksAreFollowedAndFilesKeepModeAndLinks) {
    std::string dir = freshDirectory("output_targets");
    // The page gets a second name, so it has two links. Replacing page.png by a rename would leave
    // hard.png with the old bytes; only writing into the existing file changes both.
    std::string file = dir + "/page.png", hard = dir + "/hard.png";
    std::ofstream(file) << "old";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    fs::create_hard_link(file, hard);
    // Both link targets are relative, so they are resolved from the folder of the link. The second
    // points at a name that does not exist yet, and the tool has to create that target, not put a
    // file in the link's place.
    fs::create_symlink("page.png", dir + "/link.png");
    fs::create_symlink("made-by-link.png", dir + "/dangling.png");

    RunResult viaLink = runTool(small({"-o", "link.png"}), dir);
    ASSERT_EQ(viaLink.exitCode, 0) << viaLink.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
    EXPECT_TRUE(isPng(slurp(file)));
    EXPECT_TRUE(isPng(slurp(hard))) << "the hard link was broken";
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A file of one link is replaced by a rename: the new one gets its mode and owner.
    std::string owned = dir + "/owned.png";
    std::ofstream(owned) << "old";
    ASSERT_EQ(chmod(owned.c_str(), 0640), 0);
    // Without root the chown is left out and only the mode is checked, since an ordinary user
    // cannot give a file away.
    bool root = geteuid() == 0;  // only root can give it another owner to keep
    if (root) {
        ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
    }
    RunResult replaced = runTool(small({"-o", "owned.png"}), dir);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    struct stat info {};
    ASSERT_EQ(stat(owned.c_str(), &info), 0);
    EXPECT_TRUE(isPng(slurp(owned)));
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits:
    // a regular file's 0100640 becomes 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u) << "the owner was not kept";
    }
    // Removed so that the listing at the end of the test needs only the names that the link cases
    // leave behind.
    fs::remove(owned);

    RunResult viaDangling = runTool(small({"-o", "dangling.png"}), dir);
    ASSERT_EQ(viaDangling.exitCode, 0) << viaDangling.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/dangling.png"));
    EXPECT_TRUE(isPng(slurp(dir + "/made-by-link.png")));
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"dangling.png", "hard.png", "link.png",
                                                      "made-by-link.png", "page.png"}));
}

// Two folders with opposite permissions. In the first the folder lets anyone in but the file
// refuses; in the second the file allows writing but the folder takes no new names. The outcome
// must follow the file in both.
TEST(OutputTarget, TheFilesOwnPermissionDecides) {
    // The rename needs only the folder's permission; the tool must not use it to replace a
    // read-only file, or (run as nobody) root's file in a folder anyone may write. A file
    // the caller may write in a folder they may not is written into.
    std::string dir = freshDirectory("output_not_writable");
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::string readOnly = dir + "/read-only.png", others = dir + "/others.png";
    std::ofstream(readOnly) << "old";
    std::ofstream(others) << "old";
    bool root = geteuid() == 0;
    // As root, the read-only file is handed to the user the tool will run as. It then belongs to
    // the caller and only its missing write bit refuses, while others.png stays root's and refuses
    // by ownership.
    if (root) {
        ASSERT_EQ(chown(readOnly.c_str(), 65534, 65534), 0);
    }
    // The modes are set after the contents are written, because an ordinary user could not open a
    // 0444 file to fill it.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(others.c_str(), 0644), 0);
    RunSetup setup;
    setup.asNobody = true;
    std::vector<std::string> names = {"read-only.png"};
    // Without root the test's own user owns others.png and its 0644 lets that user write, so the
    // name only makes a case of refusal when root made it.
    if (root) names.push_back("others.png");
    for (const std::string& name : names) {
        RunResult run = runTool(small({"-o", name}), dir, setup);
        EXPECT_EQ(run.exitCode, 5) << name << ": " << run.err;
        EXPECT_NE(run.err.find("cannot write " + name + ": Permission denied"), std::string::npos) << run.err;
        EXPECT_EQ(slurp(dir + "/" + name), "old") << name;
    }
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"others.png", "read-only.png"}));

    std::string closed = freshDirectory("output_closed_folder"), open = closed + "/open.png";
    std::ofstream(open) << "old";
    ASSERT_EQ(chmod(open.c_str(), 0666), 0);
    // Mode 0555 stops a non-root caller from creating, renaming or removing names here, so neither
    // a temporary file nor a rename is possible. The file's 0666 is the only way in.
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    // The failing scan runs first, while the file still holds "old". Writing in place has no
    // rename to hide behind, so this shows that the old contents are not given up before the scan
    // has delivered its data.
    RunResult failed = runTool(small({"--fault", "READ@1:transport", "-o", "open.png"}), closed, setup);
    EXPECT_EQ(failed.exitCode, 4) << failed.err;
    EXPECT_EQ(slurp(open), "old");
    RunResult written = runTool(small({"-o", "open.png"}), closed, setup);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_TRUE(isPng(slurp(open)));
    struct stat info {};
    ASSERT_EQ(stat(open.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    // The test created the file, so an unchanged owner shows that it was written into: a new file
    // made by the other user would belong to that user.
    EXPECT_EQ(info.st_uid, geteuid());
    // Gives the owner the right to change the folder again, without which a non-root user could
    // not clear it away later.
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    EXPECT_EQ(filesIn(closed), std::vector<std::string>{"open.png"});
}

// The first half checks a replacement that has to carry the ACL over, the second a case where no
// replacement is possible. The second half reuses the same file, so it must come after the ACL
// comparison.
TEST(OutputTarget, AReplacedFileKeepsItsAclOrIsWrittenInPlace) {
    // The user's own file with an ACL (setfacl -m u:nobody:rw): the new file gets it, and the
    // group's bits stay the ACL's mask. Another user's writable file in a sticky folder,
    // written as nobody: the rename is not permitted, so the file itself is written.
    std::string dir = freshDirectory("output_acl");
    std::string shared = dir + "/shared.png";
    std::ofstream(shared) << "old";
    const std::string acl = aclGivingNobodyReadWrite();
    // The attribute is set with flags 0, which creates or replaces it. The kernel also takes the
    // mode bits from the ACL: owner rw, the mask rw in the group's place, others r, which gives
    // the 0664 expected below. A file system without ACLs skips the test.
    if (setxattr(shared.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    RunResult run = runTool(small({"-o", "shared.png"}), dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The ACL is 4 bytes of header and five entries of 8, 44 bytes in all, so 64 leave room to
    // notice a somewhat longer one. If getxattr fails its -1 becomes 0, and the empty string then
    // differs from the ACL.
    std::string kept(64, '\0');
    kept.resize(
        std::max<ssize_t>(0, getxattr(shared.c_str(), "system.posix_acl_access", kept.data(), kept.size())));
    EXPECT_EQ(kept, acl);
    // The owning group's own entry allows only reading, yet the group bits show 6, because with an
    // ACL they stand for the mask. A tool that copied the group entry into the mode would give
    // 0644 and cut off nobody's write access.
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, static_cast<fs::perms>(0664));
    EXPECT_TRUE(isPng(slurp(shared)));

    // A plain return, not a skip: the first half has been checked by now and its result counts.
    if (geteuid() != 0) return;  // the rest needs files of two other users
    // In a sticky folder only the file's owner, the folder's owner or root may rename over a file.
    // The folder is root's, the file goes to 65533 and the tool runs as nobody, so the caller is
    // none of the three.
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    ASSERT_EQ(chown(shared.c_str(), 65533, 65533), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    // The first run left a PNG in the file, which would satisfy the check below even if the second
    // run wrote nothing. Opening the existing file to rewrite it keeps its new owner.
    std::ofstream(shared) << "old";
    RunSetup nobody;
    nobody.asNobody = true;
    RunResult inPlace = runTool(small({"-o", "shared.png"}), dir, nobody);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_TRUE(isPng(slurp(shared)));
    struct stat info {};
    ASSERT_EQ(stat(shared.c_str(), &info), 0);
    // The caller has no right to give a file to 65533, so this owner can only be there if the
    // original file was kept.
    EXPECT_EQ(info.st_uid, 65533u);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"shared.png"});
}

// Both cases must end alike on disk, with the old page whole and no partial file beside it, though
// in one the tool dies and in the other it gets an error it can report.
TEST(OutputTarget, AFileTooLargeLeavesTheOldOneAndNoOther) {
    // Under a file size limit the tool is killed by SIGXFSZ in the middle of its write, or,
    // where its parent ignores that signal, it stays ignored and the write fails.
    struct Case {
        bool ignored;
        int exitCode;
    };
    // A death by signal is expected as 128 plus the signal's number, so 128 + 25 = 153 where
    // SIGXFSZ is 25. With the signal ignored, the write returns an error instead and the tool ends
    // with 5, as for other files it cannot write.
    for (Case c : {Case{false, 128 + SIGXFSZ}, Case{true, 5}}) {
        std::string dir = freshDirectory("output_too_large");
        std::ofstream(dir + "/page.pnm") << "old";
        RunSetup limited;
        // An uncompressed grey page of 50 x 50 mm passes 16384 bytes once it is over 128 pixels a
        // side, that is above about 65 dpi. The small() page of about 24 x 24 pixels would fit
        // under the limit and test nothing.
        limited.fileSizeLimit = 16 * 1024;
        limited.ignoreFileSizeSignal = c.ignored;
        RunResult run = runTool({"-x", "50", "-y", "50", "-o", "page.pnm"}, dir, limited);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.ignored) {
            EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        }
        // Compared inside EXPECT_TRUE, so a failure does not print a whole binary page into the
        // log.
        EXPECT_TRUE(slurp(dir + "/page.pnm") == "old");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"page.pnm"});
    }
}

// Targets that are no regular files have to survive the run as what they are: a rename onto one
// would put an ordinary file in its place. Their names have no ending to tell a format, so each
// run gives --format.
TEST(OutputTarget, DevicesAndFifosAreWrittenStraight) {
    std::string dir = freshDirectory("output_devices");
    RunResult toNull = runTool(small({"-o", "/dev/null", "--format", "png"}), dir);
    ASSERT_EQ(toNull.exitCode, 0) << toNull.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // /dev/stdout is the caller's standard output, here a file: written through, not replaced.
    RunResult toStdout = runTool(small({"-o", "/dev/stdout", "--format", "png"}), dir);
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_TRUE(isPng(toStdout.out));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // -n checks the FIFO without opening it: with no reader it would wait.
    RunResult dry = runTool(small({"-n", "-o", "pipe", "--format", "png"}), dir);
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    std::string received;
    // The reader must be waiting before the tool opens the pipe, since each end's open blocks
    // until the other is there. It finishes when the tool closes its end.
    std::thread reader([&] { received = slurp(fifo); });
    RunResult toFifo = runTool(small({"-o", "pipe", "--format", "png"}), dir);
    // The join comes before any look at the received bytes, as until then the thread may still be
    // writing to that string.
    reader.join();
    ASSERT_EQ(toFifo.exitCode, 0) << toFifo.err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(isPng(received));
    // TIFF goes back in its file: a pipe gets it whole at the end.
    std::thread tiffReader([&] { received = slurp(fifo); });
    RunResult tiff = runTool(small({"-o", "pipe", "--format", "tiff"}), dir);
    tiffReader.join();
    ASSERT_EQ(tiff.exitCode, 0) << tiff.err;
    // The length is passed because the magic ends in a NUL. Without it the literal would count as
    // three characters and never equal the four bytes from the file.
    EXPECT_EQ(received.compare(0, 4, "II*\0", 4), 0);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"pipe"});
}

// Each case has one thing wrong that can be told from the arguments and the file system alone.
// Besides the exit code and the message it checks that the folder stays empty and that no trace
// appears.
TEST(OutputTarget, RefusedBeforeTheScannerIsTouched) {
    // Checks that need no scanner come first: the trace shows the scanner never attached.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // With ".png" this makes 254 bytes, one below the usual limit of 255 for a name. A temporary
    // name built by adding even two characters to it would be refused, though the name asked for
    // is valid.
    std::string longName(250, 'n');
    std::string tooLong(300, 'n');
    const Case cases[] = {
        {{"-o", tooLong + ".png"}, 5, "File name too long"},
        {{"-o", "."}, 5, "cannot write .: it is a folder"},
        {{"-o", "missing/x.png"}, 5, "cannot write missing/x.png: No such file or directory"},
        {{"-o", "g.gif"}, 2, "cannot write .gif files (g.gif)"},
        {{"--format", "pnm", "-o", "x.png"}, 2, "--format pnm contradicts the name x.png"},
        {{"--shadow", "200", "--highlight", "100", "-o", "x.png"},
         2,
         "--shadow 200 must be below --highlight 100"},
        {{"--shadow", "255", "-o", "x.png"}, 2, "--shadow 255 must be below --highlight 255 (its default)"},
        {{"--tone-table", "missing.txt", "-o", "x.png"}, 2, "--tone-table: cannot read missing.txt"},
    };
    for (const Case& c : cases) {
        std::string dir = freshDirectory("refused_early");
        // The trace lies beside the folder, not in it, so it cannot disturb the check that the
        // folder is empty.
        std::string trace = dir + ".trace";
        std::vector<std::string> args = c.args;
        // The tool opens the trace when it sets up the scanner, so asking for one in every case
        // turns a file that is not there into evidence.
        args.insert(args.end(), {"--time", "real", "--trace", trace});
        RunResult run = runTool(args, dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(trace)) << c.args[1] << ": the scanner was set up";
        EXPECT_TRUE(filesIn(dir).empty());
    }
    // A name that fits the file system is taken, whatever the temporary one's length.
    std::string dir = freshDirectory("long_name");
    RunResult run = runTool(small({"-o", longName + ".png"}), dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{longName + ".png"});
}

// The chart's registration marks are 7.7 inches apart across and 12.2 down: measured in the
// file's pixels they give the resolution the file must record.
TEST(TrueResolution, RecordedAsThePixelsHaveIt) {
    // The asked resolution and the one the scan is really made at are kept apart, because the file
    // must record the second. An image labelled 100 dpi but scanned at 99 would print about one
    // percent too small.
    struct Case {
        const char* model;
        const char* asked;
        double dpi;
    };
    const Case cases[] = {
        {"300", "100", 99}, {"300", "200", 201}, {"300", "300", 300}, {"600", "75", 72}, {"600", "100", 96}};
    for (const Case& c : cases) {
        std::string dir = freshDirectory("true_dpi");
        // No -x or -y here: the lower marks reach 12.7 inches down, so a cropped page would lose
        // them.
        RunResult run = runTool({"--model", c.model, "--resolution", c.asked, "-o", "p.png"}, dir);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(readPng(dir + "/p.png", image, error)) << error;
        EXPECT_NEAR(image.dpiX, c.dpi, 0.05) << c.model << " " << c.asked;
        EXPECT_NEAR(image.dpiY, c.dpi, 0.05) << c.model << " " << c.asked;
        // The outer edges of the marks: 0.3 inch from the top left, 8.2 across and 12.7 down.
        auto dark = [&](std::uint32_t x, std::uint32_t y) { return image.at(x, y) < 100; };
        // The marks are 0.2 inch wide, from 0.3 to 0.5 inch, so a line at 0.4 inch runs through
        // the middle of the first one. At 99 dpi this is row 39, with the mark starting near pixel
        // 30. The same distance serves for the column.
        std::uint32_t row = static_cast<std::uint32_t>(0.4 * c.dpi), column = row;
        // Left and top stop on the first dark pixel, right and bottom one past the last, so the
        // differences are whole widths. If nothing is dark, left ends at the width and right at 0;
        // the unsigned difference then wraps to a huge value and the check fails.
        std::uint32_t left = 0, right = image.width, top = 0, bottom = image.height;
        while (left < image.width && !dark(left, row)) ++left;
        while (right > 0 && !dark(right - 1, row)) --right;
        while (top < image.height && !dark(column, top)) ++top;
        while (bottom > 0 && !dark(column, bottom - 1)) --bottom;
        // 7.9 inches are the 7.7 between the marks plus one mark's width. At 99 dpi that is about
        // 782 pixels, while 100 dpi would give 790. The tolerance of 0.5 dpi allows about 4
        // pixels, enough for blurred edges but not for the wrong resolution.
        EXPECT_NEAR((right - left) / 7.9, c.dpi, 0.5) << c.model << " " << c.asked;
        EXPECT_NEAR((bottom - top) / 12.4, c.dpi, 0.5) << c.model << " " << c.asked;
        // The note about a changed resolution is expected only where the two differ, such as "99
        // dpi (asked 100)". They are whole numbers, which a double holds exactly, so comparing
        // them directly is sound.
        if (c.dpi != std::atof(c.asked)) {
            EXPECT_NE(run.err.find(std::to_string(static_cast<int>(c.dpi)) + " dpi (asked " + c.asked + ")"),
                      std::string::npos)
                << run.err;
        }
    }
}

// A PNG of a header that declares a size and almost no data behind it.
std::string declaredPng(std::uint32_t width, std::uint32_t height) {
    // PNG stores its numbers with the high byte first. Each cast keeps the low eight bits of the
    // shifted value, so 11000, which is 0x2AF8, becomes 00 00 2A F8.
    auto big32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the data alone, while the checksum covers type and data together. The
    // checksum has to be right, or a decoder could reject the chunk for that and never come to
    // judge the declared size.
    auto chunk = [&](const std::string& type, const std::string& data) {
        std::string body = type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return big32(static_cast<std::uint32_t>(data.size())) + body + big32(static_cast<std::uint32_t>(crc));
    };
    // The length 5 keeps the NULs, at which the literal would otherwise end, and brings the header
    // to its 13 bytes. At 8 bytes per pixel, 11000 x 11000 declares 968 million bytes and 20000 x
    // 20000 declares 3.2 billion, from a file of well under 100 bytes.
    std::string header = big32(width) + big32(height) + std::string("\x10\x06\0\0\0", 5);  // 16-bit RGBA
    return std::string("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) +
           chunk("IDAT", std::string("\x78\x9c\x03\0\0\0\0\x01", 8)) + chunk("IEND", "");
}

// Whatever is wrong with the document, the user gets one line that names the setting and no output
// file. A crash, a failed allocation or a second message from a deeper layer would break one of
// these checks.
TEST(BadDocument, OneLineAndExitThree) {
    std::string dir = freshDirectory("bad_documents");
    std::string base = dir + ".doc";
    struct Case {
        const char* name;
        std::string bytes;  // none: a folder
    };
    // cut.pgm promises 100 pixels and holds 3 bytes. huge.pgm declares 65536 x 65537 = 4295032832
    // pixels, which is 2^32 + 65536: a product kept in 32 bits wraps to 65536, exactly the number
    // of bytes the file has, so such a reader would take it as complete.
    const Case cases[] = {
        {"folder", ""},
        {"cut.pgm", std::string("P5\n10 10\n255\nabc")},
        {"junk.png", std::string("\x89PNG\r\n\x1a\nnot really")},
        {"picture.gif", std::string("GIF89a")},
        {"huge.pgm", std::string("P5 65536 65537 255\n") + std::string(65536, '\0')},
        {"wide.png", declaredPng(11000, 11000)},
        {"wider.png", declaredPng(20000, 20000)},
    };
    std::vector<std::string> documents = {base + ".missing"};
    for (const Case& c : cases) {
        std::string path = base + "." + c.name;
        if (c.bytes.empty())
            fs::create_directories(path);
        else
            std::ofstream(path, std::ios::binary) << c.bytes;
        documents.push_back(path);
    }
    for (const std::string& document : documents) {
        RunResult run = runTool({"--document", document, "-o", "x.png"}, dir);
        EXPECT_EQ(run.exitCode, 3) << document << ": " << run.err;
        // Searching backwards from position 0 can match only at the start, so the message must
        // open with this text and have nothing before it.
        EXPECT_EQ(
            run.err.rfind("quillon-scan: the emulated scanner refused its settings: setting 'document'", 0),
            0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(filesIn(dir).empty());
        // Works for the files and the folder alike, and does no harm for the path that never
        // existed.
        fs::remove_all(document);
    }
}

TEST(Signals, OnesTheCallerIgnoresStayIgnored) {
    // As under nohup or in a shell's background job: the signal neither stops the scan nor
    // ends the tool, and the page is written.
    const std::pair<const char*, int> signals[] = {{"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},
                                                   {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}};
    for (const auto& [name, number] : signals) {
        std::string dir = freshDirectory("signals_ignored");
        RunSetup ignoring;
        // An ignored signal stays ignored across exec, so the tool starts with it that way. It has
        // to notice this and not install a handler of its own over it.
        ignoring.ignoredSignals = {number};
        RunResult run =
            runTool({"--resolution", "60", "--interrupt-after", std::string("100:") + name, "-o", "x.png"},
                    dir, ignoring);
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_TRUE(isPng(slurp(dir + "/x.png"))) << name;
    }
}

// Each run starts with an older page in place, which must survive, and the folder must hold
// nothing else afterwards. The named cases add a leftover file to be cleared as well.
TEST(Signals, ASecondSignalLeavesNoTemporaryFile) {
    // The second comes while the first is being heeded: the tool ends at once by it. Without
    // /proc the temporary file has a name, which goes first; a dead run's leftover goes too.
    struct Case {
        const char* signals;
        int exitCode;
        bool named;
    };
    // The expected code is 128 plus the number of the second signal: TERM then INT ends with 128 +
    // 2 = 130, INT then TERM with 128 + 15 = 143. Mixed pairs are needed, since with INT twice the
    // two could not be told apart.
    for (const Case& c : {Case{"INT,INT", 130, false}, Case{"TERM,INT", 130, false},
                          Case{"INT,INT", 130, true}, Case{"INT,TERM", 143, true}}) {
        if (c.named && geteuid() != 0) continue;  // a mount namespace needs root
        std::string dir = freshDirectory("signals_second");
        std::ofstream(dir + "/x.png") << "earlier";
        if (c.named) {
            // A child that exits at once yields a process number that is no longer in use. It must
            // be waited for, as a zombie still counts as existing. It leaves by _exit so that it
            // does not run the test program's own exit handlers.
            pid_t dead = fork();
            if (dead == 0) _exit(0);
            ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
            std::ofstream(dir + "/.quillon-scan-" + std::to_string(dead) + "-AbCdEf")
                << "left by a run that died";
        }
        RunSetup setup;
        setup.withoutProc = c.named;
        RunResult run = runTool({"--mode", "Color", "--resolution", "60", "--interrupt-after",
                                 std::string("500:") + c.signals, "-o", "x.png"},
                                dir, setup);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.signals << (c.named ? ", named: " : ": ") << run.err;
        EXPECT_EQ(slurp(dir + "/x.png"), "earlier");
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"x.png"}) << c.signals << (c.named ? ", named" : "");
    }
}

TEST(Signals, TermAndHupStopTheScanLikeCtrlC) {
    struct Case {
        const char* signal;
        int exitCode;
    };
    // The codes are 128 plus the signal's number on Linux: INT 2, TERM 15, HUP 1, QUIT 3, USR1 10
    // and USR2 12.
    for (const Case& c : {Case{"INT", 130}, Case{"TERM", 143}, Case{"HUP", 129}, Case{"QUIT", 131},
                          Case{"USR1", 138}, Case{"USR2", 140}}) {
        std::string dir = freshDirectory("signals");
        std::ofstream(dir + "/x.png") << "earlier";
        std::string trace = dir + ".trace";
        RunResult run = runTool({"--mode", "Color", "--resolution", "60", "--interrupt-after",
                                 std::string("500:") + c.signal, "--trace", trace, "-o", "x.png"},
                                dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.signal << ": " << run.err;
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"x.png"}) << c.signal;
        EXPECT_EQ(slurp(dir + "/x.png"), "earlier");
        // Read into memory before the trace is removed, so the checks that follow work on the copy
        // even when an assertion ends the test early.
        std::string text = slurp(trace);
        fs::remove(trace);
        // The last SCAN entry is the one that matters, since an earlier one belongs to starting
        // the scan. The check below cuts out that line alone, so the bytes cannot be matched in a
        // later entry.
        std::size_t last = text.rfind(" SCAN ");
        ASSERT_NE(last, std::string::npos);
        EXPECT_NE(text.substr(last, text.find('\n', last) - last).find("1b 00 00 00 40 00"),
                  std::string::npos)
            << c.signal << ": the scanner was not told to stop";
    }
}

// For each name the file's first bytes show what was really written, and the summary on standard
// error must agree with it. All runs share the folder, so every case uses a name of its own.
TEST(Formats, ContentFollowsTheName) {
    std::string dir = freshDirectory("formats");
    struct Case {
        std::vector<std::string> args;
        const char* file;
        std::string magic;
        // Cases that leave this out search for the empty string, which is found in any text, so
        // they check nothing about the summary.
        const char* summary = "";  // what the summary line says the file holds
    };
    // A JPEG asked for at depth 16 holds 8 bits and the summary has to say so, while a PGM keeps
    // all 16. The forced case is PNM under a .png name, a contradiction that is refused with exit
    // code 2 when --force-format is absent.
    const Case cases[] = {
        {{"-o", "g.jpg"}, "g.jpg", "\xff\xd8\xff", ", 8-bit grey, "},
        {{"-o", "w.jpg", "--depth", "16"}, "w.jpg", "\xff\xd8\xff", ", 8-bit grey (scanned 16-bit grey), "},
        {{"-o", "w.pgm", "--depth", "16"}, "w.pgm", "P5", ", 16-bit grey, "},
        {{"-o", "g.jpeg", "--jpeg-quality", "50"}, "g.jpeg", "\xff\xd8\xff"},
        {{"--mode", "Color", "-o", "c.ppm"}, "c.ppm", "P6"},
        {{"-o", "g.pgm"}, "g.pgm", "P5"},
        {{"--mode", "Lineart", "-o", "b.pbm"}, "b.pbm", "P4"},
        {{"--format", "pnm", "--force-format", "-o", "forced.png"}, "forced.png", "P5"},
        {{"-o", "p.pdf"}, "p.pdf", "%PDF-"},
    };
    for (const Case& c : cases) {
        RunResult run = runTool(small(c.args), dir);
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
        EXPECT_EQ(slurp(dir + "/" + c.file).compare(0, c.magic.size(), c.magic), 0) << c.file;
        EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
    }
    RunResult colourPgm = runTool(small({"--mode", "Color", "-o", "c.pgm"}), dir);
    EXPECT_EQ(colourPgm.exitCode, 2);
    EXPECT_NE(colourPgm.err.find("a colour scan is written as .ppm or .pnm, not .pgm"), std::string::npos)
        << colourPgm.err;
    EXPECT_FALSE(fs::exists(dir + "/c.pgm"));
}

// An ICC profile's header alone (a scanner's, of that colour space), with no tags.
std::string iccProfile(const char* space) {
    // 132 bytes are the fixed 128-byte header and a tag count of zero. The size field is four
    // bytes with the high one first, and as 132 is below 256 only its last byte, at index 3, needs
    // a value.
    std::string bytes(132, '\0');
    bytes[3] = static_cast<char>(132);
    bytes[8] = 4;
    // Each replacement must be four characters long, so RGB is passed with a trailing space. A
    // three-letter name would shorten the profile to 131 bytes, which contradicts the size written
    // above.
    bytes.replace(12, 4, "scnr").replace(16, 4, space).replace(20, 4, "XYZ ").replace(36, 4, "acsp");
    return bytes;
}

// The opposite of the helper in declaredPng. Each byte goes through uint8_t first: a signed char
// of 0x84 would otherwise widen to 0xFFFFFF84 and swamp the other bytes. 00 00 00 84 reads as 132.
// The caller must make sure that four bytes are there.
std::uint32_t big32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8 |
           static_cast<std::uint8_t>(bytes[at + 3]);
}

// The profile each format carries, taken from the file's own structures.
std::string embeddedProfile(const std::string& bytes) {
    if (isPng(bytes)) {  // iCCP: name, NUL, method 0, the profile deflated
        // Starts behind the signature. A chunk takes 12 bytes besides its data: length, type and
        // checksum. From the header chunk at 8, with its 13 bytes of data, the walk goes to 8 + 12
        // + 13 = 33.
        for (std::size_t at = 8; at + 8 <= bytes.size(); at += 12 + big32(bytes, at)) {
            if (bytes.compare(at + 4, 4, "iCCP") != 0) continue;
            // Here name is the position of the NUL that ends the profile's name, so the method
            // byte is at name + 1 and the deflated data starts at name + 2, running to the end of
            // the chunk's data.
            std::size_t data = at + 8, name = bytes.find('\0', data);
            // Far more than the 132 bytes these tests embed. A larger profile would not fit,
            // uncompress would fail, and the text returned then equals no profile, so the
            // comparison in the test fails.
            std::string out(1 << 16, '\0');
            uLongf size = out.size();
            if (bytes[name + 1] != 0 || uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                                                   reinterpret_cast<const Bytef*>(bytes.data() + name + 2),
                                                   data + big32(bytes, at) - name - 2) != Z_OK)
                return "bad iCCP";
            return out.substr(0, size);
        }
    } else if (bytes.compare(0, 2, "\xff\xd8") == 0) {  // APP2 "ICC_PROFILE\0", number, count, bytes
        std::string profile;
        for (std::size_t at = 2; at + 4 <= bytes.size() && static_cast<std::uint8_t>(bytes[at]) == 0xFF;) {
            // The length counts its own two bytes but not the two of the marker, so the next
            // segment begins at 2 + length.
            std::size_t length =
                static_cast<std::uint8_t>(bytes[at + 2]) << 8 | static_cast<std::uint8_t>(bytes[at + 3]);
            // The profile's bytes start after marker and length (4), the identifier (12) and the
            // two counters (2), at offset 18. The length covers 16 bytes that are not profile: 132
            // bytes of profile give a length of 148, and 148 - 16 is 132 again. Several such
            // segments are joined in file order.
            if (static_cast<std::uint8_t>(bytes[at + 1]) == 0xE2 &&
                bytes.compare(at + 4, 12, std::string("ICC_PROFILE\0", 12)) == 0)
                profile += bytes.substr(at + 18, length - 16);
            // After the start of scan come compressed image data without segment lengths, so the
            // walk has to stop here.
            if (static_cast<std::uint8_t>(bytes[at + 1]) == 0xDA) break;
            at += 2 + length;
        }
        return profile;
    } else if (bytes.compare(0, 4, std::string("II*\0", 4)) == 0) {  // tag 34675 of the first directory
        // Reads n bytes with the low one first, by going from the last byte down and shifting what
        // it has so far.
        auto le = [&](std::size_t at, int n) {
            std::uint32_t v = 0;
            for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
            return v;
        };
        std::uint32_t ifd = le(4, 4);
        // The directory opens with a two-byte count, followed by entries of 12 bytes: tag, type,
        // count and value. A profile does not fit in the four-byte value, so that field holds its
        // offset in the file and the count is its length.
        for (std::uint32_t e = 0; e < le(ifd, 2); ++e) {
            std::size_t entry = ifd + 2 + 12 * e;
            if (le(entry, 2) == 34675) return bytes.substr(le(entry + 8, 4), le(entry + 4, 4));
        }
    } else if (bytes.compare(0, 5, "%PDF-") == 0) {  // object 3, the images' /ICCBased colour space
        // Matches an object for a grey profile of one channel, which is the only kind the test
        // puts in a PDF. The length is read as the decimal number right behind this text.
        std::string head = "3 0 obj\n<< /N 1 /Alternate /DeviceGray /Length ";
        std::size_t at = bytes.find(head);
        // The profile object alone is not enough: an image must also refer to it, or a viewer
        // would never apply it.
        if (at == std::string::npos || bytes.find("/ColorSpace [/ICCBased 3 0 R]") == std::string::npos)
            return "";
        std::size_t length = std::stoul(bytes.substr(at + head.size()));
        return bytes.substr(bytes.find("stream\n", at) + 7, length);
    }
    return "";
}

TEST(Formats, AnIccProfileIsEmbeddedInEachFormatThatTakesOne) {
    std::string dir = freshDirectory("icc");
    std::string grey = dir + ".grey.icc", rgb = dir + ".rgb.icc", notProfile = dir + ".txt";
    std::ofstream(grey, std::ios::binary) << iccProfile("GRAY");
    std::ofstream(rgb, std::ios::binary) << iccProfile("RGB ");
    // The text is longer than a bare profile of 132 bytes, so it is its contents and not a lack of
    // bytes that makes it no profile.
    std::ofstream(notProfile) << std::string(200, 'x');
    for (const char* name : {"p.png", "p.tif", "p.jpg", "p.pdf"}) {
        RunResult run = runTool(small({"-i", grey, "-o", name}), dir);
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(embeddedProfile(slurp(dir + "/" + name)), iccProfile("GRAY")) << name;
    }
    RunResult colour = runTool(small({"--icc-profile", rgb, "--mode", "Color", "-o", "c.png"}), dir);
    ASSERT_EQ(colour.exitCode, 0) << colour.err;
    EXPECT_EQ(embeddedProfile(slurp(dir + "/c.png")), iccProfile("RGB "));

    struct Refusal {
        std::vector<std::string> args;
        const char* message;
    };
    // The first two swap the profiles, so each colour space is refused for the other kind of scan.
    // The last has the right profile, but the output format has no place for it.
    const Refusal refusals[] = {
        {{"-i", rgb, "-o", "x.png"}, ": an RGB profile for a grey scan; it takes GRAY"},
        {{"-i", grey, "--mode", "Color", "-o", "x.png"}, ": a GRAY profile for a colour scan; it takes RGB"},
        {{"-i", notProfile, "-o", "x.png"}, ".txt is no ICC profile"},
        {{"-i", grey, "-o", "x.pnm"}, "x.pnm is PNM, which carries no colour profile"},
    };
    for (const Refusal& r : refusals) {
        RunResult run = runTool(small(r.args), dir);
        EXPECT_EQ(run.exitCode, 2) << r.message;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
    for (const std::string& f : {grey, rgb, notProfile}) fs::remove(f);
}

// Every cross-reference entry points at its object, and the trailer at the table.
::testing::AssertionResult crossReferencesHold(const std::string& bytes) {
    // The last occurrence counts, since a reader of PDF starts from the end of the file. The ten
    // characters skipped below are the keyword and its newline, after which the table's offset
    // stands in decimal.
    std::size_t start = bytes.rfind("startxref\n");
    if (start == std::string::npos) return ::testing::AssertionFailure() << "no startxref";
    std::size_t table = std::stoul(bytes.substr(start + 10));
    unsigned first = 0, count = 0;
    if (bytes.compare(table, 5, "xref\n") != 0 ||
        std::sscanf(bytes.c_str() + table + 5, "%u %u", &first, &count) != 2)
        return ::testing::AssertionFailure() << "no table at " << table;
    // Entries have a fixed 20 bytes, and the first belongs to object 0, which is never in use. The
    // search finds the end of the line with the two counts; one byte on the entries begin, and 20
    // more lead to object 1.
    std::size_t entry = bytes.find('\n', table + 5) + 1 + 20;  // past the free head
    // The count includes object 0, so the last object checked is count - 1. The first ten
    // characters of an entry are its object's offset, and exactly there "1 0 obj", "2 0 obj" and
    // so on must stand.
    for (unsigned id = 1; id < count; ++id, entry += 20) {
        std::size_t offset = std::stoul(bytes.substr(entry, 10));
        std::string head = std::to_string(id) + " 0 obj";
        if (bytes.compare(offset, head.size(), head) != 0)
            return ::testing::AssertionFailure() << "object " << id << " is not at " << offset;
    }
    return ::testing::AssertionSuccess();
}

TEST(Batch, EachDocumentIsTheNextPage) {
    std::string dir = freshDirectory("batch");
    // The two levels are far apart and the tolerance below is 8, so swapped pages or the same page
    // scanned twice would be noticed.
    std::string a = greyPage(dir + ".a.pgm", 40), b = greyPage(dir + ".b.pgm", 200);
    // 25.4 mm is the one inch that greyPage makes, so a scan covers the whole page in about 60 x
    // 60 pixels, and the pixel at 20, 20 lies well inside. There is no --batch-count: the two
    // documents settle the number of pages.
    std::vector<std::string> pages = {
        "--document", a,      "--document", b,     "--document-dpi", "100", "--resolution", "60",
        "-x",         "25.4", "-y",         "25.4"};
    std::vector<std::string> args = pages;
    // Starting at 3 in steps of 2 gives 3 and 5, and the pattern pads them to 03 and 05.
    args.insert(args.end(), {"--batch=page-%02d.pgm", "--batch-start", "3", "--batch-increment", "2"});
    RunResult run = runTool(args, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(filesIn(dir), (std::vector<std::string>{"page-03.pgm", "page-05.pgm"}));
    DecodedImage first, second;
    std::string error;
    ASSERT_TRUE(readPnm(dir + "/page-03.pgm", first, error)) << error;
    ASSERT_TRUE(readPnm(dir + "/page-05.pgm", second, error)) << error;
    EXPECT_NEAR(first.at(20, 20), 40, 8);
    EXPECT_NEAR(second.at(20, 20), 200, 8);

    // With --batch-prompt each page waits for a line; the end of input ends the batch.
    std::string promptDir = freshDirectory("batch_prompt");
    RunSetup oneLine;
    // One line lets page 1 through, and the prompt for page 2 meets the end of input. That is a
    // normal end, with exit code 0 and the first page kept, although a second document was
    // waiting.
    oneLine.input = "\n";
    args = pages;
    args.insert(args.end(), {"--batch", "--batch-prompt"});
    run = runTool(args, promptDir, oneLine);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesIn(promptDir), std::vector<std::string>{"out1.png"});
    EXPECT_NE(run.err.find("Place page 2 on the glass"), std::string::npos) << run.err;

    // A PDF batch is one file, a page per scan, each the size of its page at its true dpi.
    std::string pdfDir = freshDirectory("batch_pdf");
    args = pages;
    args.insert(args.end(), {"--batch", "--format", "pdf", "-o", "all.pdf"});
    run = runTool(args, pdfDir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(filesIn(pdfDir), std::vector<std::string>{"all.pdf"});
    std::string pdfBytes = slurp(pdfDir + "/all.pdf");
    EXPECT_TRUE(crossReferencesHold(pdfBytes));
    EXPECT_NE(pdfBytes.find("/Type /Pages /Kids [ 3 0 R 7 0 R ] /Count 2"), std::string::npos);
    std::vector<DecodedImage> pdf;
    ASSERT_TRUE(readPdfPages(pdfDir + "/all.pdf", pdf, error)) << error;
    // Has to be an assertion that ends the test, since the loop below indexes both pages.
    ASSERT_EQ(pdf.size(), 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        // The PGM pages from the first run serve as the reference. The PDF comes from the same
        // documents and options, so its pages must hold the same samples exactly and in the same
        // order.
        const DecodedImage& image = p == 0 ? first : second;
        EXPECT_NEAR(pdf[p].dpiX, 60, 0.01);
        ASSERT_EQ(pdf[p].samples, image.samples) << "page " << p;
    }
    fs::remove(a);
    fs::remove(b);
}

TEST(Batch, NoPageIsDroppedAndEveryNameIsTriedFirst) {
    std::string dir = freshDirectory("batch_names");
    // Several pages into one PDF without --batch: every page is in it.
    RunResult pdf = runTool(
        small({"--document", "chart", "--document", "chart", "--batch-count", "2", "-o", "y.pdf"}), dir);
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"y.pdf"});
    std::vector<DecodedImage> pages;
    std::string error;
    EXPECT_TRUE(readPdfPages(dir + "/y.pdf", pages, error)) << error;
    EXPECT_EQ(pages.size(), 2u);
    // Removed so that the later listings of this folder show only what their own runs wrote.
    fs::remove(dir + "/y.pdf");

    // Several pages into one image file is refused before the scan.
    RunResult one = runTool(small({"--document", "chart", "--document", "chart", "-o", "y.png"}), dir);
    EXPECT_EQ(one.exitCode, 2);
    EXPECT_NE(one.err.find("several --document are a batch"), std::string::npos) << one.err;

    // The second page's folder is missing: nothing is scanned, the first page is not written.
    fs::create_directory(dir + "/1");
    // Only folder 1 exists, so page 1 could be written and page 2 could not. The trace is asked
    // for to prove that the scanner was not started before the second name was tried.
    std::string trace = dir + ".trace";
    RunResult missing = runTool(small({"--batch=%d/x.png", "--batch-count", "2", "--trace", trace}), dir);
    EXPECT_EQ(missing.exitCode, 5);
    EXPECT_NE(missing.err.find("cannot write 2/x.png"), std::string::npos) << missing.err;
    EXPECT_TRUE(filesIn(dir + "/1").empty());
    EXPECT_FALSE(fs::exists(trace)) << "the scanner was started";
    fs::remove(dir + "/1");

    // Manual duplex: the backs counted down; --batch-print names each file on standard output.
    RunResult backs = runTool(small({"--batch-start", "6", "--batch-increment", "-2", "--batch-count", "3",
                                     "--batch-print", "--format", "pnm"}),
                              dir);
    ASSERT_EQ(backs.exitCode, 0) << backs.err;
    // Standard output has the names in the order of scanning, 6, 4, 2, and nothing else, so a
    // script can read it line by line.
    EXPECT_EQ(backs.out, "out6.pnm\nout4.pnm\nout2.pnm\n");
    EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"out2.pnm", "out4.pnm", "out6.pnm"}));
    // The third number would be 2 + 2 * -2 = -2. Page 2 would be number 0, which is still allowed,
    // so the message has to name page 3.
    RunResult below =
        runTool(small({"--batch-start", "2", "--batch-increment", "-2", "--batch-count", "3"}), dir);
    EXPECT_EQ(below.exitCode, 2);
    EXPECT_NE(below.err.find("numbers page 3 -2: page numbers stay at 0 or above"), std::string::npos)
        << below.err;
}

// Another thread of the process than its main one: the kernel may hand such a thread a
// signal sent to the process.
pid_t workerThread(pid_t process) {
    // With an error code given, opening the folder of a process that is gone does not throw: the
    // loop has nothing to visit and the function returns 0.
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        // On Linux the main thread's number equals the process number, so any other entry is a
        // further thread. The first one found will do.
        if (thread != process) return thread;
    }
    return 0;
}

TEST(Batch, CtrlCAtThePromptEndsTheBatch) {
    // The input stays open: a read restarted after the signal would wait on until Enter, and
    // so would a main thread the signal never reached, taken by an encoder's thread.
    // Pages already written stay; a PDF of all pages is never written.
    struct Case {
        // toWorker sends the signal to a thread other than the main one, and left is what the
        // folder may hold afterwards.
        const char* pattern;
        std::vector<std::string> left;
        bool toWorker;
    };
    const Case cases[] = {{"--batch=page%d.png", {"page1.png"}, false},
                          {"--batch=book%d.pdf", {}, false},
                          {"--batch=volume%d.pdf", {}, true}};
    for (const Case& c : cases) {
        std::string dir = freshDirectory("batch_prompt_interrupt");
        // The test drives the tool by hand here, because it has to read messages while the tool
        // runs and answer them with a signal. One pipe feeds the prompts, the other brings back
        // standard error.
        int input[2], errors[2];
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(errors), 0);
        std::string program = QUILLON_SCAN_PATH;
        // The program's own path goes first, as exec expects it in argv[0].
        std::vector<std::string> args = small({program, c.pattern, "--batch-prompt", "--batch-count", "3"});
        std::vector<char*> argv;
        // The pointers lead into the strings in args, so args must stay unchanged until exec. All
        // this is done before the fork, which leaves the child only plain system calls.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            dup2(input[0], 0);
            dup2(errors[1], 2);
            // The child gives up the parent's ends. If it kept the writing end of its own input,
            // the end of input could never reach it, whatever the parent closed.
            close(input[1]);
            close(errors[0]);
            // The codes 126 and 127 differ from the 130 expected below, so a failure to start is
            // not mistaken for an interrupted batch.
            if (chdir(dir.c_str()) != 0) _exit(126);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(input[0]);
        // Without this the parent would itself hold the writing end open, and its read would never
        // report the end of the tool's messages.
        close(errors[1]);
        // Answers the prompt for page 1. The writing end then stays open, so the prompt for page 2
        // really waits for a line and does not see the end of input.
        ASSERT_EQ(write(input[1], "\n", 1), 1);
        std::string said;
        char buffer[512];
        ssize_t got;
        bool signalled = false;
        // A tool that misses the signal would wait for Enter for ever: after a generous bound
        // it is killed and the case fails, instead of the test hanging.
        pollfd waitForOutput{errors[0], POLLIN, 0};
        bool silent = false;
        // A poll result of 0 means 30 seconds without output. The bound applies to each silence,
        // not to the whole run, so a slow tool that keeps talking is not cut off. Once the tool
        // has ended, the read returns 0 and the loop stops.
        while (!(silent = poll(&waitForOutput, 1, 30000) == 0) &&
               (got = read(errors[0], buffer, sizeof buffer)) > 0) {
            said.append(buffer, static_cast<std::size_t>(got));
            // The search covers all text so far, since one read may end in the middle of the
            // prompt. The flag keeps the signal to one: a second would end the tool by another
            // path.
            if (!signalled && said.find("Place page 2 on the glass") != std::string::npos) {
                pid_t worker = c.toWorker ? workerThread(child) : 0;
                ASSERT_TRUE(!c.toWorker || worker != 0)
                    << "the PDF batch has no encoder thread at the prompt";
                // tgkill delivers to the one thread named, while kill leaves the choice to the
                // kernel, which as a rule picks the main thread. Only the first makes the worker
                // case certain.
                if (worker != 0)
                    syscall(SYS_tgkill, child, worker, SIGINT);
                else
                    kill(child, SIGINT);
                signalled = true;
            }
        }
        // Has to come before waitpid, which would otherwise wait for ever on a tool that missed
        // the signal.
        if (silent) kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Closed only after the tool has ended. Closing it earlier would give the prompt an end of
        // input, and the batch could end through that instead of the signal.
        close(input[1]);
        close(errors[0]);
        EXPECT_FALSE(silent) << c.pattern << ": the tool did not end after the signal: " << said;
        EXPECT_TRUE(signalled) << said;
        // The tool must exit by itself with 128 + 2. A death by the raw signal would fail
        // WIFEXITED, and so does the SIGKILL above.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << c.pattern << ": " << said;
        EXPECT_NE(said.find("quillon-scan: interrupted"), std::string::npos) << said;
        EXPECT_EQ(filesIn(dir), c.left) << c.pattern;
    }
}

TEST(StandardOutput, PnmWhenNotATerminalAndWithDash) {
    std::string dir = freshDirectory("stdout");
    RunResult file = runTool(small({"-o", "x.pnm"}), dir);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    // Neither -o nor --format is given: as standard output is no terminal, the image goes there as
    // PNM. Its bytes must equal those of the file written just before with the same options.
    RunResult implicit = runTool(small({}), dir);
    ASSERT_EQ(implicit.exitCode, 0) << implicit.err;
    EXPECT_EQ(implicit.out, slurp(dir + "/x.pnm"));
    EXPECT_NE(implicit.err.find("wrote standard output (pnm,"), std::string::npos) << implicit.err;
    RunResult dash = runTool(small({"-o", "-", "--format", "png"}), dir);
    ASSERT_EQ(dash.exitCode, 0) << dash.err;
    EXPECT_TRUE(isPng(dash.out));
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"x.pnm"});
}

TEST(Messages, TheTraceFailsLikeAnImageAndIsNoImage) {
    // A trace that cannot be written is an error, found before the scan; a trace that is one
    // of the run's image files (by name, through a link, as a later page of a batch) is
    // refused before anything is touched.
    std::string dir = freshDirectory("trace_checks");
    // /dev/full can be opened, but every write to it fails as on a full disk. A check that only
    // opens the trace would therefore pass, and the error has to come from an actual write.
    RunResult full = runTool(small({"--trace", "/dev/full", "-o", "x.png"}), dir);
    EXPECT_EQ(full.exitCode, 5) << full.err;
    EXPECT_NE(full.err.find("cannot write the trace /dev/full: No space left on device"), std::string::npos)
        << full.err;
    EXPECT_TRUE(filesIn(dir).empty());

    std::ofstream(dir + "/x.png") << "earlier";
    fs::create_symlink("x.png", dir + "/link.png");
    struct Case {
        std::vector<std::string> args;
        const char* output;
    };
    // The same file is named in different ways: plainly, through the symlink, and by a full path
    // against a relative one. p3.png does not exist, so that case cannot be settled by comparing
    // files on disk; the batch's names have to be worked out as far as page 3.
    const Case cases[] = {
        {{"--trace", "x.png", "-o", "x.png"}, "x.png"},
        {{"--trace", "link.png", "-o", "x.png"}, "x.png"},
        {{"--trace", dir + "/x.png", "-o", "./x.png"}, "./x.png"},
        {{"--trace", "p3.png", "--batch=p%d.png", "--batch-count", "3"}, "p3.png"},
    };
    for (const Case& c : cases) {
        RunResult run = runTool(small(c.args), dir);
        EXPECT_EQ(run.exitCode, 2) << c.args[1] << ": " << run.err;
        EXPECT_NE(run.err.find(std::string("is an image file of this run too (") + c.output + ")"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(slurp(dir + "/x.png"), "earlier");
        // The folder must be as before after every case, which also shows that no empty p3.png was
        // left by trying to open the trace.
        EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"link.png", "x.png"}));
    }
}

TEST(Messages, FullDisksAndBinaryFiles) {
    std::string dir = freshDirectory("messages");
    // PNG through the stream, PNM in blocks of its own past the stream's buffer.
    for (const char* format : {"png", "pnm"}) {
        RunResult full = runTool(small({"-o", "/dev/full", "--format", format}), dir);
        EXPECT_EQ(full.exitCode, 5) << format;
        EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
            << format << ": " << full.err;
    }
    RunSetup toFull;
    // Here standard output itself is the full device. Short texts may sit in a buffer until the
    // end, so the error may only come up at the final flush, and the tool must still turn it into
    // exit code 5.
    toFull.stdoutPath = "/dev/full";
    for (const char* info : {"-A", "-L", "--help"}) {
        RunResult run = runTool({info}, dir, toFull);
        EXPECT_EQ(run.exitCode, 5) << info;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << info << ": " << run.err;
    }
    std::string binary = dir + ".bin";
    // The literal is split because a hex escape takes all hex digits that follow, and the E of ELF
    // is one. The length 9 keeps the NUL and the two bytes after it.
    std::ofstream(binary, std::ios::binary) << std::string(
                                                   "\x7f"
                                                   "ELF\x01\x02\x00\xff\xfe",
                                                   9)
                                            << std::string(200, 'A');
    RunResult pattern = runTool({"--halftone", binary, "-o", "x.png"}, dir);
    EXPECT_EQ(pattern.exitCode, 2);
    EXPECT_NE(pattern.err.find("'\\x7FELF\\x01\\x02\\x00\\xFF\\xFE"), std::string::npos) << pattern.err;
    // The file has 209 bytes, more with the unprintable ones escaped, so a message under 200
    // cannot contain it all. The next check wants no raw control byte to reach the terminal.
    EXPECT_LT(pattern.err.size(), 200u) << "the file is echoed whole";
    EXPECT_EQ(pattern.err.find('\x7f'), std::string::npos);
    fs::remove(binary);
    // This is 2^32, which becomes 0 if cut to 32 bits. The message has to repeat the number as
    // typed, which shows that it was not shortened on the way.
    RunResult huge = runTool({"--halftone", "4294967296", "-o", "x.png"}, dir);
    EXPECT_EQ(huge.exitCode, 2) << huge.err;
    EXPECT_NE(huge.err.find("--halftone 4294967296 is not offered"), std::string::npos) << huge.err;
    EXPECT_TRUE(filesIn(dir).empty());
}

// Pattern and tone-table files are read only up to a size no valid one comes near, and a NUL
// ends no number early.
TEST(Messages, NumberFilesAreBoundedAndHoldNoNul) {
    std::string dir = freshDirectory("number_files");
    auto file = [&](const std::string& name, const std::string& text) {
        std::string path = dir + "." + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    // 71680 blanks and one digit, past the 65536 that a line may have. Without the limit the line
    // would be an ordinary number, so only its length can be the reason for the refusal.
    std::string longLine(70 << 10, ' ');
    longLine += "7";
    struct Case {
        const char* option;
        std::string path;
        std::string message;
    };
    // /dev/zero never ends, so only the size limit stops the reading. In "12\0003" the octal
    // escape takes three digits, so the bytes are 1, 2, NUL, 3: a reader that stops at the NUL
    // would accept 12. The lengths 10 and 7 carry the NULs into the files.
    const Case cases[] = {
        {"--halftone", "/dev/zero", "/dev/zero: longer than 1 MiB: not a file of numbers"},
        {"--tone-table", "/dev/zero", "/dev/zero: longer than 1 MiB: not a file of numbers"},
        {"--tone-table", file("long_line", "1 2\n" + longLine), ":2: a line longer than 64 KiB"},
        {"--halftone", file("nul_inside", std::string("12\0003 4 5 6", 10)),
         ":1: '12\\x003' is not a number"},
        {"--halftone", file("nul_alone", std::string("1 2 3\n\0", 7)), ":2: '\\x00' is not a number"},
    };
    for (const Case& c : cases) {
        RunResult run = runTool({c.option, c.path, "-o", "x.png"}, dir);
        EXPECT_EQ(run.exitCode, 2) << c.path << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(c.option) + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(filesIn(dir).empty());
}

// A trace file that opens but takes no byte is said once by the emulator, for any host; the
// tool then ends as for an image it cannot write.
TEST(Messages, AnUnwritableTraceIsReported) {
    std::string dir = freshDirectory("trace_full");
    RunResult run = runTool(small({"--trace", "/dev/full", "-o", "x.png"}), dir);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    const std::string said = "TALVEX32: trace '/dev/full' cannot be written: No space left on device";
    ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
    // The first and the last occurrence are at the same place, so the message appears exactly
    // once.
    EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << "said once";
}

TEST(Messages, AnUnsearchableFolderIsAFailedWriteNotACrash) {
    std::string dir = freshDirectory("unsearchable");
    RunSetup setup;
    setup.unsearchableFolder = true;
    setup.stdoutTerminal = true;  // so that the default name is looked for
    // No -o is given, and with a terminal as standard output the image cannot go there. The tool
    // must then choose a name itself, and that is where it meets the folder it may not search.
    RunResult run = runTool(small({}), dir, setup);
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("cannot choose a file name in the current folder: Permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST(Information, VersionDontScanSelfTestAndOptions) {
    std::string dir = freshDirectory("information_habits");
    RunResult version = runTool({"-V"}, dir);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quillon-scan ", 0), 0u) << version.out;

    std::string trace = dir + ".trace";
    RunResult dry = runTool({"-n", "--trace", trace, "--resolution", "150", "-o", "x.png"}, dir);
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(filesIn(dir).empty());
    // A dry run may talk to the scanner, so a trace is written, but it must hold no command that
    // starts a scan.
    EXPECT_EQ(slurp(trace).find(" SCAN "), std::string::npos);
    RunResult dryRefused = runTool({"-n", "--resolution", "301", "-o", "x.png"}, dir);
    EXPECT_EQ(dryRefused.exitCode, 2);
    // -n finds out what the scan would: two colour planes that no 32-bit process holds.
    RunResult tooLarge =
        runTool({"-n", "--model", "600", "--mode", "Color", "--resolution", "4800", "-o", "x.png"}, dir);
    // 40800 x 62400 is about 2.55 billion pixels. Two planes of one byte each need about 5.1
    // billion bytes, more than the 4.29 billion a 32-bit address can reach. A dry run has to
    // report this as the scan would, with the same exit code.
    EXPECT_EQ(tooLarge.exitCode, 4);
    EXPECT_NE(tooLarge.err.find("not enough memory for a 40800 x 62400 image"), std::string::npos)
        << tooLarge.err;
    // The same page with the planes stored one after another must pass, so the refusal above
    // depends on how the file is laid out and not on the image's size alone.
    RunResult planar = runTool(
        {"-n", "--model", "600", "--mode", "Color", "--resolution", "4800", "-o", "x.tif", "--tiff-planar"},
        dir);
    EXPECT_EQ(planar.exitCode, 0) << planar.err;
    fs::remove(trace);

    RunResult selfTest = runTool({"-T"}, dir);
    EXPECT_EQ(selfTest.exitCode, 0) << selfTest.err;
    for (const char* mode : {"Color: ok", "Gray: ok", "Lineart: ok", "Halftone: ok"})
        EXPECT_NE(selfTest.out.find(std::string("self-test ") + mode), std::string::npos) << selfTest.out;
    // The fault hits the first READ, so a self-test that did not really fetch data would still
    // report success.
    RunResult failing = runTool({"-T", "--fault", "READ@1:transport"}, dir);
    EXPECT_EQ(failing.exitCode, 4);
    EXPECT_NE(failing.out.find("FAILED"), std::string::npos) << failing.out;

    RunResult devices = runTool({"--list-devices"}, dir);
    EXPECT_NE(devices.out.find("model 0x50"), std::string::npos) << devices.out;
    RunResult formatted = runTool({"-f", "%i %d%n"}, dir);
    EXPECT_EQ(formatted.exitCode, 0) << formatted.err;
    // The format is followed to the letter: %i gives the number 0, %d the device's name and %n the
    // newline, and nothing is added at the end.
    EXPECT_EQ(formatted.out, "0 quillon:emulator\n");
    RunResult named = runTool({"--device-name", "quillon:emulator", "-n", "-o", "x.png"}, dir);
    EXPECT_EQ(named.exitCode, 0) << named.err;
    RunResult unnamed = runTool({"-d", "quillon:nothing", "-n", "-o", "x.png"}, dir);
    EXPECT_NE(unnamed.err.find("no scanner is named quillon:nothing; there are quillon:emulator"),
              std::string::npos)
        << unnamed.err;
    // The listing follows the other options given: the brackets hold the values chosen here, Color
    // and 150.
    RunResult options = runTool({"--all-options", "--mode", "Color", "--resolution", "150"}, dir);
    EXPECT_EQ(options.exitCode, 0) << options.err;
    EXPECT_NE(options.out.find("    --mode Color|Gray|Lineart|Halftone [Color]"), std::string::npos)
        << options.out;
    EXPECT_NE(options.out.find("    --resolution 3 to 96 (step 3)"), std::string::npos) << options.out;
    EXPECT_NE(options.out.find(" dpi [150]"), std::string::npos) << options.out;
    // The second model has its own limits, so its code and its resolutions from 6 up differ from
    // the listing above. The width of 215.9 mm is 8.5 inches and lies just under the maximum of
    // 215.93.
    RunResult json = runTool({"-A", "--json", "--model", "600"}, dir);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    for (const char* part :
         {"\"modelCode\": \"0x57\"", "{\"name\": \"--resolution\", \"current\": 600, \"allowed\": [6,",
          "{\"name\": \"-x\", \"current\": 215.9, \"allowed\": {\"min\":0.04,\"max\":215.93}"})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    EXPECT_TRUE(filesIn(dir).empty());
}

}  // namespace
}  // namespace quillon::tool::test
