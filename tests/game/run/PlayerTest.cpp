/*
 * Runs the player through small levels built in code, one frame at a time, and checks lanes, jump
 * and glide timers, collider size, shields, deaths and restarts. A test lays floor and obstacles,
 * then calls Load and Play. It then queues touches, which take effect when the next frame runs,
 * and reads the player's fields afterwards. Some tests write timers straight into the player to
 * reach an exact moment without playing up to it. A tile is 1.5 units long and a run covers one
 * tile per beat, so 160 bpm means 4 units per second; most expected positions follow from that.
 */
#include <string>
#include <vector>

#include "RunRig.h"
#include "engine/core/Mathf.h"
#include "engine/particles/ParticleSystem.h"

using engine::GameObject;
using engine::Vector3;
using S = GameplayState;

namespace {

class PlayerTest : public runrig::RunRigTest {
protected:
    // A level with a floor over the first `floorTiles` tiles, loaded and started.
    void StartRun(int floorTiles = 60, float bpm = 160) {
        // The level is described before Load, and Load comes before Play. Tests that need gaps or
        // obstacles skip this helper and make the same calls themselves with their own pieces in
        // between.
        NewLevel("Level_T", 60, bpm);
        Floor(0, floorTiles);
        Load();
        Play();
    }
    // Runs until input is taken (0.2 s after the start) and the start immortality is over.
    void Settle() { Frames(61); }
    // Counts from the start of the recording, not since the last call, so expected values in a
    // sequence of swipes keep growing.
    int Sounds(const char* name) const { return audio.CountOf(FakeAudioPlayer::Kind::play, name); }
};

struct TempoCase {
    float bpm;
    float runSpeed;
    float multiplier;
};

class PlayerTempoTest : public PlayerTest, public ::testing::WithParamInterface<TempoCase> {};

// Checks speed, jump length and distance at several tempos, all on the same 60 tiles of floor.
TEST_P(PlayerTempoTest, SpeedAndJumpFollowTheTempo) {
    const TempoCase& c = GetParam();
    StartRun(60, c.bpm);
    EXPECT_FLOAT_EQ(player->runSpeed, c.runSpeed);
    EXPECT_FLOAT_EQ(player->levelJumpMultiplier, c.multiplier);
    EXPECT_FLOAT_EQ(player->levelGlideMultiplier, c.multiplier);
    Settle();
    Swipe(0, 200);
    Frames(1);
    // The timer still holds its full value after one frame, because the tick counts down first and
    // reads the swipe afterwards.
    EXPECT_NEAR(player->jumpTimer, 0.6f * c.multiplier, 1e-5f);
    // The jump lasts 0.6 × multiplier seconds of game time.
    const int frames = 1 + FramesUntil([&] { return player->jumpTimer <= 1e-4f; });
    // The added 1 is the frame that took the swipe. At 160 bpm this expects 0.6 × 60 + 1 = 37
    // frames, at 120 bpm 0.6 × 1.25 × 60 + 1 = 46, give or take one for rounding.
    EXPECT_NEAR(static_cast<float>(frames), 0.6f * c.multiplier * 60 + 1, 1.0f);
    // One tile per beat: after 60 frames the player is bpm / 60 tiles further.
    const float z = FollowZ();
    Frames(60);
    EXPECT_NEAR(FollowZ() - z, c.runSpeed, 1e-3f);
}

// Speed is bpm / 60 × 1.5, so 140 bpm gives 3.5. The multiplier is 1 at 140 and above, halfway at
// 130 and 1.25 at 120 and 96, so a jump at a slow tempo lasts 0.75 s instead of 0.6 s.
const TempoCase kTempos[] = {{160, 4, 1}, {140, 3.5f, 1}, {130, 3.25f, 1.125f}, {120, 3, 1.25f}, {96, 2.4f, 1.25f}};

INSTANTIATE_TEST_SUITE_P(Tempos, PlayerTempoTest, ::testing::ValuesIn(kTempos),
                         [](const auto& p) { return "bpm" + std::to_string(static_cast<int>(p.param.bpm)); });

// A swipe beyond the edge leaves the lane at -1 or 1 but still plays the sound and restarts the
// easing, which is why the sound count rises in all five steps.
TEST_F(PlayerTest, LaneChangesStopAtTheEdgeLanes) {
    StartRun();
    Settle();
    const struct {
        float dx;
        int lane;
        int sounds;
    } steps[] = {{-200, -1, 1}, {-200, -1, 2}, {200, 0, 3}, {200, 1, 4}, {200, 1, 5}};
    for (const auto& s : steps) {
        // Leaves 40 frames between swipes, so a zero switchLaneTimer after the next one shows a
        // fresh restart.
        Frames(40);
        Swipe(s.dx, 0);
        Frames(1);
        EXPECT_EQ(player->currentLane, s.lane);
        EXPECT_EQ(Sounds("sfx_changelane"), s.sounds);
        EXPECT_NEAR(player->switchLaneTimer, 0, 1e-6f) << "the easing restarts also at the edge";
    }
    Frames(40);
    // The last swipe ended in lane 1, so once the easing is over the player stands one lane width,
    // 1.5 units, from the middle.
    EXPECT_NEAR(NodeLocal().x, 1.5f, 1e-4f);
}

// Leaves out Settle on purpose: the swipe arrives in the first frame of the run and must change
// neither the lane nor the sound count.
TEST_F(PlayerTest, InputIsBlockedRightAfterTheStart) {
    StartRun();
    Swipe(-200, 0);
    Frames(1);
    EXPECT_EQ(player->currentLane, 0);
    EXPECT_EQ(Sounds("sfx_changelane"), 0);
}

// One swipe against a given state of both timers. The two `After` values and the lane are what
// must hold at the end of the frame that reads the swipe.
struct JumpCase {
    const char* name;
    float jumpLeft;  // jump time left when the swipe arrives
    float slideLeft; // glide time left
    float dy;        // swipe direction: up > 0, down < 0
    float dx;
    float jumpAfter, slideAfter;
    int lane;
};

class PlayerJumpTest : public PlayerTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(PlayerJumpTest, TimersAnswerTheSwipe) {
    const JumpCase& c = GetParam();
    StartRun();
    Settle();
    Swipe(c.dx, c.dy);
    // The frame's tick takes its step off the timers before it reads the swipe.
    player->jumpTimer = c.jumpLeft > 0 ? c.jumpLeft + runrig::kFrame : 0;
    player->slideTimer = c.slideLeft > 0 ? c.slideLeft + runrig::kFrame : 0;
    Frames(1);
    EXPECT_NEAR(player->jumpTimer, c.jumpAfter, 1e-4f);
    EXPECT_NEAR(player->slideTimer, c.slideAfter, 1e-4f);
    EXPECT_EQ(player->currentLane, c.lane);
}

const JumpCase kJumps[] = {
    {"jump_from_the_ground", 0, 0, 200, 0, 0.6f, 0, 0},
    {"buffered_below_0.1", 0.05f, 0, 200, 0, 0.6f, 0, 0},
    {"refused_with_0.2_left", 0.2f, 0, 200, 0, 0.2f, 0, 0},
    {"glide_cuts_a_jump", 0.4f, 0, -200, 0, 0, 0.6f, 0},
    {"jump_cuts_a_long_glide", 0, 0.5f, 200, 0, 0.6f, 0, 0},
    {"jump_keeps_a_short_glide", 0, 0.2f, 200, 0, 0.6f, 0.2f, 0},
    {"glide_refused_with_0.4_glide_left", 0, 0.4f, -200, 0, 0, 0.4f, 0},
    {"glide_again_near_its_end", 0, 0.25f, -200, 0, 0, 0.6f, 0},
    {"no_lane_change_early_in_a_jump", 0.5f, 0, 0, -200, 0.5f, 0, 0},
    {"lane_change_late_in_a_jump", 0.3f, 0, 0, -200, 0.3f, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Jumps, PlayerJumpTest, ::testing::ValuesIn(kJumps),
                         [](const auto& param_info) {
                             std::string n = param_info.param.name;
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "buffered_below_0.1" becomes "buffered_below_0_1".
                             for (char& ch : n)
                                 if (ch == '.') ch = '_';
                             return n;
                         });

TEST_F(PlayerTest, BodyShrinksForJumpsAndGlides) {
    StartRun();
    Settle();
    Swipe(0, 200);
    Frames(3);
    EXPECT_FLOAT_EQ(body->height, 0.8f);
    EXPECT_FLOAT_EQ(body->center.y, 1.8f);
    EXPECT_GT(NodeLocal().y, 0.01f);
    EXPECT_FLOAT_EQ(body->transform()->localPosition.y, 0) << "the collider does not rise with the jump";
    Frames(28); // 0.15 s left
    EXPECT_FLOAT_EQ(body->height, 1.8f);
    // Lets the jump run out first, so that the glide starts from the standing size.
    Frames(20);
    Swipe(0, -200);
    Frames(5);
    EXPECT_FLOAT_EQ(body->height, 1);
    EXPECT_FLOAT_EQ(body->center.y, 0.6f);
    Frames(40);
    EXPECT_FLOAT_EQ(body->height, 1.8f);
    EXPECT_FLOAT_EQ(body->center.y, 0.9f);
}

// The three obstacles stand at 15, 15.2 and 21. The first takes the shield, the second falls
// within the short immortality (0.1 s at 4 units per second is 0.4 units), and the third kills.
TEST_F(PlayerTest, ShieldIsSpentInsteadOfADeath) {
    NewLevel("Level_T", 60, 160);
    Floor(0, 60);
    Obstacle(0, 10 * 1.5f);
    Obstacle(0, 10 * 1.5f + 0.2f); // within the 0.1 s after the first hit
    Obstacle(0, 14 * 1.5f);
    Load();
    // The shield is switched on after loading and before Play, so the test also needs it to last
    // through the start of the run.
    gp->ActivateShield();
    Play();
    FramesUntil([&] { return gp->shieldsSpent > 0; });
    const long long spentFrame = engine::Time::frameCount;
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
    EXPECT_TRUE(gp->hasUsedShield);
    EXPECT_FALSE(gp->IsShieldActive());
    // Set in the physics step, then the frame's tick takes its step off.
    EXPECT_NEAR(player->immortalTimer, 0.1f - runrig::kFrame, 1e-5f);
    // Taken on the frame the shield went. The third obstacle is 6 units past the first, so a death
    // more than 4.5 units further on cannot come from the second one.
    const float hitZ = FollowZ();
    FramesUntil([&] { return gp->GetGameplayState() != S::playing; });
    EXPECT_EQ(gp->shieldsSpent, 1);
    EXPECT_GT(FollowZ(), hitZ + 3 * 1.5f) << "died at the third obstacle, not the second";
    // The trace shows the one shield spent on its frame, before the death.
    std::vector<nlohmann::json> spent, deaths;
    for (const auto& j : traced) {
        if (j["event"] == "shieldSpent") spent.push_back(j);
        if (j["event"] == "death") deaths.push_back(j);
    }
    ASSERT_EQ(spent.size(), 1u);
    EXPECT_EQ(spent[0]["name"], "shield");
    EXPECT_EQ(spent[0]["spent"], 1);
    EXPECT_EQ(spent[0]["frame"].get<long long>(), spentFrame) << spent[0].dump();
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_GT(deaths[0]["frame"].get<long long>(), spentFrame);
    EXPECT_EQ(states.back(), "waiting");
    EXPECT_FLOAT_EQ(camera->nearClipPlane, 0.01f);
}

// Tiles 8 and 9 are missing, so the floor ends at 12 units and the fall must begin before 13.5. A
// negative fallLength marks the fall.
TEST_F(PlayerTest, FallIntoAGapEndsTheRun) {
    NewLevel("Level_T", 60, 160);
    Floor(0, 8);
    Floor(10, 60);
    Load();
    Play();
    int fallFrame = -1, frame = 0;
    float fallZ = 0;
    // The limit of 600 frames ends the loop if the player never falls; the assertion on fallFrame
    // then reports it.
    while (gp->GetGameplayState() == S::playing && frame < 600) {
        Frames(1);
        ++frame;
        if (fallFrame < 0 && player->fallLength < 0) {
            fallFrame = frame;
            fallZ = FollowZ();
        }
        // A lane swipe while falling is refused.
        if (frame == fallFrame) engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {500, 900});
        // The finger goes down after the frame in which the fall began and moves 200 to the left
        // one frame later, so the whole swipe happens during the fall.
        if (fallFrame > 0 && frame == fallFrame + 1) engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {300, 900});
    }
    ASSERT_GT(fallFrame, 0);
    EXPECT_GT(fallZ, 8 * 1.5f) << "the front probe still sees the floor before the gap";
    EXPECT_LT(fallZ, 9 * 1.5f);
    EXPECT_EQ(player->currentLane, 0);
    EXPECT_EQ(Sounds("sfx_changelane"), 0);
    EXPECT_LT(NodeLocal().y, -2);
    EXPECT_EQ(states, (std::vector<std::string>{"playing", "died", "dead", "gameOver", "waiting"}));
    EXPECT_LT(gp->GetPercentCompleted(), 0.25f);
}

