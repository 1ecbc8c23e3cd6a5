/*
 * Checks the running level frame by frame: objects flying in ahead of the player and being culled
 * behind, world turns, the field of view, the music, and the resets by restart and checkpoint.
 * Tests build a level, add its objects and then call Load, which records the start and target
 * poses and hides the objects. After that they either place the player by hand and call
 * UpdateTiles for exact window arithmetic, or call Play and step whole frames of 1/60 s. Positions
 * are mostly given in tiles of 1.5 units.
 */
#include <cmath>
#include <string>
#include <vector>

#include "RunRig.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Mathf.h"
#include "game/run/Checkpoint.h"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using S = GameplayState;

namespace {

void ExpectVec(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_FLOAT_EQ(a.x, b.x) << what;
    EXPECT_FLOAT_EQ(a.y, b.y) << what;
    EXPECT_FLOAT_EQ(a.z, b.z) << what;
}

float AngleBetween(const Quaternion& a, const Quaternion& b) { return Quaternion::Angle(a, b); }

class LevelRuntimeTest : public runrig::RunRigTest {
protected:
    // A level object on `tile` (its centre), lane x, flying in from an authored start.
    LevelObject* Object(int tile, float x = 0, bool withStart = true) {
        // Call this before Load, since the poses are worked out there from the transforms and the
        // start child set here. Without a start child the object only scales in.
        GameObject* go = GameObject::Create("Object", levelScene);
        go->transform()->localPosition = {x, 0.5f, static_cast<float>(tile) * 1.5f + 0.75f};
        auto* o = go->AddComponent<LevelObject>();
        o->objectTransform = go->transform();
        if (withStart) {
            // The start lies 3 units up and is turned by 90 degrees, so it differs from the zero
            // pose that gets a random start.
            GameObject* start = Child(go, "Start", {0, 3, 0});
            start->transform()->localRotation = Quaternion::Euler(0, 0, 90);
            o->startTransform = start->transform();
        }
        level->levelObjects.push_back(o);
        return o;
    }
    // Fractions are allowed: tile 5.5 puts the follow root at z = 8.25.
    void PutPlayerAtTile(float tile) { player->followRoot->localPosition = {0, -2, tile * 1.5f}; }
    void FullLookAhead() {
        // The look-ahead is tweenInBeat × 4 × startTween, so 0.25 gives the full 8 tiles of the
        // default. The zero delta keeps UpdateTiles from advancing the ramp further.
        lm->startTween = 0.25f;
        gp->gameplayDeltaTime = 0;
    }
};

// One fly-in setting: the level's look-ahead in tiles, the object's own landing delay in tiles,
// and the tile it sits on.
struct TweenCase {
    const char* name;
    int tweenInBeat;
    float delay;
    int tile;
};

class TweenWindowTest : public LevelRuntimeTest, public ::testing::WithParamInterface<TweenCase> {};

// Walks the player through one window, which is one tile long. For the defaults on tile 12 it
// opens at 12 + 1 + 0.5 - 8 = 5.5, is halfway at 6 and has landed at 6.5. The extra half tile
// comes from the object's centre, which lies 0.75 units into its tile.
TEST_P(TweenWindowTest, ObjectLandsExactlyOneLookAheadBeforeThePlayer) {
    const TweenCase& c = GetParam();
    NewLevel()->tweenInBeat = c.tweenInBeat;
    LevelObject* o = Object(c.tile);
    o->tweenInBeatDelay = c.delay;
    Load();
    FullLookAhead();
    const float landing = static_cast<float>(c.tile);
    const float opens = landing + c.delay + 0.5f - static_cast<float>(c.tweenInBeat);
    engine::GameObject* go = o->gameObject();

    PutPlayerAtTile(opens);
    lm->UpdateTiles();
    // The object must still be hidden at exactly zero progress, so the bound is exclusive.
    EXPECT_FALSE(go->activeSelf()) << "p is 0 where the window opens";

    PutPlayerAtTile(opens + 0.5f);
    lm->UpdateTiles();
    EXPECT_TRUE(go->activeSelf());
    ExpectVec(go->transform()->localPosition, Vector3::Lerp(o->startPos, o->targetPos, 0.5f), "halfway");
    ExpectVec(go->transform()->localScale, Vector3(0.5f, 0.5f, 0.5f), "half size");
    EXPECT_FALSE(o->inPlace);

    PutPlayerAtTile(opens + 1);
    lm->UpdateTiles();
    ExpectVec(go->transform()->localPosition, o->targetPos, "landed");
    ExpectVec(go->transform()->localScale, Vector3::one(), "full size");
    EXPECT_LT(AngleBetween(go->transform()->localRotation, o->targetRot), 0.01f);
    EXPECT_TRUE(o->inPlace);
}

// With the defaults (8, 1) an object starts 6.5 tiles and lands 5.5 tiles ahead of the player.
const TweenCase kTweens[] = {
    {"defaults", 8, 1, 12},
    {"no_delay", 8, 0, 12},
    {"short_look", 4, 1, 9},
    {"late_landing", 8, 2.5f, 20},
};

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, TweenWindowTest, ::testing::ValuesIn(kTweens),
                         [](const auto& p) { return std::string(p.param.name); });

