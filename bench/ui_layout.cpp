/*
 * Times Canvas::UpdateLayout on a menu-like screen built in code, without the game's scenes or
 * frame loop. UIScreen resets the scene runtime, builds the tree and lays it out once, so each
 * benchmark starts with a finished layout. The benchmarks then change the screen size, one text or
 * nothing before the next layout, and the last one sets a full layout against an unchanged one.
 * The resolution is global, so those that change it restore the default when done.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

// Creates one object under the parent and returns its RectTransform, so that callers can chain
// gameObject() to add an image, text or layout group. SetParent gets false because the placement
// is given relative to the parent by the four values that follow.
RectTransform* Element(Transform* parent, const std::string& name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pos, Vector2 size) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent, false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
}

// A menu-like screen of 40 elements: a background, a title, a vertical list of five buttons
// with labels, a row of stats with sprite-tagged labels and page dots.
struct UIScreen {
    // Borrowed pointers to components in the scene; the destructor resets the runtime and does not
    // delete them.
    Canvas* canvas = nullptr;
    Text* title = nullptr;

    UIScreen() {
        // Starts from an empty runtime and the default resolution, so nothing an earlier benchmark
        // left behind changes the tree or its size. The new scene is made active before the first
        // object is created.
        SceneRuntime::Reset();
        Screen::ResetToDefault();
        SceneManager::SetActiveScene(SceneManager::CreateScene("UIBench"));
        GameObject* root = GameObject::Create("Canvas");
        root->AddComponent<RectTransform>();
        canvas = root->AddComponent<Canvas>();
        Transform* t = root->transform();
        Element(t, "Background", {0, 0}, {1, 1}, {}, {})->gameObject()->AddComponent<Image>()->spriteName = "white";
        RectTransform* titleRect = Element(t, "Title", {0, 1}, {1, 1}, {0, -150}, {-100, 200});
        title = titleRect->gameObject()->AddComponent<Text>();
        title->text = "<size=+20>Level 3</size> <color=#FFCC00>best 87%</color>";
        title->fontSize = 64;
        title->alignment = TextAnchor::MiddleCenter;
        // Five buttons 150 high with four gaps of 20 take 830, which fits the list's height of
        // 900.
        RectTransform* list = Element(t, "List", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100}, {700, 900});
        auto* v = list->gameObject()->AddComponent<VerticalLayoutGroup>();
        v->spacing = 20;
        v->childForceExpandCross = true;
        const char* labels[] = {"Play", "Options", "Statistics", "Rate the game", "Invite friends"};
        for (const char* l : labels) {
            RectTransform* b = Element(list->transform(), l, {0, 1}, {0, 1}, {}, {700, 150});
            b->gameObject()->AddComponent<Image>()->spriteName = "white";
            b->gameObject()->AddComponent<Button>();
            RectTransform* lr = Element(b->transform(), "Label", {0, 0}, {1, 1}, {}, {-40, -20});
            auto* text = lr->gameObject()->AddComponent<Text>();
            text->text = l;
            text->fontSize = 48;
            text->alignment = TextAnchor::MiddleCenter;
            text->resizeTextForBestFit = true;
            text->resizeTextMaxSize = 60;
        }
        // Four boxes 230 wide with three gaps of 10 take 950 across. Their labels mix digits with
        // sprite tags, so the text pass handles more than plain glyphs.
        RectTransform* stats = Element(t, "Stats", {0, 0}, {1, 0}, {0, 200}, {-100, 160});
        auto* h = stats->gameObject()->AddComponent<HorizontalLayoutGroup>();
        h->spacing = 10;
        for (int i = 0; i < 4; ++i) {
            RectTransform* s = Element(stats->transform(), "Stat" + std::to_string(i), {0, 0}, {0, 0}, {}, {230, 160});
            s->gameObject()->AddComponent<Image>()->spriteName = "white";
            RectTransform* lr = Element(s->transform(), "Label", {0, 0}, {1, 1}, {}, {});
            auto* text = lr->gameObject()->AddComponent<Text>();
            text->text = std::to_string(10 + i) + " <sprite name=diamond> / 3 <sprite name=crown>";
            text->fontSize = 30;
        }
        // The dots stand 40 apart from x = -180 to x = 180, so the row is centred on its anchor.
        for (int i = 0; i < 10; ++i)
            Element(t, "Dot" + std::to_string(i), {0.5f, 0}, {0.5f, 0}, {-180.0f + 40.0f * i, 80}, {24, 24})
                ->gameObject()->AddComponent<Image>()->spriteName = "dot";
        canvas->UpdateLayout(); // glyphs rendered once, outside the measure
    }
    ~UIScreen() { SceneRuntime::Reset(); }
};

// Every rectangle and text laid out again: the screen size flips between two phones.
void BM_UILayoutAfterResize(benchmark::State& state) {
    UIScreen ui;
    // Each pass sets a size different from the one before, so a layout cached for the last size
    // cannot be reused. Setting the resolution is inside the measured time here.
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        Screen::SetResolution(flip ? 1080 : 1242, flip ? 1920 : 2208);
        ui.canvas->UpdateLayout();
    }
    Screen::ResetToDefault();
}

// One label changes its text: its layout and the cached rest.
void BM_UILayoutAfterTextChange(benchmark::State& state) {
    UIScreen ui;
    int n = 0;
    for (auto _ : state) {
        // The number runs from 1 to 99, then 0, so two passes in a row never have the same text;
        // pass 100 shows "Level 0". Building the string is part of the measured time.
        ui.title->text = "<size=+20>Level " + std::to_string(++n % 100) + "</size>";
        ui.canvas->UpdateLayout();
    }
}

// A frame in which nothing of the UI changed: only the comparison of cached inputs.
void BM_UIFrameWithoutChange(benchmark::State& state) {
    UIScreen ui;
    // The constructor has already laid the screen out, so even the first pass finds nothing new.
    for (auto _ : state) ui.canvas->UpdateLayout();
}

// Both ways in one run: the cost of a full layout over the cost of a frame without change.
void BM_UIRebuiltOverCached(benchmark::State& state) {
    UIScreen ui;
    using clock = std::chrono::steady_clock;
    // Sums in seconds over the whole run. The benchmark's own time covers both layouts of a pass,
    // so the counter is the figure to read.
    double rebuilt = 0, cached = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        Screen::SetResolution(flip ? 1080 : 1242, flip ? 1920 : 2208);
        // The clock is read after the resolution is set, so the first interval holds only the full
        // layout. The second call follows with nothing changed and gives the cached cost under the
        // same conditions.
        auto a = clock::now();
        ui.canvas->UpdateLayout();
        auto b = clock::now();
        ui.canvas->UpdateLayout();
        auto c = clock::now();
        rebuilt += std::chrono::duration<double>(b - a).count();
        cached += std::chrono::duration<double>(c - b).count();
    }
    // A ratio of totals, not a mean of ratios: 0.5 s over 0.01 s gives 50. A cached sum of zero
    // reports 0 instead of dividing by it.
    state.counters["rebuilt_over_cached"] = cached > 0 ? rebuilt / cached : 0;
    Screen::ResetToDefault();
}

} // namespace

// Registration can stand outside the unnamed namespace because its names are still visible in the
// same source file.
BENCHMARK(BM_UILayoutAfterResize);
BENCHMARK(BM_UILayoutAfterTextChange);
BENCHMARK(BM_UIFrameWithoutChange);
BENCHMARK(BM_UIRebuiltOverCached);
