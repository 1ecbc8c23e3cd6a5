/*
 * Plays touches against small canvases and checks what is hit, which events follow and what the UI
 * reports about itself. Input goes through the input module, which raycasts the canvases and sends
 * press, drag and click events to buttons, scroll views and triggers. The fixtures build on each
 * other: Pointer adds a module and a button to the basic UI fixture, and PersistentCalls adds a
 * registered component whose methods are called by name. Scrolling maths and the query interface
 * are tested without touches.
 */
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "UITestUtil.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIQuery.h"

namespace uitest {
namespace {

Image* MakeImage(Component* parent, const std::string& name, Vector2 center, Vector2 size) {
    RectTransform* rt = UIFixture::MakeRect(parent, name, center, size);
    return rt->gameObject()->AddComponent<Image>();
}

// An empty name stands for a miss, so hits and misses can be compared in the same way.
std::string HitName(Vector2 p) {
    GameObject* go = EventSystem::Raycast(p).gameObject;
    return go ? go->name : "";
}

// One change to the starting layout and the name expected at (500,500) afterwards. The callback
// receives the Front object and, as its second argument, the High canvas that holds Over.
struct RaycastCase {
    const char* name;
    std::function<void(GameObject* top, Canvas* front)> change;
    const char* expected;
};

// "Front" covers "Back" in the same canvas; "Over" lies in a canvas sorted above but elsewhere.
const RaycastCase kRaycastCases[] = {
    {"later_sibling_on_top", [](GameObject*, Canvas*) {}, "Front"},
    {"not_a_raycast_target", [](GameObject* t, Canvas*) { t->GetComponent<Image>()->raycastTarget = false; }, "Back"},
    {"inactive", [](GameObject* t, Canvas*) { t->SetActive(false); }, "Back"},
    {"disabled_graphic", [](GameObject* t, Canvas*) { t->GetComponent<Image>()->SetEnabled(false); }, "Back"},
    {"group_blocks_no_raycasts", [](GameObject* t, Canvas*) { t->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, "Back"},
    // A transparent or non-interactable group still catches the touch: it hides, not opens, what is below.
    {"group_alpha_zero_still_blocks", [](GameObject* t, Canvas*) { t->AddComponent<CanvasGroup>()->alpha = 0; }, "Front"},
    {"group_not_interactable_still_blocks", [](GameObject* t, Canvas*) { t->AddComponent<CanvasGroup>()->interactable = false; }, "Front"},
    {"higher_canvas_wins", [](GameObject*, Canvas* f) { f->GetComponent<RectTransform>()->gameObject()->transform()->Find("Over")->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {500, 500}; }, "Over"},
    {"canvas_without_raycaster", [](GameObject*, Canvas* f) {
         // Over is also moved onto the tested point, where it would win if its canvas still took
         // part.
         f->GetComponent<GraphicRaycaster>()->SetEnabled(false);
         f->transform()->Find("Over")->gameObject()->GetComponent<RectTransform>()->anchoredPosition = {500, 500};
     }, "Front"},
    {"nested_canvas_override_sorting", [](GameObject* t, Canvas*) {
         // Back gets a nested canvas sorted above its own root canvas.
         GameObject* back = t->transform()->parent()->Find("Back")->gameObject();
         auto* c = back->AddComponent<Canvas>();
         // With its own sorting order of 3, Back beats Front, which is the later sibling but still
         // sorts with the root canvas at 0.
         c->overrideSorting = true;
         c->sortingOrder = 3;
     }, "Back"},
};

class Raycasting : public UIFixture, public ::testing::WithParamInterface<RaycastCase> {};

TEST_P(Raycasting, TopMostHitGraphicWins) {
    Canvas* low = MakeCanvas("Low", 0);
    MakeImage(low, "Back", {500, 500}, {200, 200});
    Image* front = MakeImage(low, "Front", {500, 500}, {100, 100});
    Canvas* high = MakeCanvas("High", 1);
    // Over spans 875 to 925 on both axes, so it misses the tested point unless a case moves it.
    MakeImage(high, "Over", {900, 900}, {50, 50});
    GetParam().change(front->gameObject(), high);
    EXPECT_EQ(HitName({500, 500}), GetParam().expected);
    // Back begins at 400, so nothing lies under this point, whatever the case changed.
    EXPECT_EQ(HitName({10, 10}), "");
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Raycasting, ::testing::ValuesIn(kRaycastCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(UIFixture, RaycastAllListsHitsTopFirst) {
    Canvas* c = MakeCanvas();
    MakeImage(c, "A", {500, 500}, {300, 300});
    MakeImage(c, "B", {500, 500}, {200, 200});
    Image* cImg = MakeImage(c, "C", {500, 500}, {100, 100});
    // Moves C to the back, making the sibling order C, A, B. Hits come in reverse, so B is first
    // although C was created last.
    cImg->transform()->SetSiblingIndex(0);
    std::vector<RaycastResult> all;
    EventSystem::RaycastAll({500, 500}, all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].gameObject->name, "B");
    EXPECT_EQ(all[1].gameObject->name, "A");
    EXPECT_EQ(all[2].gameObject->name, "C");
}

// One button spanning 200 to 400 by 250 to 350 and a plain image far from it. The module is kept
// so that tests can step it by hand.
class Pointer : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        module = MakeEventSystem();
        canvas = MakeCanvas();
        Image* img = MakeImage(canvas, "Play", {300, 300}, {200, 100});
        button = img->gameObject()->AddComponent<Button>();
        // Without a fade, a single Update brings the tint to its final colour.
        button->colors.fadeDuration = 0;
        button->onClick.AddListener([this] { ++clicks; });
        MakeImage(canvas, "Elsewhere", {800, 800}, {100, 100});
    }
    StandaloneInputModule* module = nullptr;
    Canvas* canvas = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(Pointer, ClickFiresOnReleaseOverThePressedButton) {
    Tap(module, {300, 300});
    EXPECT_EQ(clicks, 1);
    // Released elsewhere: no click; pressed elsewhere and released on it: no click either.
    Down(module, {300, 300});
    Move(module, {800, 800});
    Up(module, {800, 800});
    Down(module, {800, 800});
    Up(module, {300, 300});
    EXPECT_EQ(clicks, 1);
    // Wandering off and coming back is still a click: nothing took the drag.
    Down(module, {300, 300});
    // The finger moves far beyond the drag threshold here, but neither image handles drags, so the
    // press is kept.
    Move(module, {800, 800});
    Move(module, {310, 300});
    Up(module, {310, 300});
    EXPECT_EQ(clicks, 2);
}

TEST_F(Pointer, ButtonStatesTintTheGraphic) {
    Image* img = button->GetComponent<Image>();
    Down(module, {300, 300});
    EXPECT_EQ(button->currentSelectionState(), Button::SelectionState::Pressed);
    // The state changes with the event, but the tint follows only in Update.
    button->Update();
    EXPECT_EQ(img->tint, button->colors.pressedColor);
    Move(module, {800, 800});
    // Leaving the button while still holding shows it as normal, not pressed.
    EXPECT_EQ(button->currentSelectionState(), Button::SelectionState::Normal);
    Up(module, {800, 800});
    button->interactable = false;
    button->Update();
    EXPECT_EQ(img->tint, button->colors.disabledColor);
    Tap(module, {300, 300});
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    // The button's own flag is on again, so what blocks the tap now is the group alone.
    button->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    Tap(module, {300, 300});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->currentSelectionState(), Button::SelectionState::Disabled);
}

TEST_F(Pointer, DragOnAScrollViewCancelsTheClick) {
    // The button sits on a scroll view's content.
    Image* view = MakeImage(canvas, "View", {540, 300}, {1080, 400});
    RectTransform* content = MakeRect(view, "Content", {540, 200}, {1080, 400});
    // False keeps the local values; the position is then set anew in the content's space.
    button->transform()->SetParent(content->transform(), false);
    button->GetComponent<RectTransform>()->anchoredPosition = {300, 200};
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    scroll->content = content;
    // With inertia the content could glide on after release and blur the exact positions checked
    // below.
    scroll->inertia = false;
    float threshold = EventSystem::current()->DragThresholdPixels();
    // Ten units at 160 dots per inch become 27.5 pixels at 440.
    EXPECT_NEAR(threshold, 10 * 440 / 160.0f, 1e-4f);

    // Below the threshold: still a click, nothing scrolls.
    Down(module, {300, 300});
    // 26.5 pixels, one short of the threshold.
    Move(module, {300 + threshold - 1, 300});
    Up(module, {300 + threshold - 1, 300});
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, 540);

