/*
 * Checks a queue that holds sound requests until the runner passes the next mark of a grid along
 * z, with a fake audio player that records calls instead of sounding them. The fixture wires up
 * the managers, a player and the two transforms the grid can be read from. A test then queues by
 * name, moves a transform, ticks, and reads back the recorded calls, the slots or the index. Later
 * tests cover the components that feed the queue or play directly. The singletons and the
 * platform's audio pointer are shared state, so the fixture sets and clears them around its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "game/persistence/PlayerStats.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/Transform.h"
#include "game/frame/GameManager.h"
#include "game/presentation/PlaySound.h"
#include "game/presentation/PlaySoundEffect.h"
#include "game/presentation/PlaySoundWithManager.h"
#include "game/presentation/SoundManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "platform/Platform.h"
#include "platform/fake/FakeAudioPlayer.h"

using engine::GameObject;
using engine::Transform;
using Kind = FakeAudioPlayer::Kind;

namespace {

class SoundQueue : public ::testing::Test {
protected:
    // Platform::audio points at this member during a test, so TearDown has to clear that pointer
    // before the fixture is destroyed.
    FakeAudioPlayer audio;
    SoundManager* sm = nullptr;
    GameplayManager* gp = nullptr;
    GameManager* gm = nullptr;
    // The grid is read from this transform's z during a run and from the camera's while the intro
    // is watched; tests move them separately to tell the two apart.
    Transform* follow = nullptr;
    Transform* camera = nullptr;

    void SetUp() override {
        engine::SceneRuntime::Reset();
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("SoundTest"));
        Platform::audio = &audio;
        GameObject* managers = GameObject::Create("Managers");
        gp = managers->AddComponent<GameplayManager>();
        GameplayManager::Instance = gp;
        gm = managers->AddComponent<GameManager>();
        GameManager::Instance = gm;
        auto* lm = managers->AddComponent<LevelManager>();
        LevelManager::Instance = lm;
        auto* player = GameObject::Create("Player")->AddComponent<Player>();
        follow = GameObject::Create("FollowRoot")->transform();
        camera = GameObject::Create("CameraOffset")->transform();
        player->followRoot = follow;
        player->cameraNode = camera;
        lm->player = player;
        // Built last: by now the audio pointer, the singletons and the player's two transforms are
        // in place for Initialize and Startup to use.
        sm = GameObject::Create("SoundManager")->AddComponent<SoundManager>();
        sm->Initialize();
        sm->Startup();
    }
    void TearDown() override {
        SoundManager::Instance = nullptr;
        GameplayManager::Instance = nullptr;
        GameManager::Instance = nullptr;
        LevelManager::Instance = nullptr;
        Platform::audio = nullptr;
        engine::SceneRuntime::Reset();
    }
    // Puts the runner at z and runs one tick, the queue's view of one frame. A jump over several
    // marks in one call still releases a queued sound once.
    void RunTo(float z) {
        follow->localPosition = {0, 0, z};
        sm->Tick();
    }
};

// Marks lie at z = 0.05 + k * 0.25.
TEST(SoundGrid, MarksByHand) {
    // The mark is (z - 0.05) / 0.25 rounded up: 1.5 gives 5.8 and so 6, 1.56 gives 6.04 and so 7,
    // and -1 gives -4.2 and so -4.
    struct { float z; int mark; } cases[] = {
        {0, 0}, {0.05f, 0}, {0.06f, 1}, {0.29f, 1}, {0.31f, 2}, {1.5f, 6}, {1.54f, 6}, {1.56f, 7}, {-1, -4}};
    for (const auto& c : cases) EXPECT_EQ(SoundManager::MarkAt(c.z), c.mark) << c.z;
    // A quotient too large for int is held at half the int maximum, and NaN must come out below 0,
    // under the index a fresh queue starts from, so it releases nothing.
    EXPECT_EQ(SoundManager::MarkAt(1e30f), std::numeric_limits<int>::max() / 2);
    EXPECT_LT(SoundManager::MarkAt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(SoundQueue, RequestsWaitForTheNextMark) {
    RunTo(0.04f);
    sm->PlaySound("sfx_jump", follow);
    sm->PlaySound("sfx_laser");
    RunTo(0.05f); // mark 0: not past index 0
    EXPECT_TRUE(audio.calls.empty());
    // z = 0.1 rounds up to mark 1, which is past index 0, so both requests go out in the order
    // they were queued and the index moves to 1.
    RunTo(0.1f);
    ASSERT_EQ(audio.calls.size(), 2u);
    EXPECT_EQ(audio.calls[0].name, "sfx_jump");
    EXPECT_TRUE(audio.calls[0].positioned);
    EXPECT_EQ(audio.calls[0].at, follow);
    EXPECT_EQ(audio.calls[1].name, "sfx_laser");
    EXPECT_FALSE(audio.calls[1].positioned);
    EXPECT_EQ(sm->index, 1);

    // Standing still: a new request waits until the player passes z = 0.3.
    audio.Clear();
    sm->PlaySound("sfx_rotate");
    for (float z : {0.1f, 0.2f, 0.29f, 0.29f}) RunTo(z);
    EXPECT_TRUE(audio.calls.empty());
    RunTo(0.31f);
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_rotate"});
    RunTo(5);
    EXPECT_EQ(audio.calls.size(), 1u); // nothing queued, nothing played
}

// The queue has ten slots. The second move, to mark 4, would bring out an eleventh sound that had
// merely been delayed, so it shows that the request was dropped.
TEST_F(SoundQueue, ElevenRequestsInOneFrameLoseTheEleventh) {
    for (int i = 0; i < 11; ++i) sm->PlaySound("sfx_" + std::to_string(i));
    RunTo(0.1f);
    ASSERT_EQ(audio.calls.size(), 10u);
    EXPECT_EQ(audio.calls[9].name, "sfx_9");
    RunTo(1);
    EXPECT_EQ(audio.calls.size(), 10u);
}

TEST_F(SoundQueue, FreedSlotsAreReusedInSlotOrder) {
    sm->PlaySound("a");
    sm->PlaySound("b");
    RunTo(0.1f);
    // Playing emptied slots 0 and 1, so the new request takes slot 0. An empty name is what marks
    // a slot as free, which is why a request for "" leaves slot 1 as it was.
    sm->PlaySound("c");
    EXPECT_EQ(sm->soundsToPlay[0].sound, "c");
    EXPECT_TRUE(sm->soundsToPlay[1].sound.empty());
    sm->PlaySound("");
    EXPECT_TRUE(sm->soundsToPlay[1].sound.empty());
}

TEST_F(SoundQueue, ADestroyedTransformPlaysWithoutAPosition) {
    GameObject* hammer = GameObject::Create("Hammer");
    sm->PlaySound("sfx_hammer", hammer->transform());
    // The object goes while its request is still queued; the slot must notice that its transform
    // is gone and still play the sound, just unpositioned.
    engine::Object::DestroyImmediate(hammer);
    RunTo(0.1f);
    ASSERT_EQ(audio.calls.size(), 1u);
    EXPECT_EQ(audio.calls[0].name, "sfx_hammer");
    EXPECT_FALSE(audio.calls[0].positioned);
}

TEST_F(SoundQueue, RestartAndCheckpointDropTheQueueAndTheGrid) {
    for (bool checkpoint : {false, true}) {
        audio.Clear();
        // z = 10 is mark 40. Were the index kept through the event, the later move to z = 3, mark
        // 12, would not pass it and the new sound would stay queued.
        RunTo(10);
        sm->PlaySound("sfx_glide");
        if (checkpoint) gp->MoveToCheckpoint.Invoke();
        else gp->RestartLevel.Invoke();
        EXPECT_EQ(sm->index, 0);
        for (const auto& slot : sm->soundsToPlay) EXPECT_TRUE(slot.sound.empty());
        // Index 0 again: the next frame plays what is queued at once, wherever the player is.
        sm->PlaySound("sfx_jump");
        RunTo(3);
        EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_jump"}) << checkpoint;
    }
}

TEST_F(SoundQueue, TheIntroFollowsTheCamera) {
    gm->isWatchingIntro = true;
    sm->PlaySound("sfx_changelane");
    RunTo(5); // the follow root runs ahead, the camera has not moved
    EXPECT_TRUE(audio.calls.empty());
    // 0.2 is mark 1 for the camera, while the follow root already stands at mark 20, so only a
    // grid read from the camera explains both results.
    camera->localPosition = {0, 0, 0.2f};
    sm->Tick();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_changelane"});
}

TEST_F(SoundQueue, QueuingAndPlayingAllocateNothingOnceWarm) {
    const std::string name = "sfx_collectable_diamond";
    sm->PlaySound(name);
    RunTo(0.1f);
    // One slot was used, yet every slot must have room for the 23 characters, so the space has to
    // be there before a slot's first long name.
    for (const auto& slot : sm->soundsToPlay) EXPECT_GE(slot.sound.capacity(), name.size());
}

TEST_F(SoundQueue, SoundListComponents) {
    GameObject* go = GameObject::Create("Button");
    auto* list = go->AddComponent<PlaySound>();
    list->sounds = {"sfx_click", "", "sfx_whoosh"};
    // `played` is the number of calls expected from both play and stop. Index 1 holds an empty
    // name, and 3 and -1 lie outside the list, so these reach the audio player with nothing.
    struct { int index; int played; } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        audio.Clear();
        list->PlaySoundEffect(c.index);
        EXPECT_EQ(audio.CountOf(Kind::play), c.played) << c.index;
        audio.Clear();
        list->StopSoundEffect(c.index);
        EXPECT_EQ(audio.CountOf(Kind::stopAll), c.played) << c.index;
    }
    audio.Clear();
    list->Clicked();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_click"});
    // With the list emptied a click has no first sound; the count stays at the one call made
    // before.
    list->sounds.clear();
    list->Clicked();
    EXPECT_EQ(audio.calls.size(), 1u);

    auto* queued = go->AddComponent<PlaySoundWithManager>();
    queued->soundsToPlay = {"sfx_hammer"};
    // Both indexes are outside the one-entry list and must take no slot, so the valid request that
    // follows lands in slot 0, with the component's own transform as its place.
    queued->PlaySound(1);
    queued->PlaySound(-1);
    queued->PlaySound(0);
    EXPECT_EQ(sm->soundsToPlay[0].sound, "sfx_hammer");
    EXPECT_EQ(sm->soundsToPlay[0].playAt.get(), go->transform());
    EXPECT_TRUE(sm->soundsToPlay[1].sound.empty());
}

TEST_F(SoundQueue, AButtonClickPlaysTheFirstSoundUntilTheListenerGoes) {
    GameObject* go = GameObject::Create("Play");
    auto* button = go->AddComponent<engine::Button>();
    auto* list = go->AddComponent<PlaySound>();
    list->sounds = {"sfx_exit"};
    engine::SceneRuntime::Update(); // Start registers the click
    button->Press();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"sfx_exit"});
    // Destroying the component must also end its click listener, or the second press would call
    // into a destroyed object.
    engine::Object::DestroyImmediate(list);
    button->Press();
    EXPECT_EQ(audio.calls.size(), 1u);
}

TEST_F(SoundQueue, PlaySoundEffectHonoursTheSoundSetting) {
    auto* stats = gm->gameObject()->AddComponent<PlayerStats>();
    gm->playerStats = stats;
    GameObject* go = GameObject::Create("Effect");
    auto* source = go->AddComponent<engine::AudioSource>();
    // Nothing but the effect may start the source, otherwise the muted check could fail for
    // another reason.
    source->playOnAwake = false;
    source->clip = engine::AudioClip::Create("blip", 1, 48000, std::vector<float>(4800, 0.1f));
    auto* effect = go->AddComponent<PlaySoundEffect>();
    effect->sound = source;
    stats->soundMuted(true);
    effect->PlaySound();
    EXPECT_FALSE(source->isPlaying());
    stats->soundMuted(false);
    effect->PlaySound();
    EXPECT_TRUE(source->isPlaying());
    // An effect without a source has nothing to play; the call only has to return.
    effect->sound = nullptr;
    effect->PlaySound();
}

} // namespace