// Measures the frame in which the fall begins, then replays the same run twice with an upward
// swipe on that frame and one frame later. The first must jump the gap, the second must die in it.
TEST_F(PlayerTest, JumpIsAcceptedOnlyInTheFirstMomentsOfAFall) {
    NewLevel("Level_T", 60, 160);
    Floor(0, 8);
    Floor(10, 60);
    Load();
    // The same start gives the same run: find the frame in which the fall begins.
    gp->SetState(S::restart);
    Play();
    const int fallFrame = FramesUntil([&] { return player->fallLength < 0; });
    ASSERT_GT(fallFrame, 60);
    const struct {
        int swipeFrame;
        bool jumps;
    } cases[] = {{fallFrame, true}, {fallFrame + 1, false}};
    for (const auto& c : cases) {
        gp->SetState(S::restart);
        Play();
        // Two more frames follow, one for the finger going down and one for the move, so the swipe
        // completes in frame swipeFrame itself.
        Frames(c.swipeFrame - 2);
        engine::Input::PushTouch(engine::InputEventType::TouchDown, 0, {500, 900});
        Frames(1);
        engine::Input::PushTouch(engine::InputEventType::TouchMove, 0, {500, 1100});
        Frames(1);
        EXPECT_EQ(player->jumpTimer > 0.5f, c.jumps) << c.swipeFrame - fallFrame << " frames into the fall";
        engine::Input::PushTouch(engine::InputEventType::TouchUp, 0, {500, 1100});
        // The gap ends at 15 units, so reaching 30 means the player landed and ran on.
        FramesUntil([&] { return gp->GetGameplayState() != S::playing || FollowZ() > 20 * 1.5f; });
        EXPECT_EQ(gp->GetGameplayState() == S::playing, c.jumps) << "the jump carries the player over the gap";
        gp->ShowCheckpointPopup(); // as the death presentation does: game time runs again
    }
}

