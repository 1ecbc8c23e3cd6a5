#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace engine {

// Bounded lock-free queue for exactly one producer thread and one consumer thread.
// Storage is allocated once at construction; push and pop never allocate or block.
template <typename T>
class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "queue items are copied bytewise across threads");

public:
    // Holds up to capacity items (rounded up to a power of two).
    explicit SpscQueue(std::size_t capacity) {
        std::size_t c = 2;
        while (c < capacity) c <<= 1;
        m_mask = c - 1;
        m_items = std::make_unique<T[]>(c);
    }

    std::size_t capacity() const { return m_mask + 1; }

    // Producer side. False when full.
    bool TryPush(const T& item) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tailCache == capacity()) {
            m_tailCache = m_tail.load(std::memory_order_acquire);
            if (head - m_tailCache == capacity()) return false;
        }
        m_items[head & m_mask] = item;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when empty.
    bool TryPop(T& out) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_headCache) {
            m_headCache = m_head.load(std::memory_order_acquire);
            if (tail == m_headCache) return false;
        }
        out = m_items[tail & m_mask];
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Approximate from either side; exact when the other side is idle.
    std::size_t SizeApprox() const {
        return m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire);
    }

private:
    static constexpr std::size_t kLine = 64;
    std::unique_ptr<T[]> m_items;
    std::size_t m_mask = 0;
    alignas(kLine) std::atomic<std::size_t> m_head{0}; // written by the producer
    std::size_t m_tailCache = 0;                        // producer's last view of m_tail
    alignas(kLine) std::atomic<std::size_t> m_tail{0}; // written by the consumer
    std::size_t m_headCache = 0;                        // consumer's last view of m_head
};

} // namespace engine
