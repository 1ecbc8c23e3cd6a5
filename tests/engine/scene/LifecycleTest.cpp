/*
 * Pins down when components get their callbacks and when destroyed objects really go. Recorder
 * appends "name.Callback" to the shared g_calls, and Take hands that list over and empties it, so
 * each comparison covers the calls since the one before. Spawner and Killer create and destroy
 * objects from inside callbacks, to test changes made while the scene is being stepped. Tests
 * drive whole frames with Frame, or call SceneRuntime::Update or EndOfFrame alone to look at a
 * single step.
 */
#include <string>
#include <vector>

#include "engine/scene/SceneTestSupport.h"

namespace engine::test {
namespace {

std::vector<std::string> g_calls;

class Recorder : public Behaviour {
public:
    std::string id;
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void FixedUpdate() override { Log("FixedUpdate"); }
    void Update() override { Log("Update"); }
    void LateUpdate() override { Log("LateUpdate"); }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }

private:
    // The name is looked up at the moment of the call, also from OnDestroy, so the object must
    // still be reachable from its component at that point.
    void Log(const char* what) { g_calls.push_back((id.empty() ? gameObject()->name : id) + "." + what); }
};

// Adds a recorded object during its first Update.
class Spawner : public Component {
public:
    bool spawned = false;
    void Update() override {
        if (spawned) return;
        spawned = true;
        GameObject::Create("N")->AddComponent<Recorder>();
    }
};

class Killer : public Component {
public:
    Ref<GameObject> victim;
    // In its test this runs while EndOfFrame is already destroying objects, so the request arrives
    // in the middle of that work.
    void OnDestroy() override { Object::Destroy(victim.get()); }
};

class LifecycleTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_calls.clear();
    }
    static GameObject* Child(const char* name, GameObject* parent) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go;
    }
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_calls);
        return out;
    }
};

TEST_F(LifecycleTest, SmallTreeRunsCallbacksInEngineOrder) {
    GameObject* root = GameObject::Create("R");
    root->AddComponent<Recorder>();
    GameObject* a = Child("A", root);
    a->AddComponent<Recorder>();
    GameObject* a1 = Child("A1", a);
    a1->AddComponent<Recorder>();
    GameObject* b = Child("B", root);
    b->SetActive(false);
    b->AddComponent<Recorder>();
    // AddComponent on an active object runs Awake and OnEnable before it returns. B was inactive
    // when it got its recorder, so it logs nothing yet.
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.Awake", "R.OnEnable", "A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable"}));

    Frame();
    // Each step goes through all objects before the next step begins, parents ahead of children
    // here.
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.Start", "A.Start", "A1.Start", "R.FixedUpdate", "A.FixedUpdate",
                                                "A1.FixedUpdate", "R.Update", "A.Update", "A1.Update", "R.LateUpdate",
                                                "A.LateUpdate", "A1.LateUpdate"}));

    b->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.Awake", "B.OnEnable"}));
    a->SetActive(false);
    // Switching A off disables A1 as well, but A1's own flag stays set, which is why it comes back
    // with A later.
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.OnDisable", "A1.OnDisable"}));
    EXPECT_FALSE(a1->activeInHierarchy());
    EXPECT_TRUE(a1->activeSelf());

    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"B.Start", "R.FixedUpdate", "B.FixedUpdate", "R.Update", "B.Update",
                                                "R.LateUpdate", "B.LateUpdate"}));

    a->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"A.OnEnable", "A1.OnEnable"}));

    Object::Destroy(root);
    // Destroy just files a request; the callbacks wait for EndOfFrame, where the whole tree gets
    // OnDisable before the first OnDestroy.
    EXPECT_TRUE(Take().empty());
    SceneRuntime::EndOfFrame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.OnDisable", "A.OnDisable", "A1.OnDisable", "B.OnDisable", "R.OnDestroy",
                                                "A.OnDestroy", "A1.OnDestroy", "B.OnDestroy"}));
    EXPECT_EQ(SceneRuntime::LiveComponentCount(), 0u);
}

