/*
 * Checks how scenes are loaded, unloaded and made active, at once or through async operations that
 * finish when the next frame is processed. The fixture registers a builder for three scene names,
 * and each builder makes one root object carrying a Probe. Two subscribed handlers write loads and
 * unloads into one list, so a test can compare their relative order. Async requests need a call to
 * Frame() before their result can be seen.
 */
#include <string>
#include <vector>

#include "engine/scene/SceneTestSupport.h"

namespace engine::test {
namespace {

// Remembers what value held when Awake ran and counts destroyed probes across all instances.
class Probe : public Component {
public:
    int value = 0;
    int seenInAwake = -1;
    static inline int destroyed = 0;
    void Awake() override { seenInAwake = value; }
    void OnDestroy() override { ++destroyed; }
};

class SceneManagerTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The count is static and outlives a single test, so it must be set back before each one.
        Probe::destroyed = 0;
        // The lambda keeps only the char pointer, which stays valid because it points to a string
        // literal.
        for (const char* name : {"Lvl", "Bg", "Other"})
            SceneManager::RegisterSceneBuilder(name, [name](Scene s) {
                GameObject* go = GameObject::Create(std::string(name) + "Root", s);
                // The value is set after AddComponent returns, so a probe that woke inside that
                // call would have seen 0 instead of 7.
                go->AddComponent<Probe>()->value = 7;
            });
        SceneManager::sceneLoaded().Subscribe([this](Scene s, LoadSceneMode m) {
            events.push_back("loaded " + s.name() + (m == LoadSceneMode::Single ? " single" : " additive"));
        });
        SceneManager::sceneUnloaded().Subscribe([this](Scene s) { events.push_back("unloaded " + s.name()); });
    }
    void TearDown() override {
        // The names must match those registered in SetUp, or a builder would stay behind for later
        // tests.
        for (const char* name : {"Lvl", "Bg", "Other"}) SceneManager::RegisterSceneBuilder(name, nullptr);
        SceneTest::TearDown();
    }
    std::vector<std::string> events;
};

TEST_F(SceneManagerTest, AsyncLoadCompletesOnTheNextFrame) {
    auto op = SceneManager::LoadSceneAsync("Lvl", LoadSceneMode::Additive);
    ASSERT_NE(op, nullptr);
    int completed = 0;
    op->completed.Subscribe([&] { ++completed; });
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(op->progress(), 0.0f);
    // A requested scene cannot be found by name until the frame that processes the request.
    EXPECT_FALSE(SceneManager::GetSceneByName("Lvl").IsValid());
    Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Lvl additive"}));
    Scene lvl = SceneManager::GetSceneByName("Lvl");
    ASSERT_TRUE(lvl.isLoaded());
    std::vector<GameObject*> roots;
    lvl.GetRootGameObjects(roots);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->GetComponent<Probe>()->seenInAwake, 7) << "Awake runs after the builder set the fields";
    // A second frame shows that completion is reported once and not again on later frames.
    Frame();
    EXPECT_EQ(completed, 1);
}

TEST_F(SceneManagerTest, SingleLoadUnloadsAllButThePersistentScene) {
    Scene first = SceneManager::CreateScene("First");
    GameObject* keep = GameObject::Create("Keep", first);
    GameObject* drop = GameObject::Create("Drop", first);
    drop->AddComponent<Probe>();
    // Takes Keep out of the fate of First, which the single load is about to unload.
    Object::DontDestroyOnLoad(keep);
    SceneManager::LoadScene("Bg", LoadSceneMode::Additive);
    // Refs are taken while both objects live; afterwards they tell which one survived without
    // touching a dead pointer.
    Ref<GameObject> keepRef(keep), dropRef(drop);

    Scene lvl = SceneManager::LoadScene("Lvl", LoadSceneMode::Single);
    ASSERT_TRUE(lvl.isLoaded());
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(first.isLoaded());
    EXPECT_EQ(first.name(), "");
    EXPECT_FALSE(SceneManager::GetSceneByName("Bg").IsValid());
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(dropRef);
    // One probe sat on Drop and one on BgRoot; the probe of the new Lvl is still alive.
    EXPECT_EQ(Probe::destroyed, 2);
    EXPECT_EQ(SceneManager::GetActiveScene(), lvl);
    // Keep still exists at this point, yet the scene holding it is not counted.
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(GameObject::Find("Keep"), keep);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded Bg additive", "unloaded First", "unloaded Bg", "loaded Lvl single"}));
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsTheActiveScene) {
    Scene lvl = SceneManager::LoadScene("Lvl");
    Scene bg = SceneManager::LoadScene("Bg", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::GetActiveScene(), lvl);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetSceneAt(1), bg);
    EXPECT_TRUE(SceneManager::SetActiveScene(bg));
    // An object created without naming a scene goes into the active one.
    EXPECT_EQ(GameObject::Create("New")->scene(), bg);
    EXPECT_FALSE(SceneManager::SetActiveScene(Scene()));
}

