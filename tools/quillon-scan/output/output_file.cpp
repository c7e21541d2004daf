#include "output/output_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "platform/file_names.h"
#include "platform/file_writes.h"

namespace quillon::tool {

namespace fs = std::filesystem;
using host::fileName;
using host::filePath;
using host::openFile;
#if defined(_WIN32)
using host::widen;
#endif

namespace {

void removeFile(const std::string& name) {
    std::error_code ignored;
    fs::remove(filePath(name), ignored);
}

std::string failure(const std::string& path, int code) {
    return "cannot write " + path + ": " + std::strerror(code);
}

std::string folderOf(const std::string& path) {
    std::string folder = fileName(filePath(path).parent_path());
    return folder.empty() ? "." : folder;
}

#if !defined(_WIN32)
// Whether the folder can hold the file's name; an unknown limit is no reason to refuse.
bool nameFits(const std::string& target) {
    const long limit = pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    return limit < 0 || fs::path(target).filename().string().size() <= static_cast<std::size_t>(limit);
}
#endif

bool seekable(std::FILE* file) {
#if defined(_WIN32)
    return _lseeki64(_fileno(file), 0, SEEK_CUR) >= 0;
#else
    return lseek(fileno(file), 0, SEEK_CUR) >= 0;
#endif
}

#if defined(_WIN32)
// CON, PRN, COM1 and the like name a device in any folder and with any extension ("" when the
// name is none of them).
std::string deviceName(const std::string& path) {
    std::string stem = fileName(filePath(path).filename());
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == ':')) stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return stem;
    bool port = stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) &&
                stem[3] >= '1' && stem[3] <= '9';
    return port ? stem : "";
}

// What keeps Windows from holding the name as a file, or "": a character it does not take,
// a trailing dot or space (which it would drop, writing another file), or a device's name.
// NUL is the exception, written straight: the sink scripts use.
std::string unholdable(const std::string& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20) return "a control character";
        const bool drive = c == ':' && i == 1 && std::isalpha(static_cast<unsigned char>(path[0]));
        if (std::strchr("<>:\"|?*", c) != nullptr && !drive)
            return std::string("'") + static_cast<char>(c) + "'";
    }
    const std::string name = fileName(filePath(path).filename());
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return name.back() == '.' ? "a trailing dot" : "a trailing space";
    const std::string device = deviceName(path);
    if (!device.empty() && device != "NUL") return "the name of the device " + device;
    return "";
}
#else
bool isDescriptorPath(const std::string& path) {
    for (const char* prefix : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
        if (path.rfind(prefix, 0) == 0) return true;
    return false;
}

// Follows symlinks, even a dangling one, to the name that is really written.
bool followLinks(std::string path, std::string& target, int& code) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        std::string link(4096, '\0');
        ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            code = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        path = link[0] == '/' ? link : (fs::path(folderOf(path)) / link).string();
    }
    code = ELOOP;
    return false;
}
#endif

// Copies a spooled stream to its destination from the start.
bool copyStream(std::FILE* from, std::FILE* to) {
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, from)) != 0)
        if (!writeAll(to, buffer, got)) return false;
    return !std::ferror(from) && std::fflush(to) == 0;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, bool needsSeek, std::string& error, bool probeOnly) {
    if (!openStream(path, needsSeek, error, probeOnly)) return false;
    // Writers hand over a row at a time; a write of a few kilobytes costs the kernel nearly
    // what one of a megabyte does, so the stream gathers a megabyte per write.
    if (stream_ != nullptr && kind_ != Kind::Stdout && !probeOnly) {
        buffer_.reset(new (std::nothrow) char[kStreamBuffer]);
        if (buffer_ != nullptr) std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBuffer);
    }
    return true;
}

