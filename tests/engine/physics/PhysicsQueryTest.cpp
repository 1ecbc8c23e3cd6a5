/*
 * Pins down the results of the physics queries with small hand-built scenes whose answers can be
 * worked out on paper. Helper functions place one collider each in the active scene, and the
 * fixture gives each test an empty scene and default settings. Ray and sphere cast shapes are
 * table driven: a row builds its scene through a callback, and the loop runs the query and
 * compares collider, distance, point and normal. The remaining tests cover state across calls,
 * such as moved, disabled or reparented colliders, trigger and layer settings, full buffers, and
 * arguments that are not usable numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// Scene and settings are global, so they are cleared both before and after a test: a test may
// change queriesHitTriggers or a layer name without restoring it, and nothing left by another
// suite leaks in.
class PhysicsQuery : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Physics::ResetSettings();
        SceneManager::SetActiveScene(SceneManager::CreateScene("PhysicsTest"));
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Physics::ResetSettings();
    }
};

// With no parent, the local position is also the world position. The default size of 1 puts faces
// 0.5 from the centre, so a box at z = 5 is met at z = 4.5, the number many expectations below
// start from.
BoxCollider* Box(const Vector3& pos, const Vector3& size = Vector3::one(), const std::string& name = "Box") {
    GameObject* go = GameObject::Create(name);
    go->transform()->localPosition = pos;
    auto* b = go->AddComponent<BoxCollider>();
    b->size = size;
    return b;
}

SphereCollider* Sphere(const Vector3& pos, float r) {
    GameObject* go = GameObject::Create("Sphere");
    go->transform()->localPosition = pos;
    auto* s = go->AddComponent<SphereCollider>();
    s->radius = r;
    return s;
}

// The height h includes both round ends: r = 0.5 and h = 2 give a straight part of 1 and a top 1
// above the centre. Direction 1 lies along y and 2 along z.
CapsuleCollider* Capsule(const Vector3& pos, float r, float h, int dir) {
    GameObject* go = GameObject::Create("Capsule");
    go->transform()->localPosition = pos;
    auto* c = go->AddComponent<CapsuleCollider>();
    c->radius = r;
    c->height = h;
    c->direction = dir;
    return c;
}

// Compares each component with a tolerance of 1e-4, since rotation and square roots leave rounding
// errors. The what text tells apart calls that would otherwise all fail on the same lines here.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// One row of the ray table. The build callback runs only after the loop has made a fresh scene, so
// rows cannot see each other's colliders.
struct RayCase {
    const char* name;
    std::function<Collider*()> build; // returns the collider expected to be hit (or any)
    Vector3 origin, direction;
    float maxDistance = Physics::Infinity;
    int mask = Physics::DefaultRaycastLayers;
    QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal;
    // When false, the loop stops after checking the return value, so distance, point and normal
    // can be left at their defaults.
    bool hit = true;
    float distance = 0;
    Vector3 point{}, normal{};
};

// Solving that face equation for z gives 5 + x - 0.7071, which is about 4.4929 at x = 0.2.
constexpr float kRotatedHitZ = 5.0f + 0.2f - 0.70710678f; // face x·(0.7071, 0, -0.7071) = 0.5 at x = 0.2

TEST_F(PhysicsQuery, RaycastAgainstShapes) {
    // Distances are in world units whatever the length of the direction: the ray with direction
    // (0, -3, 0) from y = 10 to the top face at 0.5 reports 9.5. For the sphere off axis, x = 0.6
    // on radius 1 leaves a depth of sqrt(1 - 0.36) = 0.8, hence distance 5 - 0.8 = 4.2 and normal
    // (0.6, 0, -0.8).
    const RayCase cases[] = {
        {"box face", [] { return Box({0, 0, 5}); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 4.5f, {0, 0, 4.5f}, {0, 0, -1}},
        {"scaled box", [] {
             auto* b = Box({0, 0, 5});
             // Scale doubles the half size from 0.5 to 1, moving the near face from 4.5 to 4.
             b->transform()->localScale = {2, 2, 2};
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers,
         QueryTriggerInteraction::UseGlobal, true, 4.0f, {0, 0, 4}, {0, 0, -1}},
        {"box from above, unnormalised direction", [] { return Box({0, 0, 5}, {2, 1, 2}); }, {0.5f, 10, 5}, {0, -3, 0},
         Physics::Infinity, Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 9.5f,
         {0.5f, 0.5f, 5}, {0, 1, 0}},
        {"rotated box", [] {
             auto* b = Box({0, 0, 5});
             // A turn of 45 degrees points a vertical edge at the ray's start. The ray runs at x =
             // 0.2 and not at 0, where it would meet that edge and two normals would be equally
             // right.
             b->transform()->localRotation = Quaternion::Euler(0, 45, 0);
             return b;
         }, {0.2f, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers,
         QueryTriggerInteraction::UseGlobal, true, kRotatedHitZ, {0.2f, 0, kRotatedHitZ}, {0.70710678f, 0, -0.70710678f}},
        {"sphere", [] { return Sphere({0, 0, 5}, 1); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 4.0f, {0, 0, 4}, {0, 0, -1}},
        {"sphere off axis", [] { return Sphere({0, 0, 5}, 1); }, {0.6f, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 4.2f, {0.6f, 0, 4.2f},
         {0.6f, 0, -0.8f}},
        {"capsule side", [] { return Capsule({0, 0, 5}, 0.5f, 2, 1); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 4.5f, {0, 0, 4.5f}, {0, 0, -1}},
        {"capsule cap", [] { return Capsule({0, 0, 5}, 0.5f, 2, 1); }, {0, 5, 5}, {0, -1, 0}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 4.0f, {0, 1, 5}, {0, 1, 0}},
        {"capsule along z", [] { return Capsule({0, 0, 5}, 0.5f, 3, 2); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 3.5f, {0, 0, 3.5f}, {0, 0, -1}},
        {"from inside reaches the next box", [] {
             // The ray starts inside this box, which must not count as a hit; the expected one is
             // the near face of the second box, at 10 - 0.5.
             Box({0, 0, 0}, {2, 2, 2});
             return Box({0, 0, 10});
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers,
         QueryTriggerInteraction::UseGlobal, true, 9.5f, {0, 0, 9.5f}, {0, 0, -1}},
        {"behind", [] { return Box({0, 0, -5}); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, false},
        {"beyond max distance", [] { return Box({0, 0, 5}); }, {0, 0, 0}, {0, 0, 1}, 4.4f,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, false},
        {"masked out", [] {
             auto* b = Box({0, 0, 5});
             // The mask in this row is ~(1 << 8), which clears just the bit of this layer; the
             // next row passes that bit alone and expects a hit.
             b->gameObject()->layer = 8;
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, ~(1 << 8), QueryTriggerInteraction::UseGlobal, false},
        {"masked in", [] {
             auto* b = Box({0, 0, 5});
             b->gameObject()->layer = 8;
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, 1 << 8, QueryTriggerInteraction::UseGlobal, true, 4.5f,
         {0, 0, 4.5f}, {0, 0, -1}},
        {"ignore raycast layer by default", [] {
             auto* b = Box({0, 0, 5});
             // DefaultRaycastLayers leaves out layer 2, so a box straight ahead is still missed.
             b->gameObject()->layer = 2;
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers,
         QueryTriggerInteraction::UseGlobal, false},
        {"trigger ignored", [] {
             auto* b = Box({0, 0, 5});
             // Ignore given in the call wins over the global setting, which after a reset lets
             // queries hit triggers.
             b->isTrigger = true;
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore,
         false},
        {"trigger hit", [] {
             auto* b = Box({0, 0, 5});
             b->isTrigger = true;
             return b;
         }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity, Physics::DefaultRaycastLayers, QueryTriggerInteraction::Collide,
         true, 4.5f, {0, 0, 4.5f}, {0, 0, -1}},
        {"far box across many cells", [] { return Box({0, 0, 205}); }, {0, 0, 0}, {0, 0, 1}, Physics::Infinity,
         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true, 204.5f, {0, 0, 204.5f},
         {0, 0, -1}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("PhysicsTest"));
        Collider* expected = c.build();
        RaycastHit hit;
        bool got = Physics::Raycast(c.origin, c.direction, hit, c.maxDistance, c.mask, c.qti);
        // A wrong result ends the whole test here, so later rows do not run; the checks further
        // down only record a failure and go on.
        ASSERT_EQ(got, c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(hit.collider, expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        ExpectNear(hit.point, c.point, "point");
        ExpectNear(hit.normal, c.normal, "normal");
    }
}

// Calls that name no trigger mode follow queriesHitTriggers, which is true after a reset. The last
// call passes Collide while the flag is still false, showing that an explicit mode overrides it.
TEST_F(PhysicsQuery, GlobalTriggerSettingDecidesUseGlobal) {
    Box({0, 0, 5})->isTrigger = true;
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    Physics::queriesHitTriggers = false;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, Physics::AllLayers, QueryTriggerInteraction::Collide));
}

TEST_F(PhysicsQuery, NonAllocResultsAreSortedAndCapped) {
    // Created in the order 9, 3, 6, so neither creation order nor its reverse gives the sorted
    // result.
    Box({0, 0, 9}, Vector3::one(), "Nine");
    Box({0, 0, 3}, Vector3::one(), "Three");
    Box({0, 0, 6}, Vector3::one(), "Six");
    RaycastHit hits[4];
    int n = Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), hits, 4);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(hits[0].collider->gameObject()->name, "Three");
    EXPECT_EQ(hits[1].collider->gameObject()->name, "Six");
    EXPECT_EQ(hits[2].collider->gameObject()->name, "Nine");
    EXPECT_FLOAT_EQ(hits[2].distance, 8.5f);

    // Three boxes lie ahead but there is room for two, and the nearest two must be kept. The first
    // distance is 3 - 0.5 - 0.25 = 2.25, which also shows that the 2.5 left by the ray cast was
    // overwritten.
    n = Physics::SphereCastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), 0.25f, hits, 2);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(hits[0].collider->gameObject()->name, "Three");
    EXPECT_FLOAT_EQ(hits[0].distance, 2.25f);
    EXPECT_EQ(hits[1].collider->gameObject()->name, "Six");
}

// One row of the sphere cast table; casts go along +z. The distance is how far the sphere's centre
// travels, while the point lies on the collider's surface.
struct SweepCase {
    const char* name;
    std::function<Collider*()> build;
    Vector3 origin;
    float radius;
    bool hit;
    float distance = 0;
    Vector3 point{}, normal{};
};

TEST_F(PhysicsQuery, SphereCastContacts) {
    // For the corner, the centre line is 0.3 off in both x and y, so 0.18 of the squared radius
    // 0.25 is used up and the contact comes sqrt(0.07), about 0.265, before the face depth: 4.5 -
    // 0.265 = 4.235. The passing sphere runs 0.51 from the side face with radius 0.5. The capsule
    // is met at y = 0.4, still on its straight part, which ends at 0.5.
    const SweepCase cases[] = {
        {"box face", [] { return Box({0, 0, 5}); }, {0, 0, 0}, 0.5f, true, 4.0f, {0, 0, 4.5f}, {0, 0, -1}},
        // Centre line 0.4 beside the vertical edge at x 0.5: contact when dz = sqrt(0.5² − 0.4²) = 0.3.
        {"box edge", [] { return Box({0, 0, 5}); }, {0.9f, 0, 0}, 0.5f, true, 4.2f, {0.5f, 0, 4.5f}, {0.8f, 0, -0.6f}},
        {"box corner", [] { return Box({0, 0, 5}); }, {0.8f, 0.8f, 0}, 0.5f, true,
         4.5f - std::sqrt(0.25f - 0.18f), {0.5f, 0.5f, 4.5f},
         {0.6f, 0.6f, -std::sqrt(0.25f - 0.18f) / 0.5f}},
        {"passes beside", [] { return Box({0, 0, 5}); }, {1.01f, 0, 0}, 0.5f, false},
        {"sphere", [] { return Sphere({0, 0, 5}, 1); }, {0, 0, 0}, 0.5f, true, 3.5f, {0, 0, 4}, {0, 0, -1}},
        {"capsule", [] { return Capsule({0, 0, 5}, 0.5f, 2, 1); }, {0, 0.4f, 0}, 0.5f, true, 4.0f, {0, 0.4f, 4.5f},
         {0, 0, -1}},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRuntime::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("PhysicsTest"));
        Collider* expected = c.build();
        RaycastHit hit;
        ASSERT_EQ(Physics::SphereCast(c.origin, c.radius, {0, 0, 1}, hit, 100), c.hit);
        if (!c.hit) continue;
        EXPECT_EQ(hit.collider, expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        ExpectNear(hit.point, c.point, "point");
        ExpectNear(hit.normal, c.normal, "normal");
    }
}

// The first box spans z from -0.3 to 0.7 and so holds the start. The buffer cast lists it at
// distance 0 with a zero point and a normal opposite to the cast, ahead of the second box at 5 -
// 0.5 - 0.3 = 4.2.
TEST_F(PhysicsQuery, BufferSphereCastReportsStartingOverlap) {
    Box({0, 0, 0.2f}, Vector3::one(), "AtStart");
    Box({0, 0, 5}, Vector3::one(), "Ahead");
    RaycastHit hits[20];
    int n = Physics::SphereCastNonAlloc({0, 0, 0}, 0.3f, {0, 0, 1}, hits, 20, 10);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(hits[0].collider->gameObject()->name, "AtStart");
    EXPECT_EQ(hits[0].distance, 0);
    ExpectNear(hits[0].point, Vector3::zero(), "point");
    ExpectNear(hits[0].normal, {0, 0, -1}, "normal");
    EXPECT_EQ(hits[1].collider->gameObject()->name, "Ahead");
    EXPECT_NEAR(hits[1].distance, 4.2f, 1e-4f);

    RaycastHit single;
    // The single cast skips the starting overlap and returns the box ahead, so the two forms
    // differ on purpose for the same input.
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.3f, {0, 0, 1}, single, 10));
    EXPECT_EQ(single.collider->gameObject()->name, "Ahead");
}

// No step or sync call stands between a change and the next query, so each query itself has to
// pick up the new position or state.
TEST_F(PhysicsQuery, QueriesSeeMovedAndDisabledColliders) {
    BoxCollider* b = Box({0, 0, 5});
    // This cast comes before the move so that a position remembered from it would show up as 4.5
    // instead of 49.5 below.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    b->transform()->localPosition = {0, 0, 50};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_FLOAT_EQ(hit.distance, 49.5f);
    b->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    b->SetEnabled(true);
    // The collider itself is enabled again by now, so this checks the object's active state on its
    // own.
    b->gameObject()->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
    b->gameObject()->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

TEST_F(PhysicsQuery, ChildColliderFollowsRotatedParent) {
    GameObject* root = GameObject::Create("Root");
    BoxCollider* b = Box({0, 0, 5});
    // Passing false keeps the local position, so the child stays 5 along the root's own z axis and
    // swings to world (5, 0, 0) when the root turns.
    b->transform()->SetParent(root->transform(), false);
    root->transform()->localRotation = Quaternion::Euler(0, 90, 0); // local +z turns to world +x
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    // The place the box held before the turn must be empty.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

// Colliders under one moving parent: each cast sees every one of them where it stands now,
// also one added, beside another on its object, between two casts while the parent moved away
// and back, and after their chain of parents changed above the parent.
TEST_F(PhysicsQuery, CollidersUnderASharedParentFollowIt) {
    GameObject* grand = GameObject::Create("Grand");
    GameObject* parent = GameObject::Create("Parent");
    parent->transform()->SetParent(grand->transform(), false);
    BoxCollider* a = Box({-2, 0, 5});
    BoxCollider* b = Box({2, 0, 5});
    SphereCollider* m = Sphere({0, 0, 5}, 0.1f);
    for (Collider* c : {static_cast<Collider*>(a), static_cast<Collider*>(b), static_cast<Collider*>(m)})
        c->transform()->SetParent(parent->transform(), false);
    // Off to the side of the rays, with a collider of its own that every cast syncs.
    GameObject* other = GameObject::Create("OtherGrand");
    other->transform()->localPosition = {0, 0, 20};
    Box({50, 0, 0})->transform()->SetParent(other->transform(), false);
    // A miss returns -1, which no step expects, so it fails the comparison instead of passing for
    // a distance.
    auto distanceAt = [](float x) {
        RaycastHit hit;
        return Physics::Raycast({x, 0, 0}, {0, 0, 1}, hit) ? hit.distance : -1.0f;
    };
    struct Step {
        const char* label;
        std::function<void()> act;
        float sides, middle; // distances along the rays at x = -2 and 2, and at x = 0
    };
    // Steps build on each other and cannot be reordered. With the grandparent at 10 and the parent
    // at -3, children at local z = 5 stand at 12, so boxes are met at 11.5 and the 0.1 sphere at
    // 11.9. Scaling z by 2 puts them at 10 - 3 + 10 = 17 with half depth 1, giving 16.
    const Step steps[] = {
        {"as built", [] {}, 4.5f, 4.9f},
        {"grandparent moved", [&] { grand->transform()->localPosition = {0, 0, 10}; }, 14.5f, 14.9f},
        {"parent moved", [&] { parent->transform()->localPosition = {0, 0, -3}; }, 11.5f, 11.9f},
        {"added while moved away and back",
         [&] {
             // The grandparent ends where it began, so its final pose gives no sign of a change;
             // the box added meanwhile must still be placed from z = 10, not 40.
             grand->transform()->localPosition = {0, 0, 40};
             m->gameObject()->AddComponent<BoxCollider>();
             grand->transform()->localPosition = {0, 0, 10};
         },
         11.5f, 11.5f},
        {"grandparent turned", [&] { grand->transform()->localRotation = Quaternion::Euler(0, 0, 180); }, 11.5f, 11.5f},
        {"parent scaled", [&] { parent->transform()->localScale = {1, 1, 2}; }, 16.0f, 16.0f},
        {"parent moved under another grandparent, one casts have already seen",
         [&] { parent->transform()->SetParent(other->transform(), false); }, 26.0f, 26.0f},
        {"a transform put between parent and grandparent",
         [&] {
             GameObject* between = GameObject::Create("Between");
             // Reads the parent's current parent, which is the other grandparent by now, before
             // the last line of this step replaces it. The extra 5 is then added to 26, giving 31.
             between->transform()->SetParent(parent->transform()->parent(), false);
             between->transform()->localPosition = {0, 0, 5};
             parent->transform()->SetParent(between->transform(), false);
         },
         31.0f, 31.0f},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_NEAR(distanceAt(-2), s.sides, 1e-4f) << s.label;
        EXPECT_NEAR(distanceAt(2), s.sides, 1e-4f) << s.label;
        EXPECT_NEAR(distanceAt(0), s.middle, 1e-4f) << s.label;
    }
}

// Bounds are aligned to the world axes: a quarter turn about y swaps the x and z sizes, so (2, 4,
// 6) becomes (6, 4, 2).
TEST_F(PhysicsQuery, BoundsOfShapes) {
    BoxCollider* b = Box({1, 2, 3}, {2, 4, 6});
    b->transform()->localRotation = Quaternion::Euler(0, 90, 0);
    Bounds bb = b->bounds();
    ExpectNear(bb.center, {1, 2, 3}, "center");
    ExpectNear(bb.size(), {6, 4, 2}, "size");
    CapsuleCollider* c = Capsule({0, 0, 0}, 0.5f, 3, 2);
    ExpectNear(c->bounds().size(), {1, 1, 3}, "capsule size");
}

// Layer numbers must fit the 32 bits of a mask, so 32 is refused. The unknown name adds no bit to
// the mask, leaving 512 + 1 = 513, and looking it up alone would give -1, as for the name removed
// by the reset.
TEST_F(PhysicsQuery, LayerNames) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_TRUE(Physics::SetLayerName(9, "LevelObjects"));
    EXPECT_FALSE(Physics::SetLayerName(32, "Nope"));
    EXPECT_EQ(LayerMask::GetMask({"LevelObjects", "Default", "Unknown"}), (1 << 9) | 1);
    EXPECT_EQ(LayerMask::LayerToName(9), "LevelObjects");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    Physics::ResetSettings();
    EXPECT_EQ(LayerMask::NameToLayer("LevelObjects"), -1);
}

TEST_F(PhysicsQuery, BadQueryArgumentsGiveNoHits) {
    // A box in the path means a usable query would hit, so each zero result below comes from the
    // bad argument: no direction, no buffer, no room, a negative radius, or a length that is not a
    // number.
    Box({0, 0, 5});
    RaycastHit hits[2];
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), nullptr, 4), 0);
    EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), hits, 0), 0);
    EXPECT_EQ(Physics::SphereCastNonAlloc({0, 0, 0}, -1, {0, 0, 1}, hits, 2), 0);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, std::nanf("")));
}

} // namespace

namespace {

// A collider whose position is not a number must neither be hit nor keep the queries from finding
// the box behind it.
TEST_F(PhysicsQuery, BrokenPosesAndHugeQueriesStaySafe) {
    BoxCollider* broken = Box({0, 0, 5});
    broken->transform()->localPosition = {std::nanf(""), 0, 5};
    BoxCollider* good = Box({0, 0, 8});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, good);
    EXPECT_FALSE(Physics::Raycast({std::nanf(""), 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 1}));
    RaycastHit hits[4];
    // The sphere's front starts at z = 0 and the good box's near face is at 7.5, so it is reached
    // within the 10 units of travel.
    EXPECT_EQ(Physics::SphereCastNonAlloc({0, 0, -1000}, 1000, {0, 0, 1}, hits, 4, 10), 1); // overlaps the good box
    Collider* found[4];
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 1e9f, found, 4), 1);
    // Nothing is compared after this step; it only has to return with the broken pose still in the
    // scene.
    Physics::Simulate(0.02f);
}

} // namespace
