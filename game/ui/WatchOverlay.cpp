/*
 * Polls ReplayWatch in every LateUpdate, showing or hiding the content object to match and copying
 * the progress into the bar's fill.
 */
#include "game/ui/WatchOverlay.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "game/replay/ReplayWatch.h"

void WatchOverlay::Start() {
    if (content) content->SetActive(false);
}

void WatchOverlay::LateUpdate() {
    const bool watching = ReplayWatch::Watching();
    // Compares first, so SetActive runs only when watching starts or stops.
    if (content && content->activeSelf() != watching) content->SetActive(watching);
    // After watching ends the fill keeps its last value until the next replay overwrites it.
    if (watching && progressFill) progressFill->fillAmount = ReplayWatch::Progress();
}

ENGINE_COMPONENT(WatchOverlay) {
    type.Base<engine::Behaviour>()
        .Field("content", &WatchOverlay::content)
        .Field("progressFill", &WatchOverlay::progressFill);
}
