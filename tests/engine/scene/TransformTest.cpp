/*
 * Checks transform arithmetic and hierarchy rules against values worked out by hand. The fixture
 * makes one root with a position, a quarter turn and a scale of 2, and the tests hang children
 * under it with Make(). World values must follow from the local ones through that parent, and
 * changes of parent must keep paths, sibling order, active state and the scene's root count
 * consistent.
 */
#include "engine/core/Matrix4x4.h"
#include "engine/scene/SceneTestSupport.h"

namespace engine::test {
namespace {

// Compares by component with a small tolerance, since float rotations do not give exact zeros.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class TransformTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        parent = GameObject::Create("P")->transform();
        parent->localPosition = {1, 2, 3};
        parent->localRotation = Quaternion::Euler(0, 90, 0);
        parent->localScale = {2, 2, 2};
    }
    Transform* Make(const char* name, Transform* under) {
        Transform* t = GameObject::Create(name)->transform();
        // Passing false keeps the child's local values, so it starts at the parent's own pose; a
        // null parent leaves it as a scene root.
        if (under) t->SetParent(under, false);
        return t;
    }
    Transform* parent = nullptr;
};

// Parent at (1,2,3), turned 90 degrees about +y (so +x becomes -z), scaled 2.
TEST_F(TransformTest, WorldValuesComposeThroughTheParent) {
    Transform* c = Make("C", parent);
    c->localPosition = {1, 0, 0};
    c->localRotation = Quaternion::Euler(0, 90, 0);
    // Local (1,0,0) is scaled to (2,0,0), turned to (0,0,-2) and moved by (1,2,3), giving (1,2,1).
    ExpectNear(c->position(), {1, 2, 1});
    ExpectNear(c->forward(), {0, 0, -1});
    ExpectNear(c->lossyScale(), {2, 2, 2});
    ExpectNear(parent->InverseTransformPoint({1, 2, 1}), {1, 0, 0});
    ExpectNear(c->localToWorldMatrix().MultiplyPoint3x4({0, 0, 0}), {1, 2, 1});
    ExpectNear(c->localToWorldMatrix().MultiplyPoint3x4({0, 0, 1}), {1, 2, -1});

    c->SetPosition({1, 2, 3});
    ExpectNear(c->localPosition, {0, 0, 0});
    c->SetRotation(Quaternion::identity());
    // The parent is turned by 90, so no world rotation needs -90 locally, which reads as 270.
    ExpectNear(c->localEulerAngles(), {0, 270, 0});
}

TEST_F(TransformTest, SetParentKeepsOrResetsTheWorldPose) {
    struct Case {
        bool stays;
        Vector3 local, world;
    } cases[] = {
        {true, {1.5f, -1, 2}, {5, 0, 0}},
        {false, {5, 0, 0}, {1, 2, -7}},
    };
    // When the pose stays, (5,0,0) minus the parent position is (4,-2,-3), turned back (3,-2,4)
    // and halved (1.5,-1,2). Otherwise (5,0,0) stays local and lands at (1,2,3) + (0,0,-10) =
    // (1,2,-7).
    for (const Case& k : cases) {
        Transform* d = Make("D", nullptr);
        d->localPosition = {5, 0, 0};
        d->SetParent(parent, k.stays);
        SCOPED_TRACE(k.stays);
        ExpectNear(d->localPosition, k.local);
        ExpectNear(d->position(), k.world);
        if (k.stays) ExpectNear(d->localScale, {0.5f, 0.5f, 0.5f});
        EXPECT_EQ(d->parent(), parent);
        d->SetParent(nullptr, true);
        ExpectNear(d->position(), k.world);
        // Leaving the parent keeps the world scale, so the second case carries the parent's factor
        // 2 away with it.
        ExpectNear(d->lossyScale(), k.stays ? Vector3{1, 1, 1} : Vector3{2, 2, 2});
    }
}

TEST_F(TransformTest, FindBySiblingPathAndOrder) {
    Transform* a = Make("A", parent);
    Transform* b = Make("B", a);
    Transform* c = Make("C", b);
    Transform* a2 = Make("A2", parent);
    EXPECT_EQ(parent->Find("A/B/C"), c);
    EXPECT_EQ(parent->Find("A/B"), b);
    EXPECT_EQ(parent->Find("A/X"), nullptr);
    // Empty paths and empty segments, also from a doubled or trailing slash, match nothing.
    EXPECT_EQ(parent->Find(""), nullptr);
    EXPECT_EQ(parent->Find("A//B"), nullptr);
    EXPECT_EQ(parent->Find("A/B/"), nullptr);
    EXPECT_EQ(c->root(), parent);
    EXPECT_TRUE(c->IsChildOf(a));
    EXPECT_FALSE(a->IsChildOf(c));

    EXPECT_EQ(a->GetSiblingIndex(), 0);
    EXPECT_EQ(a2->GetSiblingIndex(), 1);
    a2->SetSiblingIndex(0);
    EXPECT_EQ(parent->GetChild(0), a2);
    EXPECT_EQ(a->GetSiblingIndex(), 1);
}

TEST_F(TransformTest, ReparentingUnderOwnDescendantIsRefused) {
    Transform* a = Make("A", parent);
    Transform* b = Make("B", a);
    LogCapture log;
    // Both a descendant and the transform itself would close a loop, so each call logs a line and
    // leaves the tree as it was.
    parent->SetParent(b);
    parent->SetParent(parent);
    EXPECT_EQ(parent->parent(), nullptr);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(TransformTest, ReparentingUpdatesActiveStateAndRoots) {
    Transform* off = Make("Off", nullptr);
    off->gameObject()->SetActive(false);
    Transform* c = Make("C", parent);
    Scene s = SceneManager::GetActiveScene();
    // The two roots are P and Off; C hangs under P and does not count.
    EXPECT_EQ(s.rootCount(), 2);
    c->SetParent(off);
    EXPECT_FALSE(c->gameObject()->activeInHierarchy());
    c->SetParent(nullptr);
    EXPECT_TRUE(c->gameObject()->activeInHierarchy());
    EXPECT_EQ(s.rootCount(), 3);
    // A transform that becomes a root is appended after the existing ones, here P at 0 and Off at
    // 1.
    EXPECT_EQ(c->GetSiblingIndex(), 2);
}

} // namespace
} // namespace engine::test