// Covers the three kinds of start: an authored offset, a start child left at the zero pose, which
// gets a random offset and rotation, and no start child, where start and target are the same.
TEST_F(LevelRuntimeTest, StartPosesComeFromTheStartTransform) {
    NewLevel();
    LevelObject* authored = Object(3);
    // Turning the object itself shows that the start offset is read in the object's local space.
    authored->transform()->localRotation = Quaternion::Euler(0, 90, 0);
    authored->startTransform->localPosition = {1, 0, 0};
    LevelObject* random = Object(4);
    random->startTransform->localPosition = Vector3::zero();
    random->startTransform->localRotation = Quaternion::identity();
    LevelObject* scaleOnly = Object(5, 1.5f, false);
    // Taken before Load, so the comparison uses the rotation as authored.
    const Quaternion authoredStartRot = authored->startTransform->rotation();
    Load();

    ExpectVec(authored->targetPos, {0, 0.5f, 5.25f}, "target");
    ExpectVec(authored->startPos, Vector3(0, 0.5f, 5.25f) + Quaternion::Euler(0, 90, 0) * Vector3(1, 0, 0), "turned offset");
    EXPECT_LT(AngleBetween(authored->startRot, authoredStartRot), 0.01f);

    // The random start is always 2 units further along the track and 0.5 to 2 above the target,
    // with little sideways drift, so only ranges can be checked for x and y.
    const Vector3 d = random->startPos - random->targetPos;
    EXPECT_GE(d.x, -0.1f);
    EXPECT_LE(d.x, 0.1f);
    EXPECT_GE(d.y, 0.5f);
    EXPECT_LE(d.y, 2.0f);
    EXPECT_FLOAT_EQ(d.z, 2);
    EXPECT_GT(AngleBetween(random->startRot, Quaternion::identity()), 0.01f);

    ExpectVec(scaleOnly->startPos, scaleOnly->targetPos, "scales in only");
    EXPECT_EQ(scaleOnly->startRot, scaleOnly->targetRot);
    for (LevelObject* o : {authored, random, scaleOnly}) {
        EXPECT_FALSE(o->gameObject()->activeSelf());
        ExpectVec(o->transform()->localPosition, o->startPos, "waits at its start");
    }
}

// With the player on tile 0 and the default delay, progress on tile t is look - t - 1.5. A
// look-ahead of 4 gives 2.5, 1.5 and 0.5 for tiles 0 to 2, so two have landed and the third is
// halfway. The third step repeats the second result because the ramp stops at 0.25 s.
TEST_F(LevelRuntimeTest, LookAheadRampsInOverAQuarterSecond) {
    NewLevel();
    std::vector<LevelObject*> objects;
    for (int t = 0; t < 10; ++t) objects.push_back(Object(t));
    Load();
    PutPlayerAtTile(0);
    // look = 8 × 4 × startTween: 4 tiles after 0.125 s, 8 after 0.25 s.
    const struct {
        float step;
        std::vector<int> inPlace;
        int halfway;
    } steps[] = {{0.125f, {0, 1}, 2}, {0.125f, {0, 1, 2, 3, 4, 5}, 6}, {0.125f, {0, 1, 2, 3, 4, 5}, 6}};
    for (const auto& s : steps) {
        gp->gameplayDeltaTime = s.step;
        lm->UpdateTiles();
        std::vector<int> landed;
        for (int t = 0; t < 10; ++t)
            if (objects[static_cast<std::size_t>(t)]->inPlace) landed.push_back(t);
        EXPECT_EQ(landed, s.inPlace);
        EXPECT_FLOAT_EQ(objects[static_cast<std::size_t>(s.halfway)]->transform()->localScale.x, 0.5f);
        // The next tile's progress is -0.5, so its window has not opened.
        EXPECT_FALSE(objects[static_cast<std::size_t>(s.halfway + 1)]->gameObject()->activeSelf());
    }
    EXPECT_FLOAT_EQ(lm->startTween, 0.25f);
}

