/*
 * Asks the player to continue from a checkpoint or give up the run. Either answer hands
 * GameplayManager a new state and then pops the popup out; the back key counts as giving up. Both
 * handlers return early during popOut, so one opening yields one decision.
 */
#include "game/ui/Popup_Checkpoint.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/frame/GameKeys.h"
#include "game/run/GameplayManager.h"
#include "game/ui/ScreenText.h"

void Popup_Checkpoint::Setup() {
    Popup::Setup();
    if (freeButtonRoot) freeButtonRoot->SetActive(true);
    // A fraction: 0.42 is shown as "42%". Without a GameplayManager the text says 0%.
    const float p = GameplayManager::Instance ? GameplayManager::Instance->GetCheckpointPercentage() : 0;
    ScreenText::Set(descLabel.get(), ScreenText::Replace(ScreenText::Term("POPUP_CHECKPOINTS_DESC"), "<PERCENTAGE>",
                                                         std::to_string(ScreenText::RoundEven(p * 100.0)) + "%"));
    ScreenText::Set(useCheckpointLabel.get(), ScreenText::Term("BUTTON_USENOW"));
    // Game time runs at normal speed while the popup is open, whatever scale was set before it.
    engine::Time::timeScale = 1;
}

void Popup_Checkpoint::Tick() {
    Popup::Tick();
    // Back is a refusal here, not a mere dismissal: it sets the run to dead.
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

// A decision taken while the popup already closes (a second tap, Escape) would decide twice.
void Popup_Checkpoint::OnClickUseCheckpoint() {
    if (currentState == State::popOut) return;
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::useCheckpoint);
    PopOut();
}

void Popup_Checkpoint::OnClickClose() {
    if (currentState == State::popOut) return;
    engine::Time::timeScale = 1;
    if (GameplayManager::Instance) GameplayManager::Instance->SetState(GameplayState::dead);
    PopOut();
}

ENGINE_COMPONENT(Popup_Checkpoint) {
    type.Base<Popup>()
        .Field("descLabel", &Popup_Checkpoint::descLabel)
        .Field("useCheckpointLabel", &Popup_Checkpoint::useCheckpointLabel)
        .Field("freeButtonRoot", &Popup_Checkpoint::freeButtonRoot)
        .Method("OnClickUseCheckpoint", &Popup_Checkpoint::OnClickUseCheckpoint)
        .Method("OnClickClose", &Popup_Checkpoint::OnClickClose);
}