    // Beyond it: the content follows the finger from the press on and the click is gone.
    Down(module, {300, 300});
    // 40 pixels passes the threshold, so the scroll view takes over the gesture and the button
    // loses its press.
    Move(module, {340, 300});
    EXPECT_TRUE(scroll->dragging());
    EXPECT_EQ(button->currentSelectionState(), Button::SelectionState::Highlighted); // up, still over it
    Move(module, {360, 300});
    // 540 plus the full 60 pixels since the press; the part below the threshold is not lost.
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, 600);
    Up(module, {360, 300});
    EXPECT_FALSE(scroll->dragging());
    // Still the one click from the short move above.
    EXPECT_EQ(clicks, 1);
}

TEST_F(Pointer, AButtonDestroyedWhilePressedIsForgotten) {
    Down(module, {300, 300});
    Object::Destroy(button->gameObject());
    // Destroy takes effect at the end of the frame, so this removes the button while the finger is
    // still down.
    SceneRuntime::EndOfFrame();
    Move(module, {320, 300});
    Up(module, {320, 300});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(HitName({300, 300}), "");
}

TEST_F(Pointer, TwoFingersPressTwoButtons) {
    Image* other = MakeImage(canvas, "Other", {700, 300}, {100, 100});
    int otherClicks = 0;
    other->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++otherClicks; });
    // Touches are pushed with explicit ids because each finger must keep its own pressed object.
    // The second finger lifts first, so releasing one must not disturb the other.
    Input::PushTouch(InputEventType::TouchDown, 0, {300, 300});
    Input::PushTouch(InputEventType::TouchDown, 1, {700, 300});
    Frame(module);
    Input::PushTouch(InputEventType::TouchUp, 1, {700, 300});
    Frame(module);
    Up(module, {300, 300});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(otherClicks, 1);
}

