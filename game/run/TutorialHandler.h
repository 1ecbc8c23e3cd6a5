#pragma once
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/EventLink.h"

namespace engine {
class Animator;
class Canvas;
class Text;
class Transform;
} // namespace engine
class GameplayManager;

// Instruction texts placed along a teaching level: each shows a few tiles ahead of the camera,
// may count the tiles down to its move, and carries the swipe direction's icon and word.
class TutorialHandler : public engine::Behaviour {
public:
    enum class Direction : int { none = 0, left = 1, right = 2, up = 3, down = 4 };

    struct TutorialText {
        engine::Ref<engine::Text> label;
        engine::Ref<engine::Animator> tutorialAnimator; // bool "Active"
        engine::Ref<engine::Transform> textTransform;
        Direction direction = Direction::none;
        bool countDown = false;
        int countDownIndex = -1; // last count shown
        std::string id;          // term; the finished text once started
    };

    engine::Ref<engine::Canvas> tutorialCanvas;
    engine::Ref<engine::Transform> tutorialCamera;
    std::vector<TutorialText> texts;
    engine::Ref<engine::Transform> playerCamera; // found at start
    std::string now;

    // "left", "right", "up", "down"; empty for none.
    static const char* DirectionName(Direction d);
    // The whole tiles between camera and text, less 3.
    static int CountFor(float textZ, float cameraZ);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void PlayerDied();
    void Restart();


private:
    // The label of `t` shows its text with the count `c` (the word for "now" at 0).
    void ShowCount(TutorialText& t, int c);

    engine::EventLink<GameplayManager> m_restart, m_died;
    std::string m_scratch; // reused for each shown count, so a run's counts build no new strings
};
