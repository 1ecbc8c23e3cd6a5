/*
 * Gives UI tests a clean engine state plus short helpers that build canvases, elements and
 * simulated touches. Scene, input, screen and time are reached through static calls, so they are
 * reset both before and after a test. A test makes a canvas, hangs rects under it, makes the event
 * system, and hands the returned input module to the touch helpers, which queue an event and run a
 * frame.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

using namespace engine;

// A fresh scene, the default screen and input; helpers build canvases and elements.
class UIFixture : public ::testing::Test {
public:
    void SetUp() override {
        SceneRuntime::Reset();
        Input::Reset();
        Screen::ResetToDefault();
        Time::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("UITest"));
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Input::Reset();
        Screen::ResetToDefault();
        Time::Reset();
        // A sink is not tied to the fixture, so one installed by a test would otherwise stay in
        // place for later tests.
        Log::SetSink(nullptr);
    }

    static Canvas* MakeCanvas(const std::string& name = "Canvas", int sorting = 0, bool raycaster = true) {
        GameObject* go = GameObject::Create(name);
        go->AddComponent<RectTransform>();
        auto* c = go->AddComponent<Canvas>();
        c->uiScaleMode = Canvas::ScaleMode::ConstantPixelSize;
        c->sortingOrder = sorting;
        if (raycaster) go->AddComponent<GraphicRaycaster>();
        return c;
    }
    // A child with fixed size at the given centre (canvas units, from the parent's lower left).
    static RectTransform* MakeRect(Component* parent, const std::string& name, Vector2 center, Vector2 size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* rt = go->AddComponent<RectTransform>();
        // With both anchors on one point, sizeDelta is the full size and not an addition to the
        // parent's size, so 100 by 40 stays that whatever the parent measures.
        rt->anchorMin = rt->anchorMax = Vector2::zero();
        rt->anchoredPosition = center;
        rt->sizeDelta = size;
        return rt;
    }
    StandaloneInputModule* MakeEventSystem() {
        GameObject* go = GameObject::Create("EventSystem");
        go->AddComponent<EventSystem>();
        return go->AddComponent<StandaloneInputModule>();
    }

    // One frame of input: pushes the events, builds the frame's touches, then the module runs.
    void Frame(StandaloneInputModule* m) {
        Time::unscaledDeltaTime = 1.0f / 60.0f;
        // The time comes from the frame counter and not from a clock, so runs are repeatable:
        // counter 0 gives 1/60 s, counter 59 gives 1 s.
        Input::BeginFrame(static_cast<double>(Input::frame() + 1) / 60.0);
        m->Process();
    }
    void Down(StandaloneInputModule* m, Vector2 p, int finger = 0) { Input::PushTouch(InputEventType::TouchDown, finger, p); Frame(m); }
    void Move(StandaloneInputModule* m, Vector2 p, int finger = 0) { Input::PushTouch(InputEventType::TouchMove, finger, p); Frame(m); }
    void Up(StandaloneInputModule* m, Vector2 p, int finger = 0) { Input::PushTouch(InputEventType::TouchUp, finger, p); Frame(m); }
    // Press and release take a frame each, then a third frame runs without a new event.
    void Tap(StandaloneInputModule* m, Vector2 p) { Down(m, p); Up(m, p); Frame(m); }
};

// Each field is checked on its own with a non-fatal expectation, so one failure does not hide the
// others. The tolerance is absolute.
inline void ExpectRect(const Rect& r, const Rect& want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(r.x, want.x, tol) << what;
    EXPECT_NEAR(r.y, want.y, tol) << what;
    EXPECT_NEAR(r.width, want.width, tol) << what;
    EXPECT_NEAR(r.height, want.height, tol) << what;
}

} // namespace uitest