TEST_F(Pointer, DisablingTheModuleReleasesWithoutAClick) {
    Down(module, {300, 300});
    module->SetEnabled(false);
    // The release happens inside SetEnabled, without waiting for another frame.
    EXPECT_EQ(button->currentSelectionState(), Button::SelectionState::Normal);
    Up(module, {300, 300});
    module->SetEnabled(true);
    Frame(module);
    // Neither the release sent while the module was off nor the frame after switching it on again
    // may turn the old press into a click.
    EXPECT_EQ(clicks, 0);
    EventSystem::current()->SetEnabled(false);
    // A disabled event system is no longer the current one, so code that uses current() must
    // expect null.
    EXPECT_EQ(EventSystem::current(), nullptr);
    Tap(module, {300, 300});
    EXPECT_EQ(clicks, 0);
}

TEST_F(Pointer, EventTriggerEntriesSeeTheirEvents) {
    Image* pad = MakeImage(canvas, "Pad", {540, 1400}, {600, 600});
    auto* trig = pad->gameObject()->AddComponent<EventTrigger>();
    std::vector<std::string> seen;
    const std::pair<EventTriggerType, const char*> kinds[] = {
        {EventTriggerType::PointerDown, "down"}, {EventTriggerType::PointerUp, "up"},
        {EventTriggerType::PointerClick, "click"}, {EventTriggerType::BeginDrag, "begin"},
        {EventTriggerType::Drag, "drag"}, {EventTriggerType::EndDrag, "end"}};
    for (auto [type, label] : kinds) {
        // A structured binding cannot be captured before C++20, so the label is copied into a
        // string. The lambda owns that copy, since the local ends with each pass, while seen
        // outlives all the taps.
        std::string l = label;
        trig->GetOrAdd(type).callback.AddListener([&seen, l](PointerEventData& d) {
            seen.push_back(l + "@" + std::to_string(static_cast<int>(d.position.x)));
        });
    }
    Tap(module, {540, 1400});
    Down(module, {540, 1400});
    // 60 pixels is past the threshold, so this one move yields both the begin and the first drag
    // event. The next move adds only a drag.
    Move(module, {600, 1400});
    Move(module, {650, 1400});
    Up(module, {650, 1400});
    // The trigger takes both the press and the drag, so its click survives the drag.
    std::vector<std::string> want = {"down@540", "up@540", "click@540", "down@540", "begin@600", "drag@600",
                                     "drag@650", "up@650", "click@650", "end@650"};
    // The order matters as well: on release up comes first, then click, then the end of the drag.
    EXPECT_EQ(seen, want);
}

