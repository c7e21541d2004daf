#include "output_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillon::tool {

namespace fs = std::filesystem;

namespace {

std::string failure(const std::string& path, int code) {
    return "cannot write " + path + ": " + std::strerror(code);
}

std::string folderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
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
// NUL, CON, COM1 and the like name a device in any folder and with any extension.
bool isDeviceName(const std::string& path) {
    std::string stem = fs::path(path).filename().string();
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == ':')) stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "CONIN$" ||
        stem == "CONOUT$")
        return true;
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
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

bool writeAll(std::FILE* file, const void* data, std::size_t size) {
    errno = 0;
    if (size == 0 || std::fwrite(data, 1, size, file) == size) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool writeBlock(std::FILE* file, const void* data, std::size_t size) {
    errno = 0;
    if (std::fflush(file) != 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
#if defined(_WIN32)
    const int fd = _fileno(file);
#else
    const int fd = fileno(file);
#endif
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // At most a gigabyte a call: Windows' write takes an unsigned int.
        const std::size_t part = std::min<std::size_t>(size, std::size_t{1} << 30);
#if defined(_WIN32)
        const int wrote = _write(fd, at, static_cast<unsigned>(part));
#else
        const ssize_t wrote = write(fd, at, part);
#endif
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        at += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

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
        target_ = path;
        std::error_code code;
        fs::file_status status = fs::status(target_, code);
        bool exists = !code && fs::exists(status);
        if (exists && fs::is_directory(status)) {
            error = "cannot write " + path + ": it is a folder";
            return false;
        }
        kind_ = (exists && !fs::is_regular_file(status)) || isDeviceName(path) ? Kind::Direct : Kind::Replace;
        if (kind_ == Kind::Replace && exists && _access(target_.c_str(), 2) != 0) {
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
            bool writable = _access(target_.c_str(), 2) == 0;
#else
            bool writable = access(target_.c_str(), W_OK) == 0;
#endif
            if (!writable) error = failure(path, errno);
            return writable;
        }
        stream_ = std::fopen(target_.c_str(), "wb");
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

#if defined(_WIN32)
namespace {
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
}  // namespace
#endif

bool OutputFile::openReplace(std::string& error) {
    // An exclusive create under a name of its own: nothing planted in the folder is
    // followed, and the name is short whatever the target's length.
    std::string folder = folderOf(target_);
#if defined(_WIN32)
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".quillon-scan-%08x.part", temporaryNameBits(attempt));
        temporary_ = (fs::path(folder) / name).string();
        fd = _open(temporary_.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) break;
    }
#else
    temporary_ = (fs::path(folder) / ".quillon-scan-XXXXXX").string();
    int fd = mkstemp(temporary_.data());
    if (fd < 0 && errno == EACCES && existed_) {
        // A file the caller may write in a folder they may not: the image is spooled
        // elsewhere and copied into the file when complete.
        temporary_.clear();
        copyInto_ = true;
        stream_ = std::tmpfile();
        if (stream_ != nullptr) return true;
        error = failure(path_, errno);
        return false;
    }
#endif
    if (fd < 0) {
        error = failure(path_, errno);
        temporary_.clear();
        return false;
    }
    kind_ = Kind::Replace;
    // Readable too: a replacement that keeps hard links is copied back out of it.
#if defined(_WIN32)
    stream_ = fdopen(fd, "wb");
#else
    stream_ = fdopen(fd, "w+b");
#endif
    if (stream_ == nullptr) {
        error = failure(path_, errno);
        return false;
    }
    return true;
}

bool OutputFile::finishReplace(std::string& error) {
    int fd = fileno(stream_);
#if !defined(_WIN32)
    if (existed_) {
        // The replacement keeps the old file's mode and, where allowed, its owner.
        fchmod(fd, static_cast<mode_t>(mode_));
        if (owner_ != geteuid() || group_ != getegid())
            (void)!fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (existed_ && (links_ > 1 || copyInto_)) {
        // A rename would break the hard links (or cannot be done in the folder): the
        // complete image is copied into the file.
        std::FILE* file = std::fopen(target_.c_str(), "wb");
        bool ok = file != nullptr && copyStream(stream_, file);
        int code = errno;
        if (file != nullptr && std::fclose(file) != 0 && ok) {
            ok = false;
            code = errno;
        }
        if (!ok) error = failure(path_, code);
        std::fclose(stream_);
        stream_ = nullptr;
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        temporary_.clear();
        return ok;
    }
#else
    (void)fd;
#endif
    int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (closed != 0) {
        error = failure(path_, errno);
        return false;
    }
    std::error_code code;
    fs::rename(temporary_, target_, code);  // replaces an existing file, on Windows too
    if (code) {
        error = "cannot rename " + temporary_ + " to " + target_ + ": " + code.message();
        return false;
    }
    temporary_.clear();
    return true;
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
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
}

bool defaultOutputName(const std::string& extension, std::string& name, std::string& error) {
    name = "scan" + extension;
    for (int n = 2;; ++n) {
        std::error_code code;
        fs::file_status status = fs::symlink_status(name, code);
        if (code && code != std::errc::no_such_file_or_directory) {
            error = "cannot choose a file name in the current folder: " + code.message();
            return false;
        }
        if (!fs::exists(status)) return true;
        name = "scan-" + std::to_string(n) + extension;
    }
}

}  // namespace quillon::tool
