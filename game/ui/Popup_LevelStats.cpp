/*
 * Shows the statistics of the selected level and, on a second tab, the totals over all available
 * levels. Setup fills both tabs at once, so changing tabs later just flips the animator flag, the
 * title and the run buttons. The text builders are shared by both tabs. Background sprites go
 * through LoadInto and Release, which remember the loaded path so that it can be unloaded on
 * disable or before the next load. Watch, practice and share are passed on to other parts of the
 * game.
 */
#include "game/ui/Popup_LevelStats.h"

#include "engine/core/Log.h"
#include "game/replay/ReplayWatch.h"

#include <cctype>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Sprite.h"
#include "game/frame/GameKeys.h"
#include "game/run/ShareImage.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

using ScreenText::Term;

// Splits seconds into hours, minutes and seconds: 3725 gives 1, 2 and 5. Hours do not wrap into
// days, so 90000 gives 25, and a negative time counts as 0. The units are set smaller than the
// numbers.
std::string Popup_LevelStats::TimeText(long long s) {
    if (s < 0) s = 0;
    return std::to_string(s / 3600) + "<size=-20>" + Term("TIME_HOURS") + "</size> " + std::to_string((s % 3600) / 60) +
           "<size=-20>" + Term("TIME_MINUTES") + "</size> " + std::to_string(s % 60) + "<size=-20>" + Term("TIME_SECONDS") +
           "</size>";
}

std::string Popup_LevelStats::StatsBlock(long long seconds, long long retries, long long checkpoints, long long shields) {
    auto line = [](const char* term, const std::string& amount) {
        // The closing color tag travels in with the amount, so the words before the placeholder
        // are yellow and the amount is not. A term therefore needs "<AMOUNT>": without it neither
        // the number nor the closing tag gets in.
        return "<color=yellow>" + ScreenText::Replace(Term(term), "<AMOUNT>", "</color>" + amount) + "\n";
    };
    return line("POPUP_LEVELSTATS_TIME", TimeText(seconds)) + line("POPUP_LEVELSTATS_RETRIES", std::to_string(retries)) +
           line("POPUP_LEVELSTATS_CHECKPOINTS", std::to_string(checkpoints)) +
           line("POPUP_LEVELSTATS_SHIELDS", std::to_string(shields));
}

std::string Popup_LevelStats::CollectablesLine(long long diamonds, long long diamondTotal, long long crowns, long long crownTotal) {
    return std::to_string(diamonds) + "/" + std::to_string(diamondTotal) + " <sprite name=diamond>          " +
           std::to_string(crowns) + "/" + std::to_string(crownTotal) + " <sprite name=crown>";
}

void Popup_LevelStats::Initialize() { Popup::Initialize(); }

void Popup_LevelStats::LoadInto(engine::Image* image, const std::string& path, std::string& remembered) {
    // Frees the previous sprite first; overwriting the remembered path would lose the only record
    // of what to unload.
    Release(image, remembered);
    auto sprite = engine::Resources::Load<engine::Sprite>(path);
    // On failure the path stays empty, so Release has nothing to undo. The image is then blank if
    // a sprite had been loaded through here before, else it keeps what it had.
    if (!sprite) return;
    remembered = path;
    if (image) image->sprite = sprite;
}

void Popup_LevelStats::Release(engine::Image* image, std::string& remembered) {
    // An empty path means nothing is held, which makes repeated calls harmless.
    if (remembered.empty()) return;
    // Detached before the unload, so the image does not keep a sprite that has been given back.
    if (image) image->sprite = nullptr;
    engine::Resources::Unload(remembered);
    remembered.clear();
}

