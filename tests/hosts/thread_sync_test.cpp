// The host layer's threads hand work to each other through Mutex and CondVar (on Windows the
// system's slim lock and condition variable): no wake-up may be lost, and the deflate pool
// built on them hands every block back whole and in the order it was submitted.
#include "platform/thread_sync.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>
#include <vector>

#include "writers/deflate_pool.h"

namespace quillon::host::test {
namespace {

TEST(ThreadSync, TwoThreadsTakeTurnsWithoutLosingAWakeUp) {
    // Each turn waits for the other thread's: one lost wake-up and the test never ends.
    constexpr int kTurns = 20000;
    Mutex mutex;
    CondVar turned;
    int turn = 0;  // even: this thread's, odd: the other's
    long long sum = 0;
    std::thread other([&] {
        for (int i = 0; i < kTurns; ++i) {
            std::unique_lock<Mutex> lock(mutex);
            turned.wait(lock, [&] { return turn % 2 == 1; });
            sum += turn++;
            turned.notify_one();
        }
    });
    for (int i = 0; i < kTurns; ++i) {
        std::unique_lock<Mutex> lock(mutex);
        turned.wait(lock, [&] { return turn % 2 == 0; });
        sum += turn++;
        turned.notify_all();
    }
    other.join();
    EXPECT_EQ(turn, 2 * kTurns);
    EXPECT_EQ(sum, static_cast<long long>(2 * kTurns) * (2 * kTurns - 1) / 2);
}

TEST(DeflatePool, HandsBackEveryBlockInItsOrder) {
    // More blocks than the pool keeps under way, of lengths that differ, so that the workers
    // finish them out of order.
    DeflateEncoding encoding;
    encoding.workers = 4;
    DeflatePool pool(encoding, DeflatePool::Form::zlib);
    std::vector<std::vector<std::uint8_t>> sent, back;
    const auto sink = [&](const DeflateBlock& block) {
        std::vector<std::uint8_t> plain(block.used);
        uLongf size = static_cast<uLongf>(plain.size());
        if (!block.ok || uncompress(plain.data(), &size, block.output.data(),
                                    static_cast<uLong>(block.outputSize)) != Z_OK)
            return false;
        plain.resize(size);
        back.push_back(std::move(plain));
        return true;
    };
    for (int n = 0; n < 40; ++n) {
        const std::size_t bytes = (n % 5 == 0 ? 300000 : 20000) + n;
        auto block = pool.block(bytes);
        block->input.resize(bytes);
        for (std::size_t i = 0; i < bytes; ++i) block->input[i] = static_cast<std::uint8_t>(i * (n + 3) >> 4);
        block->used = bytes;
        sent.emplace_back(block->input.begin(), block->input.begin() + bytes);
        ASSERT_TRUE(pool.submit(block, sink)) << "block " << n;
    }
    ASSERT_TRUE(pool.drain(sink));
    ASSERT_EQ(back.size(), sent.size());
    for (std::size_t n = 0; n < sent.size(); ++n) EXPECT_EQ(back[n], sent[n]) << "block " << n;
}

}  // namespace
}  // namespace quillon::host::test
