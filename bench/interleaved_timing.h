// Timing of several calls side by side: each ratio between them is taken on the same machine
// state, which separate benchmarks on a shared machine cannot promise.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace quillon::bench {

// Seconds per call of each of the given calls, timed in interleaved rounds so that all of
// them see the same machine: the best of 25 rounds of batches of about 200 microseconds.
inline std::vector<double> secondsPerCall(const std::vector<std::function<void()>>& calls) {
    using Clock = std::chrono::steady_clock;
    std::vector<int> batch(calls.size(), 1);
    for (std::size_t c = 0; c < calls.size(); ++c) {
        calls[c]();
        for (;;) {
            const auto start = Clock::now();
            for (int i = 0; i < batch[c]; ++i) calls[c]();
            if (Clock::now() - start > std::chrono::microseconds(200) || batch[c] > (1 << 20)) break;
            batch[c] *= 2;
        }
    }
    std::vector<double> best(calls.size(), 1e30);
    for (int round = 0; round < 25; ++round) {
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const auto start = Clock::now();
            for (int i = 0; i < batch[c]; ++i) calls[c]();
            best[c] =
                std::min(best[c], std::chrono::duration<double>(Clock::now() - start).count() / batch[c]);
        }
    }
    return best;
}

}  // namespace quillon::bench