void Popup_LevelStats::Setup() {
    Popup::Setup();
    GameManager* gm = GameManager::Instance;
    // Has to be set before ShowRunButtons below, which reads it to decide on the watch button.
    // BestFile is given the index plus one, so index 0 asks for level 1.
    m_watchFile = gm ? ReplayWatch::BestFile(gm->GetSelectedLevelIndex() + 1) : std::string();
    ScreenText::Set(titleLabel.get(), Term("POPUP_LEVELSTATS_TITLE"));
    if (levelPlayedRoot) levelPlayedRoot->SetActive(true);
    // Every opening starts on the single-level tab, even if the totals were showing when it last
    // closed.
    if (categoryAnimator) categoryAnimator->SetBool("Combined", false);
    ShowRunButtons(false);
    if (!gm) return;
    const int dPer = gm->diamondsPerLevel, cPer = gm->crownsPerLevel;
    // Without a selected level this tab keeps its former texts, and the totals below are still
    // filled.
    if (const GameManager::Level* l = gm->GetSelectedLevel()) {
        ScreenText::Set(nameAndPercentLabel.get(), "<color=black><size=-90>" + l->name + "<color=white></size>\n" +
                                                       std::to_string(ScreenText::RoundEven(l->percentageCompleted * 100.0)) + "%");
        ScreenText::Set(collectablesLabel.get(), CollectablesLine(l->diamondsCollected, dPer, l->crownsCollected, cPer));
        if (perfectRunBadge) perfectRunBadge->SetActive(l->perfectRunCompleted);
        ScreenText::Set(statsLabel.get(), StatsBlock(l->timeSpentInSeconds, l->totalRetries, l->checkpointsUsed, l->shieldsUsed));
        std::string id = l->levelId;
        // The sprite path uses the level id in upper case.
        for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        LoadInto(backgroundImage.get(), "UI/BackgroundIcons/" + id, loadedSprite);
    }
    long long n = 0, retries = 0, diamonds = 0, crowns = 0, seconds = 0, shields = 0, checkpoints = 0, perfect = 0;
    double percent = 0;
    for (const GameManager::Level& l : gm->GetLevels()) {
        // Levels not yet available count neither in the sums nor in n, so they do not lower the
        // mean or raise the maximum.
        if (l.notYetAvailable) continue;
        ++n;
        retries += l.totalRetries;
        diamonds += l.diamondsCollected;
        crowns += l.crownsCollected;
        seconds += l.timeSpentInSeconds;
        shields += l.shieldsUsed;
        checkpoints += l.checkpointsUsed;
        perfect += l.perfectRunCompleted ? 1 : 0;
        percent += l.percentageCompleted;
    }
    ScreenText::Set(combinedPerfectRunAmount.get(), std::to_string(perfect) + "/" + std::to_string(n));
    // No available level: 0 % rather than a division by zero.
    const long long meanPercent = n > 0 ? ScreenText::RoundEven(percent / static_cast<double>(n) * 100.0) : 0;
    ScreenText::Set(combinedPercentLabel.get(),
                    "<color=black><size=-90>Vorlen<color=white></size>\n" + std::to_string(meanPercent) + " %");
    // The maximum scales with the number of available levels: 10 diamonds per level and 3 levels
    // make a total of 30.
    ScreenText::Set(combinedCollectablesLabel.get(), CollectablesLine(diamonds, dPer * n, crowns, cPer * n));
    LoadInto(combinedBackgroundImage.get(), "UI/BackgroundIcons/Combined", combinedLoadedSprite);
    ScreenText::Set(combinedStatsLabel.get(), StatsBlock(seconds, retries, checkpoints, shields));
}

void Popup_LevelStats::OnDisable() {
    Release(backgroundImage.get(), loadedSprite);
    Release(combinedBackgroundImage.get(), combinedLoadedSprite);
}

void Popup_LevelStats::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

void Popup_LevelStats::OnClickWatch() {
    // Empty when there is no GameManager or BestFile gave no name; the button is hidden then too.
    if (m_watchFile.empty()) return;
    std::string why;
    // Start reports failure through its result and puts the reason in why; the popup stays as it
    // is.
    if (!ReplayWatch::Start(m_watchFile, why)) engine::Log::Warning("the replay cannot be watched: " + why);
}

void Popup_LevelStats::OnClickClose() {
    if (currentState != State::popOut) PopOut();
}

