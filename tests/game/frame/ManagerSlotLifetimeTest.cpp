/*
 * Runs the same two checks on four managers: destroying the one held in its static Instance slot
 * empties the slot, and destroying another copy leaves it alone. The tests fill the slot by hand,
 * so no manager has to be initialized.
 */
#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/content/PoolManager.h"
#include "game/frame/DebugManager.h"
#include "game/persistence/CloudManager.h"
#include "game/services/PushManager.h"

namespace {

template <typename M>
class ManagerSlotLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        M::Instance = nullptr;
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("Slots"));
    }
    void TearDown() override {
        M::Instance = nullptr;
        engine::SceneRuntime::Reset();
    }
    static M* Make(const char* name) { return engine::GameObject::Create(name)->AddComponent<M>(); }
};

using Managers = ::testing::Types<PoolManager, DebugManager, PushManager, CloudManager>;
TYPED_TEST_SUITE(ManagerSlotLifetime, Managers);

TYPED_TEST(ManagerSlotLifetime, TheSlotEmptiesWhenItsManagerGoesWithTheScene) {
    TypeParam::Instance = this->Make("A");
    engine::SceneRuntime::Reset();
    EXPECT_EQ(TypeParam::Instance, nullptr);
}

TYPED_TEST(ManagerSlotLifetime, DestroyingAnotherCopyLeavesTheSlot) {
    TypeParam* kept = this->Make("Kept");
    TypeParam* other = this->Make("Other");
    TypeParam::Instance = kept;
    // The slot holds kept here, so a cleanup that cleared it without comparing would fail. The
    // second destroy shows that it does empty for its holder.
    engine::Object::DestroyImmediate(other->gameObject());
    EXPECT_EQ(TypeParam::Instance, kept);
    engine::Object::DestroyImmediate(kept->gameObject());
    EXPECT_EQ(TypeParam::Instance, nullptr);
}

} // namespace
