#include "game/frame/Splash.h"

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"


void Splash::Awake() {
    engine::Object::DontDestroyOnLoad(gameObject());
    // The animation starts held: the launch screen and then the delay come first.
    if (splashAnimator) splashAnimator->speed = 0;
}

void Splash::Update() {
    engine::Animator* animator = splashAnimator.get();
    const float dt = engine::Time::deltaTime;
    if (!platformSplashFinished) {
        if (animator) animator->speed = 0;
    } else if (delay > 0 && !loaded) {
        delay -= dt;
    } else if (animator) {
        animator->speed = 1;
    }

    if (animator && animator->GetCurrentAnimatorStateInfo(0).IsName("Done")) {
        engine::Trace::Emit("splashDone", "Splash");
        engine::Object::Destroy(gameObject());
        return;
    }
    if (loaded) {
        if (delay > 0) delay -= dt;
        else if (animator) animator->SetBool("Loaded", true);
    }
}

// The loading routine resumes once per frame, after the frame's updates.
void Splash::LateUpdate() {
    if (!m_loading) return;
    if (!loadOperation) {
        // The scene manager has logged why; without the start-up scene the splash holds.
        m_loading = false;
        return;
    }
    if (!loadOperation->isDone()) return;
    m_loading = false;
    loaded = true;
    delay = 0.5f;
}

void Splash::StartLoading() {
    if (m_loading || loaded) return;
    loadOperation = engine::SceneManager::LoadSceneAsync("Startup", engine::LoadSceneMode::Single);
    m_loading = true;
}

ENGINE_COMPONENT(Splash) {
    type.Base<engine::Behaviour>()
        .Field("splashAnimator", &Splash::splashAnimator)
        .Field("delay", &Splash::delay)
        .Method("StartLoading", &Splash::StartLoading);
}