TEST_F(LevelRuntimeTest, ScaleInCanBeSwitchedOff) {
    NewLevel();
    LevelObject* o = Object(10);
    o->scaleInWithTween = false;
    Load();
    FullLookAhead();
    // The window opens at 3.5 tiles, so at 3.75 the object is a quarter of the way in.
    PutPlayerAtTile(10 + 1 + 0.5f - 8 + 0.25f);
    lm->UpdateTiles();
    ExpectVec(o->transform()->localScale, Vector3::one(), "full size at once");
    ExpectVec(o->transform()->localPosition, Vector3::Lerp(o->startPos, o->targetPos, 0.25f), "still moving");
}

// Both objects on tile 0 land first, so the later difference comes from cullable alone.
TEST_F(LevelRuntimeTest, ObjectsBehindThePlayerAreCulledUnlessNotCullable) {
    NewLevel();
    LevelObject* culled = Object(0, 0, false);
    LevelObject* kept = Object(0, 1.5f, false);
    kept->cullable = false;
    LevelObject* ahead = Object(6, 0, false);
    Load();
    FullLookAhead();
    PutPlayerAtTile(0);
    lm->UpdateTiles();
    EXPECT_TRUE(culled->gameObject()->activeSelf());
    PutPlayerAtTile(3.6f); // 0.75 / 1.5 - 3.6 < -3
    lm->UpdateTiles();
    EXPECT_FALSE(culled->gameObject()->activeSelf());
    EXPECT_TRUE(kept->gameObject()->activeSelf());
    EXPECT_TRUE(ahead->inPlace);
    // The scan still starts at the first entry, although that one is culled, and the kept object
    // behind it stays active.
    EXPECT_EQ(lm->startUpdateIndex, 0);
}

// RotateLevel(1) adds 90 degrees and RotateLevel(0) takes 90 away. A turn requested during another
// starts from the current angle but aims 90 degrees past the previous target, so quick turns are
// not lost.
TEST_F(LevelRuntimeTest, WorldTurnsAddUp) {
    NewLevel();
    GameObject* levelRoot = GameObject::Create("Turning", levelScene);
    level->rotateRoots.push_back(levelRoot->transform());
    Floor(0, 40);
    Load();
    // Load joins the level's own root with the rig's gameplay root, and both have to turn
    // together.
    ASSERT_EQ(lm->rotateRoots.size(), 2u);
    // A linear curve makes the angle proportional to time, so halfway in time is 45 degrees.
    lm->rotateCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    Play();
    lm->RotateLevel(1);
    Frames(20); // 20 × 1/60 × 1.5 = halfway
    EXPECT_NEAR(AngleBetween(gameplay->rotation(), Quaternion::identity()), 45, 0.05f);
    lm->RotateLevel(1); // from 45 degrees to 90 past the previous target
    Frames(20);
    // Halfway from 45 to 180 degrees is 112.5, which leaves 67.5 to go.
    EXPECT_NEAR(AngleBetween(gameplay->rotation(), Quaternion::Euler(0, 0, 180)), 135 - 67.5f, 1.0f);
    Frames(25);
    EXPECT_NEAR(AngleBetween(gameplay->rotation(), Quaternion::Euler(0, 0, 180)), 0, 0.05f);
    EXPECT_NEAR(AngleBetween(levelRoot->transform()->rotation(), Quaternion::Euler(0, 0, 180)), 0, 0.05f);
    lm->RotateLevel(0);
    // A turn takes 40 frames at this speed, so 45 are enough to finish it.
    Frames(45);
    EXPECT_NEAR(AngleBetween(gameplay->rotation(), Quaternion::Euler(0, 0, 90)), 0, 0.05f);

    lm->rotateRoots.clear();
    const float timer = lm->rotationTimer;
    lm->RotateLevel(1);
    EXPECT_FLOAT_EQ(lm->rotationTimer, timer) << "no roots, no turn";
}