struct ContactCase {
    const char* name;
    float depth;
    float obstacleZ; // relative to the player
    float immortal;
    bool dies;
};

class PlayerContactTest : public PlayerTest, public ::testing::WithParamInterface<ContactCase> {};

// Hands the contact to the player directly and runs no frame afterwards, so the immortality set
// here has not counted down when it is checked.
TEST_P(PlayerContactTest, ObstacleContactIsDeadlyUntilMostlyPassed) {
    const ContactCase& c = GetParam();
    StartRun();
    Settle();
    player->immortalTimer = c.immortal;
    engine::BoxCollider* box = Obstacle(1, FollowZ() + c.obstacleZ, {1.2f, 1.2f, c.depth});
    player->TriggerEntered(box);
    EXPECT_EQ(gp->GetGameplayState() != S::playing, c.dies) << c.name;
}

// For a box 1.0 deep the limit lies between 0.55 and 0.65 behind the player. The box 0.2 deep
// still kills from 2 units behind, so that allowance does not cover thin obstacles.
const ContactCase kContacts[] = {
    {"ahead", 0.6f, 0.5f, 0, true},
    {"mostly_passed", 1.0f, -0.65f, 0, false},
    {"just_before_most", 1.0f, -0.55f, 0, true},
    {"thin_always_counts", 0.2f, -2.0f, 0, true},
    {"immortal", 0.6f, 0.5f, 0.05f, false},
};

