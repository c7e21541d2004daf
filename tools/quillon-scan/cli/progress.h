// Progress on stderr: a bar redrawn in place on a terminal; with --progress and no
// terminal, a line at every tenth; otherwise nothing.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quillon::tool {

class Progress {
public:
    enum class Style { None, Bar, Lines };

    static Style chooseStyle(bool requested, bool quiet, bool terminal);

    Progress(Style style, std::FILE* out) : style_(style), out_(out) {}
    void update(std::uint64_t done, std::uint64_t total, int pass, int passes);
    void finish();  // ends the bar's line

private:
    Style style_;
    std::FILE* out_;
    int shown_ = -1;
    bool drawn_ = false;
};

bool stderrIsTerminal();
bool stdoutIsTerminal();

}  // namespace quillon::tool
