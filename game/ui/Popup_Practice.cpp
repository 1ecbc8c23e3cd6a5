#include "game/ui/Popup_Practice.h"

#include <algorithm>

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/run/GameplayManager.h"
#include "game/ui/Menu_Endscreen.h"
#include "game/ui/Menu_MainMenu.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

namespace {

void Tint(engine::Button* b, const engine::Color& c) {
    if (!b) return;
    if (auto* image = b->gameObject()->GetComponent<engine::Image>()) image->color = c;
}

} // namespace

int Popup_Practice::StartPoints() const {
    const GameManager* gm = GameManager::Instance;
    const GameManager::Level* l = gm ? gm->GetSelectedLevel() : nullptr;
    const int reached = l ? std::max(0, l->checkpointsReached) : 0;
    return std::min(reached + 1, static_cast<int>(fromButtons.size()));
}

void Popup_Practice::Setup() {
    Popup::Setup();
    const GameManager* gm = GameManager::Instance;
    const GameManager::Level* l = gm ? gm->GetSelectedLevel() : nullptr;
    ScreenText::Set(levelLabel.get(), l ? l->name : std::string());
    const GameplayManager* gp = GameplayManager::Instance;
    // Opened again during a practice, it offers that practice.
    choice = gp && gp->practice ? *gp->practice : Practice{};
    if (choice.fromCheckpoint >= StartPoints()) choice.fromCheckpoint = 0;
    const int points = StartPoints();
    for (int i = 0; i < static_cast<int>(fromButtons.size()); ++i)
        if (engine::Button* b = fromButtons[static_cast<std::size_t>(i)].get()) b->gameObject()->SetActive(i < points);
    ShowChoice();
}

void Popup_Practice::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

void Popup_Practice::ShowChoice() {
    for (int i = 0; i < static_cast<int>(fromButtons.size()); ++i)
        Tint(fromButtons[static_cast<std::size_t>(i)].get(), i == choice.fromCheckpoint ? chosenColor : otherColor);
    for (int i = 0; i < static_cast<int>(tempoButtons.size()) && i < Practice::kTempoCount; ++i)
        Tint(tempoButtons[static_cast<std::size_t>(i)].get(), Practice::kTempos[i] == choice.tempo ? chosenColor : otherColor);
}

void Popup_Practice::OnClickFrom(int checkpoint) {
    if (checkpoint < 0 || checkpoint >= StartPoints()) return;
    choice.fromCheckpoint = checkpoint;
    ShowChoice();
}

void Popup_Practice::OnClickTempo(int index) {
    if (index < 0 || index >= Practice::kTempoCount) return;
    choice.tempo = Practice::kTempos[index];
    ShowChoice();
}

// As the Play of the screen below starts a run, then the run is practice.
void Popup_Practice::OnClickPlay() {
    if (currentState == State::popOut) return;
    UIManager* ui = UIManager::Instance;
    GameplayManager* gp = GameplayManager::Instance;
    if (!ui || !gp) return;
    PopOut();
    engine::Behaviour* below = ui->GetActiveMenu().menu.get();
    if (auto* end = dynamic_cast<Menu_Endscreen*>(below)) end->OnClickPlay();
    else if (auto* main = dynamic_cast<Menu_MainMenu*>(below)) main->OnClickPlay();
    else return;
    gp->SetPractice(choice);
}

void Popup_Practice::OnClickClose() {
    if (currentState != State::popOut) PopOut();
}

ENGINE_COMPONENT(Popup_Practice) {
    type.Base<Popup>()
        .Field("levelLabel", &Popup_Practice::levelLabel)
        .Field("fromButtons", &Popup_Practice::fromButtons)
        .Field("tempoButtons", &Popup_Practice::tempoButtons)
        .Field("chosenColor", &Popup_Practice::chosenColor)
        .Field("otherColor", &Popup_Practice::otherColor)
        .Method("OnClickFrom", &Popup_Practice::OnClickFrom)
        .Method("OnClickTempo", &Popup_Practice::OnClickTempo)
        .Method("OnClickPlay", &Popup_Practice::OnClickPlay)
        .Method("OnClickClose", &Popup_Practice::OnClickClose);
}
