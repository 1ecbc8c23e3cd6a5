/*
 * Checks how a slider turns pointer positions, steps and direct sets into a clamped value, and how
 * that value reaches the fill, the handle, the label and the change event. The first test calls
 * the static mapping with no scene at all. The others share a fixture with one slider over
 * -250..250, drive it through the input module or its own methods, and compare the value and the
 * events its subscription collects. The last one loads a second slider from scene text.
 */
#include <string>
#include <vector>

#include "UITestUtil.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"

namespace uitest {
namespace {

TEST(SliderValueAt, MapsTheTrackOntoTheRangeAndClampsAtItsEnds) {
    const Rect track{100, 0, 400, 40}; // x 100..500
    const struct {
        const char* name;
        float x;
        bool whole;
        float expected;
    } rows[] = {
        {"left_end", 100, true, -250},      {"right_end", 500, true, 250},     {"middle", 300, true, 0},
        {"quarter", 200, true, -125},       {"before_the_track", 20, true, -250}, {"past_the_track", 900, true, 250},
        {"rounds_to_whole", 300.7f, true, 1}, {"keeps_fractions", 300.7f, false, 0.875f},
        {"not_a_number", std::nanf(""), true, -250},
    };
    // At x 200 a quarter of the track is passed, so -250 + 0.25 × 500 = -125. At 300.7 the share
    // is 0.50175, which gives 0.875, or 1 once rounded. NaN has to come out as the low end.
    for (const auto& r : rows) EXPECT_NEAR(Slider::ValueAt(r.x, track, -250, 250, r.whole), r.expected, 1e-3) << r.name;
    // A track of zero width would mean dividing by zero, so the low end is expected.
    EXPECT_FLOAT_EQ(Slider::ValueAt(300, Rect{100, 0, 0, 40}, -250, 250, true), -250) << "an empty track";
}

// A 400 × 40 slider at x 100..500 on a pixel canvas, with a fill, a handle and a value label.
class SliderTest : public UIFixture {
protected:
    StandaloneInputModule* input = nullptr;
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
    RectTransform* handle = nullptr;
    Text* label = nullptr;
    std::vector<float> changes;