TEST_F(Pointer, LargerChildZoneForwardsItsEventsToTheButton) {
    // An invisible child larger than the button passes down, up and click on to it.
    Image* zone = MakeImage(button, "Hit Zone", {100, 50}, {400, 300});
    zone->color = Color::clear();
    auto* trig = zone->gameObject()->AddComponent<EventTrigger>();
    GameObject* target = button->gameObject();
    for (EventTriggerType type : {EventTriggerType::PointerDown, EventTriggerType::PointerUp, EventTriggerType::PointerClick})
        trig->GetOrAdd(type).callback.AddListener([target, type](PointerEventData& d) { ExecuteEvents::Execute(target, type, d); });
    // The point is (480,430), which lies in the zone, while the button ends at x 400 and y 350.
    Tap(module, {300 + 180, 300 + 130}); // inside the zone, well outside the 200×100 button
    EXPECT_EQ(clicks, 1);
    std::vector<UIQuad> quads;
    canvas->CollectQuads(quads);
    EXPECT_EQ(quads.size(), 2u) << "the clear zone draws nothing; Play and Elsewhere do";
}

TEST_F(Pointer, FramesOfTheSceneRuntimeDriveTheModuleAndTints) {
    Image* img = button->GetComponent<Image>();
    // Takes no module: the scene runtime has to find and update it like any other component. The
    // time given to the input grows by 1/60 second with the frame number.
    auto frame = [] {
        Time::unscaledDeltaTime = 1.0f / 60.0f;
        Input::BeginFrame(static_cast<double>(Input::frame() + 1) / 60.0);
        SceneRuntime::Update();
        SceneRuntime::LateUpdate();
        SceneRuntime::EndOfFrame();
    };
    Input::PushTouch(InputEventType::TouchDown, 0, {300, 300});
    // One frame must both handle the queued touch and apply the tint.
    frame();
    EXPECT_EQ(img->tint, button->colors.pressedColor);
    Input::PushTouch(InputEventType::TouchUp, 0, {300, 300});
    frame();
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(img->tint, button->colors.normalColor);
}

// Target for calls by name, with one method for each argument kind used here: none, an int and a
// string.
class ClickCounter : public Behaviour {
public:
    int hits = 0;
    std::string last;
    void Hit() { ++hits; }
    void Add(int n) { hits += n; }
    void Name(std::string s) { last = std::move(s); }
};