TEST_F(LifecycleTest, ComponentAddedDuringAFrameStartsInTheNextFrame) {
    GameObject::Create("S")->AddComponent<Spawner>();
    Frame();
    // N appears during the Update step. It awakes at once but gets no LateUpdate in that frame,
    // and its Start waits for the next.
    EXPECT_EQ(Take(), (std::vector<std::string>{"N.Awake", "N.OnEnable"}));
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"N.Start", "N.FixedUpdate", "N.Update", "N.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledBehaviourSkipsStepsAndStartsOnce) {
    auto* r = GameObject::Create("R")->AddComponent<Recorder>();
    r->SetEnabled(false);
    Take();
    Frame();
    EXPECT_TRUE(Take().empty());
    r->SetEnabled(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.OnEnable"}));
    // Without the fixed step and LateUpdate of a full frame, the log shows that Update alone runs
    // a pending Start first.
    SceneRuntime::Update();
    SceneRuntime::EndOfFrame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.Start", "R.Update"}));
    r->SetEnabled(false);
    r->SetEnabled(true);
    SceneRuntime::Update();
    // Start has run once and is not repeated when the behaviour is enabled again.
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.OnDisable", "R.OnEnable", "R.Update"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivation) {
    GameObject* parent = GameObject::Create("P");
    parent->SetActive(false);
    GameObject* c = Child("C", parent);
    c->AddComponent<Recorder>();
    Frame();
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    // Awake was held back because the parent was inactive; it runs once, so the second activation
    // gives OnEnable alone.
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.Awake", "C.OnEnable"}));
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"C.OnDisable", "C.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredAndRefsReadNullAfterwards) {
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Recorder>();
    Ref<GameObject> ref(go);
    Ref<Recorder> rref(r);
    Take();
    Object::Destroy(go);
    // Between the request and the end of the frame the object is half gone: refs still reach it,
    // but GetComponent hides its components and Update passes it by.
    EXPECT_TRUE(ref);
    EXPECT_TRUE(go->IsDestroyRequested());
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    SceneRuntime::Update();
    EXPECT_TRUE(Take().empty()) << "a destroyed object gets no more updates";
    SceneRuntime::EndOfFrame();
    EXPECT_FALSE(ref);
    EXPECT_EQ(rref.get(), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsForScaledTime) {
    GameObject* go = GameObject::Create("R");
    Ref<GameObject> ref(go);
    Object::Destroy(go, 0.5f);
    Frame(0.25f);
    EXPECT_TRUE(ref);
    // 0.25 + 0.25 reaches the delay of 0.5 exactly, as these values are exact in binary.
    Frame(0.25f);
    EXPECT_FALSE(ref);
}

// Objects destroyed before their first frame leave the start queue; the others start in the
// order they were enabled, the first of them (N) after waiting through a whole frame there.
TEST_F(LifecycleTest, DestroyedBeforeStartingLeavesTheOthersInOrder) {
    GameObject::Create("S")->AddComponent<Spawner>();
    Frame();
    std::vector<GameObject*> made;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        made.push_back(GameObject::Create(name));
        made.back()->AddComponent<Recorder>();
    }
    Object::DestroyImmediate(made[1]);
    Object::DestroyImmediate(made[3]);
    Take();
    Frame();
    // Keeps the calls ending in ".Start", six characters; the size test comes first so that size()
    // - 6 cannot wrap round below zero.
    std::vector<std::string> starts;
    for (const std::string& call : Take())
        if (call.size() > 6 && call.compare(call.size() - 6, 6, ".Start") == 0) starts.push_back(call);
    EXPECT_EQ(starts, (std::vector<std::string>{"N.Start", "A.Start", "C.Start", "E.Start"}));
}

TEST_F(LifecycleTest, DestroyImmediateRunsCallbacksAtOnce) {
    GameObject* go = GameObject::Create("R");
    go->AddComponent<Recorder>();
    Ref<GameObject> ref(go);
    Take();
    Object::DestroyImmediate(go);
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.OnDisable", "R.OnDestroy"}));
    EXPECT_FALSE(ref);
    SceneRuntime::EndOfFrame();
    EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheObject) {
    GameObject* go = GameObject::Create("R");
    auto* r = go->AddComponent<Recorder>();
    go->AddComponent<Spawner>();
    Take();
    LogCapture log;
    Object::Destroy(r);
    Object::Destroy(go->transform());
    EXPECT_EQ(log.lines.size(), 1u) << "a Transform alone is refused";
    SceneRuntime::EndOfFrame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"R.OnDisable", "R.OnDestroy"}));
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    ASSERT_NE(go->GetComponent<Spawner>(), nullptr);
    EXPECT_NE(go->transform(), nullptr);
    // The Transform counts as a component: it and the Spawner are left.
    EXPECT_EQ(go->components().size(), 2u);
}

TEST_F(LifecycleTest, OnDestroyMayDestroyMoreInTheSameFrame) {
    GameObject* other = GameObject::Create("O");
    other->AddComponent<Recorder>();
    GameObject* k = GameObject::Create("K");
    k->AddComponent<Killer>()->victim = other;
    Take();
    Object::Destroy(k);
    SceneRuntime::EndOfFrame();
    // K has no recorder, so O's calls are the whole log. O's request came from K's OnDestroy, so
    // EndOfFrame must take in requests made while it runs.
    EXPECT_EQ(Take(), (std::vector<std::string>{"O.OnDisable", "O.OnDestroy"}));
    EXPECT_EQ(SceneRuntime::LiveComponentCount(), 0u);
}

TEST_F(LifecycleTest, FindSkipsInactiveObjects) {
    GameObject* a = GameObject::Create("Player");
    a->tag = "Player";
    GameObject* b = Child("Deep", a);
    EXPECT_EQ(GameObject::Find("Deep"), b);
    EXPECT_EQ(GameObject::FindWithTag("Player"), a);
    a->SetActive(false);
    // Deep's own flag is still set; it is hidden because its parent is inactive.
    EXPECT_EQ(GameObject::Find("Deep"), nullptr);
    EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
}

} // namespace
} // namespace engine::test