void Popup_LevelStats::OnClickShare() {
    GameManager* gm = GameManager::Instance;
    const GameManager::Level* level = gm ? gm->GetSelectedLevel() : nullptr;
    // Needs both a selected level and a ShareImage instance, else the tap is ignored.
    if (level && ShareImage::Instance) ShareImage::Instance->ShareLevelStats(*level);
}

void Popup_LevelStats::OnClickShareCombined() {
    if (ShareImage::Instance) ShareImage::Instance->ShareCombinedStats();
}

// The practice popup takes this one's place.
void Popup_LevelStats::OnClickPractice() {
    if (currentState != State::popOut && UIManager::Instance) UIManager::Instance->PopIn("POPUP_PRACTICE", false);
}

void Popup_LevelStats::OnClickCombined() {
    // The numbers of this tab were computed in Setup and are not read again here.
    if (categoryAnimator) categoryAnimator->SetBool("Combined", true);
    ScreenText::Set(titleLabel.get(), Term("POPUP_LEVELSTATS_TITLECOMB"));
    ShowRunButtons(true);
}

void Popup_LevelStats::OnClickSeparate() {
    if (categoryAnimator) categoryAnimator->SetBool("Combined", false);
    ScreenText::Set(titleLabel.get(), Term("POPUP_LEVELSTATS_TITLE"));
    ShowRunButtons(false);
}

// Practice and Watch belong to one level: the totals tab has none to offer them for.
void Popup_LevelStats::ShowRunButtons(bool totals) {
    GameManager* gm = GameManager::Instance;
    const GameManager::Level* l = gm ? gm->GetSelectedLevel() : nullptr;
    // Shown for a level that has a replay file; m_watchFile dates from Setup, so a replay saved
    // later appears at the next opening.
    if (watchButton) watchButton->SetActive(!totals && !m_watchFile.empty());
    // Practice needs no replay, but a selected level that is already available.
    if (practiceButton) practiceButton->SetActive(!totals && l && !l->notYetAvailable);
}

ENGINE_COMPONENT(Popup_LevelStats) {
    type.Base<Popup>()
        .Field("levelPlayedRoot", &Popup_LevelStats::levelPlayedRoot)
        .Field("titleLabel", &Popup_LevelStats::titleLabel)
        .Field("nameAndPercentLabel", &Popup_LevelStats::nameAndPercentLabel)
        .Field("collectablesLabel", &Popup_LevelStats::collectablesLabel)
        .Field("statsLabel", &Popup_LevelStats::statsLabel)
        .Field("backgroundImage", &Popup_LevelStats::backgroundImage)
        .Field("perfectRunBadge", &Popup_LevelStats::perfectRunBadge)
        .Field("combinedPercentLabel", &Popup_LevelStats::combinedPercentLabel)
        .Field("combinedCollectablesLabel", &Popup_LevelStats::combinedCollectablesLabel)
        .Field("combinedStatsLabel", &Popup_LevelStats::combinedStatsLabel)
        .Field("combinedPerfectRunAmount", &Popup_LevelStats::combinedPerfectRunAmount)
        .Field("combinedBackgroundImage", &Popup_LevelStats::combinedBackgroundImage)
        .Field("categoryAnimator", &Popup_LevelStats::categoryAnimator)
        .Field("shareButton", &Popup_LevelStats::shareButton)
        .Field("watchButton", &Popup_LevelStats::watchButton)
        .Field("shareCombinedButton", &Popup_LevelStats::shareCombinedButton)
        .Field("practiceButton", &Popup_LevelStats::practiceButton)
        .Method("OnClickClose", &Popup_LevelStats::OnClickClose)
        .Method("OnClickShare", &Popup_LevelStats::OnClickShare)
        .Method("OnClickWatch", &Popup_LevelStats::OnClickWatch)
        .Method("OnClickShareCombined", &Popup_LevelStats::OnClickShareCombined)
        .Method("OnClickCombined", &Popup_LevelStats::OnClickCombined)
        .Method("OnClickSeparate", &Popup_LevelStats::OnClickSeparate)
        .Method("OnClickPractice", &Popup_LevelStats::OnClickPractice);
}