// The view moves between 75 at rest and the level's 90 in 0.25 s, one degree per frame. Nine
// frames into the start give 75 + 9 = 84, and nine frames after the end give 90 - 9 = 81.
TEST_F(LevelRuntimeTest, FieldOfViewAnimatesOnRealTime) {
    NewLevel()->levelFOV = 90;
    Floor(0, 40);
    Load();
    Play();
    const struct {
        const char* when;
        int frames;
        float fov;
    } start[] = {{"0.15 s into the start", 9, 84}, {"0.25 s", 6, 90}, {"held", 10, 90}};
    for (const auto& s : start) {
        Frames(s.frames);
        EXPECT_NEAR(camera->fieldOfView, s.fov, 0.01f) << s.when;
        EXPECT_NEAR(backgroundCamera->fieldOfView, s.fov, 0.01f) << s.when;
    }
    lm->GameOver();
    const struct {
        const char* when;
        int frames;
        float fov;
    } end[] = {{"one frame after the end", 1, 89}, {"0.15 s", 8, 81}, {"0.25 s, back at rest", 6, 75}, {"held", 10, 75}};
    for (const auto& s : end) {
        Frames(s.frames);
        EXPECT_NEAR(camera->fieldOfView, s.fov, 0.01f) << s.when;
    }
    lm->ReachedEndportal();
    lm->PauseLevel(); // the widening runs on real time, also while paused
    Frames(30);
    // The widening from 75 to 160 takes 1.25 s, so 30 frames (0.5 s) cover 0.4 of it.
    EXPECT_NEAR(camera->fieldOfView, 75 + 85 * 0.4f, 0.05f);
    Frames(45);
    EXPECT_NEAR(camera->fieldOfView, 160, 0.01f);
    lm->RestartLevel();
    EXPECT_FLOAT_EQ(camera->fieldOfView, 75);
    Frames(3);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 75) << "no animation after a restart";
}

// Adds a complete level with objects, a checkpoint and music, for tests that have to bring all of
// these back together.
class LevelResetTest : public LevelRuntimeTest {
protected:
    engine::AudioSource* music = nullptr;
    Checkpoint* checkpoint = nullptr;
    std::vector<LevelObject*> objects;

    void BuildLevel() {
        // The level has 40 tiles, or 60 units, at 160 BPM.
        NewLevel("Level_T", 40, 160);
        // The floor turns with the world, so the ground probes keep finding it.
        GameObject* turning = GameObject::Create("Turning", levelScene);
        level->rotateRoots.push_back(turning->transform());
        Floor(0, 40)->transform()->SetParent(turning->transform());
        // Objects sit on every second tile from 0 to 28, spread over three lanes.
        for (int t = 0; t < 30; t += 2) objects.push_back(Object(t, static_cast<float>(t % 3 - 1) * 1.5f));
        GameObject* cp = GameObject::Create("Checkpoint", levelScene);
        cp->transform()->localPosition = {0, 1.5f, 10 * 1.5f};
        checkpoint = cp->AddComponent<Checkpoint>();
        level->checkpoints.push_back(checkpoint);
        music = GameObject::Create("Music", levelScene)->AddComponent<engine::AudioSource>();
        music->playOnAwake = false;
        // 60000 silent samples at 1000 Hz make a song of 60 s, long enough for the seeks below.
        music->clip = engine::AudioClip::Create("song", 1, 1000, std::vector<float>(60000, 0.0f));
        level->music = music;
        level->Awake(); // subscribes now that the run's managers exist
        Load();
    }
    // What a reset has to restore on each object, compared with the snapshot taken after Load.
    struct Pose {
        Vector3 p;
        Quaternion r;
        bool active;
    };
    std::vector<Pose> Poses() const {
        std::vector<Pose> out;
        for (LevelObject* o : objects)
            out.push_back({o->transform()->localPosition, o->transform()->localRotation, o->gameObject()->activeSelf()});
        return out;
    }
};

TEST_F(LevelResetTest, RestartPutsEveryObjectBackAtItsStart) {
    BuildLevel();
    const std::vector<Pose> atLoad = Poses();
    const Vector3 start = player->followRoot->localPosition;
    Play();
    lm->RotateLevel(1);
    Frames(200);
    // These guards make sure the run has really moved and landed objects, otherwise the comparison
    // after the restart would prove nothing.
    ASSERT_GT(FollowZ(), 10.0f);
    int landed = 0;
    for (LevelObject* o : objects) landed += o->inPlace ? 1 : 0;
    ASSERT_GT(landed, 5);

    gp->SetState(S::restart);
    // The restart finishes inside SetState, with no frame stepped, and ends in the waiting state.
    EXPECT_EQ(gp->GetGameplayState(), S::waiting);
    EXPECT_FALSE(lm->isPlaying);
    ExpectVec(player->followRoot->localPosition, start, "player back at the start");
    EXPECT_EQ(gameplay->localRotation, Quaternion::identity());
    const std::vector<Pose> after = Poses();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ExpectVec(after[i].p, atLoad[i].p, "position");
        EXPECT_EQ(after[i].r, atLoad[i].r);
        EXPECT_FALSE(after[i].active);
        EXPECT_FALSE(objects[i]->inPlace);
    }
    // The next run flies the same objects in again.
    Play();
    Frames(30);
    EXPECT_TRUE(objects[0]->inPlace);
}

