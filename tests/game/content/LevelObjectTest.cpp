/*
 * Checks how level objects and decor change materials when the player dies: what blocks the view
 * fades, and the part that killed shows an indication. The first tests call
 * FadeObjectsWithCollider, ObjectKilledPlayer and Restart directly, while the death tests load a
 * level and let Die start the same calls through a ray cast. Results are read as material names,
 * so every material gets a distinct one. An object's indicatingHit flag links the steps: once a
 * kill has set it, later fades are ignored until a restart clears it.
 */
#include <memory>
#include <string>
#include <vector>

#include "../run/RunRig.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "game/content/LevelDecore.h"

using engine::GameObject;
using engine::Material;
using engine::Vector3;

namespace {

std::shared_ptr<Material> Named(const char* name) {
    auto m = std::make_shared<Material>();
    m->name = name;
    return m;
}

class DeathPresentationTest : public runrig::RunRigTest {
protected:
    std::shared_ptr<Material> kill = Named("Kill");
    std::shared_ptr<Material> fade = Named("Fade");
    std::shared_ptr<Material> plain = Named("Plain");
    std::shared_ptr<Material> own = Named("OwnIndication");

    void SetUp() override {
        RunRigTest::SetUp();
        // These two are the runtime's fallbacks, used where a part or a piece of decor brings no
        // material of its own.
        lm->killMaterial = kill;
        lm->fadeMaterial = fade;
        NewLevel();
    }

    struct Part {
        engine::MeshRenderer* renderer;
        engine::BoxCollider* collider;
    };
    // A deadly part: its own object with a renderer and a collider on the obstacle layer.
    Part AddPart(GameObject* parent, Vector3 at) {
        GameObject* go = Child(parent, "Part", at);
        go->tag = "Obstacle";
        go->layer = runrig::kObstacleLayer;
        Part p{go->AddComponent<engine::MeshRenderer>(), go->AddComponent<engine::BoxCollider>()};
        // Parts start as Plain, so an unchanged look and a restored look read the same.
        p.renderer->SetSharedMaterial(plain);
        return p;
    }
    // A level object at world z with two deadly parts; the second shows its own indication.
    LevelObject* TwoPartObject(float z, Part* a, Part* b) {
        GameObject* go = GameObject::Create("Object", levelScene);
        go->transform()->localPosition = {0, 0.5f, z};
        auto* o = go->AddComponent<LevelObject>();
        o->objectTransform = go->transform();
        *a = AddPart(go, {-0.5f, 0, 0});
        *b = AddPart(go, {0.5f, 0, 0});
        // An entry holds the renderer, its collider, the material to go back to and the part's own
        // indication; with null there, the runtime's kill material is shown instead.
        o->killObjects.push_back({a->renderer, a->collider, plain, nullptr});
        o->killObjects.push_back({b->renderer, b->collider, plain, own});
        // The death cast and the restart reach an object through the level, so it has to be
        // registered here as well as created in the scene.
        level->levelObjects.push_back(o);
        return o;
    }
    // A renderer without a material reads as "-", so a lost material fails the comparison instead
    // of crashing the test.
    static std::string Look(const engine::MeshRenderer* r) { return r->sharedMaterial() ? r->sharedMaterial()->name : "-"; }
};

struct KillStep {
    enum Kind { fadeBy, killBy, restart } kind;
    int part; // 0 or 1; -1 for a cast that hits nothing of the object
};

struct KillCase {
    const char* name;
    std::vector<KillStep> steps;
    // Material names expected on the two parts after the last step; steps in between are not
    // checked.
    std::string partA, partB;
    bool indicating;
};

class KillMaterialTest : public DeathPresentationTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillMaterialTest, PartsShowWhatHappened) {
    const KillCase& c = GetParam();
    Part a, b;
    LevelObject* o = TwoPartObject(10, &a, &b);
    Part other;
    // Passing the same Part twice leaves it holding the second part created, which is enough: the
    // test needs one collider that does not belong to the object.
    LevelObject* bystander = TwoPartObject(20, &other, &other);
    (void)bystander;
    for (const KillStep& s : c.steps) {
        engine::Collider* col = s.part == 0 ? a.collider : s.part == 1 ? b.collider : other.collider;
        if (s.kind == KillStep::fadeBy) {
            // The foreign collider comes first, so the object has to search past a hit that is not
            // its own to find the matching one.
            engine::RaycastHit hits[2];
            hits[0].collider = other.collider;
            hits[1].collider = col;
            o->FadeObjectsWithCollider(hits, 2);
        } else if (s.kind == KillStep::killBy) {
            o->ObjectKilledPlayer(col);
        } else {
            o->Restart();
        }
    }
    EXPECT_EQ(Look(a.renderer), c.partA);
    EXPECT_EQ(Look(b.renderer), c.partB);
    EXPECT_EQ(o->indicatingHit, c.indicating);
}