    void SetUp() override {
        UIFixture::SetUp();
        Canvas* canvas = MakeCanvas();
        input = MakeEventSystem();
        RectTransform* rt = MakeRect(canvas, "Slider", {300, 300}, {400, 40});
        rt->gameObject()->AddComponent<Image>(); // the track: what a touch hits
        fill = MakeRect(rt, "Fill", {0, 20}, {0, 10});
        fill->anchorMin = {0, 0.5f};
        fill->anchorMax = {0, 0.5f};
        fill->pivot = {0, 0.5f};
        fill->anchoredPosition = {0, 0};
        handle = MakeRect(rt, "Handle", {0, 0}, {30, 30});
        handle->gameObject()->AddComponent<Image>();
        handle->anchorMin = handle->anchorMax = {0, 0.5f};
        label = MakeRect(canvas, "Value", {300, 400}, {200, 40})->gameObject()->AddComponent<Text>();
        slider = rt->gameObject()->AddComponent<Slider>();
        slider->minValue = -250;
        slider->maxValue = 250;
        slider->wholeNumbers = true;
        slider->step = 5;
        slider->fillRect = fill;
        slider->handleRect = handle;
        slider->valueText = label;
        slider->valueChanged.Subscribe([this](float v) { changes.push_back(v); });
        // The subscription is already in place, yet the list still starts empty, because this call
        // sets the value without an event.
        slider->SetWithoutNotify(0);
    }
};

TEST_F(SliderTest, APressPutsTheValueWhereItLandsAndADragCarriesIt) {
    Down(input, {200, 300});
    EXPECT_FLOAT_EQ(slider->value(), -125) << "a press jumps there";
    Move(input, {250, 305});
    Move(input, {420, 310});
    EXPECT_FLOAT_EQ(slider->value(), 150);
    Move(input, {700, 300});
    EXPECT_FLOAT_EQ(slider->value(), 250) << "a drag past the end stays at the end";
    Move(input, {440, 500});
    EXPECT_FLOAT_EQ(slider->value(), 175) << "a drag off the slider still follows sideways";
    Up(input, {440, 500});
    // x 250 gives -62.5, and the half goes up to -62. Dragging rounds to whole numbers and does
    // not snap to the step of 5. The release at the last position adds no event.
    EXPECT_EQ(changes, (std::vector<float>{-125, -62, 150, 250, 175}));
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.85f);
    EXPECT_FLOAT_EQ(handle->anchorMin.x, 0.85f);
    EXPECT_FLOAT_EQ(handle->anchorMax.x, 0.85f);
    EXPECT_EQ(label->text, "175");
}

TEST_F(SliderTest, StepsMoveByTheStepAndStopAtTheEnds) {
    slider->format = [](float v) { return std::to_string(static_cast<int>(v)) + " ms"; };
    const struct {
        const char* name;
        int steps;
        float expected;
    } rows[] = {{"one_up", 1, 5}, {"two_down", -2, -5}, {"far_down", -100, -250}, {"down_at_the_end", -1, -250},
                {"far_up", 200, 250}, {"back_one", -1, 245}};
    // The rows build on each other: 100 steps down from -5 aim at -505 and stop at -250, and one
    // step back from 250 gives 245.
    for (const auto& r : rows) {
        slider->Step(r.steps);
        EXPECT_FLOAT_EQ(slider->value(), r.expected) << r.name;
    }
    EXPECT_EQ(changes, (std::vector<float>{5, -5, -250, 250, 245})) << "no change, no event";
    EXPECT_EQ(label->text, "245 ms");
    EXPECT_FLOAT_EQ(handle->anchorMin.x, 0.99f);
}

TEST_F(SliderTest, SetClampsAndRoundsAndWithoutNotifyStaysQuiet) {
    const struct {
        const char* name;
        float set;
        float expected;
    } rows[] = {{"inside", 12.4f, 12}, {"below", -900, -250}, {"above", 1e9f, 250}, {"not_a_number", std::nanf(""), 250}};
    // Order matters here: the NaN row expects the 250 left by the row before it, and no fourth
    // event.
    for (const auto& r : rows) {
        slider->Set(r.set);
        EXPECT_FLOAT_EQ(slider->value(), r.expected) << r.name;
    }
    EXPECT_EQ(changes, (std::vector<float>{12, -250, 250}));
    slider->SetWithoutNotify(40);
    EXPECT_FLOAT_EQ(slider->value(), 40);
    EXPECT_EQ(label->text, "40");
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(SliderTest, NotInteractableTakesNoPressesNorSteps) {
    const struct {
        const char* name;
        void (*lock)(Slider*);
    } rows[] = {{"own_flag", [](Slider* s) { s->interactable = false; }},
                {"group_above", [](Slider* s) { s->gameObject()->AddComponent<CanvasGroup>()->interactable = false; }}};
    for (const auto& r : rows) {
        // A fresh slider for each way of locking. Unlocked, the press at x 450 would give about
        // 188 and three steps would add 15, so a value of 0 shows that both were refused.
        SetUp();
        r.lock(slider);
        Down(input, {450, 300});
        Up(input, {450, 300});
        slider->Step(3);
        EXPECT_FLOAT_EQ(slider->value(), 0) << r.name;
        EXPECT_TRUE(changes.empty()) << r.name;
        TearDown();
    }
    // The framework runs TearDown after the body, and the loop has just torn its scene down, so
    // one is built again for it.
    SetUp();
}

TEST_F(SliderTest, SceneFilesSetItsFieldsAndReferences) {
    // The handle reference names a child that comes later in the text, so it can be resolved once
    // that child exists. No fill or label is given, and stepping has to work without them.
    const char* scene = R"({ "objects": [ { "name": "Root", "components": [ { "type": "RectTransform" } ], "children": [
      { "name": "S", "components": [ { "type": "RectTransform" },
        { "type": "Slider", "minValue": -10, "maxValue": 10, "wholeNumbers": true, "step": 2,
          "handleRect": "Root/S/H:RectTransform" } ],
        "children": [ { "name": "H", "components": [ { "type": "RectTransform" } ] } ] } ] } ] })";
    ASSERT_TRUE(SceneLoader::LoadText(scene, "slider.json", SceneManager::GetActiveScene()));
    GameObject* go = UIQuery::Find("Root/S");
    ASSERT_NE(go, nullptr);
    auto* s = go->GetComponent<Slider>();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->minValue, -10);
    EXPECT_FLOAT_EQ(s->maxValue, 10);
    EXPECT_FLOAT_EQ(s->step, 2);
    ASSERT_NE(s->handleRect.get(), nullptr);
    s->Step(-1);
    EXPECT_FLOAT_EQ(s->value(), -2);
    // -2 is 8 of 20 above the minimum, hence 0.4.
    EXPECT_FLOAT_EQ(s->handleRect->anchorMin.x, 0.4f);
}

} // namespace
} // namespace uitest
