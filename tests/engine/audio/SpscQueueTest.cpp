/*
 * Checks a bounded queue first on one thread, for its rounded-up capacity, its order and its
 * answers when full or empty, then between a producer and a consumer thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/audio/SpscQueue.h"

namespace {

// The second word is computed from the first, so an item read half-written shows up as a mismatch.
struct Item {
    std::uint64_t value;
    std::uint64_t check;
};

TEST(SpscQueueTest, FillsToCapacityAndKeepsOrder) {
    engine::SpscQueue<int> q(5); // rounds up to 8
    EXPECT_EQ(q.capacity(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(q.TryPush(i));
    EXPECT_FALSE(q.TryPush(99));
    int v = -1;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(q.TryPop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(q.TryPop(v));
    EXPECT_TRUE(q.TryPush(42)); // indices wrapped
    ASSERT_TRUE(q.TryPop(v));
    EXPECT_EQ(v, 42);
}

// A small queue between two threads passes through full and empty constantly.
TEST(SpscQueueTest, ProducerAndConsumerThreadsLoseNothing) {
    constexpr std::uint64_t kCount = 500000;
    engine::SpscQueue<Item> q(16);
    std::uint64_t received = 0;
    std::uint64_t mismatches = 0;
    std::thread consumer([&] {
        Item it{};
        std::uint64_t expected = 0;
        while (expected < kCount) {
            if (!q.TryPop(it)) continue;
            if (it.value != expected || it.check != it.value * 2654435761u) ++mismatches;
            ++expected;
        }
        received = expected;
    });
    // The index moves on only after a successful push, so a full queue makes the producer retry
    // the same value.
    for (std::uint64_t i = 0; i < kCount;) {
        if (q.TryPush({i, i * 2654435761u})) ++i;
    }
    consumer.join();
    // Both counters are plain integers shared with the consumer; the join is what makes reading
    // them here valid.
    EXPECT_EQ(received, kCount);
    EXPECT_EQ(mismatches, 0u);
    Item rest{};
    EXPECT_FALSE(q.TryPop(rest));
}

} // namespace