class PersistentCalls : public Pointer {
protected:
    void SetUp() override {
        Pointer::SetUp();
        // Clears earlier registrations so that ClickCounter is declared into an empty registry.
        Registry::Reset();
        // These strings are what persistent calls look up, so they must match the names used in
        // the bindings and in the scene text below.
        TypeBuilder<ClickCounter>(Registry::DeclareComponent<ClickCounter>("ClickCounter"))
            .Base<Behaviour>()
            .Method("Hit", &ClickCounter::Hit)
            .Method("Add", &ClickCounter::Add)
            .Method("Name", &ClickCounter::Name);
        Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        Pointer::TearDown();
        Registry::Reset();
    }
    std::vector<std::string> logs;
};

TEST_F(PersistentCalls, BoundByNameAndInvokedThroughTheRegistry) {
    GameObject* target = GameObject::Create("Counter");
    auto* counter = target->AddComponent<ClickCounter>();
    PersistentCall add;
    add.target = target;
    add.component = "ClickCounter";
    add.method = "Add";
    add.mode = PersistentCall::Mode::Int;
    add.intArgument = 3;
    // The copy still carries the int argument 3, but the mode decides which argument is passed.
    PersistentCall name = add;
    name.method = "Name";
    name.mode = PersistentCall::Mode::String;
    name.stringArgument = "play";
    PersistentCall viaBase = add;
    viaBase.component = "Behaviour"; // a base's name finds the component too
    viaBase.method = "Hit";
    viaBase.mode = PersistentCall::Mode::Void;
    button->onClick.persistentCalls = {add, name, viaBase};
    Tap(module, {300, 300});
    // Add gives 3 and Hit gives 1. Name leaves the count alone.
    EXPECT_EQ(counter->hits, 4);
    EXPECT_EQ(counter->last, "play");
    // The listener added in code runs beside the persistent calls, not instead of them.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(logs.empty());
}

TEST_F(PersistentCalls, BadBindingsWarnAndTheRestStillRun) {
    GameObject* target = GameObject::Create("Counter");
    auto* counter = target->AddComponent<ClickCounter>();
    PersistentCall good{target, "ClickCounter", "Hit", PersistentCall::Mode::Void, 0, 0, false, "", nullptr};
    PersistentCall noMethod{target, "ClickCounter", "Missing", PersistentCall::Mode::Void, 0, 0, false, "", nullptr};
    PersistentCall noComponent{target, "Camera", "Hit", PersistentCall::Mode::Void, 0, 0, false, "", nullptr};
    // A string argument for a method that takes an int, so the call cannot be made.
    PersistentCall badArg{target, "ClickCounter", "Add", PersistentCall::Mode::String, 0, 0, false, "x", nullptr};
    PersistentCall gone{nullptr, "ClickCounter", "Hit", PersistentCall::Mode::Void, 0, 0, false, "", nullptr};
    // The good call comes last, so its single hit shows that the four failures before it did not
    // stop the list.
    button->onClick.persistentCalls = {noMethod, noComponent, badArg, gone, good};
    // Invokes the button directly; no touch or raycast is involved.
    button->Press();
    EXPECT_EQ(counter->hits, 1);
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_NE(logs[0].find("Counter ClickCounter.Missing: no such method"), std::string::npos) << logs[0];
    EXPECT_NE(logs[1].find("no component of that type"), std::string::npos) << logs[1];
    EXPECT_NE(logs[2].find("argument"), std::string::npos) << logs[2];
    EXPECT_NE(logs[3].find("target object is missing"), std::string::npos) << logs[3];
}

