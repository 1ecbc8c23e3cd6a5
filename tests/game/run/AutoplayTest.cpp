#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../CountingNew.h"
#include "RunRig.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Prefab.h"
#include "game/content/LevelDecore_Animated.h"
#include "game/content/LevelObject_Collectable.h"
#include "game/content/LevelObject_Disappearing.h"
#include "game/content/LevelObject_KillObject.h"
#include "game/run/Autoplay.h"

namespace {

// Rows written as three characters, lanes -1, 0, +1: '.' floor, '_' gap, 'H' never here,
// 'o' a low obstacle, '$' a pickup on floor, '~' a blinking tile; "???" a row not seen yet.
std::vector<Autoplay::Row> Rows(const std::vector<std::string>& text) {
    std::vector<Autoplay::Row> rows;
    for (const std::string& t : text) {
        Autoplay::Row r;
        r.known = t != "???";
        for (int l = 0; l < 3 && r.known; ++l) {
            Autoplay::Cell& c = r.lanes[static_cast<std::size_t>(l)];
            const char ch = t[static_cast<std::size_t>(l)];
            c.floor = ch != '_';
            c.hard = ch == 'H';
            c.low = ch == 'o';
            c.pickup = ch == '$';
            c.shaky = ch == '~';
        }
        rows.push_back(r);
    }
    return rows;
}

struct PlanCase {
    const char* name;
    std::vector<std::string> rows;
    int start;
    std::vector<int> lanes;
};

class PlanLanes : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanLanes, Path) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(Autoplay::PlanLanes(Rows(c.rows), c.start), c.lanes);
}

INSTANTIATE_TEST_SUITE_P(
    Autoplay, PlanLanes,
    ::testing::Values(
        PlanCase{"StaysOnAClearTrack", {"...", "...", "...", "..."}, 0, {0, 0, 0, 0}},
        // The move starts on the first tile it can, both tiles of it clear in both lanes.
        PlanCase{"LeavesABlockedLaneEarly", {"...", "...", "...", ".H.", "..."}, 0, {0, -1, -1, -1, -1}},
        PlanCase{"TakesAPickup", {"...", "...", "..$", "..."}, 0, {0, 1, 1, 1}},
        PlanCase{"CrossesTwoLanesOneTileAtATime", {"...", "...", "...", "HH.", "..."}, -1, {-1, 0, 1, 1, 1}},
        // A gap in one lane is a fall; a gap over the whole row is a jump and costs nothing.
        PlanCase{"GoesRoundASideGap", {"...", "...", "_..", "_..", "..."}, -1, {-1, 0, 0, 0, 0}},
        PlanCase{"KeepsItsLaneOverAWholeGap", {"...", "___", "___", "..."}, 1, {1, 1, 1, 1}},
        // A low obstacle is jumped only when no lane goes round it.
        PlanCase{"PrefersGoingRoundALowObstacle", {"...", "...", ".o.", "..."}, 0, {0, -1, -1, -1}},
        PlanCase{"JumpsALowObstacleWhenBoxedIn", {"...", "...", "HoH", "..."}, 0, {0, 0, 0, 0}},
        PlanCase{"AvoidsABlinkingTile", {"...", "...", "~~.", "..."}, 0, {0, 1, 1, 1}},
        // A move that would pass through a wall beside the runner waits until it is behind.
        PlanCase{"WaitsForTheWallBesideItToPass", {"...", "H..", "H..", "...", "$.."}, 0, {0, 0, 0, 0, -1}},
        PlanCase{"IgnoresRowsNotSeenYet", {"...", "???", "???"}, 1, {1, 1, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Autoplay, PlanForNoRowsIsEmpty) { EXPECT_TRUE(Autoplay::PlanLanes({}, 0).empty()); }

TEST(Autoplay, LimitsOfASkill) {
    const struct {
        float skill, reaction, timing, minGap;
    } rows[] = {{1, 0, 0, 0}, {0.5f, 0.3f, 0.06f, 0.15f}, {0, 0.6f, 0.12f, 0.3f}, {2, 0, 0, 0}};
    for (const auto& r : rows) {
        const Autoplay::Limits l = Autoplay::LimitsFor(r.skill);
        EXPECT_FLOAT_EQ(l.reaction, r.reaction) << r.skill;
        EXPECT_FLOAT_EQ(l.timing, r.timing) << r.skill;
        EXPECT_FLOAT_EQ(l.minGap, r.minGap) << r.skill;
    }
}

Autoplay::Plan PlanOf(std::vector<Autoplay::Gesture> changes, int seenTo) {
    Autoplay::Plan p;
    for (Autoplay::Gesture g : changes) p.changes[static_cast<std::size_t>(p.count++)] = g;
    p.seenTo = seenTo;
    return p;
}

// A casual player's lane change comes a reaction time after the plan first asks for it, even
// when the bot only now may make it; a jump waits out a reaction time after its tile came into
// sight and the rest between moves.
TEST(Autoplay, HumanAnswersAfterItsReactionAndRests) {
    using G = Autoplay::Gesture;
    Autoplay::Human h({0.3f, 0, 0.15f}, 1);
    const Autoplay::Timed none;
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({G::right}, 3), none, 0.0f, 0, 4)) << "planned, but the bot must wait";
    EXPECT_FALSE(h.Filter(G::right, PlanOf({G::right}, 3), none, 0.2f, 0, 4)) << "wanted before the reaction time is up";
    EXPECT_EQ(h.Filter(G::right, PlanOf({G::right}, 3), none, 0.31f, 0, 4), G::right);
    // A jump due at run distance 2.0; its tile comes into sight at 0.32 s.
    const Autoplay::Timed jump{true, 5, false, 2.0f};
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 5), jump, 0.32f, 2.1f, 4)) << "too soon after the lane change";
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 5), jump, 0.5f, 2.1f, 4)) << "seen less than a reaction time ago";
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 5), jump, 0.63f, 1.9f, 4)) << "before its moment";
    EXPECT_EQ(h.Filter(std::nullopt, PlanOf({}, 5), jump, 0.64f, 2.0f, 4), G::up);
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 5), jump, 0.9f, 2.4f, 4)) << "one jump for one obstacle";
    const Autoplay::Timed beam{true, 7, true, 5.0f};
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 7), beam, 1.0f, 4.9f, 4)) << "not yet at the beam's moment";
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 7), beam, 1.2f, 5.0f, 4)) << "its tile came into sight at 1.0 s";
    EXPECT_EQ(h.Filter(std::nullopt, PlanOf({}, 7), beam, 1.31f, 5.0f, 4), G::down);
}