using K = KillStep;
// A fade takes the whole object, a kill marks just the part that was hit. In the fifth case the
// fade by part 1 turns both parts to Fade, then the kill by part 0 replaces A alone, leaving Kill
// and Fade. The part number of a restart step has no effect, since Restart takes no collider.
const KillCase kKills[] = {
    {"fade_takes_every_part", {{K::fadeBy, 0}}, "Fade", "Fade", false},
    {"fade_by_another_object_does_nothing", {{K::fadeBy, -1}}, "Plain", "Plain", false},
    {"killer_part_falls_back_to_the_kill_material", {{K::killBy, 0}}, "Kill", "Plain", true},
    {"killer_part_with_its_own_indication", {{K::killBy, 1}}, "Plain", "OwnIndication", true},
    {"faded_then_killed_ends_with_the_kill_material", {{K::fadeBy, 1}, {K::killBy, 0}}, "Kill", "Fade", true},
    {"indicating_blocks_later_fades", {{K::killBy, 0}, {K::fadeBy, 0}}, "Kill", "Plain", true},
    {"restart_restores_faded_parts_too", {{K::fadeBy, 0}, {K::restart, 0}}, "Plain", "Plain", false},
    {"restart_clears_the_indication", {{K::killBy, 1}, {K::restart, 0}, {K::fadeBy, 0}}, "Fade", "Fade", false},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Kills, KillMaterialTest, ::testing::ValuesIn(kKills),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DeathPresentationTest, MatchingIsByObjectNotByCollider) {
    Part a, b;
    LevelObject* o = TwoPartObject(10, &a, &b);
    // This collider is in no killObjects entry, but it sits on part A's object, and that is what
    // the match goes by.
    auto* second = a.collider->gameObject()->AddComponent<engine::SphereCollider>();
    engine::RaycastHit hit;
    hit.collider = second;
    o->FadeObjectsWithCollider(&hit, 1);
    EXPECT_EQ(Look(b.renderer), "Fade");
    // A null array must be ignored even with a count of 3, and a null killer must not set the
    // indication.
    o->FadeObjectsWithCollider(nullptr, 3);
    o->ObjectKilledPlayer(nullptr);
    EXPECT_FALSE(o->indicatingHit);
}

