/*
 * Checks the broad phase against brute force: a seeded random scene of 300 colliders is queried
 * with rays and sphere casts, and the hits must match a list built by running the geom tests on
 * each collider. The scene is built once and queried under three cell sizes, so the expected
 * answers do not depend on the grid. For each query the buffer cast is compared entry by entry,
 * then the single cast is compared with the first fitting entry of the same list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// The grid must find exactly what testing every collider finds, wherever rays start and
// whatever cell size is used.
TEST(BroadPhase, CastsAgreeWithTestingEveryCollider) {
    SceneRuntime::Reset();
    Physics::ResetSettings();
    SceneManager::SetActiveScene(SceneManager::CreateScene("BroadPhase"));
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-30, 30), size(0.2f, 6), angle(0, 360), unit(-1, 1);
    std::vector<Collider*> all;
    for (int i = 0; i < 300; ++i) {
        GameObject* go = GameObject::Create("C");
        go->transform()->localPosition = {pos(rng), pos(rng) * 0.3f, pos(rng)};
        go->transform()->localRotation = Quaternion::Euler(angle(rng), angle(rng), angle(rng));
        Collider* c = nullptr;
        switch (i % 3) {
        case 0: {
            auto* b = go->AddComponent<BoxCollider>();
            b->size = {size(rng), size(rng), size(rng)};
            c = b;
            break;
        }
        case 1: c = go->AddComponent<SphereCollider>(); static_cast<SphereCollider*>(c)->radius = size(rng) * 0.5f; break;
        default: {
            auto* k = go->AddComponent<CapsuleCollider>();
            k->radius = size(rng) * 0.3f;
            k->height = size(rng) * 2;
            // Here i is 2, 5, 8 and so on, so i % 2 alternates between directions 0 and 1;
            // direction 2 does not occur.
            k->direction = i % 2;
            c = k;
        }
        }
        if (i % 7 == 0) go->transform()->localScale = {2, 0.5f, 1.5f};
        all.push_back(c);
    }
    for (float cell : {4.0f, 1.0f, 13.0f}) {
        Physics::SetBroadphaseCellSize(cell);
        for (int q = 0; q < 200; ++q) {
            Vector3 o(pos(rng) * 1.5f, pos(rng) * 0.5f, pos(rng) * 1.5f);
            Vector3 d = Vector3(unit(rng), unit(rng) * 0.5f, unit(rng)).normalized();
            // Unlimited length needs q divisible by 4, and even q are rays, so sphere casts always
            // stop at 40: q = 4 is an endless ray, q = 5 a sphere cast of 40, q = 6 a ray of 40.
            float maxD = q % 4 == 0 ? Physics::Infinity : 40.0f;
            float radius = q % 2 == 0 ? 0.0f : 0.75f;
            // Room for 400 exceeds the 300 colliders, so the cap cannot cut a result short.
            RaycastHit hits[400];
            int n = radius > 0 ? Physics::SphereCastNonAlloc(o, radius, d, hits, 400, maxD, Physics::AllLayers)
                               : Physics::RaycastNonAlloc(Ray(o, d), hits, 400, maxD, Physics::AllLayers);
            // The same direction the casts use inside (a Ray normalises once more).
            Vector3 dd = radius > 0 ? d.normalized() : Ray(o, d).direction.normalized();
            std::vector<std::pair<float, Collider*>> expected;
            for (Collider* c : all) {
                geom::WorldShape s = c->ComputeWorldShape();
                float t;
                Vector3 p, nrm;
                // A sphere overlapping a collider at its start is expected at distance 0, as the
                // buffer cast reports it, and geom::Cast is then not asked.
                if (radius > 0 && geom::Distance(s, o) < radius)
                    expected.push_back({0.0f, c});
                else if (geom::Cast(s, o, dd, maxD, radius, t, p, nrm))
                    expected.push_back({t, c});
            }
            // Several starting overlaps can tie at distance 0. Instance ID settles the order,
            // which the index by index comparison below relies on.
            std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second->GetInstanceID() < b.second->GetInstanceID();
            });
            ASSERT_EQ(n, static_cast<int>(expected.size())) << "cell " << cell << " query " << q;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(hits[i].collider, expected[static_cast<std::size_t>(i)].second);
                EXPECT_FLOAT_EQ(hits[i].distance, expected[static_cast<std::size_t>(i)].first);
            }
            RaycastHit nearest;
            bool any = radius > 0 ? Physics::SphereCast(o, radius, d, nearest, maxD, Physics::AllLayers)
                                  : Physics::Raycast(o, d, nearest, maxD, Physics::AllLayers);
            // The single casts ignore a sphere's starting overlaps.
            auto firstReal = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
                return radius == 0 || geom::Distance(e.second->ComputeWorldShape(), o) >= radius;
            });
            ASSERT_EQ(any, firstReal != expected.end());
            if (any) {
                EXPECT_EQ(nearest.collider, firstReal->second);
            }
        }
    }
    Physics::SetBroadphaseCellSize(4);
    SceneRuntime::Reset();
}

} // namespace