TEST_F(SceneManagerTest, UnknownSceneGivesNullAndOneLine) {
    LogCapture log;
    EXPECT_EQ(SceneManager::LoadSceneAsync("Nope"), nullptr);
    EXPECT_FALSE(SceneManager::LoadScene("Nope").IsValid());
    EXPECT_FALSE(SceneManager::LoadScene("../scenes/Example").IsValid());
    // Three failed requests give one line each, whether async, direct or by a path with dots.
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[0].find("Nope"), std::string::npos);
}

TEST_F(SceneManagerTest, UnloadIsAsyncAndIdempotent) {
    Scene lvl = SceneManager::LoadScene("Lvl");
    Scene bg = SceneManager::LoadScene("Bg", LoadSceneMode::Additive);
    SceneManager::SetActiveScene(bg);
    auto op = SceneManager::UnloadSceneAsync(bg);
    ASSERT_NE(op, nullptr);
    // A repeated request, here by name, returns the operation already pending instead of starting
    // a second one.
    EXPECT_EQ(SceneManager::UnloadSceneAsync("Bg"), op);
    EXPECT_TRUE(bg.isLoaded());
    Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(bg.IsValid());
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(SceneManager::GetActiveScene(), lvl);
    // Capturing starts only now, so the single line belongs to the unload through the stale
    // handle.
    LogCapture log;
    EXPECT_EQ(SceneManager::UnloadSceneAsync(bg), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Unloading a scene and loading one of the same name in the same frame leaves the new copy.
TEST_F(SceneManagerTest, SameNameCanBeUnloadedAndLoadedAgain) {
    SceneManager::LoadScene("Lvl");
    Scene old = SceneManager::LoadScene("Bg", LoadSceneMode::Additive);
    SceneManager::UnloadSceneAsync(old);
    SceneManager::LoadSceneAsync("Bg", LoadSceneMode::Additive);
    Frame();
    Scene now = SceneManager::GetSceneByName("Bg");
    EXPECT_TRUE(now.isLoaded());
    // Handles compare by the scene instance and not by name, so the old one stays dead although a
    // Bg exists again.
    EXPECT_NE(now, old);
    EXPECT_FALSE(old.isLoaded());
    EXPECT_EQ(SceneManager::sceneCount(), 2);
}

TEST_F(SceneManagerTest, HandlerMayStartLoadsThatFinishNextFrame) {
    SceneManager::sceneLoaded().Subscribe([](Scene s, LoadSceneMode) {
        // The name check keeps the load of Other from requesting itself again when its own event
        // arrives.
        if (s.name() == "Lvl") SceneManager::LoadSceneAsync("Other", LoadSceneMode::Additive);
    });
    SceneManager::LoadSceneAsync("Lvl");
    Frame();
    // The handler ran during this frame, and its request must wait for the next one instead of
    // joining the current pass.
    EXPECT_FALSE(SceneManager::GetSceneByName("Other").IsValid());
    Frame();
    EXPECT_TRUE(SceneManager::GetSceneByName("Other").isLoaded());
}

} // namespace
} // namespace engine::test
