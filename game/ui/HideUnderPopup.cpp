/*
 * Each LateUpdate moves the canvas group's alpha one step towards 0 or 1, clamped so that it stops
 * exactly there.
 */
#include "game/ui/HideUnderPopup.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "game/ui/UIManager.h"

void HideUnderPopup::LateUpdate() {
    auto* group = gameObject()->GetComponent<engine::CanvasGroup>();
    if (!group) return;
    const bool covered = UIManager::Instance && UIManager::Instance->IsAnyPopupActive();
    const float target = covered ? 0.0f : 1.0f;
    // Unscaled time keeps the fade running at time scale 0. With 0.15 s, a frame of 0.03 s moves
    // alpha by 0.2; zero or less jumps at once.
    const float step = fadeSeconds > 0 ? engine::Time::unscaledDeltaTime / fadeSeconds : 1.0f;
    group->alpha = group->alpha < target ? std::min(target, group->alpha + step) : std::max(target, group->alpha - step);
}

ENGINE_COMPONENT(HideUnderPopup) { type.Base<engine::Behaviour>().Field("fadeSeconds", &HideUnderPopup::fadeSeconds); }
