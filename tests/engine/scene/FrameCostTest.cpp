/*
 * Counts heap allocations over twenty frames of a 300-object scene and expects none, with some
 * objects inactive and some behaviours disabled.
 */
#include "CountingNew.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/detail/World.h"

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
    // Two frames go by before counting, so work done on first use, such as starting components, is
    // not measured.
    Frame();
    Frame();
    const long before = testalloc::allocations.load();
    for (int f = 0; f < 20; ++f) Frame();
    EXPECT_EQ(testalloc::allocations.load() - before, 0);
    int running = 0;
    for (Mover* m : movers) running += m->updates > 0 ? 1 : 0;
    // 100 objects have i divisible by 3 and 60 by 5; the 20 divisible by both were subtracted
    // twice, so they are added back, giving 160.
    EXPECT_EQ(running, 300 - 100 - 60 + 20) << "inactive objects and disabled behaviours do not update";
    // Index 1 is neither inactive nor disabled: 2 frames before the count plus 20 in it.
    EXPECT_EQ(movers[1]->updates, 22);
#if defined(__GNUC__) && !defined(__clang__)
    // Only overriding components sit in a step's list; idle ones and transforms cost nothing.
    EXPECT_EQ(detail::W().steps[detail::kUpdate].size(), 300u);
    EXPECT_EQ(detail::W().steps[detail::kFixed].size(), 0u);
#endif
}

} // namespace
} // namespace engine::test