TEST_F(LevelResetTest, CheckpointResetRebuildsTheLevelAroundTheCheckpoint) {
    BuildLevel();
    Play();
    // The player must be past the checkpoint, which lies at 10 × 1.5 = 15 units.
    FramesUntil([&] { return FollowZ() > 16; });
    lm->RotateLevel(0);
    // A turn lasts 40 frames, so it has ended before the checkpoint stores the rotation.
    Frames(60);
    // The second argument is the completed share of the level: 10 / 40 = 0.25 leads back to tile
    // 10.
    gp->HitCheckpoint(1, 10.0f / 40.0f); // on tile 10
    const Vector3 savedTurn = lm->checkpointRotation;
    // This turn comes after the save, so using the checkpoint has to undo it.
    lm->RotateLevel(0);
    FramesUntil([&] { return FollowZ() > 30; });
    gp->SetState(S::died);
    ASSERT_EQ(gp->GetGameplayState(), S::died);
    EXPECT_TRUE(music->isPaused() || !music->isPlaying());

    gp->SetState(S::useCheckpoint);
    ExpectVec(player->followRoot->localPosition, {0, -2, 15}, "placed on the checkpoint's tile");
    EXPECT_FLOAT_EQ(camera->fieldOfView, 75);
    EXPECT_TRUE(lm->isPlaying);
    EXPECT_NEAR(music->time(), 10.0f / 160.0f * 60.0f, 0.01f) << "tile 10 at 160 BPM";
    EXPECT_FALSE(music->isPlaying()) << "paused until the run resumes";
    EXPECT_LT(AngleBetween(gameplay->rotation(), Quaternion::Euler(savedTurn)), 0.05f);
    // Objects around the checkpoint are placed at once; those behind it are culled.
    for (LevelObject* o : objects) {
        // Centres lie half a tile into their tile, so rounding down gives the tile number back.
        const float tile = std::floor(o->targetPos.z / 1.5f);
        // Culling starts when the centre is more than 3 tiles behind: tile 6 has its centre at
        // 6.5, which is 3.5 behind tile 10.
        if (tile - 10 < -3.5f) {
            EXPECT_FALSE(o->gameObject()->activeSelf()) << tile;
        } else if (tile <= 10 + 8 - 1 - 1.5f) {
            // Landing needs tile + 1.5 + 1 <= 10 + 8, so tiles up to 15.5 are in place at once.
            // The look-ahead is therefore full after a checkpoint and does not ramp in again.
            EXPECT_TRUE(o->inPlace) << tile;
        } else if (tile > 10 + 8 - 1) {
            // Tile 16 is still in flight with progress 0.5 and matches no branch, so it is left
            // unchecked.
            EXPECT_FALSE(o->gameObject()->activeSelf()) << tile;
        }
    }

    Frames(5);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 75) << "the level's view returns with the next start";
    gp->PlaySelectedLevel();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), 3.75f, 0.01f) << "resumed, not rewound";
    Frames(15);
    EXPECT_NEAR(camera->fieldOfView, 90, 0.01f);
}

// UnPauseLevel's argument decides whether the music resumes along with game time.
TEST_F(LevelResetTest, MusicFollowsThePause) {
    BuildLevel();
    lm->SkipMusicTo(2);
    EXPECT_NEAR(music->time(), 2, 0.01f);
    Play();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), 0, 0.01f) << "a fresh run starts the song from its beginning";
    lm->PauseLevel();
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    EXPECT_TRUE(music->isPaused());
    lm->UnPauseLevel(false);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1);
    EXPECT_TRUE(music->isPaused()) << "game time runs, the music stays paused";
    lm->UnPauseLevel(true);
    EXPECT_TRUE(music->isPlaying());
    gp->SetState(S::died);
    EXPECT_FALSE(music->isPlaying()) << "a death stops the music";
}

// The level is 40 × 1.5 = 60 units long, so the percentage is a fraction from the follow root's z,
// not a number up to 100.
TEST_F(LevelResetTest, PercentageFollowsThePlayer) {
    BuildLevel();
    Play();
    Frames(60);
    EXPECT_NEAR(gp->GetPercentCompleted(), FollowZ() / 60.0f, 1e-5f);
    EXPECT_GT(gp->GetPercentCompleted(), 0.05f);
}

} // namespace
