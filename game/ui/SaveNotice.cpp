/*
 * Watches the two save stores each frame and shows one of two notices for a limited time. Update
 * first runs down the notice on screen, then reacts to a change in whether writes are waiting. The
 * recovery notice is owed only after the failing one was shown.
 */
#include "game/ui/SaveNotice.h"

#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "platform/CloudStore.h"
#include "platform/Platform.h"
#include "platform/Prefs.h"

// A store that is not installed counts as having nothing waiting.
bool SaveNotice::WritesWaiting() {
    return (Platform::prefs && Platform::prefs->WritesWaiting()) ||
           (Platform::cloud && Platform::cloud->WritesWaiting());
}

void SaveNotice::Start() {
    if (failingNotice) failingNotice->SetActive(false);
    if (savedNotice) savedNotice->SetActive(false);
}

// Shows one notice at a time, since each is switched by comparison with the argument; null hides
// both.
void SaveNotice::Show(engine::GameObject* notice, float seconds) {
    if (failingNotice) failingNotice->SetActive(notice == failingNotice.get());
    if (savedNotice) savedNotice->SetActive(notice == savedNotice.get());
    m_left = seconds;
}

void SaveNotice::Update() {
    if (m_left > 0) {
        // Unscaled time lets the notice expire even while the game is paused.
        m_left -= engine::Time::unscaledDeltaTime;
        if (m_left <= 0) Show(nullptr, 0);
    }
    const bool waiting = WritesWaiting();
    // Each is said once a session: a disk that keeps failing and recovering does not nag.
    if (waiting && !m_told) {
        m_told = true;
        m_owesSaved = true;
        engine::Trace::Emit("notice", "saveFailing");
        Show(failingNotice.get(), failingSeconds);
    } else if (!waiting && m_owesSaved) {
        m_owesSaved = false;
        engine::Trace::Emit("notice", "savedAgain");
        Show(savedNotice.get(), savedSeconds);
    }
}

ENGINE_COMPONENT(SaveNotice) {
    type.Base<engine::Behaviour>()
        .Field("failingNotice", &SaveNotice::failingNotice)
        .Field("savedNotice", &SaveNotice::savedNotice)
        .Field("failingSeconds", &SaveNotice::failingSeconds)
        .Field("savedSeconds", &SaveNotice::savedSeconds);
}
