#pragma once
#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/run/Practice.h"
#include "game/ui/Popup.h"

// Sets up a practice of the selected level: where its runs start (the level's start, or one of
// the checkpoints its runs have reached before) and the tempo. Play starts it from the screen
// below, the main menu or the end screen.
class Popup_Practice : public Popup {
public:
    engine::Ref<engine::Text> levelLabel;
    // [0] the level's start, [i] checkpoint i; those past the furthest reached are hidden.
    std::vector<engine::Ref<engine::Button>> fromButtons;
    // One per Practice::kTempos, in that order.
    std::vector<engine::Ref<engine::Button>> tempoButtons;
    // The popup's window, and what it holds below the start points: a row of start points with
    // no button shown is taken out, and they move up by it.
    engine::Ref<engine::RectTransform> window;
    std::vector<engine::Ref<engine::RectTransform>> belowStartPoints;
    engine::Color chosenColor{0.2f, 0.72f, 0.42f, 1};
    engine::Color otherColor{0.4f, 0.34f, 0.78f, 1};

    Practice choice; // what Play starts

    void Setup() override;
    void Tick() override;

    void OnClickFrom(int checkpoint);
    void OnClickTempo(int index);
    void OnClickPlay();
    void OnClickClose();

    // The start points the selected level offers: its start and each checkpoint up to the
    // furthest its runs have reached, no more than the buttons there are.
    int StartPoints() const;


private:
    void ShowChoice();
    // Centres each row of start points on the ones shown and closes up the rows with none.
    void LayOutStartPoints(int points);
    struct Authored {
        std::vector<engine::Vector2> from, below;
        engine::Vector2 window;
    };
    std::optional<Authored> m_authored;
};
