#pragma once
// Counts every heap allocation of the program it is included in: global operator new (all
// forms) and, on glibc, the C allocator (malloc, calloc, realloc), so that SQLite, SDL and
// other C libraries count too. Include it in exactly one translation unit of a benchmark
// program; each bench_<name> is one .cpp, so that is the benchmark itself. Under the address
// sanitizer, which owns the allocator, nothing is replaced and counting::kActive is false.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VORLEN_COUNTING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLEN_COUNTING_ALLOCATOR 0
#endif
#endif
#ifndef VORLEN_COUNTING_ALLOCATOR
#define VORLEN_COUNTING_ALLOCATOR 1
#endif

namespace counting {

inline constexpr bool kActive = VORLEN_COUNTING_ALLOCATOR != 0;

inline std::atomic<std::uint64_t> allocations{0};
inline std::atomic<std::uint64_t> bytes{0};

// Called on each allocation while set (for instance to print where it comes from); it may
// allocate itself, the counters then count those too.
inline void (*onAllocation)(std::size_t bytes) = nullptr;

inline void Note(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(n, std::memory_order_relaxed);
    if (auto* f = onAllocation) f(n);
}

// A reading of the counters; the difference of two is what happened between them.
struct Snapshot {
    std::uint64_t allocations = 0, bytes = 0;
    static Snapshot Now() {
        return {counting::allocations.load(std::memory_order_relaxed), counting::bytes.load(std::memory_order_relaxed)};
    }
    Snapshot operator-(const Snapshot& o) const { return {allocations - o.allocations, bytes - o.bytes}; }
};

} // namespace counting

#if VORLEN_COUNTING_ALLOCATOR
#if defined(__GLIBC__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    counting::Note(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t c, std::size_t n) {
    counting::Note(c * n);
    return __libc_calloc(c, n);
}
void* realloc(void* p, std::size_t n) {
    counting::Note(n);
    return __libc_realloc(p, n);
}
}

namespace counting::detail {
inline void* Raw(std::size_t n) { return __libc_malloc(n ? n : 1); }
inline void* RawAligned(std::size_t n, std::size_t a) { return __libc_memalign(a, n ? n : 1); }
inline void RawFree(void* p) { __libc_free(p); }
} // namespace counting::detail
#else
namespace counting::detail {
inline void* Raw(std::size_t n) { return std::malloc(n ? n : 1); }
inline void* RawAligned(std::size_t n, std::size_t a) { return std::aligned_alloc(a, (n + a - 1) / a * a); }
inline void RawFree(void* p) { std::free(p); }
} // namespace counting::detail
#endif

namespace counting::detail {
inline void* New(std::size_t n) {
    Note(n);
    if (void* p = Raw(n)) return p;
    throw std::bad_alloc();
}
inline void* NewAligned(std::size_t n, std::align_val_t a) {
    Note(n);
    if (void* p = RawAligned(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
} // namespace counting::detail

void* operator new(std::size_t n) { return counting::detail::New(n); }
void* operator new[](std::size_t n) { return counting::detail::New(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    counting::Note(n);
    return counting::detail::Raw(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    counting::Note(n);
    return counting::detail::Raw(n);
}
void* operator new(std::size_t n, std::align_val_t a) { return counting::detail::NewAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counting::detail::NewAligned(n, a); }
void operator delete(void* p) noexcept { counting::detail::RawFree(p); }
void operator delete[](void* p) noexcept { counting::detail::RawFree(p); }
void operator delete(void* p, std::size_t) noexcept { counting::detail::RawFree(p); }
void operator delete[](void* p, std::size_t) noexcept { counting::detail::RawFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { counting::detail::RawFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counting::detail::RawFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counting::detail::RawFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counting::detail::RawFree(p); }
#endif // VORLEN_COUNTING_ALLOCATOR