INSTANTIATE_TEST_SUITE_P(Contacts, PlayerContactTest, ::testing::ValuesIn(kContacts),
                         [](const auto& p) { return std::string(p.param.name); });

// The portal stands at 25.5 units and the floor goes on beyond it. The run must end as completed,
// without the died and dead states and without a flash.
TEST_F(PlayerTest, EndPortalThenFallCompletesTheRun) {
    NewLevel("Level_T", 20, 160);
    Floor(0, 30);
    TriggerAt("EndTrigger", 17 * 1.5f);
    Load();
    Play();
    FramesUntil([&] { return player->enteredPortal; });
    ASSERT_TRUE(player->enteredPortal);
    EXPECT_FLOAT_EQ(lm->targetFOV, 160);
    Swipe(-200, 0);
    Frames(1);
    EXPECT_EQ(player->currentLane, 0) << "swipes are ignored after the portal";
    // With the frame before, this is 131 frames, or about 2.2 s, so a portalTimer of 2 shows that
    // it stops there. The camera has then rolled to -45 degrees, read back as 315.
    Frames(130);
    EXPECT_FLOAT_EQ(player->portalTimer, 2);
    EXPECT_NEAR(player->cameraNode->localEulerAngles().z, 360 - 45, 0.5f);
    int flashes = 0;
    gp->FullScreenFlash.Subscribe([&](ScreenEffects::FlashType) { ++flashes; });
    FramesUntil([&] { return gp->GetGameplayState() != S::playing; });
    EXPECT_EQ(states, (std::vector<std::string>{"playing", "gameOver", "waiting"}));
    EXPECT_FLOAT_EQ(gp->GetPercentCompleted(), 1);
    EXPECT_EQ(flashes, 0);
}