// What a player saw together is answered together: the second of two lane changes in sight
// comes once the rest between moves is over, and a jump in sight all along needs no new
// reaction time after them; a change the plan asks for anew waits its reaction time.
TEST(Autoplay, HumanAnswersWhatItSawTogetherWithoutANewReaction) {
    using G = Autoplay::Gesture;
    Autoplay::Human h({0.3f, 0, 0.15f}, 1);
    const Autoplay::Timed none;
    EXPECT_FALSE(h.Filter(G::left, PlanOf({G::left, G::left}, 8), none, 0.0f, 0, 4));
    EXPECT_EQ(h.Filter(G::left, PlanOf({G::left, G::left}, 8), none, 0.31f, 0, 4), G::left);
    EXPECT_FALSE(h.Filter(G::left, PlanOf({G::left}, 8), none, 0.4f, 0.4f, 4)) << "resting after the first";
    EXPECT_EQ(h.Filter(G::left, PlanOf({G::left}, 8), none, 0.47f, 0.6f, 4), G::left) << "no new reaction time";
    const Autoplay::Timed jump{true, 8, false, 3.0f};
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 8), jump, 0.55f, 3.0f, 4)) << "resting after the second";
    EXPECT_EQ(h.Filter(std::nullopt, PlanOf({}, 8), jump, 0.63f, 3.0f, 4), G::up) << "in sight since 0 s";
    EXPECT_FALSE(h.Filter(G::right, PlanOf({G::right}, 9), none, 0.9f, 3.5f, 4)) << "a new change";
    EXPECT_FALSE(h.Filter(G::right, PlanOf({G::right}, 9), none, 1.1f, 4.0f, 4));
    EXPECT_EQ(h.Filter(G::right, PlanOf({G::right}, 9), none, 1.21f, 4.4f, 4), G::right);
}