TEST_F(PersistentCalls, SceneFileButtonCallsAMethodByName) {
    // The button's calls find their targets by object path. The second one names GameObject as its
    // component and so acts on the object itself, switching Play off after the counter has been
    // raised.
    const char* scene = R"({ "objects": [
      { "name": "Counter", "components": [ { "type": "ClickCounter" } ] },
      { "name": "Menu", "components": [ { "type": "RectTransform" }, { "type": "Canvas", "uiScaleMode": "ConstantPixelSize" },
                                        { "type": "GraphicRaycaster" } ],
        "children": [
          { "name": "Play", "components": [
            { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [100, 100], "sizeDelta": [80, 40] },
            { "type": "Image", "spriteName": "white", "color": "#FF8000" },
            { "type": "Button", "onClick": { "persistentCalls": [
              { "target": "Counter", "component": "ClickCounter", "method": "Add", "mode": "Int", "intArgument": 5 },
              { "target": "Menu/Play", "component": "GameObject", "method": "SetActive", "mode": "Bool", "boolArgument": false } ] } } ] } ] } ] })";
    ASSERT_TRUE(SceneLoader::LoadText(scene, "menu.json", SceneManager::GetActiveScene()));
    // logs.front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(logs.empty()) << logs.front();
    UIElementInfo play = UIQuery::Inspect("Menu/Play");
    ASSERT_TRUE(play.found);
    EXPECT_TRUE(play.hitTestable);
    // Anchors at the lower left corner and constant pixel size make the anchored position equal to
    // the screen position.
    EXPECT_EQ(play.center, Vector2(100, 100));
    Tap(module, play.center);
    EXPECT_EQ(UIQuery::Find("Counter")->GetComponent<ClickCounter>()->hits, 5);
    // The second call ran too: the button has hidden itself.
    EXPECT_FALSE(UIQuery::Inspect("Menu/Play").visible);
}

