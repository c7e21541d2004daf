// Where the image goes. A new or regular file is written into a temporary file beside it
// (on Linux one of no name where the file system allows) that takes its name when complete
// and on the disk, so that a failed scan leaves an older file intact; a file whose links,
// owner or attributes a replacement would lose is written into in place instead. A symlink
// is followed to where it points; a device, FIFO or other non-regular file, and standard
// output ("-"), are written straight.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file_writes.h"

namespace quillon::tool {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes sure the target takes a file and opens what the writer writes into. A directory,
    // a missing or unwritable folder fail here, before any scan. `needsSeek`: the writer goes
    // back in its file (TIFF), so a pipe gets a spooled copy at the end.
    // `probeOnly`: the same checks, but a device or FIFO is not opened (that could wait for a
    // reader) and nothing stays behind once this object is gone.
    bool open(const std::string& path, bool needsSeek, std::string& error, bool probeOnly = false);

    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }  // empty while it has no name
    bool toStandardOutput() const { return path_ == "-"; }

    // After the writer has finished: the file appears under its name.
    bool commit(std::string& error);
    void discard();

private:
    enum class Kind { None, Replace, Direct, Stdout };

    bool openStream(const std::string& path, bool needsSeek, std::string& error, bool probeOnly);
    bool openReplace(std::string& error);
    bool finishReplace(std::string& error);
    bool keepAttributes();
    bool writeInPlace(std::string& error);
    bool moveIntoPlace(std::string& error, std::error_code& renamed);
    void setTemporary(const std::string& name);  // "" once it is gone or renamed

    Kind kind_ = Kind::None;
    std::string path_;       // as given
    std::string target_;     // after following symlinks
    std::string temporary_;  // Replace: beside the target, once it has a name
    std::FILE* stream_ = nullptr;
    std::FILE* sink_ = nullptr;  // a spooled stream's real destination
    static constexpr std::size_t kStreamBuffer = 1 << 20;
    std::unique_ptr<char[]> buffer_;  // stream_'s, outlives it
    bool existed_ = false;
    unsigned mode_ = 0, owner_ = 0, group_ = 0;  // of a file that is replaced
    unsigned long links_ = 0;
    bool unnamed_ = false;  // Replace: the temporary file has no name yet (O_TMPFILE)
    bool inPlace_ = false;  // Replace without a temporary file beside it: written into the file
    bool done_ = false;
    int removal_ = -1;  // its slot among the names a fatal signal removes
};

// The name used when none is given: scan.<ext>, or scan-2.<ext>, scan-3.<ext>, ... when
// that exists already (a dangling symlink counts), so that a default never overwrites an
// earlier scan. False with a message when the folder cannot be searched.
bool defaultOutputName(const std::string& extension, std::string& name, std::string& error);

// Whether two names lead to one file: an existing one (through links, hard links too), or
// the same name of one yet to be made.
bool sameFile(const std::string& a, const std::string& b);

// Removes the named temporary files of the OutputFiles now open, for a signal handler about to
// end the process: async-signal-safe (unlink only).
void removeTemporaryFilesNow();

// Removes the named temporary files of runs that died in `folder`: ours by name and owner,
// of a process that no longer exists.
void removeLeftovers(const std::string& folder);

using host::flushAll;
using host::writeAll;
using host::writeBlock;

}  // namespace quillon::tool