// The tries of one run from its checkpoints (seeds 7919 apart) draw unrelated numbers at every
// step: the same mistake is not made again and again on the same obstacle.
TEST(Autoplay, TriesFromACheckpointDrawUnrelatedNumbers) {
    constexpr int kTries = 8, kSteps = 300;
    std::vector<Autoplay::Draws> tries;
    for (std::uint32_t k = 0; k < kTries; ++k) tries.emplace_back(10 + k * 7919u);
    for (int step = 0; step < kSteps; ++step) {
        double least = 1, most = -1;
        for (auto& d : tries) {
            const double u = d.Uniform();
            ASSERT_GE(u, -1.0);
            ASSERT_LT(u, 1.0);
            least = std::min(least, u);
            most = std::max(most, u);
        }
        EXPECT_GT(most - least, 0.2) << "draw " << step << " of eight tries lies between " << least << " and " << most;
    }
}

// After a death the run goes on from a checkpoint behind: the obstacle that was jumped for
// before is jumped for again.
TEST(Autoplay, HumanTriesAgainFromACheckpoint) {
    using G = Autoplay::Gesture;
    Autoplay::Human h({0.3f, 0, 0.15f}, 1);
    const Autoplay::Timed jump{true, 8, false, 12.0f};
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 10), jump, 0.0f, 11.0f, 4));
    EXPECT_EQ(h.Filter(std::nullopt, PlanOf({}, 10), jump, 0.5f, 12.0f, 4), G::up);
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 6), Autoplay::Timed{}, 2.0f, 3.0f, 4)) << "back at the checkpoint";
    EXPECT_FALSE(h.Filter(std::nullopt, PlanOf({}, 10), jump, 2.2f, 12.0f, 4)) << "seen again a moment ago";
    EXPECT_EQ(h.Filter(std::nullopt, PlanOf({}, 10), jump, 2.6f, 12.0f, 4), G::up);
}

struct BlinkCase {
    const char* name;
    bool inPlace;
    float timer;
    int toggleCount;
    bool hideNext;
    float from, to;
    bool stands;
};

std::ostream& operator<<(std::ostream& os, const BlinkCase& c) { return os << c.name; }

class BlinkForecast : public ::testing::TestWithParam<BlinkCase> {};

// A tile shown 0.5 s, hidden 0.5 s, three toggles: shown, hidden, shown, then hidden for good.
TEST_P(BlinkForecast, StandsThrough) {
    const BlinkCase& c = GetParam();
    // Only its timer fields are read: the component stands alone.
    LevelObject_Disappearing tile;
    LevelObject_Disappearing* d = &tile;
    d->timeVisible = d->timeInvisible = 0.5f;
    d->toggleIterations = 3;
    d->visibleInLevel = c.inPlace;
    d->timer = c.timer;
    d->toggleCount = c.toggleCount;
    d->hideNext = c.hideNext;
    EXPECT_EQ(Autoplay::StandsThrough(*d, c.from, c.to), c.stands);
}

INSTANTIATE_TEST_SUITE_P(
    Autoplay, BlinkForecast,
    ::testing::Values(BlinkCase{"ShownUntilItsFirstBlink", true, 0.5f, 0, true, 0.0f, 0.45f, true},
                      BlinkCase{"TheFirstBlinkCounts", true, 0.5f, 0, true, 0.4f, 0.6f, false},
                      BlinkCase{"ShownAgainBetweenBlinks", true, 0.5f, 0, true, 1.05f, 1.45f, true},
                      BlinkCase{"GoneForGoodAfterTheLastToggle", true, 0.5f, 0, true, 1.6f, 9.0f, false},
                      BlinkCase{"MidwayThroughTheSecondShowing", true, 0.2f, 2, true, 0.0f, 0.15f, true},
                      BlinkCase{"HiddenNowComesBack", true, 0.3f, 1, false, 0.35f, 0.75f, true},
                      BlinkCase{"StillFlyingInStartsItsTimerNow", false, 0, 0, true, 0.0f, 0.45f, true},
                      BlinkCase{"StillFlyingInBlinksLater", false, 0, 0, true, 1.6f, 2.0f, false}));

struct GateTimingCase {
    const char* name;
    int type;
    float wokeAt, nearZ, farZ, holdTiles;
    int lanes; // bit lane + 1
};

