// The practice popup on the shipped start-up scene: from the level statistics to a run that is
// practice, at the chosen tempo, standing at the chosen checkpoint.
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

class PracticeFlowTest : public ::testing::Test, public ScreenStateRig {
protected:
    void SetUp() override { engine::Log::SetSink([](engine::LogLevel, std::string_view) {}); }
    void TearDown() override {
        Reset();
        engine::Screen::ResetToDefault();
        Platform::localization = &fakes.localization;
        engine::Log::SetSink(nullptr);
    }
};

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

} // namespace