TEST_F(DeathPresentationTest, DeathCastFadesWhatStandsInTheWay) {
    Part blockA, blockB, killA, killB, hiddenA, hiddenB;
    // The ray point sits 3 behind and 2.5 above the player; the cast runs 0.8 of the way.
    LevelObject* blocker = TwoPartObject(-1.2f, &blockA, &blockB);
    // With the player at z 0, -1.2 is 1.2 / 3 = 0.4 of the way back, where the ray is 0.4 * 2.5 =
    // 1.0 above the player; the raised height puts the parts in its path.
    blocker->transform()->localPosition = {0, 1.6f, -1.2f};
    LevelObject* killer = TwoPartObject(0.3f, &killA, &killB);
    // Stands exactly where the blocker does but is never activated, so a difference between the
    // two can come only from being shown.
    LevelObject* hidden = TwoPartObject(-1.2f, &hiddenA, &hiddenB);
    hidden->transform()->localPosition = {0, 1.6f, -1.2f};
    GameObject* decorObject = GameObject::Create("Decor", levelScene);
    auto* decor = decorObject->AddComponent<LevelDecore>();
    Part wall = AddPart(decorObject, {0, 1.6f, -1.4f});
    decor->fadeCollider = wall.collider;
    // The null fade material leads to the runtime's own, as the check on the wall below expects.
    decor->fadeObjects.push_back({wall.renderer, plain, nullptr});
    level->levelDecore.push_back(decor);
    Load();
    // Loading leaves the level's objects inactive, so the two that should take part are switched
    // on by hand.
    blocker->gameObject()->SetActive(true);
    killer->gameObject()->SetActive(true);

    // One death does both jobs: the cast fades what stands in the way, and the collider passed in
    // names the part to mark.
    player->Die(killA.collider);
    EXPECT_EQ(Look(blockA.renderer), "Fade");
    EXPECT_EQ(Look(blockB.renderer), "Fade");
    EXPECT_EQ(Look(killA.renderer), "Kill");
    EXPECT_EQ(Look(killB.renderer), "Plain");
    EXPECT_EQ(Look(wall.renderer), "Fade") << "decor without its own fade material takes the runtime's";
    EXPECT_EQ(Look(hiddenA.renderer), "Plain") << "objects not shown take no part";
    EXPECT_FALSE(hidden->gameObject()->activeSelf());

    // Restarting the level has to reach blockers, the killer and decor alike, each going back to
    // the material stored in its entry.
    lm->RestartLevel();
    for (const Part* p : {&blockA, &killA, &wall}) EXPECT_EQ(Look(p->renderer), "Plain");
}

TEST_F(DeathPresentationTest, FallMarksNoKiller) {
    Part blockA, blockB, nearA, nearB;
    LevelObject* blocker = TwoPartObject(-1.2f, &blockA, &blockB);
    blocker->transform()->localPosition = {0, 1.6f, -1.2f};
    LevelObject* nearby = TwoPartObject(0.3f, &nearA, &nearB);
    Load();
    blocker->gameObject()->SetActive(true);
    nearby->gameObject()->SetActive(true);
    // A fall has no killing collider. The cast still fades the blocker, but the object next to the
    // player stays unmarked.
    player->Die(nullptr);
    EXPECT_EQ(Look(blockA.renderer), "Fade");
    EXPECT_EQ(Look(nearA.renderer), "Plain");
    EXPECT_FALSE(nearby->indicatingHit);
}

TEST_F(DeathPresentationTest, DecorKillAndFadeRules) {
    GameObject* go = GameObject::Create("Decor", levelScene);
    auto* decor = go->AddComponent<LevelDecore>();
    Part deadly = AddPart(go, {0, 0, 0});
    Part shade = AddPart(go, {0, 2, 0});
    // Decor keeps two separate lists: killObjects react to the part that was hit, while
    // fadeObjects change together when the single fadeCollider is hit.
    decor->killObjects.push_back({deadly.renderer, deadly.collider, plain, own});
    decor->fadeCollider = shade.collider;
    auto ownFade = Named("OwnFade");
    decor->fadeObjects.push_back({shade.renderer, plain, ownFade});
    engine::RaycastHit hits[1];
    hits[0].collider = deadly.collider;
    decor->FadeObjectsWithCollider(hits, 1);
    EXPECT_EQ(Look(shade.renderer), "Plain") << "only the fade collider fades decor";
    hits[0].collider = shade.collider;
    decor->FadeObjectsWithCollider(hits, 1);
    EXPECT_EQ(Look(shade.renderer), "OwnFade");
    // The kill follows the fade here, so Restart has to undo both lists as well as the flag.
    decor->ObjectKilledPlayer(deadly.collider);
    EXPECT_EQ(Look(deadly.renderer), "OwnIndication");
    EXPECT_TRUE(decor->indicatingHit);
    decor->Restart();
    EXPECT_EQ(Look(deadly.renderer), "Plain");
    EXPECT_EQ(Look(shade.renderer), "Plain");
    EXPECT_FALSE(decor->indicatingHit);
}

} // namespace
