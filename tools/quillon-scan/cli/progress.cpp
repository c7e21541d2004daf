/*
 * Turns line counts into output on the stream given to the constructor, written only when the
 * displayed step changes. update() keeps that step in shown_, and finish() has to follow the last
 * update(), or later text would land on the bar's own line.
 */
#include "cli/progress.h"

#if defined(_WIN32)
#include <io.h>
#define QUILLON_ISATTY _isatty
#define QUILLON_FILENO _fileno
#else
#include <unistd.h>
#define QUILLON_ISATTY isatty
#define QUILLON_FILENO fileno
#endif

namespace quillon::tool {

Progress::Style Progress::chooseStyle(bool requested, bool quiet, bool terminal) {
    if (quiet) return Style::None;
    if (terminal) return Style::Bar;
    return requested ? Style::Lines : Style::None;
}

void Progress::update(std::uint64_t done, std::uint64_t total, int pass, int passes) {
    if (style_ == Style::None || total == 0) return;
    int percent = static_cast<int>(done * 100 / total);
    if (style_ == Style::Lines) {
        int tenth = percent / 10;
        // shown_ starts at -1, so a first call at 0 percent prints too. Calls at 31 and 38 percent
        // both give tenth 3 and print once.
        if (tenth == shown_) return;
        shown_ = tenth;
        std::fprintf(out_, "Progress: %d%%\n", tenth * 10);
        std::fflush(out_);
        return;
    }
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    // At 37 percent, 37 * 40 / 100 fills 14 of the 40 cells.
    int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    if (passes > 1)
        std::fprintf(out_, "\rScanning [%s] %3d%%  pass %d/%d", bar, percent, pass, passes);
    else
        std::fprintf(out_, "\rScanning [%s] %3d%%", bar, percent);
    std::fflush(out_);
    drawn_ = true;
}

void Progress::finish() {
    if (drawn_) std::fputc('\n', out_);
    drawn_ = false;
}

bool stderrIsTerminal() { return QUILLON_ISATTY(QUILLON_FILENO(stderr)) != 0; }
bool stdoutIsTerminal() { return QUILLON_ISATTY(QUILLON_FILENO(stdout)) != 0; }

}  // namespace quillon::tool