std::ostream& operator<<(std::ostream& os, const GateTimingCase& c) { return os << c.name; }

class GateTiming : public ::testing::TestWithParam<GateTimingCase> {};

// Hand-worked: a slot is one tile of run, the bar four; a beam lingers `holdTiles` past its slot.
TEST_P(GateTiming, LanesLitWhilePassing) {
    const GateTimingCase& c = GetParam();
    EXPECT_EQ(Autoplay::LitLanesWhilePassing(c.type, c.wokeAt, c.nearZ, c.farZ, c.holdTiles), c.lanes);
}

INSTANTIATE_TEST_SUITE_P(
    Autoplay, GateTiming,
    ::testing::Values(
        // Passing 4.0 to 4.8 tiles after the wake: the bar's first slot again.
        GateTimingCase{"LeftToRightFirstSlot", 0, 0, 6.0f, 7.2f, 0.5f, 1},
        GateTimingCase{"RightToLeftFirstSlot", 1, 0, 6.0f, 7.2f, 0.5f, 4},
        GateTimingCase{"MiddleOutFirstSlot", 2, 0, 6.0f, 7.2f, 0.5f, 2},
        GateTimingCase{"EndsInFirstSlot", 3, 0, 6.0f, 7.2f, 0.5f, 5},
        // 2.0 (2.1) to 2.6 tiles after: the middle beam lingers into the right one's slot.
        GateTimingCase{"LingeringBeamCounts", 0, 0, 3.0f, 3.9f, 0.5f, 6},
        GateTimingCase{"ShortHoldLetsTheMiddleGo", 0, 0, 3.15f, 3.9f, 0.0f, 4},
        // 2.2 to 2.9 tiles after an end-in gate woke: its dark slots.
        GateTimingCase{"DarkSlots", 3, 1.5f, 4.8f, 5.85f, 0.1f, 0},
        GateTimingCase{"WokenAtAnOffset", 0, 30.0f, 36.0f, 37.2f, 0.5f, 1},
        GateTimingCase{"UnknownOrderBlocksAll", 9, 0, 6.0f, 7.2f, 0.5f, 7}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

class AutoplayLook : public runrig::RunRigTest {
protected:
    template <typename T> T* Object(const char* name, int tile, int lane, bool floor) {
        engine::GameObject* go = engine::GameObject::Create(name, levelScene);
        go->transform()->localPosition = {static_cast<float>(lane) * 1.5f, 0, static_cast<float>(tile) * 1.5f + 0.75f};
        if (floor) {
            go->layer = runrig::kGroundLayer;
            go->AddComponent<engine::BoxCollider>()->size = {1.5f, 0.2f, 1.5f};
        }
        T* o = go->AddComponent<T>();
        o->objectTransform = go->transform();
        level->levelObjects.push_back(o);
        return o;
    }
};

// The bot sees what has flown in: landed floor, an obstacle and a pickup; not what is still
// hidden, and a tile with nothing landed beyond it counts as not seen yet.
TEST_F(AutoplayLook, SeesOnlyWhatHasLanded) {
    NewLevel("Level_T", 20, 120);
    std::vector<LevelObject*> shown;
    for (int t = 0; t < 4; ++t)
        for (int l = -1; l <= 1; ++l)
            if (!(t == 2 && l == 1)) shown.push_back(Object<LevelObject>("Tile", t, l, true));
    shown.push_back(Object<LevelObject_KillObject>("Spikes", 1, 0, false));
    shown.push_back(Object<LevelObject_Collectable>("Diamond", 3, -1, false));
    LevelObject* hidden = Object<LevelObject>("Far", 5, 0, true);
    Load();
    for (LevelObject* o : shown) o->gameObject()->SetActive(true);
    ASSERT_FALSE(hidden->gameObject()->activeSelf());

    float z = -1;
    const std::vector<Autoplay::Row> rows = Autoplay::Look(*lm, 0, &z);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Autoplay::kHorizon));
    EXPECT_FLOAT_EQ(z, player->followRoot->localPosition.z);
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(rows[static_cast<std::size_t>(t)].known) << t;
    EXPECT_FALSE(rows[4].known);
    EXPECT_FALSE(rows[5].known) << "the far tile has not flown in";
    EXPECT_TRUE(rows[2].lanes[0].floor);
    EXPECT_FALSE(rows[2].lanes[2].floor) << "a gap in the right lane";
    EXPECT_TRUE(rows[1].lanes[1].low);
    EXPECT_FALSE(rows[1].lanes[0].low);
    EXPECT_TRUE(rows[3].lanes[0].pickup);
    EXPECT_EQ(Autoplay::PlanLanes(rows, 0), (std::vector<int>{0, -1, -1, -1, -1, -1, -1}));
}

} // namespace

