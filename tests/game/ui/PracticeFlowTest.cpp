// The practice popup on the shipped start-up scene: from the level statistics to a run that is
// practice, at the chosen tempo, standing at the chosen checkpoint.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/input/Screen.h"
#include "engine/ui/Button.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "game/ui/Popup_Practice.h"
#include "game/ui/ScreenStates.h"

namespace {

class PracticeFlowTest : public ScreenStateTest<> {};

TEST_F(PracticeFlowTest, PlayStartsAPracticeRunAtTheChosenCheckpointAndTempo) {
    Open("en");
    PracticeSetup(2);
    ASSERT_EQ(ui->GetActivePopupID(), "POPUP_PRACTICE");
    auto* popup = Screen<Popup_Practice>("UI/Popup_Practice");
    ASSERT_NE(popup, nullptr);
    // The start and the two checkpoints reached before; nothing further.
    EXPECT_EQ(popup->StartPoints(), 3);
    for (int i = 0; i < static_cast<int>(popup->fromButtons.size()); ++i)
        EXPECT_EQ(popup->fromButtons[static_cast<std::size_t>(i)]->gameObject()->activeSelf(), i < 3) << i;
    popup->OnClickFrom(5); // not reached: ignored
    EXPECT_EQ(popup->choice.fromCheckpoint, 0);
    popup->OnClickFrom(2);
    popup->OnClickTempo(0);
    EXPECT_EQ(popup->choice, (Practice{0.5f, 2}));

    popup->OnClickPlay();
    Until([&] {
        const LevelManager* lm = LevelManager::Instance;
        return ui->GetActiveMenuID() == "MENU_INGAME" && lm && lm->GetLoadedLevel() && GameplayManager::Instance->StartedAtCheckpoint();
    });
    Settle();
    GameplayManager* gp = GameplayManager::Instance;
    ASSERT_TRUE(gp->IsPractice());
    EXPECT_EQ(*gp->practice, (Practice{0.5f, 2}));
    EXPECT_EQ(gp->checkpointReached, 2);
    LevelManager* lm = LevelManager::Instance;
    Level* level = lm->GetLoadedLevel();
    const int tile = engine::Mathf::RoundToInt(gp->GetCheckpointPercentage() * static_cast<float>(level->length));
    EXPECT_FLOAT_EQ(lm->player->followRoot->position().z, static_cast<float>(tile) * LevelManager::kTileLength);
    // The music is the stretched clip, twice as long, put where the checkpoint lies in it.
    ASSERT_TRUE(level->music && level->music->clip);
    EXPECT_NEAR(level->music->time(), static_cast<float>(tile) * 60.0f / level->levelBPM / 0.5f, 0.05f);

    gp->PlaySelectedLevel();
    Frames(30);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0.5f);
    EXPECT_GT(lm->player->followRoot->position().z, static_cast<float>(tile) * LevelManager::kTileLength);

    // Home ends the practice: the next run from the main menu is an ordinary one.
    Screen<Menu_Ingame>("UI/Menu_Ingame")->OnClickHome();
    Until([&] { return ui->GetActiveMenuID() == "MENU_MAINMENU"; });
    Settle();
    EXPECT_FALSE(gp->IsPractice());
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
}

// The start points are laid out for the count the level offers: each row is centred on its
// buttons, and a row with none is taken out, so that the tempo row follows the last start point
// as closely as with every checkpoint reached and the window is shorter by the row.
TEST_F(PracticeFlowTest, TheStartPointsAreLaidOutForTheirCount) {
    struct Case {
        const char* name;
        int reached, rows;
    } cases[] = {{"every checkpoint", 6, 2}, {"none", 0, 1}, {"one", 1, 1}, {"two", 2, 1}, {"three", 3, 2}};
    auto rectOf = [](engine::Component* c) { return c->gameObject()->GetComponent<engine::RectTransform>()->worldRect(); };
    float fullGap = 0, fullHeight = 0, rowPitch = 0;
    for (const Case& c : cases) {
        Open("en");
        if (HasFatalFailure()) return;
        PracticeSetup(c.reached);
        auto* popup = Screen<Popup_Practice>("UI/Popup_Practice");
        ASSERT_NE(popup, nullptr) << c.name;
        ASSERT_TRUE(popup->window && popup->belowStartPoints.size() == 4) << c.name;
        const engine::Rect window = popup->window->worldRect();
        std::vector<engine::Rect> shown;
        for (auto& b : popup->fromButtons)
            if (b->gameObject()->activeSelf()) shown.push_back(rectOf(b.get()));
        ASSERT_EQ(static_cast<int>(shown.size()), std::min(c.reached, 6) + 1) << c.name;
        float lowest = 1e9f;
        std::vector<float> rowTops;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const engine::Rect& r = shown[i];
            EXPECT_TRUE(r.x >= window.x && r.x + r.width <= window.x + window.width && r.y >= window.y &&
                        r.y + r.height <= window.y + window.height) << c.name << ": button " << i << " outside the window";
            for (std::size_t k = 0; k < i; ++k)
                EXPECT_FALSE(r.x < shown[k].x + shown[k].width && shown[k].x < r.x + r.width && r.y < shown[k].y + shown[k].height &&
                             shown[k].y < r.y + r.height)
                    << c.name << ": buttons " << k << " and " << i << " overlap";
            lowest = std::min(lowest, r.y);
            if (std::none_of(rowTops.begin(), rowTops.end(), [&](float t) { return std::fabs(t - r.y) < 0.5f; })) rowTops.push_back(r.y);
        }
        EXPECT_EQ(static_cast<int>(rowTops.size()), c.rows) << c.name;
        for (float top : rowTops) {
            float left = 1e9f, right = -1e9f;
            for (const engine::Rect& r : shown)
                if (std::fabs(r.y - top) < 0.5f) left = std::min(left, r.x), right = std::max(right, r.x + r.width);
            EXPECT_NEAR((left + right) * 0.5f, window.x + window.width * 0.5f, 0.5f) << c.name << ": a row off centre";
        }
        const engine::Rect tempoLabel = popup->belowStartPoints[0]->worldRect();
        const float gap = lowest - (tempoLabel.y + tempoLabel.height);
        if (c.reached == 6) {
            fullGap = gap;
            fullHeight = window.height;
            rowPitch = rowTops.size() == 2 ? std::fabs(rowTops[0] - rowTops[1]) : 0;
            ASSERT_GT(rowPitch, 0) << c.name;
            continue;
        }
        EXPECT_NEAR(gap, fullGap, 0.5f) << c.name << ": the tempo row does not follow the start points";
        EXPECT_NEAR(window.height, fullHeight - static_cast<float>(2 - c.rows) * rowPitch, 0.5f) << c.name;
        const engine::Rect play = popup->belowStartPoints[3]->worldRect();
        EXPECT_GE(play.y, window.y) << c.name << ": Play below the window";
        Reset();
    }
}

} // namespace
