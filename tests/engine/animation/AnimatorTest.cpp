/*
 * Drives Animator through small controllers written as JSON text and checks the states, poses,
 * events and warnings that come out. The fixture builds a fresh scene with one active object
 * carrying both a probe and an animator; a test gives it a controller, sets parameters, steps time
 * by explicit amounts and reads the result back. A step of 0 still takes transitions and writes
 * the pose, which many tests use to act without moving the clock. Event calls come back through
 * one global list, emptied before a fixture test starts. The loader tests at the end need no
 * scene.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

using namespace engine;

namespace {

// Calls made by animation events, in the order they arrived, with the argument written into the
// text. Comparing the list therefore checks order, count and argument together.
std::vector<std::string> g_calls;

// Target for events and field curves. Its methods cover the argument kinds an event can carry
// (none, int, float, string), and its fields cover a plain number and one part of a vector.
class EventProbe : public Behaviour {
public:
    float glow = 0;
    Vector3 offset;
    void Ping() { g_calls.push_back("Ping"); }
    void Count(int n) { g_calls.push_back("Count " + std::to_string(n)); }
    void Scale(float f) { g_calls.push_back("Scale " + std::to_string(f)); }
    void Say(std::string s) { g_calls.push_back("Say " + s); }
};

// Curves and events find their targets by these registered strings, so a name here must match the
// JSON in the tests. The loader looks up curve fields here too: the bad-file cases expect an error
// for a field that is not registered.
ENGINE_COMPONENT(EventProbe) {
    type.Base<Behaviour>()
        .Field("glow", &EventProbe::glow)
        .Field("offset", &EventProbe::offset)
        .Method("Ping", &EventProbe::Ping)
        .Method("Count", &EventProbe::Count)
        .Method("Scale", &EventProbe::Scale)
        .Method("Say", &EventProbe::Say);
}

// Parses controller text and records a test failure with the loader's message if that fails. It
// uses EXPECT because ASSERT can't be used in a function that returns a value; on failure the
// caller gets a null pointer.
std::shared_ptr<AnimatorController> Controller(const std::string& text) {
    std::string error;
    auto c = AnimatorController::FromJsonText(text, "test.json", &error);
    EXPECT_TRUE(c) << error;
    return c;
}

// Gives a test an empty scene with one active object. Probe and animator sit on the same object,
// so a curve without a path, and an event, reach the probe directly.
class AnimatorFixture : public ::testing::Test {
protected:
    // The reset comes first so that no object or clock value from an earlier test carries over
    // into the new scene. The call list is a global that the reset does not know about, so it is
    // cleared separately.
    void SetUp() override {
        SceneRuntime::Reset();
        Time::Reset();
        SceneManager::SetActiveScene(SceneManager::CreateScene("AnimatorTest"));
        g_calls.clear();
        go = GameObject::Create("Animated");
        probe = go->AddComponent<EventProbe>();
        animator = go->AddComponent<Animator>();
    }
    void TearDown() override { SceneRuntime::Reset(); }

    // Assigning a controller to the active animator starts it afresh in the default state, with no
    // update needed in between. ConditionModes leans on this by swapping controllers in a loop.
    void Use(const std::string& json) { animator->runtimeAnimatorController = Controller(json); }
    // Name of the current state. During a fade this is still the state being left; the target is
    // found through GetNextAnimatorStateInfo.
    std::string State(int layer = 0) const { return animator->GetCurrentAnimatorStateInfo(layer).name; }

    GameObject* go = nullptr;
    EventProbe* probe = nullptr;
    Animator* animator = nullptr;
};

// Idle (loop, 1 s) <-> Active on a bool; Shoot (0.5 s) from Any State on a trigger, back to
// Idle at its end.
const char* kStates = R"({
  "parameters": [{"name": "Active", "type": "bool"}, {"name": "Shoot", "type": "trigger"}],
  "clips": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Shoot", "length": 0.5}],
  "layers": [{"name": "Base", "defaultState": "Idle",
    "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Active"}, {"name": "Shoot", "clip": "Shoot"}],
    "transitions": [
      {"from": "Idle", "to": "Active", "conditions": [{"parameter": "Active", "mode": "If"}]},
      {"from": "Active", "to": "Idle", "conditions": [{"parameter": "Active", "mode": "IfNot"}]},
      {"from": "Any State", "to": "Shoot", "conditions": [{"parameter": "Shoot"}], "canTransitionToSelf": false},
      {"from": "Shoot", "to": "Idle", "hasExitTime": true, "exitTime": 1}
    ]}]})";

// Active has no clip, so its normalized time is expected to stay at 0. A state answers to its bare
// name and to the name with its layer in front, here "Base.Active". The way back is taken by a
// step of 0, so a condition needs no time to pass.
TEST_F(AnimatorFixture, ConditionsMoveBetweenStates) {
    Use(kStates);
    EXPECT_EQ(State(), "Idle"); // before the first update: the default state
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Idle");
    animator->SetBool("Active", true);
    animator->Update(0.1f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Active"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Base.Active"));
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    animator->SetBool("Active", false);
    animator->Update(0);
    EXPECT_EQ(State(), "Idle");
}

// Follows one trigger through use, waiting and reset. Shoot's clip lasts 0.5 s, so a step of 0.2 s
// adds 0.4 of normalized time: 0.4, 0.8, then 1.2. The step that enters Shoot does not count
// towards its time, which is why the first reading is 0.4 and not 0.6.
TEST_F(AnimatorFixture, ExitTimeAndTriggerConsumption) {
    Use(kStates);
    animator->SetTrigger("Shoot");
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Shoot");
    EXPECT_FALSE(animator->GetBool("Shoot")); // used by the transition

    animator->SetTrigger("Shoot"); // no transition to itself: the trigger waits
    animator->Update(0.2f);
    EXPECT_EQ(State(), "Shoot");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.4f);
    EXPECT_TRUE(animator->GetBool("Shoot"));
    animator->Update(0.2f); // 0.8
    EXPECT_EQ(State(), "Shoot");
    animator->Update(0.2f); // 1.2: exit time 1 passed
    EXPECT_EQ(State(), "Idle");
    // The step before this one left Shoot for Idle and stopped there, although the trigger was
    // already set: an update did not chain the second transition onto the first. It takes this
    // further step to enter Shoot again.
    animator->Update(0.01f); // the waiting trigger fires now
    EXPECT_EQ(State(), "Shoot");
    EXPECT_FALSE(animator->GetBool("Shoot"));

    // If the reset left the trigger set, the Any State transition would pull the animator from
    // Idle straight back into Shoot on the next update.
    animator->SetTrigger("Shoot");
    animator->ResetTrigger("Shoot");
    animator->Play("Idle");
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Idle");
}

// An exit time of 1 on a clip that does not loop stays satisfied once the clip is over, so the
// condition may come true later. An exit time below 1 on a looping clip counts only in the step
// that passes it.
TEST_F(AnimatorFixture, ExitTimeWaitsForALateCondition) {
    Use(R"({"parameters": [{"name": "Loaded", "type": "bool"}],
            "clips": [{"name": "Intro", "length": 1}, {"name": "Pulse", "length": 1, "loop": true}],
            "layers": [{"states": [{"name": "Intro", "clip": "Intro"}, {"name": "Done"}, {"name": "Pulse", "clip": "Pulse"}],
              "transitions": [
                {"from": "Intro", "to": "Done", "hasExitTime": true, "exitTime": 1, "conditions": [{"parameter": "Loaded"}]},
                {"from": "Pulse", "to": "Done", "hasExitTime": true, "exitTime": 0.5, "conditions": [{"parameter": "Loaded"}]}]}]})");
    animator->Update(1.5f); // the clip is over, nothing loaded yet
    EXPECT_EQ(State(), "Intro");
    animator->SetBool("Loaded", true);
    animator->Update(0.1f);
    EXPECT_EQ(State(), "Done");

    // Below 1 the exit time is taken only when a pass crosses it.
    animator->SetBool("Loaded", false);
    // Done has no way out in this controller, so Play is what starts the second half. Loaded is
    // cleared beforehand so that the first crossing of 0.5 finds the condition unmet.
    animator->Play("Pulse");
    animator->Update(0.6f); // crossed 0.5 while not loaded
    animator->SetBool("Loaded", true);
    animator->Update(0.2f); // 0.8: no crossing
    EXPECT_EQ(State(), "Pulse");
    // Time goes from 0.8 to 1.6 and passes 1.5, the exit point of the second pass. Loaded is now
    // true during the crossing, so the transition is taken.
    animator->Update(0.8f); // 1.6: crosses 1.5
    EXPECT_EQ(State(), "Done");
}

// One comparison to try: a parameter of the given type is set to value, and moves says whether the
// transition from A to B should follow. Value is a float for all types; it is cast for int and
// compared with 0 for bool. The bool rows leave the threshold at 0, since their modes look only at
// true or false.
struct ConditionCase {
    const char* type;
    const char* mode;
    float threshold;
    float value;
    bool moves;
};

// Greater and Less are strict: 0.5 against a threshold of 0.5 does not move, and neither does 2
// against 2. The rows come in pairs of a value that passes and one that does not, except that the
// bool rows give the same true value to opposite modes.
TEST_F(AnimatorFixture, ConditionModes) {
    const ConditionCase cases[] = {
        {"float", "Greater", 0.5f, 0.6f, true},  {"float", "Greater", 0.5f, 0.5f, false},
        {"float", "Less", 0.5f, 0.4f, true},     {"float", "Less", 0.5f, 0.5f, false},
        {"int", "Greater", 2, 3, true},          {"int", "Less", 2, 2, false},
        {"int", "Equals", 2, 2, true},           {"int", "Equals", 2, 3, false},
        {"int", "NotEqual", 2, 3, true},         {"int", "NotEqual", 2, 2, false},
        {"bool", "If", 0, 1, true},              {"bool", "IfNot", 0, 1, false},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.mode + " " + std::to_string(c.value));
        // A new controller for each row puts the animator back in A, the first state listed, with
        // P unset. Without that, a row that moved to B would spoil the next row that expects A.
        Use(std::string(R"({"parameters": [{"name": "P", "type": ")") + c.type + R"("}],
          "layers": [{"states": [{"name": "A"}, {"name": "B"}],
            "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "P", "mode": ")" + c.mode +
            R"(", "threshold": )" + std::to_string(c.threshold) + "}]}]}]}");
        std::string t = c.type;
        if (t == "float") animator->SetFloat("P", c.value);
        else if (t == "int") animator->SetInteger("P", static_cast<int>(c.value));
        else animator->SetBool("P", c.value != 0);
        animator->Update(0);
        EXPECT_EQ(State(), c.moves ? "B" : "A");
    }
}

// Low holds x = 0; High runs x = 10 t. A 0.5 s crossfade from Low to High on "Go".
const char* kFade = R"({
  "parameters": [{"name": "Go", "type": "bool"}],
  "clips": [
    {"name": "Low", "length": 1, "loop": true, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 0]]}]},
    {"name": "High", "length": 1, "loop": true, "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}]}],
  "layers": [{"states": [{"name": "Low", "clip": "Low"}, {"name": "High", "clip": "High"}],
    "transitions": [{"from": "Low", "to": "High", "conditions": [{"parameter": "Go"}], "duration": 0.5}]}]})";

TEST_F(AnimatorFixture, CrossfadeBlendsBothStates) {
    Use(kFade);
    animator->Update(0);
    animator->SetBool("Go", true);
    animator->Update(0); // starts the fade
    EXPECT_TRUE(animator->IsInTransition(0));
    EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).name, "High");
    animator->Update(0.25f);
    // Halfway: Low gives 0, High at 0.25 s gives 2.5; half of each.
    EXPECT_FLOAT_EQ(go->transform()->localPosition.x, 1.25f);
    // Halfway through, the state being left still counts as the current one. High takes over only
    // when the fade is complete.
    EXPECT_EQ(State(), "Low");
    animator->Update(0.25f);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_EQ(State(), "High");
    EXPECT_FLOAT_EQ(go->transform()->localPosition.x, 5.0f);
}

// An upper layer pulls the result so far towards its own value by its weight: 2 + 0.5 × (6 - 2) =
// 4, and with weight 1 the base value is replaced by 6. A property that only the base layer
// animates passes through unchanged.
TEST_F(AnimatorFixture, UpperLayersBlendByWeight) {
    Use(R"({"clips": [{"name": "Two", "length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 2]]},
                                                         {"property": "localPosition.y", "keys": [[0, 1]]}]},
                      {"name": "Six", "length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 6]]}]}],
            "layers": [{"states": [{"name": "Base", "clip": "Two"}]},
                       {"name": "Over", "weight": 0.5, "states": [{"name": "Push", "clip": "Six"}]}]})");
    animator->Update(0);
    EXPECT_FLOAT_EQ(go->transform()->localPosition.x, 4); // halfway from the base layer's 2 to 6
    EXPECT_FLOAT_EQ(go->transform()->localPosition.y, 1); // untouched by the upper layer
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f);
    animator->SetLayerWeight(1, 1);
    // The new weight shows in the pose once an update has written it; a step of 0 is enough.
    animator->Update(0);
    EXPECT_FLOAT_EQ(go->transform()->localPosition.x, 6);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(1).name, "Push");
    EXPECT_EQ(animator->layerCount(), 2);
}

// Play takes a normalized start time, so 0.5 lands in the middle of Rise: y is halfway from 2 to 3
// and the angle halfway from 0 to 90. Rest has no clip, so the first update leaves y at 0, which
// shows that the later values come from Play.
TEST_F(AnimatorFixture, PlayThenZeroUpdateAppliesAtOnce) {
    Use(R"({"clips": [{"name": "Rise", "length": 1, "curves": [{"property": "localPosition.y", "keys": [[0, 2], [1, 3]]},
                                                          {"property": "localEulerAngles.z", "keys": [[0, 0], [1, 90]]}]}],
            "layers": [{"states": [{"name": "Rest"}, {"name": "Rise", "clip": "Rise"}]}]})");
    animator->Update(0);
    EXPECT_FLOAT_EQ(go->transform()->localPosition.y, 0);
    animator->Play("Rise", 0, 0.5f);
    animator->Update(0);
    EXPECT_FLOAT_EQ(go->transform()->localPosition.y, 2.5f);
    EXPECT_NEAR(go->transform()->localEulerAngles().z, 45, 1e-3f);
    EXPECT_EQ(State(), "Rise");
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f);
}

// An event fires when a step passes its time, once for each pass of a loop that the step covers,
// however long the step is. A step of 0 passes nothing and fires nothing.
TEST_F(AnimatorFixture, EventsFireOncePerPass) {
    Use(R"({"clips": [{"name": "Loop", "length": 1, "loop": true, "events": [{"time": 0.5, "function": "Count", "int": 7}]},
                      {"name": "Once", "length": 1, "events": [{"time": 0.5, "function": "Scale", "float": 1.5},
                                                               {"time": 1, "function": "Say", "string": "end"},
                                                               {"time": 0, "function": "Ping"}]}],
            "layers": [{"states": [{"name": "Loop", "clip": "Loop"}, {"name": "Once", "clip": "Once"}]}]})");
    // Here calls is the running total after the step, not the number the step adds. The first four
    // steps reach 0.3, 0.6, 0.9 and 1.2, so only the second one passes 0.5.
    const struct { float dt; std::size_t calls; } steps[] = {
        {0.3f, 0}, {0.3f, 1}, {0.3f, 1}, {0.3f, 1},
        {0.4f, 2},  // 1.2 -> 1.6 wraps past the second pass's 1.5
        {2.0f, 4},  // 1.6 -> 3.6 crosses 2.5 and 3.5
        {0.0f, 4},
    };
    for (const auto& s : steps) {
        animator->Update(s.dt);
        EXPECT_EQ(g_calls.size(), s.calls) << "after a step of " << s.dt;
    }
    EXPECT_EQ(g_calls[0], "Count 7");

    // Once lists its events out of order (0.5, 1, 0), yet they must arrive in order of time. Those
    // at the very start and the very end of the clip fire as well.
    g_calls.clear();
    animator->Play("Once");
    animator->Update(5); // one step over the whole clip: every event once
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Ping", "Scale 1.500000", "Say end"}));
    // The clip does not loop and is already over, so more time fires nothing again.
    animator->Update(5);
    EXPECT_EQ(g_calls.size(), 3u);
}

// Guards against keeping the clock in a single float. Near 100000 neighbouring floats are 1/128
// apart, so adding 1/60 would really add 2/128 = 0.015625; thirty frames would then give 0.469 s
// and x = 4.69, where 5 is expected.
TEST_F(AnimatorFixture, LongRunningLoopKeepsFrameAccuracy) {
    Use(R"({"clips": [{"name": "Loop", "length": 1, "loop": true,
                       "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
                       "events": [{"time": 0.5, "function": "Ping"}]}],
            "layers": [{"states": [{"name": "Loop", "clip": "Loop"}]}]})");
    animator->Play("Loop", 0, 100000); // a day and more into the loop
    animator->Update(0);
    for (int i = 0; i < 30; ++i) animator->Update(1.0f / 60);
    EXPECT_NEAR(go->transform()->localPosition.x, 5, 1e-3f);
    EXPECT_EQ(g_calls.size(), 1u);
    // Sixty more frames are one full second, from the middle of one pass to the middle of the
    // next, so the 0.5 event is passed exactly once more.
    for (int i = 0; i < 60; ++i) animator->Update(1.0f / 60);
    EXPECT_EQ(g_calls.size(), 2u);
}

// One clip drives the different kinds of target together: component fields, transform parts,
// material values and the active flag. A path is a chain of child names starting below the
// animator's object, and a curve without one acts on that object itself.
TEST_F(AnimatorFixture, AnimatesFieldsChildrenActiveAndMaterials) {
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(go->transform(), false);
    GameObject* grand = GameObject::Create("Grand");
    grand->transform()->SetParent(child->transform(), false);
    auto* r = grand->AddComponent<MeshRenderer>();
    auto shared = std::make_shared<Material>();
    shared->SetFloat("_Opacity", 1);
    shared->SetColor("_Color", Color(1, 1, 1, 1));
    r->SetSharedMaterial(shared);
    // The names Child and Child/Grand must match the objects built above. At 0.25 s the straight
    // curves are a quarter of the way along: scale 1 + 0.25 × 2 = 1.5, offset 0.25 × -4 = -1,
    // opacity and green 1 - 0.25 = 0.75.
    Use(R"({"clips": [{"name": "All", "length": 1, "curves": [
              {"property": "EventProbe.glow", "keys": [[0, 0], [1, 1]]},
              {"property": "EventProbe.offset.z", "keys": [[0, 0], [1, -4]]},
              {"path": "Child", "property": "localScale.x", "keys": [[0, 1], [1, 3]]},
              {"path": "Child/Grand", "property": "material._Opacity", "keys": [[0, 1], [1, 0]]},
              {"path": "Child/Grand", "property": "material._Color.g", "keys": [[0, 1], [1, 0]]},
              {"path": "Child/Grand", "property": "active", "interpolation": "constant", "keys": [[0, 1], [0.5, 0]]}]}],
            "layers": [{"states": [{"name": "All", "clip": "All"}]}]})");
    animator->Update(0);
    animator->Update(0.25f);
    EXPECT_FLOAT_EQ(probe->glow, 0.25f);
    EXPECT_FLOAT_EQ(probe->offset.z, -1);
    EXPECT_FLOAT_EQ(child->transform()->localScale.x, 1.5f);
    EXPECT_FLOAT_EQ(r->GetEffectiveFloat("_Opacity"), 0.75f);
    EXPECT_FLOAT_EQ(r->GetEffectiveColor("_Color").g, 0.75f);
    // Only green has a curve, so red must still show the material's own 1: animating one part of a
    // colour keeps the others.
    EXPECT_FLOAT_EQ(r->GetEffectiveColor("_Color").r, 1);
    EXPECT_FLOAT_EQ(shared->GetFloat("_Opacity"), 1); // the shared material is left alone
    EXPECT_TRUE(grand->activeSelf());
    // Time is now 0.75. The constant curve holds 1 until its key at 0.5 and then drops to 0
    // without values in between, so the object goes inactive.
    animator->Update(0.5f);
    EXPECT_FALSE(grand->activeSelf());
}

// An idle pose held frame after frame: whatever else writes over one of its targets, the next
// update puts the pose back, as it does while the pose is moving; and a move to another idle
// state writes that state's pose.
TEST_F(AnimatorFixture, AHeldPoseIsPutBackOverOtherWrites) {
    GameObject* child = GameObject::Create("Child");
    child->transform()->SetParent(go->transform(), false);
    auto* r = child->AddComponent<MeshRenderer>();
    auto shared = std::make_shared<Material>();
    shared->SetFloat("_Opacity", 1);
    shared->SetColor("_Color", Color(1, 1, 1, 1));
    r->SetSharedMaterial(shared);
    // In the Idle clip both keys of a curve have the same value, so its pose does not change as
    // the 0.1 s clip loops. Some values, such as 0.227, have no exact float form, so a result
    // worked out slightly differently on a later frame would show up in the exact comparisons
    // below.
    Use(R"({"parameters": [{"name": "Other", "type": "bool"}],
            "clips": [{"name": "Idle", "length": 0.1, "loop": true, "curves": [
              {"property": "EventProbe.glow", "keys": [[0, 0.3], [0.1, 0.3]]},
              {"path": "Child", "property": "localPosition.y", "keys": [[0, 2], [0.1, 2]]},
              {"path": "Child", "property": "localScale.x", "keys": [[0, 0.227], [0.1, 0.227]]},
              {"path": "Child", "property": "material._Opacity", "keys": [[0, 0.5], [0.1, 0.5]]},
              {"path": "Child", "property": "material._Color.g", "keys": [[0, 0.212], [0.1, 0.212]]},
              {"path": "Child", "property": "material._Color.b", "keys": [[0, 0.282], [0.1, 0.282]]},
              {"path": "Child", "property": "active", "interpolation": "constant", "keys": [[0, 1], [0.1, 1]]}]},
              {"name": "Other", "length": 0.1, "loop": true, "curves": [
              {"path": "Child", "property": "localPosition.y", "keys": [[0, 7], [0.1, 7]]}]}],
            "layers": [{"defaultState": "Idle", "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Other", "clip": "Other"}],
              "transitions": [{"from": "Idle", "to": "Other", "conditions": [{"parameter": "Other", "mode": "If"}]}]}]})");
    Transform* t = child->transform();
    for (int i = 0; i < 5; ++i) animator->Update(1.0f / 60);
    // The pose as the first updates wrote it, to the bit.
    const float glow = probe->glow, y = t->localPosition.y, sx = t->localScale.x;
    const float opacity = r->GetEffectiveFloat("_Opacity");
    const Color colour = r->GetEffectiveColor("_Color");
    EXPECT_NEAR(glow, 0.3f, 1e-6f);
    EXPECT_NEAR(y, 2.0f, 1e-6f);
    EXPECT_NEAR(colour.g, 0.212f, 1e-6f);
    EXPECT_EQ(colour.r, 1.0f);
    // Compares for exact equality with the values captured above, so a drift in the last bit fails
    // too. Red has no curve and must keep the shared material's value throughout.
    auto held = [&](const char* when) {
        EXPECT_EQ(probe->glow, glow) << when;
        EXPECT_EQ(t->localPosition.y, y) << when;
        EXPECT_EQ(t->localScale.x, sx) << when;
        EXPECT_EQ(r->GetEffectiveFloat("_Opacity"), opacity) << when;
        EXPECT_EQ(r->GetEffectiveColor("_Color").g, colour.g) << when;
        EXPECT_EQ(r->GetEffectiveColor("_Color").b, colour.b) << when;
        EXPECT_EQ(r->GetEffectiveColor("_Color").r, colour.r) << when;
        EXPECT_TRUE(child->activeSelf()) << when;
    };
    held("at rest");
    // Each entry changes something behind the animator's back. Most hit a target the pose
    // animates; clearing the block uncovers the shared material's opacity of 1 and its white
    // colour, and the last one touches a coordinate without a curve, which must not disturb the
    // rest.
    const struct {
        const char* what;
        std::function<void()> overwrite;
    } writes[] = {
        {"field", [&] { probe->glow = 9; }},
        {"position", [&] { t->localPosition.y = -1; }},
        {"scale", [&] { t->localScale.x = 4; }},
        {"material float", [&] { r->propertyBlock().SetFloat("_Opacity", 0.9f); }},
        {"one part of a colour", [&] { r->propertyBlock().SetColor("_Color", Color(1, 0.5f, 0.282f, 1)); }},
        {"the property block cleared", [&] { r->propertyBlock().Clear(); }},
        {"active", [&] { child->SetActive(false); }},
        {"another coordinate, which the pose leaves alone", [&] { t->localPosition.x = 3; }},
    };
    for (const auto& w : writes) {
        w.overwrite();
        // The first update has to put the pose back, and the second shows that it stays there when
        // nothing else has written in between.
        animator->Update(1.0f / 60);
        held(w.what);
        animator->Update(1.0f / 60);
        held(w.what);
    }
    // The transition has no duration, so Other applies at once instead of blending. Its y of 7
    // must be written even though the pose had been at rest on 2 for many frames.
    animator->SetBool("Other", true);
    for (int i = 0; i < 3; ++i) animator->Update(1.0f / 60);
    EXPECT_EQ(State(), "Other");
    EXPECT_EQ(t->localPosition.y, 7.0f) << "the other idle state's pose";
}

// The animator's speed, the state's speed and the speed parameter multiply. The clip is 2 s long,
// so the 0.3 s of the first step count as 0.15 in normalized time.
TEST_F(AnimatorFixture, SpeedsAndUnscaledTime) {
    Use(R"({"parameters": [{"name": "Mul", "type": "float", "default": 2}],
            "clips": [{"name": "C", "length": 2, "loop": true}],
            "layers": [{"states": [{"name": "S", "clip": "C", "speed": 0.5, "speedParameter": "Mul"}]}]})");
    animator->speed = 3;
    animator->Update(0.1f); // 0.1 × 3 × 0.5 × 2 = 0.3 s of a 2 s clip
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.15f);
    // The reported speed is the state's own, 0.5 × 2 = 1; the animator's factor of 3 is not part
    // of it.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).speed, 1);

    animator->speed = 1;
    animator->updateMode = AnimatorUpdateMode::UnscaledTime;
    // UpdateAll takes scaled time first and unscaled time second. With scaled time at 0 the
    // animator still moves by 0.2 s, which adds 0.1 of the 2 s clip.
    Animator::UpdateAll(0, 0.2f); // unscaled: 0.2 × 1 = 0.2 s
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
    animator->updateMode = AnimatorUpdateMode::Normal;
    // In Normal mode the first value counts, adding 0.1 again. The second is made large so that
    // using it by mistake would add 2.5 and stand out.
    Animator::UpdateAll(0.2f, 5);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.35f);
    animator->SetEnabled(false);
    Animator::UpdateAll(0.2f, 5); // disabled animators stand still
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.35f);
}

// By default, deactivating and reactivating the object loses both the parameters and the current
// state. With keepAnimatorStateOnDisable set, both survive. The first assertion also shows that
// assigning a controller on an active object initializes the animator without an update.
TEST_F(AnimatorFixture, ReactivationStartsOverUnlessKept) {
    Use(kStates);
    EXPECT_TRUE(animator->isInitialized());
    animator->SetBool("Active", true);
    animator->Update(0);
    ASSERT_EQ(State(), "Active");
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_FALSE(animator->GetBool("Active"));
    EXPECT_EQ(State(), "Idle");

    animator->keepAnimatorStateOnDisable = true;
    animator->SetBool("Active", true);
    animator->Update(0);
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_TRUE(animator->GetBool("Active"));
    EXPECT_EQ(State(), "Active");
}

// The object is switched off before the animator is added, so the component never sees an active
// moment. Neither adding it nor assigning a controller initializes it; activation does.
TEST_F(AnimatorFixture, NeverActiveAnimatorIsNotInitialized) {
    GameObject* off = GameObject::Create("Off");
    off->SetActive(false);
    auto* a = off->AddComponent<Animator>();
    a->runtimeAnimatorController = Controller(kStates);
    EXPECT_FALSE(a->isInitialized());
    off->SetActive(true);
    EXPECT_TRUE(a->isInitialized());
}

// Wrong names and types must produce a warning and change nothing: the animator stays in Idle and
// Active stays false.
TEST_F(AnimatorFixture, UnknownNamesAreIgnored) {
    Use(kStates);
    std::vector<std::string> lines;
    // The sink gets a view of the text, so the line is copied. It also refers to the local list,
    // so it has to be taken out again before the test returns.
    Log::SetSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
    animator->SetBool("Missing", true);
    animator->SetBool("Missing", true); // one warning per name, not per call
    animator->SetFloat("Active", 2);    // wrong type
    animator->Play("Nowhere");
    animator->Update(0.1f);
    Log::SetSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Animator on \"Animated\": parameter \"Missing\" does not exist",
                                               "Animator on \"Animated\": parameter \"Active\" has another type",
                                               "Animator on \"Animated\": Play: no state \"Nowhere\" on layer 0"}));
    EXPECT_EQ(State(), "Idle");
    EXPECT_FALSE(animator->GetBool("Active"));
    EXPECT_FALSE(animator->HasState(0, "Nowhere"));
    // Layer 3 does not exist in this one-layer controller; asking for it gives an info with an
    // empty name.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(3).name, "");
}

// A controller text the loader must reject, and a piece of the message it must give. Only a piece
// is compared, so the rest of the wording may change.
struct BadCase {
    const char* text;
    const char* message;
};

// Texts that test a clip or a parameter still carry a valid layer, so that the expected fault is
// the one reported and not a missing layer. The EventProbe rows depend on that type's registration
// above.
TEST(AnimatorControllerLoad, BadFilesNameTheFileAndTheFault) {
    const BadCase cases[] = {
        {"{ not json", "not valid JSON"},
        {"[]", "expected an object"},
        {R"({"layers": []})", "\"layers\" must be a non-empty array"},
        {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})", "state \"A\": defined twice"},
        {R"({"layers": [{"states": [{"name": "A", "clip": "Nope"}]}]})", "unknown clip \"Nope\""},
        {R"({"layers": [{"defaultState": "Z", "states": [{"name": "A"}]}]})", "unknown default state \"Z\""},
        {R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "hasExitTime": true}]}]})",
         "unknown state \"B\""},
        {R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]}]})",
         "needs a condition or an exit time"},
        {R"({"layers": [{"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "X"}]}]}]})",
         "unknown parameter \"X\""},
        {R"({"parameters": [{"name": "F", "type": "float"}], "layers": [{"states": [{"name": "A"}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "F", "mode": "If"}]}]}]})",
         "does not fit the type"},
        {R"({"parameters": [{"name": "P", "type": "vector"}], "layers": [{"states": [{"name": "A"}]}]})",
         "\"type\" must be bool, float, int or trigger"},
        {R"({"clips": [{"name": "C", "curves": [{"property": "localPosition.w", "keys": [[0, 1]]}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "needs a .x, .y or .z part"},
        {R"({"clips": [{"name": "C", "curves": [{"property": "localScale.x", "keys": [[1, 1], [0, 2]]}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "key times must increase"},
        {R"({"clips": [{"name": "C", "curves": [{"property": "NoSuchType.x", "keys": [[0, 1]]}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "unknown component type \"NoSuchType\""},
        {R"({"clips": [{"name": "C", "curves": [{"property": "EventProbe.nothing", "keys": [[0, 1]]}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "EventProbe has no field \"nothing\""},
        {R"({"clips": [{"name": "C", "length": 1, "events": [{"time": 2, "function": "Ping"}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "beyond the clip's length"},
        {R"({"clips": [{"name": "C", "events": [{"time": 0, "function": "Ping", "int": 1, "string": "x"}]}], "layers": [{"states": [{"name": "A"}]}]})",
         "at most one of"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(AnimatorController::FromJsonText(c.text, "animators/Broken.json", &error), nullptr);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the file's name.
        EXPECT_EQ(error.rfind("animators/Broken.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The controller takes its name from the file without the extension. For a bad file the error
// leads with the full path and goes on to the layer and state at fault; a file that can't be read
// is reported in the same way and also gives null.
TEST(AnimatorControllerLoad, FromFile) {
    auto dir = std::filesystem::temp_directory_path() / ("vorlen_anim_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string good = (dir / "Good.json").string(), bad = (dir / "Bad.json").string();
    std::ofstream(good) << kStates;
    std::ofstream(bad) << R"({"layers": [{"states": [{"name": "A", "clip": 3}]}]})";
    std::string error;
    auto c = AnimatorController::LoadFromFile(good, &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->name, "Good");
    EXPECT_EQ(c->layers[0].states.size(), 3u);
    EXPECT_EQ(AnimatorController::LoadFromFile(bad, &error), nullptr);
    EXPECT_NE(error.find(bad + ": layer 0 state \"A\": \"clip\" must be a clip name"), std::string::npos) << error;
    EXPECT_EQ(AnimatorController::LoadFromFile((dir / "Missing.json").string(), &error), nullptr);
    EXPECT_NE(error.find("Missing.json: cannot be read"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

} // namespace