TEST(ScrollPaging, NearestPageProjectsTheVelocity) {
    // The offset is projected by v times 0.1, divided by the page width 500, negated and rounded,
    // then kept within the pages. For example -240 - 20 = -260 gives 0.52 and page 1, while -900 -
    // 500 = -1400 gives 2.8 and is limited from 3 to 2. A count of 0 sets no upper limit, and a
    // position that is not a number gives page 0.
    struct C {
        float x, v;
        int count, want;
    } cases[] = {
        {0, 0, 5, 0},       {-260, 0, 5, 1},     {-240, 0, 5, 0},   {-240, -200, 5, 1},
        {-900, -5000, 3, 2}, {100, 3000, 3, 0},  {-1400, 0, 0, 3},  {NAN, 0, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollRect::NearestPage(c.x, c.v, 500, c.count, 0.1f), c.want) << c.x << " " << c.v;
}

TEST_F(UIFixture, ScrollInertiaDecaysAndPagingSettles) {
    Canvas* canvas = MakeCanvas();
    RectTransform* view = MakeRect(canvas, "View", {540, 960}, {1080, 1920});
    RectTransform* content = MakeRect(view, "Content", {0, 0}, {10, 10});
    auto* scroll = view->gameObject()->AddComponent<ScrollRect>();
    scroll->content = content;
    scroll->velocity = {1000, 0};
    scroll->Step(0.5f);
    // The step moves by the velocity it started with, 1000 * 0.5, and only then slows down.
    EXPECT_NEAR(content->anchoredPosition.x, 500, 1e-3f);
    // The velocity keeps 0.135 of itself per second, so half a second leaves about 367.
    EXPECT_NEAR(scroll->velocity.x, 1000 * std::pow(0.135f, 0.5f), 1e-2f);

    content->anchoredPosition.x = 0;
    scroll->velocity = {1000, 0};
    const float dt = 1 / 60.0f;
    for (int i = 0; i < 600; ++i) scroll->Step(dt);
    // Exactly zero, because a velocity below 1 unit per second is cut off. From 1000 that takes
    // about 3.5 of the 10 seconds stepped here.
    EXPECT_EQ(scroll->velocity.x, 0);
    // Travel of the geometric series v·dt·Σ r^(k·dt), less the tail below 1 unit/s.
    EXPECT_NEAR(content->anchoredPosition.x, 1000 * dt / (1 - std::pow(0.135f, dt)), 1.0f);

    int changed = -1;
    scroll->pageChanged.Subscribe([&](int p) { changed = p; });
    scroll->pageWidth = 300;
    scroll->pageCount = 4;
    scroll->SetPage(7, false);
    // Page 7 of 4 is limited to the last index, 3, and the change is reported during the call.
    EXPECT_EQ(changed, 3);
    for (int i = 0; i < 120; ++i) scroll->Step(1 / 60.0f);
    // Page 3 at a width of 300 lies at -900; two seconds of steps are enough to settle there.
    EXPECT_FLOAT_EQ(content->anchoredPosition.x, -900);
}

TEST_F(UIFixture, QueryReportsVisibilityAndHitTesting) {
    MakeEventSystem();
    Canvas* canvas = MakeCanvas("Menu");
    // The panel covers the whole canvas, so positions inside it equal canvas positions.
    RectTransform* panel = MakeRect(canvas, "Panel", {540, 960}, {1080, 1920});
    Image* play = MakeImage(panel, "Play", {540, 500}, {300, 120});
    play->gameObject()->AddComponent<Button>();
    RectTransform* label = MakeRect(play, "Label", {150, 60}, {300, 120});
    auto* text = label->gameObject()->AddComponent<Text>();
    text->text = "<color=yellow>Play</color> <sprite name=crown>";
    // The label covers all of Play and would otherwise catch the ray in front of its image.
    text->raycastTarget = false;

    UIElementInfo i = UIQuery::Inspect("Menu/Panel/Play");
    ASSERT_TRUE(i.found);
    EXPECT_EQ(i.center, Vector2(540, 500));
    // The corner is the centre less half the size: 540 - 150 and 500 - 60.
    ExpectRect(i.rect, {390, 440, 300, 120}, "play");
    EXPECT_TRUE(i.visible);
    EXPECT_TRUE(i.hitTestable);
    // Colour tags vanish from the reported text, and the sprite tag becomes one object replacement
    // character, U+FFFC.
    EXPECT_EQ(UIQuery::Inspect("Menu/Panel/Play/Label").text, "Play \xEF\xBF\xBC");
    EXPECT_FALSE(UIQuery::Inspect("Menu/Nope").found);

    // Added to the canvas after the panel, so it lies above Play and takes its hits.
    Image* cover = MakeImage(canvas, "Cover", {540, 960}, {1080, 1920});
    EXPECT_FALSE(UIQuery::Inspect("Menu/Panel/Play").hitTestable);
    cover->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_TRUE(UIQuery::Inspect("Menu/Panel/Play").hitTestable);

    auto* group = panel->gameObject()->AddComponent<CanvasGroup>();
    group->alpha = 0;
    EXPECT_FALSE(UIQuery::Inspect("Menu/Panel/Play").visible);
    group->alpha = 0.5f;
    group->interactable = false;
    i = UIQuery::Inspect("Menu/Panel/Play");
    EXPECT_TRUE(i.visible);
    // Visible and touchable are separate answers: a group that is not interactable still shows its
    // button.
    EXPECT_FALSE(i.hitTestable);
    group->interactable = true;
    panel->gameObject()->SetActive(false);
    EXPECT_FALSE(UIQuery::Inspect("Menu/Panel/Play").visible);
    // An inactive element is still found by its path; only its visibility changes.
    EXPECT_TRUE(UIQuery::Inspect("Menu/Panel/Play").found);

    nlohmann::json dump = UIQuery::Dump();
    // Stays false if the dump has no entry for the label, so a missing element fails like a wrong
    // text.
    bool sawLabel = false;
    for (const auto& e : dump)
        if (e["path"] == "Menu/Panel/Play/Label") sawLabel = e["text"] == "Play \xEF\xBF\xBC";
    EXPECT_TRUE(sawLabel) << dump.dump();
}

} // namespace
} // namespace uitest
