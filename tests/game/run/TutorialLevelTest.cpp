/*
 * Checks the tutorial hints with the shipped data: first the localized terms, then a whole run of
 * Level_01. In the run, each frame reads the countdown of the hints and picks a gesture, from a
 * hint or from the bot. Start stores that gesture, Pump turns it into one touch event, and
 * RunFrame lets the game act on it. A single swipe can be under way at a time, and both sources
 * wait for it to end.
 */
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../frame/ManagerSlots.h"
#include "RunRig.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/ui/Text.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/Autoplay.h"
#include "game/run/TutorialHandler.h"
#include "platform/fake/FakePlatform.h"

namespace {

using runrig::kTile;
// A player swipes a quarter of a second after reading "now".
constexpr int kReactionFrames = 15;

// Reads one shipped language file into a map. Parsing is told not to throw, so a missing or broken
// file gives an empty map and the checks on its terms fail instead. Values that are not strings
// are left out.
std::map<std::string, std::string> Table(const std::string& language) {
    std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/localization/" + language + ".json");
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    std::map<std::string, std::string> out;
    if (j.is_object())
        for (const auto& [k, v] : j.items())
            if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

// Every hint of the shipped levels counts down and names its swipe, in every language.
TEST(TutorialTerms, EveryHintCountsDownAndShowsItsSwipe) {
    // The terms are looked up language by language, so a term missing in one of them is not hidden
    // by another.
    for (const char* language : {"en", "de", "pt-BR", "ja"}) {
        const auto table = Table(language);
        for (const char* term : {"TUTORIAL_HINT_LEFT", "TUTORIAL_HINT_RIGHT", "TUTORIAL_HINT_UP", "TUTORIAL_HINT_GLIDE",
                                 "TUTORIALNOW", "TUTORIAL_LEFT", "TUTORIAL_RIGHT", "TUTORIAL_UP", "TUTORIAL_DOWN"}) {
            SCOPED_TRACE(std::string(language) + " " + term);
            // Stops the test at a missing term, because table.at below would throw.
            ASSERT_TRUE(table.count(term));
            // rfind with position 0 tests for a prefix. The single words, such as TUTORIAL_LEFT,
            // only need to exist; the two placeholders are required in the hints.
            if (std::string(term).rfind("TUTORIAL_HINT_", 0) != 0) continue;
            EXPECT_NE(table.at(term).find("<DIRECTION>"), std::string::npos);
            EXPECT_NE(table.at(term).find("<TIME>"), std::string::npos);
        }
    }
}

// The first level played by its hints: whenever a hint is up, the runner does what it says, a
// reaction time after it says "now", and nothing else; between hints the bot plays. Following
// the hints never kills the runner, and each hint shows its swipe and its count.
class TutorialLevelTest : public ::testing::Test {
protected:
    FakePlatform fakes;

    // Slots and world left by other tests are cleared first, and the loop starts last, when the
    // preferences and the language table are filled.
    void SetUp() override {
        ClearManagerSlots();
        runrig::ResetWorld();
        engine::SceneManager::RegisterSceneBuilder("Level_01", nullptr);
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        // The real English table is used, so the labels compared at the end are the shipped texts.
        fakes.localization.tables["en"] = Table("en");
        // The log messages of a full run are dropped. TearDown takes this sink out again, or later
        // suites would log nothing.
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        runrig::StartLoop();
    }
    void TearDown() override {
        runrig::ResetWorld();
        ClearManagerSlots();
        engine::Log::SetSink(nullptr);
    }

    // One swipe: down, past the threshold on the next frame, up on the one after.
    struct Swipe {
        engine::Vector2 dir;
        // The next event to send: 0 touch-down, 1 move, 2 touch-up.
        int step = 0;
    };
    // Empty while no finger is down. Whoever calls Start checks this first, since a new swipe
    // would overwrite one whose touch-up is still to come.
    std::optional<Swipe> swipe;
    // Maps a gesture to a unit vector with y pointing up. Whatever is not left, right or up
    // becomes a downward swipe.
    void Start(Autoplay::Gesture g) {
        using G = Autoplay::Gesture;
        swipe = Swipe{g == G::left ? engine::Vector2(-1, 0) : g == G::right ? engine::Vector2(1, 0)
                      : g == G::up ? engine::Vector2(0, 1) : engine::Vector2(0, -1)};
    }
    // Sends at most one event per call, so a swipe takes three frames: down at the centre, a move
    // 200 pixels along its direction, then up at that same point. After the third the swipe is
    // cleared.
    void Pump() {
        if (!swipe) return;
        const engine::Vector2 centre(engine::Screen::width * 0.5f, engine::Screen::height * 0.5f);
        const engine::Vector2 at = centre + swipe->dir * 200.0f;
        const auto type = swipe->step == 0 ? engine::InputEventType::TouchDown
                          : swipe->step == 1 ? engine::InputEventType::TouchMove : engine::InputEventType::TouchUp;
        // The three events share one finger id, so they form a single touch.
        engine::Input::PushTouch(type, 7, swipe->step == 0 ? centre : at);
        if (++swipe->step > 2) swipe.reset();
    }
};

TEST_F(TutorialLevelTest, FollowingTheHintsOfLevelOneNeverKills) {
    ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
    LevelManager* lm = LevelManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    ASSERT_TRUE(lm && gp && lm->player);
    Player* player = lm->player.get();
    lm->CheckLoadedLevel("Level_01");
    // Loading goes on over several frames. The limit makes a level that does not load fail at the
    // next check instead of hanging.
    for (int i = 0; i < 30 && !lm->GetLoadedLevel(); ++i) engine::Application::RunFrame();
    ASSERT_NE(lm->GetLoadedLevel(), nullptr);
    TutorialHandler* tutorial = lm->GetLoadedLevel()->GetComponent<TutorialHandler>();
    ASSERT_NE(tutorial, nullptr);
    // The number and the order matter: the words compared at the end are listed as right, left,
    // up.
    ASSERT_EQ(tutorial->texts.size(), 3u) << "right, left and up";
    bool died = false;
    gp->PlayerDied.Subscribe([&] { died = true; });
    for (int i = 0; i < 5; ++i) engine::Application::RunFrame();
    gp->PlaySelectedLevel();

    // What was observed of one hint. nowFrame stays -1 until the countdown ends, and counts takes
    // a value only when it differs from the last one.
    struct Seen {
        int nowFrame = -1;
        bool swiped = false;
        std::string nowText;
        std::vector<int> counts;
    };
    std::vector<Seen> seen(tutorial->texts.size());
    // The z of the farthest hint. The run ends three tiles beyond it, on a death, or after 3600
    // frames, which is a minute at sixty frames a second.
    float lastHint = 0;
    for (const auto& t : tutorial->texts) lastHint = std::max(lastHint, t.textTransform->position().z);
    Autoplay::Bot bot;
    int frame = 0;
    while (!died && player->followRoot->localPosition.z < lastHint + 3 * kTile && frame < 60 * 60) {
        const float z = player->followRoot->localPosition.z;
        bool hintUp = false;
        for (std::size_t i = 0; i < tutorial->texts.size(); ++i) {
            const TutorialHandler::TutorialText& t = tutorial->texts[i];
            Seen& s = seen[i];
            // The window reaches from 9 tiles before the text, one tile before the count starts at
            // 8, to 2.5 tiles after it. Inside it the bot stays silent, so a survival is owed to
            // the hint.
            const float textZ = t.textTransform->position().z;
            // From before it shows until the obstacle it is about lies behind the runner, the
            // hint alone decides.
            if (z > textZ - 9 * kTile && z < textZ + 2.5f * kTile) hintUp = true;
            if (t.countDownIndex >= 1 && (s.counts.empty() || s.counts.back() != t.countDownIndex))
                s.counts.push_back(t.countDownIndex);
            // An index of 0 means "now" only once a count has been seen, so a zero read before the
            // countdown is not taken for it. The label is copied in that very frame.
            if (t.countDownIndex == 0 && !s.counts.empty() && s.nowFrame < 0) {
                s.nowFrame = frame;
                s.nowText = t.label ? t.label->text : "";
            }
            // With "now" in frame 100 the swipe starts in frame 115 at the earliest. If another
            // one is still under way, swiped stays false and the next frame tries again.
            if (s.nowFrame >= 0 && !s.swiped && frame >= s.nowFrame + kReactionFrames && !swipe) {
                using G = Autoplay::Gesture;
                const G g = t.direction == TutorialHandler::Direction::left    ? G::left
                            : t.direction == TutorialHandler::Direction::right ? G::right
                            : t.direction == TutorialHandler::Direction::up    ? G::up
                                                                               : G::down;
                Start(g);
                s.swiped = true;
            }
        }
        // The bot decides only between hints, with no swipe under way and while the run is being
        // played.
        if (!hintUp && !swipe && gp->GetGameplayState() == GameplayState::playing)
            if (const auto g = bot.Decide(*lm, runrig::kFrame)) Start(*g);
        // The event must be pushed before RunFrame, so that this frame already reads it.
        Pump();
        engine::Application::RunFrame();
        ++frame;
    }
    EXPECT_FALSE(died) << "the runner died at tile " << player->followRoot->localPosition.z / kTile;
    const char* words[] = {"<sprite name=right> Swipe right\n", "<sprite name=left> Swipe left\n", "<sprite name=up> Swipe up\n"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("hint " + std::to_string(i + 1));
        EXPECT_TRUE(seen[i].swiped);
        // Equality with the full list proves that no tile is skipped, repeated or counted out of
        // order.
        EXPECT_EQ(seen[i].counts, (std::vector<int>{5, 4, 3, 2, 1})) << "counted down tile by tile";
        // The label must begin with the icon, the word and the line break, which shows that
        // <DIRECTION> was replaced at the front of the hint.
        EXPECT_EQ(seen[i].nowText.rfind(words[i], 0), 0u) << seen[i].nowText;
        EXPECT_NE(seen[i].nowText.find("Now!"), std::string::npos) << seen[i].nowText;
    }
}

} // namespace
