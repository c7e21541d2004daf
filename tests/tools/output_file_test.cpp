// How OutputFile replaces a file: nothing of it named until complete, a failing write that
// leaves the old file, attributes kept or the file written in place, leftovers of dead runs.
#include "output/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image_readers.h"
#include "posix_acl.h"

namespace quillon::tool {
namespace {

namespace fs = std::filesystem;
using host::test::temporaryPath;
using test::aclGivingNobodyReadWrite;

// Binary mode keeps the bytes as written. A file that can't be opened reads as "", the same as an
// empty one, so the tests compare against non-empty text.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sorted because directory_iterator gives entries in no set order. Dot files are listed too, so a
// temporary file left beside the target makes the exact comparisons fail.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Emptied first, because a folder left by an earlier run would add names to what namesIn reports.
// The folder stays on disk after the test.
std::string freshFolder(const std::string& name) {
    std::string dir = temporaryPath(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Writes `text` through an OutputFile onto `target`; the error, or "" when committed.
std::string replaceWith(const std::string& target, const std::string& text) {
    OutputFile output;
    std::string error;
    // Each early return destroys `output` uncommitted, so the failing tests also cover dropping a
    // half-written file.
    if (!output.open(target, false, error)) return error;
    if (!writeAll(output.stream(), text.data(), text.size())) return "write failed";
    if (!output.commit(error)) return error;
    return "";
}

// A missing attribute and one longer than 256 bytes both give "(none)", since getxattr fails in
// either case. The value is cut by the returned size and not at a NUL, which binary ACL data may
// contain.
std::string attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "(none)" : value.substr(0, static_cast<std::size_t>(size));
}

TEST(OutputFile, NothingIsNamedUntilCommitted) {
    std::string dir = freshFolder("output_unnamed");
    std::string target = dir + "/page.png", error;
    {
        OutputFile output;
        ASSERT_TRUE(output.open(target, false, error)) << error;
        std::fputs("partial", output.stream());
        // Pushes the text out of the stdio buffer, so the folder is listed while the file already
        // holds data.
        std::fflush(output.stream());
        EXPECT_TRUE(namesIn(dir).empty()) << "the file system here takes unnamed files (O_TMPFILE)";
    }
    EXPECT_TRUE(namesIn(dir).empty());
    // The temporary stream closes at the end of the statement, so "old" is in the file before the
    // replacement starts.
    std::ofstream(target) << "old";
    EXPECT_EQ(replaceWith(target, "new!"), "");
    EXPECT_EQ(slurp(target), "new!");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"page.png"});
}

TEST(OutputFile, AFileTooLargeLeavesTheOldOne) {
    // RLIMIT_FSIZE: with SIGXFSZ ignored the write fails (EFBIG) and the commit is refused;
    // by default the signal ends the process in the middle of the write.
    for (bool ignored : {true, false}) {
        std::string dir = freshFolder("output_too_large");
        std::string target = dir + "/page.png";
        std::ofstream(target) << "old";
        // The size limit, the signal setting and a death by signal stay in the child; the parent,
        // which has no such limit, inspects what is left.
        pid_t child = fork();
        if (child == 0) {
            // The limit is 65536 bytes and the text 1 << 20 = 1048576, sixteen times as much, so
            // the write is bound to cross it.
            struct rlimit limit = {64 * 1024, 64 * 1024};
            signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            std::string error = replaceWith(target, std::string(1 << 20, 'x'));
            // The failure may show in the write or in the commit, so both messages pass. A
            // successful replacement returns "", matches neither and exits with 1. _exit skips the
            // exit handlers and stdio buffers copied from the parent.
            _exit(error.find("File too large") != std::string::npos || error == "write failed" ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
        } else {
            // Killed this way the child runs no destructor, so the folder check below shows that
            // nothing needed cleaning up.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        }
        EXPECT_EQ(slurp(target), "old") << (ignored ? "ignored" : "default");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"page.png"}) << (ignored ? "ignored" : "default");
    }
}

TEST(OutputFile, AReplacementKeepsTheAclAndExtendedAttributes) {
    std::string dir = freshFolder("output_attributes");
    std::string target = dir + "/page.png";
    std::ofstream(target) << "old";
    // Sets a known mode whatever the umask. The step from 0644 to 0664 checked below then shows
    // that the ACL took effect.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const std::string acl = aclGivingNobodyReadWrite();
    // 7 is the length of "scanner" without its NUL. The || stops at the first failure, so errno in
    // the skip message belongs to that call.
    if (setxattr(target.c_str(), "user.origin", "scanner", 7, 0) != 0 ||
        setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes or ACLs here: " << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 0777, 0664u) << "the ACL's mask is the group's bits";

    EXPECT_EQ(replaceWith(target, "new"), "");
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(attribute(target, "user.origin"), "scanner");
    EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"page.png"});
}