// In 240 frames at 4 units per second the player covers about 16 units, well past the obstacle at
// 9.
TEST_F(PlayerTest, SpectatorCannotDie) {
    auto* debug = GameObject::Create("Debug", startup)->AddComponent<DebugManager>();
    debug->enableDebugMode = true;
    debug->spectatorMode = true;
    DebugManager::Instance = debug;
    NewLevel("Level_T", 60, 160);
    Floor(0, 60);
    Obstacle(0, 6 * 1.5f);
    Load();
    Play();
    Frames(240);
    EXPECT_EQ(gp->GetGameplayState(), S::playing);
    EXPECT_GT(FollowZ(), 8 * 1.5f) << "ran through the obstacle";
}

// Leaves the player in another lane and in the middle of a jump, then checks right after the
// restart with no frame in between: the state change itself must reset everything.
TEST_F(PlayerTest, RestartReturnsTheRigToItsStart) {
    StartRun();
    Settle();
    Swipe(200, 0);
    Frames(10);
    Swipe(0, 200);
    Frames(2);
    gp->SetState(S::restart);
    EXPECT_EQ(player->currentLane, 0);
    EXPECT_EQ(NodeLocal(), Vector3::zero());
    EXPECT_EQ(player->followRoot->localPosition, Vector3(0, -2, 0));
    EXPECT_EQ(player->cameraNode->localPosition, Vector3(0, 2.2f, -3));
    EXPECT_FLOAT_EQ(player->jumpTimer, 0);
    EXPECT_FLOAT_EQ(player->immortalTimer, 0.2f);
    EXPECT_FLOAT_EQ(camera->nearClipPlane, 0.6f);
    EXPECT_TRUE(swipes->touches.empty());
}

} // namespace

namespace {

// The floor is 8 tiles long, so the run ends in a death without any input.
TEST_F(PlayerTest, AmbientParticlesEmitOnlyWhileRunning) {
    GameObject* dust = GameObject::Create("Dust", startup);
    dust->transform()->SetRotation(engine::Quaternion::Euler(30, 0, 0));
    auto* ps = dust->AddComponent<engine::ParticleSystem>();
    dust->transform()->SetParent(player->followRoot.get());
    player->levelParticles.push_back(ps);
    // Init is called again after the system is parented and listed, so that the player takes it in
    // with its tilted rotation.
    player->Init();
    // Switched off by hand, so finding it on after the start proves that the start did it.
    ps->emission.enabled = false;
    StartRun(8);
    EXPECT_TRUE(ps->emission.enabled);
    lm->RotateLevel(1);
    Frames(30);
    EXPECT_LT(engine::Quaternion::Angle(dust->transform()->rotation(), engine::Quaternion::Euler(30, 0, 0)), 0.05f)
        << "the particles keep their world rotation while the world turns";
    FramesUntil([&] { return gp->GetGameplayState() != S::playing; });
    EXPECT_FALSE(ps->emission.enabled) << "a death stops them";
    gp->SetState(S::restart);
    // A restart alone does not bring the particles back.
    EXPECT_FALSE(ps->emission.enabled);
}

} // namespace
