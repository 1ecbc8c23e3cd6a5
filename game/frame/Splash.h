#pragma once
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"

namespace engine {
class Animator;
}

// The first scene's animation; loads "Startup" behind it and destroys itself when done.
class Splash : public engine::Behaviour {
public:
    // The platform's own launch screen; the desktop has none, so it counts as finished.
    static inline bool platformSplashFinished = true;

    engine::Ref<engine::Animator> splashAnimator; // layer 0 ends in "Done"; bool "Loaded"
    bool loaded = false;
    std::shared_ptr<engine::AsyncOperation> loadOperation;
    float delay = 1;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    // Bound to the animation's loading point.
    void StartLoading();


private:
    bool m_loading = false;
};