TEST(OutputFile, AnotherUsersFileIsWrittenInPlace) {
    // Run as nobody on a file of user 65533 that anyone may write: a rename would make it
    // nobody's (and in a sticky folder is not permitted), so the file itself is written.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of two other users";
    for (mode_t folderMode : {01777, 0777}) {
        std::string dir = freshFolder("output_others");
        // create_directories is subject to the umask, so the mode is set explicitly. In the 0777
        // folder a rename would succeed, and only the inode and owner checks below would catch it.
        ASSERT_EQ(chmod(dir.c_str(), folderMode), 0);
        std::string target = dir + "/shared.png";
        std::ofstream(target) << "old";
        ASSERT_EQ(chown(target.c_str(), 65533, 65533), 0);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        pid_t child = fork();
        if (child == 0) {
            // The group has to change first: once setuid has given up root, setgid to another
            // group is refused.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
            _exit(replaceWith(target, "new").empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::oct << folderMode;
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(slurp(target), "new") << std::oct << folderMode;
        // A file renamed over the target would bring its own inode, so an equal number means the
        // old file itself was written.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, 65533u);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"shared.png"}) << std::oct << folderMode;
    }
}

TEST(OutputFile, LeftoversOfDeadRunsAreRemoved) {
    std::string dir = freshFolder("output_leftovers");
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    // Until it is reaped, the exited child is a zombie that still holds its process id.
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string prefix = ".quillon-scan-";
    const std::string deadRun = prefix + std::to_string(dead) + "-a1B2c3";
    // The parent and this process are both running, so files carrying their ids must survive.
    const std::string live = prefix + std::to_string(getppid()) + "-a1B2c3";
    const std::string self = prefix + std::to_string(getpid()) + "-a1B2c3";
    const std::vector<std::string> kept = {
        live,
        self,
        prefix + std::to_string(dead) + "-a1B2",  // not a name of ours
        prefix + "x" + std::to_string(dead) + "-a1B2c3",
        "page.png",
    };
    for (const std::string& name : kept) std::ofstream(dir + "/" + name) << "x";
    std::ofstream(dir + "/" + deadRun) << "x";
    std::vector<std::string> expected = kept;
    if (geteuid() == 0) {  // another user's file of that name is theirs to remove
        const std::string others = prefix + std::to_string(dead) + "-zzzzzz";
        std::ofstream(dir + "/" + others) << "x";
        // Root could delete this file, so its survival depends on removeLeftovers looking at the
        // owner.
        ASSERT_EQ(chown((dir + "/" + others).c_str(), 65534, 65534), 0);
        expected.push_back(others);
    }
    std::sort(expected.begin(), expected.end());
    removeLeftovers(dir);
    // Of the files created, only `deadRun` is absent from `expected`.
    EXPECT_EQ(namesIn(dir), expected);
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
    std::string dir = temporaryPath("output_file_test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string target = dir + "/page.png", error;
    {
        OutputFile output;
        ASSERT_TRUE(output.open(target, false, error)) << error;
        std::fputs("partial", output.stream());
    }  // dropped without commit
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    {
        std::FILE* f = std::fopen(target.c_str(), "wb");  // an older file of that name is replaced
        std::fputs("old", f);
        std::fclose(f);
        OutputFile output;
        ASSERT_TRUE(output.open(target, false, error)) << error;
        std::fputs("new!", output.stream());
        ASSERT_TRUE(output.commit(error)) << error;
    }
    // "new!" has 4 bytes, "old" 3 and "partial" 7, so the size alone tells which text is there.
    EXPECT_EQ(std::filesystem::file_size(target), 4u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
    std::filesystem::remove_all(dir);
}

TEST(OutputFile, DefaultNameNeverOverwrites) {
    std::string dir = temporaryPath("default_name_test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The names come back without a folder and are looked up in the current one, which is shared
    // by the whole process and so is restored at the end.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    auto next = [](const char* extension) {
        std::string name, error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // string.
        EXPECT_TRUE(defaultOutputName(extension, name, error)) << error;
        return name;
    };
    EXPECT_EQ(next(".png"), "scan.png");
    std::fclose(std::fopen("scan.png", "wb"));
    EXPECT_EQ(next(".png"), "scan-2.png");
    // A check that follows links would report scan-2.png as missing and offer the name again.
    std::filesystem::create_symlink("elsewhere/missing.png", "scan-2.png");  // a dangling link counts
    EXPECT_EQ(next(".png"), "scan-3.png");
    // Numbering goes by the full name: scan.png being taken doesn't affect scan.tif.
    EXPECT_EQ(next(".tif"), "scan.tif");
    // Must come before remove_all, or the process would be left standing in a deleted folder.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillon::tool
