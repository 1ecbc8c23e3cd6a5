#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/detail/World.h"

// Counts heap allocations while a test switches counting on.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace

namespace {
void* Counted(std::size_t n) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* CountedAligned(std::size_t n, std::align_val_t a) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
} // namespace

// Every form is replaced together, so that any new pairs with its delete. They stay out of
// line: inlined, the optimiser would see free() on a pointer from operator new.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
    if (void* p = Counted(n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Counted(n); }
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = CountedAligned(n, a)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = CountedAligned(n, a)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace engine::test {
namespace {

class Mover : public Behaviour {
public:
    int updates = 0;
    void Update() override {
        ++updates;
        transform()->localPosition.x += 1;
    }
};

class Idle : public Component {};

class FrameCostTest : public SceneTest {};

TEST_F(FrameCostTest, SteadyFramesAllocateNothing) {
    std::vector<Mover*> movers;
    for (int i = 0; i < 300; ++i) {
        GameObject* go = GameObject::Create("M");
        movers.push_back(go->AddComponent<Mover>());
        go->AddComponent<Idle>();
        if (i % 3 == 0) go->SetActive(false);
        if (i % 5 == 0) movers.back()->SetEnabled(false);
    }
    Frame();
    Frame();
    g_allocations = 0;
    g_counting = true;
    for (int f = 0; f < 20; ++f) Frame();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    int running = 0;
    for (Mover* m : movers) running += m->updates > 0 ? 1 : 0;
    EXPECT_EQ(running, 300 - 100 - 60 + 20) << "inactive objects and disabled behaviours do not update";
    EXPECT_EQ(movers[1]->updates, 22);
#if defined(__GNUC__) && !defined(__clang__)
    // Only overriding components sit in a step's list; idle ones and transforms cost nothing.
    EXPECT_EQ(detail::W().steps[detail::kUpdate].size(), 300u);
    EXPECT_EQ(detail::W().steps[detail::kFixed].size(), 0u);
#endif
}

} // namespace
} // namespace engine::test