bool OutputFile::openStream(const std::string& path, bool needsSeek, std::string& error, bool probeOnly) {
    path_ = path;
    if (path == "-" && probeOnly) return true;
    if (path == "-") {
        kind_ = Kind::Stdout;
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        stream_ = stdout;
    } else {
#if defined(_WIN32)
        if (std::string why = unholdable(path); !why.empty()) {
            error = "cannot write " + path + ": a Windows file name cannot hold " + why;
            return false;
        }
        target_ = path;
        std::error_code code;
        fs::file_status status = fs::status(filePath(target_), code);
        bool exists = !code && fs::exists(status);
        if (exists && fs::is_directory(status)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        kind_ = (exists && !fs::is_regular_file(status)) || deviceName(path) == "NUL" ? Kind::Direct
                                                                                      : Kind::Replace;
        existed_ = exists;
        if (kind_ == Kind::Replace && exists && _waccess(widen(target_).c_str(), 2) != 0) {
            error = failure(path, errno);
            return false;
        }
#else
        int code = 0;
        struct stat info;
        if (isDescriptorPath(path) && stat(path.c_str(), &info) == 0) {
            // /dev/stdout and its kin name a file the caller opened: it is written through
            // that name, whatever it is, never replaced.
            target_ = path;
            kind_ = Kind::Direct;
        } else if (!followLinks(path, target_, code)) {
            error = failure(path, code);
            return false;
        }
        existed_ = stat(target_.c_str(), &info) == 0;
        if (existed_ && S_ISDIR(info.st_mode)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        if (existed_) {
            mode_ = info.st_mode & 07777;
            owner_ = info.st_uid;
            group_ = info.st_gid;
            links_ = info.st_nlink;
        }
        if (kind_ != Kind::Direct) kind_ = existed_ && !S_ISREG(info.st_mode) ? Kind::Direct : Kind::Replace;
        // The rename needs only the folder's permission: a file the caller may not write
        // (read-only, or another user's) is refused as writing into it would be.
        if (kind_ == Kind::Replace && existed_ && access(target_.c_str(), W_OK) != 0) {
            error = failure(path, errno);
            return false;
        }
#endif
#if !defined(_WIN32)
        // The temporary file's name is short, so a name the folder cannot hold would only
        // show at the rename, after the scan.
        if (kind_ == Kind::Replace && !existed_ && !nameFits(target_)) {
            error = failure(path, ENAMETOOLONG);
            return false;
        }
#endif
        if (kind_ == Kind::Replace) return openReplace(error);
        if (probeOnly) {
#if defined(_WIN32)
            bool writable = _waccess(widen(target_).c_str(), 2) == 0;
#else
            bool writable = access(target_.c_str(), W_OK) == 0;
#endif
            if (!writable) error = failure(path, errno);
            return writable;
        }
        stream_ = openFile(target_, "wb");
        if (stream_ == nullptr) {
            error = failure(path, errno);
            return false;
        }
    }
    if (needsSeek && !seekable(stream_)) {
        sink_ = stream_;
        stream_ = std::tmpfile();
        if (stream_ == nullptr) {
            error = "cannot make a spool file for " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

namespace {

// Named temporary files are ".quillon-scan-PID-XXXXXX" (with ".part" on Windows): the process
// in the name tells a leftover of a run that died from one a live run is writing.
constexpr char kTemporaryPrefix[] = ".quillon-scan-";

#if defined(_WIN32)
// A temporary name no other run is likely to pick at the same time: the clock, the process
// and the attempt, mixed (splitmix64's finaliser). The exclusive create, not the name, keeps
// anything planted in the folder from being followed. std::random_device would load three
// more system libraries for it, some milliseconds of each scan under wine.
unsigned temporaryNameBits(unsigned attempt) {
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= static_cast<std::uint64_t>(_getpid()) << 32;
    x += (attempt + 1) * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<unsigned>(x ^ (x >> 31));
}

bool processAlive(unsigned long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

// Exclusively, under a name of the process's own. Shared for deletion, so that a signal
// handler may remove it while it is open (_open would refuse that).
int createNamed(const std::string& folder, std::string& temporary) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%s%d-%08x.part", kTemporaryPrefix, _getpid(),
                      temporaryNameBits(attempt));
        temporary = fileName(filePath(folder) / name);
        HANDLE file = CreateFileW(filePath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS) continue;
            errno = code == ERROR_ACCESS_DENIED ? EACCES : code == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
            return -1;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        if (fd < 0) CloseHandle(file);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The data on the disk before the file takes the target's name.
bool syncFile(std::FILE* file) {
    if (!flushAll(file)) return false;
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) return true;
    errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    return false;
}
#else
bool processAlive(unsigned long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// Exclusively, under a name of the process's own.
int createNamed(const std::string& folder, std::string& temporary) {
    temporary = (fs::path(folder) / (kTemporaryPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    return mkostemp(temporary.data(), O_CLOEXEC);
}

// A file of no name in the folder, linked in only when complete (O_TMPFILE): nothing is
// left behind whatever ends the process. -1 where the file system or kernel has none, or the
// link at the end could not be made (it goes through /proc).
int createUnnamed(const std::string& folder) {
#if defined(O_TMPFILE)
    if (access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    (void)folder;
    return -1;
#endif
}

bool syncFile(std::FILE* file) { return flushAll(file) && fsync(fileno(file)) == 0; }

// The rename or link itself on the disk too. A folder that cannot be synced (EINVAL: the
// file system has no such thing) is not a failure.
bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    bool ok = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    int code = errno;
    close(fd);
    errno = code;
    return ok;
}

// Every extended attribute of `from` (its ACL among them, as system.posix_acl_access) onto
// the open file `to`; false when one cannot be given to it.
bool copyAttributes(const std::string& from, int to) {
    std::string names;
    for (;;) {
        ssize_t size = listxattr(from.c_str(), nullptr, 0);
        if (size < 0) return errno == ENOTSUP;  // a file system without them: none to keep
        names.resize(static_cast<std::size_t>(size));
        size = size == 0 ? 0 : listxattr(from.c_str(), names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
    }
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        size = getxattr(from.c_str(), name, value.data(), value.size());
        if (size < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    return true;
}
#endif

}  // namespace

namespace {

// The named temporary files now open, in storage a signal handler may read: a handler must not
// touch a std::string that may be changing.
struct PendingRemoval {
    volatile std::sig_atomic_t armed;
#if defined(_WIN32)
    wchar_t path[2048];
#else
    char path[4096];
#endif
};
PendingRemoval pendingRemovals[4];

}  // namespace

void removeTemporaryFilesNow() {
    for (PendingRemoval& pending : pendingRemovals)
        if (pending.armed != 0) {
#if defined(_WIN32)
            _wunlink(pending.path);
#else
            unlink(pending.path);
#endif
        }
}

void OutputFile::setTemporary(const std::string& name) {
    if (removal_ >= 0) pendingRemovals[removal_].armed = 0;
    removal_ = -1;
    temporary_ = name;
#if defined(_WIN32)
    const std::wstring stored = widen(name);
#else
    const std::string& stored = name;
#endif
    if (name.empty() || stored.size() >= std::size(pendingRemovals[0].path)) return;
    for (int i = 0; i < static_cast<int>(std::size(pendingRemovals)); ++i)
        if (pendingRemovals[i].armed == 0) {
            std::memcpy(pendingRemovals[i].path, stored.c_str(), (stored.size() + 1) * sizeof stored[0]);
            pendingRemovals[i].armed = 1;
            removal_ = i;
            return;
        }
}

void removeLeftovers(const std::string& folder) {
    std::error_code code;
    for (fs::directory_iterator it(filePath(folder), code), end; !code && it != end; it.increment(code)) {
        const std::string name = fileName(it->path().filename());
        if (name.rfind(kTemporaryPrefix, 0) != 0) continue;
        std::size_t digits = std::strlen(kTemporaryPrefix), dash = name.find('-', digits);
        if (dash == std::string::npos || dash == digits || dash - digits > 10) continue;
        if (name.find_first_not_of("0123456789", digits) != dash) continue;
#if defined(_WIN32)
        if (name.size() != dash + 1 + 8 + 5 || name.compare(dash + 9, 5, ".part") != 0) continue;
        const unsigned long pid = std::stoul(name.substr(digits, dash - digits));
        if (pid == static_cast<unsigned long>(_getpid()) || processAlive(pid)) continue;
#else
        if (name.size() != dash + 1 + 6) continue;
        const unsigned long pid = std::stoul(name.substr(digits, dash - digits));
        struct stat info;
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (pid == static_cast<unsigned long>(getpid()) || processAlive(pid)) continue;
#endif
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

bool OutputFile::openReplace(std::string& error) {
    // Under a name of its own: nothing planted in the folder is followed, and the name is
    // short whatever the target's length.
    std::string folder = folderOf(target_);
    kind_ = Kind::Replace;
    std::string named;
#if defined(_WIN32)
    removeLeftovers(folder);
    int fd = createNamed(folder, named);
#else
    int fd = createUnnamed(folder);
    if (fd >= 0) {
        unnamed_ = true;
    } else {
        removeLeftovers(folder);
        fd = createNamed(folder, named);
    }
    if (fd < 0 && errno == EACCES && existed_) {
        // A file the caller may write in a folder they may not: the image is spooled
        // elsewhere and written into the file when complete.
        inPlace_ = true;
        stream_ = std::tmpfile();
        if (stream_ != nullptr) return true;
        error = failure(path_, errno);
        return false;
    }
#endif
    if (fd < 0) {
        error = failure(path_, errno);
        return false;
    }
    if (!unnamed_) setTemporary(named);
    // Readable too: a replacement written into the file in place is copied back out of it.
    stream_ = fdopen(fd, "w+b");
    if (stream_ == nullptr) {
        error = failure(path_, errno);
        return false;
    }
    return true;
}

#if !defined(_WIN32)
bool OutputFile::keepAttributes() {
    const int fd = fileno(stream_);
    if (!existed_) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // Owner first: a change of owner clears the set-id bits that the mode then restores.
    if ((owner_ != geteuid() || group_ != getegid()) &&
        fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0)
        return false;
    return fchmod(fd, static_cast<mode_t>(mode_)) == 0 && copyAttributes(target_, fd);
}

bool OutputFile::writeInPlace(std::string& error) {
    // Never created here (no O_CREAT): the file is the one that was checked, and a sticky
    // folder's rule against opening another user's file to create it does not apply.
    int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr && fd >= 0) close(fd);
    bool ok = file != nullptr && copyStream(stream_, file) && syncFile(file);
    int code = errno;
    if (file != nullptr && std::fclose(file) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) error = failure(path_, code != 0 ? code : EIO);
    return ok;
}

// The complete temporary file under the target's name: linked in by its descriptor when it
// has no name, renamed when it has one. A file of no name that replaces another gets a
// temporary name first, since a link cannot replace.
bool OutputFile::moveIntoPlace(std::string& error, std::error_code& renamed) {
    std::string folder = folderOf(target_);
    int fd = fileno(stream_);
    int held = unnamed_ ? dup(fd) : -1;
    int closed = std::fclose(stream_);
    int code = errno;
    stream_ = nullptr;
    if (closed != 0 || (unnamed_ && held < 0)) {
        if (held >= 0) close(held);
        error = failure(path_, closed != 0 ? code : errno);
        return false;
    }
    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(held);
        bool linked =
            !existed_ && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
        for (unsigned attempt = 0; !linked && attempt < 100; ++attempt) {
            char bits[16];
            std::snprintf(bits, sizeof bits, "%06x",
                          (static_cast<unsigned>(getpid()) * 2654435761u + attempt) & 0xffffff);
            const std::string named =
                (fs::path(folder) / (kTemporaryPrefix + std::to_string(getpid()) + "-" + bits)).string();
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                setTemporary(named);
                break;
            }
            code = errno;
            if (code != EEXIST) {
                close(held);
                error = failure(path_, code);
                return false;
            }
        }
        close(held);
        if (linked) return syncFolder(folder) || (error = failure(path_, errno), false);
    }
    fs::rename(temporary_, target_, renamed);
    if (renamed) {
        error = "cannot rename " + temporary_ + " to " + target_ + ": " + renamed.message();
        return false;
    }
    setTemporary("");
    if (!syncFolder(folder)) {
        error = failure(path_, errno);
        return false;
    }
    return true;
}
#endif

bool OutputFile::finishReplace(std::string& error) {
    if (!syncFile(stream_)) {
        error = failure(path_, errno != 0 ? errno : EIO);
        return false;
    }
#if defined(_WIN32)
    int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) {
        error = failure(path_, errno);
        return false;
    }
    // ReplaceFile keeps the old file's security descriptor, attributes and streams; a new
    // file is moved, the move written through to the disk.
    const fs::path from = filePath(temporary_), to = filePath(target_);
    bool moved = existed_ && ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                          nullptr, nullptr);
    if (!moved &&
        !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + temporary_ + " to " + target_ + ": " +
                std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    setTemporary("");
    return true;
#else
    // A rename would break hard links, or lose attributes the new file cannot be given (an
    // owner or ACL only the old file's owner may set), or is not permitted (another user's
    // file in a sticky folder): then the complete image is written into the file itself.
    bool inPlace = existed_ && (inPlace_ || links_ > 1 || !keepAttributes());
    if (!existed_) keepAttributes();
    if (!inPlace) {
        std::error_code refused;
        if (moveIntoPlace(error, refused)) return true;
        if (!existed_ ||
            (refused != std::errc::operation_not_permitted && refused != std::errc::permission_denied))
            return false;
        stream_ = openFile(temporary_, "rb");
        if (stream_ == nullptr) return false;
        error.clear();
    }
    bool ok = writeInPlace(error);
    std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) removeFile(temporary_);
    setTemporary("");
    return ok;
#endif
}

bool OutputFile::commit(std::string& error) {
    bool ok = true;
    if (sink_ != nullptr) {
        if (!copyStream(stream_, sink_)) {
            error = failure(path_, errno);
            ok = false;
        }
        std::fclose(stream_);
        stream_ = sink_;
        sink_ = nullptr;
    }
    if (ok) {
        switch (kind_) {
            case Kind::Replace:
                ok = finishReplace(error);
                break;
            case Kind::Direct: {
                int closed = std::fclose(stream_);
                stream_ = nullptr;
                if (closed != 0) {
                    error = failure(path_, errno);
                    ok = false;
                }
                break;
            }
            case Kind::Stdout:
                if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                    error = failure("standard output", errno != 0 ? errno : EIO);
                    ok = false;
                }
                stream_ = nullptr;
                break;
            case Kind::None:
                break;
        }
    }
    if (!ok) {
        discard();
        return false;
    }
    done_ = true;
    return true;
}

void OutputFile::discard() {
    if (done_) return;
    done_ = true;
    if (sink_ != nullptr) {
        std::fclose(stream_);
        stream_ = sink_;
        sink_ = nullptr;
    }
    if (stream_ != nullptr && kind_ != Kind::Stdout) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) removeFile(temporary_);
    setTemporary("");
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code code;
    if (fs::equivalent(filePath(a), filePath(b), code)) return true;
    const fs::path left = fs::weakly_canonical(filePath(a), code);
    if (code) return false;
    const fs::path right = fs::weakly_canonical(filePath(b), code);
    return !code && left == right;
}

bool defaultOutputName(const std::string& extension, std::string& name, std::string& error) {
    name = "scan" + extension;
    for (int n = 2;; ++n) {
        std::error_code code;
        fs::file_status status = fs::symlink_status(filePath(name), code);
        if (code && code != std::errc::no_such_file_or_directory) {
            error = "cannot choose a file name in the current folder: " + code.message();
            return false;
        }
        if (!fs::exists(status)) return true;
        name = "scan-" + std::to_string(n) + extension;
    }
}

}  // namespace quillon::tool
