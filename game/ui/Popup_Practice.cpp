/*
 * Lets the player pick a start point and a tempo, then starts a run through the menu underneath
 * and marks it as practice. Setup takes over a practice already in progress or a default one,
 * limits it to what the selected level offers, hides the buttons beyond that and closes the gaps.
 * The click handlers change the shared choice and recolour the buttons from it. StartPoints is the
 * one limit used for showing, for laying out and for accepting a tap.
 */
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

// Colours the image on the button's own object; a missing button or image is skipped, so unfilled
// slots do no harm.
void Tint(engine::Button* b, const engine::Color& c) {
    if (!b) return;
    if (auto* image = b->gameObject()->GetComponent<engine::Image>()) image->color = c;
}

} // namespace

// The level's start counts as one point, so two checkpoints reached with six buttons give min(3,
// 6) = 3, and valid indices are 0 to 2. With no level selected, or a negative count, only the
// start remains.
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
    // The practice carried over may start further on than the selected level allows, in which case
    // it falls back to the level's start.
    if (choice.fromCheckpoint >= StartPoints()) choice.fromCheckpoint = 0;
    const int points = StartPoints();
    for (int i = 0; i < static_cast<int>(fromButtons.size()); ++i)
        if (engine::Button* b = fromButtons[static_cast<std::size_t>(i)].get()) b->gameObject()->SetActive(i < points);
    LayOutStartPoints(points);
    ShowChoice();
}

// Positions are worked out from the authored layout each time, never from the last result, so
// opening the popup for different levels does not add up shifts.
void Popup_Practice::LayOutStartPoints(int points) {
    auto rectOf = [](engine::Button* b) { return b ? b->gameObject()->GetComponent<engine::RectTransform>() : nullptr; };
    // Captured on the first call only, before anything has been moved; later the live positions
    // already contain earlier adjustments.
    if (!m_authored) {
        Authored a;
        for (auto& b : fromButtons) {
            engine::RectTransform* rt = rectOf(b.get());
            // An empty slot still gets an entry, which keeps the indices here equal to those of
            // fromButtons.
            a.from.push_back(rt ? rt->anchoredPosition : engine::Vector2{});
        }
        for (auto& rt : belowStartPoints) a.below.push_back(rt ? rt->anchoredPosition : engine::Vector2{});
        a.window = window ? window->sizeDelta : engine::Vector2{};
        m_authored = std::move(a);
    }
    const Authored& a = *m_authored;
    // Rows are the buttons authored at one height, in the order they are listed.
    std::vector<std::pair<float, std::vector<std::size_t>>> rows;
    for (std::size_t i = 0; i < fromButtons.size(); ++i) {
        if (!rectOf(fromButtons[i].get())) continue;
        // Compares with the last row only, so the buttons of a row must stand next to each other
        // in the list. The exact float comparison also means that a slightly different height
        // starts a new row.
        if (rows.empty() || rows.back().first != a.from[i].y) rows.push_back({a.from[i].y, {}});
        rows.back().second.push_back(i);
    }
    float closed = 0; // height of the rows taken out above
    for (std::size_t r = 0; r < rows.size(); ++r) {
        float left = 0, right = 0;
        bool any = false;
        for (std::size_t i : rows[r].second) {
            if (static_cast<int>(i) >= points) continue;
            const float half = rectOf(fromButtons[i].get())->sizeDelta.x * 0.5f;
            left = any ? std::min(left, a.from[i].x - half) : a.from[i].x - half;
            right = any ? std::max(right, a.from[i].x + half) : a.from[i].x + half;
            any = true;
        }
        // Moves the middle of the shown buttons to x = 0: edges at -300 and 100 give a shift of
        // 100, so they end at -200 and 200.
        const float shift = any ? -(left + right) * 0.5f : 0;
        for (std::size_t i : rows[r].second)
            rectOf(fromButtons[i].get())->anchoredPosition = {a.from[i].x + shift, a.from[i].y + closed};
        // Added after this row is placed, so only what lies below moves. With rows at 200 and 100
        // and the second one empty, closed grows by 100, later items rise by 100 and the window
        // loses 100 in height. The first row has no row above to measure from.
        if (!any && r > 0) closed += rows[r - 1].first - rows[r].first;
    }
    for (std::size_t i = 0; i < belowStartPoints.size(); ++i)
        if (engine::RectTransform* rt = belowStartPoints[i].get()) rt->anchoredPosition = {a.below[i].x, a.below[i].y + closed};
    if (window) window->sizeDelta = {a.window.x, a.window.y - closed};
}

void Popup_Practice::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

void Popup_Practice::ShowChoice() {
    for (int i = 0; i < static_cast<int>(fromButtons.size()); ++i)
        Tint(fromButtons[static_cast<std::size_t>(i)].get(), i == choice.fromCheckpoint ? chosenColor : otherColor);
    // Bounded by both the buttons and the tempos. The exact comparison works for a tempo picked
    // here because OnClickTempo copies it from the same table.
    for (int i = 0; i < static_cast<int>(tempoButtons.size()) && i < Practice::kTempoCount; ++i)
        Tint(tempoButtons[static_cast<std::size_t>(i)].get(), Practice::kTempos[i] == choice.tempo ? chosenColor : otherColor);
}

void Popup_Practice::OnClickFrom(int checkpoint) {
    // Repeats the limit used for display, so an index from a hidden button cannot become the
    // choice.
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
    // Checked before PopOut, so the popup stays open when no run could be started.
    if (!ui || !gp) return;
    PopOut();
    engine::Behaviour* below = ui->GetActiveMenu().menu.get();
    // Only these two screens can start the run; over any other, the popup closes and no practice
    // is set.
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
        .Field("window", &Popup_Practice::window)
        .Field("belowStartPoints", &Popup_Practice::belowStartPoints)
        .Field("chosenColor", &Popup_Practice::chosenColor)
        .Field("otherColor", &Popup_Practice::otherColor)
        .Method("OnClickFrom", &Popup_Practice::OnClickFrom)
        .Method("OnClickTempo", &Popup_Practice::OnClickTempo)
        .Method("OnClickPlay", &Popup_Practice::OnClickPlay)
        .Method("OnClickClose", &Popup_Practice::OnClickClose);
}