namespace {

// A laser gate in a level the bot plays through its own swipes: it sees nothing of the gate
// until a beam lights, then blocks the gate's row in the lanes lit as it passes, moves out of
// them and runs through alive. Once warmed up, its frames allocate nothing.
TEST_F(AutoplayLook, ReadsAGateByItsBeamsAndPassesIt) {
    constexpr int kGateTile = 12;
    NewLevel("Level_T", 20, 120);
    for (int t = 0; t < 20; ++t)
        for (int l = -1; l <= 1; ++l) Object<LevelObject>("Tile", t, l, true);
    engine::GameObject* go = engine::Object::Instantiate(engine::Resources::Load<engine::Prefab>("prefabs/LevelDecore_LaserGate"));
    ASSERT_NE(go, nullptr);
    go->transform()->localPosition = {0, 0, kGateTile * 1.5f + 0.75f};
    auto* gate = go->GetComponent<LevelDecore_Animated>();
    gate->animationType = LevelDecore_Animated::Type::middleOut; // the middle lane is lit as the runner passes
    level->levelDecore.push_back(gate);
    Load();
    Play();

    Autoplay::Bot bot;
    auto gateRow = [&] {
        const int first = static_cast<int>(std::floor(player->followRoot->localPosition.z / 1.5f)) - 1;
        return bot.rows().at(static_cast<std::size_t>(kGateTile - first));
    };
    auto anyLit = [&] {
        for (const auto& k : gate->animatedKillObjects)
            if (k.killCollider->gameObject()->activeInHierarchy()) return true;
        return false;
    };
    bool sawDark = false, sawBlocked = false;
    const long atStart = testalloc::allocations.load();
    long allocations = 0;
    int decided = 0;
    bool died = false;
    gp->PlayerDied.Subscribe([&] { died = true; });
    while (!died && FollowZ() < (kGateTile + 2) * 1.5f && decided < 2000) {
        const long before = testalloc::allocations.load();
        const std::optional<Autoplay::Gesture> g = bot.Decide(*lm, runrig::kFrame);
        if (decided++ > 10) allocations += testalloc::allocations.load() - before;
        const int first = static_cast<int>(std::floor(FollowZ() / 1.5f)) - 1;
        if (kGateTile - first >= 0 && kGateTile - first < Autoplay::kHorizon) {
            const Autoplay::Row row = gateRow();
            if (!anyLit()) {
                if (!gate->active) {
                    sawDark = true;
                    EXPECT_FALSE(row.lanes[0].hard || row.lanes[1].hard || row.lanes[2].hard) << "nothing seen yet";
                }
            } else {
                sawBlocked = sawBlocked || row.lanes[1].hard;
                EXPECT_FALSE(row.lanes[0].hard) << "the left beam is dark as the runner passes";
                EXPECT_FALSE(row.lanes[2].hard) << "the right beam is dark as the runner passes";
            }
        }
        if (g == Autoplay::Gesture::left) Swipe(-200, 0);
        else if (g == Autoplay::Gesture::right) Swipe(200, 0);
        else if (g == Autoplay::Gesture::up) Swipe(0, 200);
        Frames(1);
    }
    EXPECT_TRUE(sawDark);
    EXPECT_TRUE(sawBlocked) << "the middle lane of the gate's row was blocked once the gate woke";
    EXPECT_FALSE(died);
    EXPECT_GE(FollowZ(), (kGateTile + 2) * 1.5f);
    EXPECT_NE(player->currentLane, 0);
    EXPECT_EQ(allocations, 0) << "the bot's frames reuse their buffers";
    EXPECT_GT(testalloc::allocations.load(), atStart) << "the counter sees the run's own allocations";
}

} // namespace
