// `--level N` without --autoplay: level N opens as the main menu's Play opens it (the level is
// selected and loaded, the in-game menu moves in) and the run waits for the player's swipe up.
// `--level NAME` does the same for a level outside the catalogue, such as the test level.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "game/ui/PlayLevelAction.h"

#include "engine/app/Application.h"
#include "engine/scene/SceneManager.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/run/LevelManager.h"
#include "game/run/Practice.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/UIManager.h"

namespace {

// A level played by name ("--level test" plays "Level_Test"): its scene is loaded beside the
// start-up scene as a catalogue level's is, with a record of its own outside the catalogue.
std::optional<int> PlayNamedLevel(const std::string& name, std::optional<Practice> practice) {
    std::string title = name;
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    const std::string sceneName = "Level_" + title;
    if (!engine::SceneManager::SceneExists(sceneName)) {
        std::fprintf(stderr, "vorlen: --level %s: there is no level scene \"%s\"\n", name.c_str(), sceneName.c_str());
        return 2;
    }
    auto level = std::make_shared<GameManager::Level>();
    level->levelId = "LEVEL_" + title;
    level->name = title;
    auto done = std::make_shared<bool>(false);
    auto seen = std::make_shared<int>(0);
    engine::Application::AddPostUpdateHook([sceneName, level, done, seen, practice] {
        if (*done) return;
        GameManager* gm = GameManager::Instance;
        UIManager* ui = UIManager::Instance;
        if (!gm || !ui || !LevelManager::Instance) return;
        if ((*seen)++ < 1 || ui->IsAnyMenuInTransition()) return;
        *done = true;
        gm->SelectLevel(level.get(), false);
        if (practice && GameplayManager::Instance) GameplayManager::Instance->SetPractice(practice);
        LevelManager::Instance->CheckLoadedLevel(sceneName);
        ui->PushIn("MENU_INGAME");
    });
    return std::nullopt;
}

} // namespace

std::optional<int> PlayLevelAction(const GameOptions& o) {
    const std::optional<Practice> practice = Practice::FromOptions(o);
    if (!o.levelName.empty()) return PlayNamedLevel(o.levelName, practice);
    const int number = o.level.value_or(1);
    const std::string sceneName = GameManager::LevelSceneName(number - 1);
    if (number < 1 || number > 99 || !engine::SceneManager::SceneExists(sceneName)) {
        std::fprintf(stderr, "vorlen: --level %d: there is no level scene \"%s\"\n", number, sceneName.c_str());
        return 2;
    }
    auto done = std::make_shared<bool>(false);
    // After the start-up scene's managers have started; one frame later than that so the
    // start-up menu request comes first.
    auto seen = std::make_shared<int>(0);
    engine::Application::AddPostUpdateHook([number, done, seen, practice] {
        if (*done) return;
        GameManager* gm = GameManager::Instance;
        UIManager* ui = UIManager::Instance;
        if (!gm || !ui || gm->GetLevels().empty()) return;
        if ((*seen)++ < 1) return;
        // A request while the start-up menu moves in would wait for a move out that never comes.
        if (ui->IsAnyMenuInTransition()) return;
        *done = true;
        auto& levels = gm->GetLevels();
        if (number > static_cast<int>(levels.size()) || levels[static_cast<std::size_t>(number - 1)].notYetAvailable) {
            throw std::runtime_error("--level " + std::to_string(number) + " is not a playable level of the catalogue");
        }
        if (practice && GameplayManager::Instance) GameplayManager::Instance->SetPractice(practice);
        // Through the carousel's Play when it is shown, so its own switch of background does
        // not follow the level's in.
        if (auto* menu = dynamic_cast<Menu_MainMenu*>(ui->activeMenu.menu.get())) {
            menu->PlayLevelAt(number - 1);
            if (menu->clickedPlay) return;
        }
        gm->SelectLevel(&levels[static_cast<std::size_t>(number - 1)], true);
        ui->PushIn("MENU_INGAME");
    });
    return std::nullopt;
}
