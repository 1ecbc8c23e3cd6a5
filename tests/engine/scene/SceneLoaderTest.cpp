/*
 * Loads scenes from JSON text and files and checks both the objects built and the lines logged.
 * The macros register LoaderProbe and its nested types, which gives the loader the keys it
 * accepts. Faults fall into two kinds: a wrong field, type, reference or asset costs one log line
 * while the rest loads, and text that is not valid JSON, or has no "objects" array, fails whole
 * and leaves the scene empty. The last two tests damage a good file at random, first as text and
 * then as values, and hold the loader to the same split.
 */
#include <functional>
#include <random>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/reflect/Registry.h"
#include "engine/scene/LoaderProbe.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneTestSupport.h"

namespace engine::test {

// The strings are the JSON keys and the pointers say where the values go. Prefabs in
// InstantiateTest.cpp use LoaderProbe too, so those tests need this registration in the same
// program.
ENGINE_STRUCT(LoaderProbe::Level) { type.Field("name", &LoaderProbe::Level::name).Field("tiles", &LoaderProbe::Level::tiles); }
ENGINE_ENUM(LoaderProbe::Mode) { type.Value("Easy", LoaderProbe::Mode::Easy).Value("Hard", LoaderProbe::Mode::Hard); }
// elapsed is entered with Runtime instead of Field: a file that sets it gets a log line and the
// value is ignored, while Instantiate on a live object copies it. targetSetInAwake and awakeCount
// are not entered, so a file cannot set them and they show what Awake itself did.
ENGINE_COMPONENT(LoaderProbe) {
    type.Base<Behaviour>()
        .Field("speed", &LoaderProbe::speed)
        .Field("count", &LoaderProbe::count)
        .Field("label", &LoaderProbe::label)
        .Field("mode", &LoaderProbe::mode)
        .Field("tint", &LoaderProbe::tint)
        .Field("offset", &LoaderProbe::offset)
        .Field("turn", &LoaderProbe::turn)
        .Field("target", &LoaderProbe::target)
        .Field("player", &LoaderProbe::player)
        .Field("transforms", &LoaderProbe::transforms)
        .Field("levels", &LoaderProbe::levels)
        .Field("text", &LoaderProbe::text)
        .Runtime("elapsed", &LoaderProbe::elapsed);
}

namespace {

class SceneLoaderTest : public SceneTest {
protected:
    // Finds an object by path: the part before the first slash picks a root, and Transform::Find
    // follows the rest. "Gameplay/PlayerRoot/Player" takes root "Gameplay", then looks up
    // "PlayerRoot/Player" below it. The first root of that name settles the answer, even if it has
    // no such child. Inactive objects are found too, and a path that leads nowhere gives null.
    static GameObject* At(Scene s, std::string_view path) {
        std::vector<GameObject*> roots;
        s.GetRootGameObjects(roots);
        auto slash = path.find('/');
        for (GameObject* r : roots)
            if (r->name == path.substr(0, slash)) {
                if (slash == std::string_view::npos) return r;
                Transform* t = r->transform()->Find(path.substr(slash + 1));
                return t ? t->gameObject() : nullptr;
            }
        return nullptr;
    }
};

TEST_F(SceneLoaderTest, ExampleFileBuildsObjectsFieldsAndReferences) {
    LogCapture log;
    Scene s = SceneManager::LoadScene("Example");
    ASSERT_TRUE(s.isLoaded());
    // gtest builds the message only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_EQ(s.rootCount(), 3);

    GameObject* gameplay = At(s, "Gameplay");
    GameObject* player = At(s, "Gameplay/PlayerRoot/Player");
    ASSERT_TRUE(gameplay && player);
    auto* g = gameplay->GetComponent<LoaderProbe>();
    auto* p = player->GetComponent<LoaderProbe>();
    ASSERT_TRUE(g && p);
    EXPECT_EQ(g->speed, 2.5f);
    EXPECT_EQ(g->count, 3);
    EXPECT_EQ(g->label, "hi");
    EXPECT_EQ(g->mode, LoaderProbe::Mode::Hard);
    EXPECT_EQ(g->tint, Color(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(g->offset, Vector3(1, 2, 3));
    EXPECT_NEAR(g->turn.eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(g->target.get(), player);
    EXPECT_EQ(g->player, p);
    ASSERT_EQ(g->transforms.size(), 2u);
    EXPECT_EQ(g->transforms[1].get(), At(s, "Gameplay/PlayerRoot")->transform());
    ASSERT_EQ(g->levels.size(), 2u);
    EXPECT_EQ(g->levels[1].name, "Two");
    EXPECT_EQ(g->levels[1].tiles, 20);
    ASSERT_NE(g->text, nullptr);
    EXPECT_EQ(g->text->text, "hello\n");
    EXPECT_TRUE(g->targetSetInAwake) << "references resolve before Awake";

    EXPECT_EQ(player->tag, "Player");
    EXPECT_EQ(player->layer, 8);
    EXPECT_FALSE(p->enabled());
    // Disabled, yet awake: Awake depends on the object being active, not on the component being
    // enabled.
    EXPECT_EQ(p->awakeCount, 1);
    Transform* root = At(s, "Gameplay/PlayerRoot")->transform();
    EXPECT_EQ(root->localPosition, Vector3(0, 1, 0));
    EXPECT_EQ(root->localScale, Vector3(1, 2, 1));

    GameObject* off = At(s, "Off");
    EXPECT_FALSE(off->activeSelf());
    EXPECT_EQ(off->GetComponent<LoaderProbe>()->awakeCount, 0) << "inactive objects wait for activation";
}

TEST_F(SceneLoaderTest, PrefabInstanceTakesOverridesAndResolvesInside) {
    Scene s = SceneManager::LoadScene("Example");
    GameObject* hazard = At(s, "Hazard");
    ASSERT_NE(hazard, nullptr);
    auto* h = hazard->GetComponent<LoaderProbe>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->speed, 9.0f);
    EXPECT_EQ(h->label, "override");
    EXPECT_EQ(hazard->transform()->localPosition, Vector3(0, 0, 6));
    GameObject* head = At(s, "Hazard/Head");
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->activeSelf());
    EXPECT_EQ(head->transform()->localScale, Vector3(2, 2, 2));
    EXPECT_EQ(h->target.get(), head);
    EXPECT_EQ(h->player, head->GetComponent<LoaderProbe>());
}

// References among many siblings, some sharing a name, resolve as Transform::Find does: the
// first child of that name.
TEST_F(SceneLoaderTest, ReferencesAmongNamesakesPickTheFirst) {
    std::string tiles;
    // Names repeat after 150, so T149 belongs to tiles 149 and 299, while the tags n0 to n299 are
    // all different and tell which of the two was picked. Each tile ends in a comma because Probe
    // follows them in the array.
    for (int i = 0; i < 300; ++i) tiles += R"({"name":"T)" + std::to_string(i % 150) + R"(","tag":"n)" + std::to_string(i) + R"("},)";
    std::string text = R"({"objects":[{"name":"Track","children":[)" + tiles +
                       R"({"name":"Probe","components":[{"type":"LoaderProbe","target":"Track/T149",)"
                       R"("transforms":["Track/T0:Transform","Track/T7:Transform","Track/Probe:Transform"]}]}]}]})";
    Scene s = SceneManager::CreateScene("T");
    LogCapture log;
    ASSERT_TRUE(SceneLoader::LoadText(text, "namesakes.json", s));
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    auto* p = At(s, "Track/Probe")->GetComponent<LoaderProbe>();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->target.get(), nullptr);
    EXPECT_EQ(p->target->tag, "n149");
    ASSERT_EQ(p->transforms.size(), 3u);
    EXPECT_EQ(p->transforms[0]->gameObject()->tag, "n0");
    EXPECT_EQ(p->transforms[1]->gameObject()->tag, "n7");
    EXPECT_EQ(p->transforms[2]->gameObject(), At(s, "Track/Probe"));
}

// A file loaded again after an edit builds what it now says, and the first text still loads as before.
TEST_F(SceneLoaderTest, EditedTextLoadsAnew) {
    const std::string before = R"({"objects":[{"name":"A","components":[{"type":"LoaderProbe","count":1}]}]})";
    const std::string after = R"({"objects":[{"name":"A","components":[{"type":"LoaderProbe","count":2}]}]})";
    // The file name stays "same.json" throughout, so a cache that went by name alone would give 1
    // in the second round. The third round returns to the first text, so it catches anything kept
    // from the second.
    for (const auto& [text, count] : {std::pair{before, 1}, std::pair{after, 2}, std::pair{before, 1}}) {
        Scene s = SceneManager::CreateScene("T" + std::to_string(count));
        ASSERT_TRUE(SceneLoader::LoadText(text, "same.json", s));
        GameObject* a = At(s, "A");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetComponent<LoaderProbe>()->count, count);
        SceneManager::UnloadSceneAsync(s);
        // Carries out the unload before the next round, which may reuse the scene name, as the
        // third does with "T1".
        SceneRuntime::ProcessPendingOperations();
    }
}

struct FaultCase {
    const char* label;
    const char* component; // JSON of the one component on object "A/B"
    const char* mustMention;
};

class SceneFaultTest : public SceneLoaderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SceneFaultTest, OneLineNamesFileObjectAndFieldAndTheRestLoads) {
    const FaultCase& k = GetParam();
    // The faulty component goes first and a good one with count 2 after it, so the last probe on B
    // shows that loading went on past the fault, even where the faulty component was not built.
    std::string text = std::string(R"({"objects":[{"name":"A","children":[{"name":"B","components":[)") + k.component +
                       R"(,{"type":"LoaderProbe","count":2}]}]}]})";
    Scene s = SceneManager::CreateScene("T");
    LogCapture log;
    ASSERT_TRUE(SceneLoader::LoadText(text, "fault.json", s));
    // The message is needed with any size but 1: either the list is empty, or a second line exists
    // to print.
    ASSERT_EQ(log.lines.size(), 1u) << (log.lines.empty() ? "" : log.lines[1]);
    const std::string& line = log.lines[0];
    EXPECT_NE(line.find("fault.json"), std::string::npos) << line;
    EXPECT_NE(line.find("A/B"), std::string::npos) << line;
    EXPECT_NE(line.find(k.mustMention), std::string::npos) << line;
    GameObject* b = At(s, "A/B");
    ASSERT_NE(b, nullptr);
    std::vector<LoaderProbe*> probes;
    b->GetComponents(probes);
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.back()->count, 2);
}

// The third value must occur in the line. Elements carry their index from zero: in ["A",5] the 5
// is wrong, hence transforms[1]. In DanglingComponent object A exists but has no LoaderProbe, as
// the components sit on B. 1e300 fits a double but not a float, whose largest value is about
// 3.4e38. The lambda makes each label a test name, so labels must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, SceneFaultTest,
    ::testing::Values(FaultCase{"UnknownField", R"({"type":"LoaderProbe","speeed":1})", "speeed"},
                      FaultCase{"WrongType", R"({"type":"LoaderProbe","speed":"fast"})", "LoaderProbe.speed"},
                      FaultCase{"UnknownType", R"({"type":"Nope"})", "Nope"},
                      FaultCase{"Dangling", R"({"type":"LoaderProbe","target":"A/Missing"})", "dangling"},
                      FaultCase{"DanglingComponent", R"({"type":"LoaderProbe","player":"A:LoaderProbe"})", "LoaderProbe.player"},
                      FaultCase{"BadEnum", R"({"type":"LoaderProbe","mode":"Medium"})", "Medium"},
                      FaultCase{"BadElement", R"({"type":"LoaderProbe","transforms":["A",5]})", "transforms[1]"},
                      FaultCase{"BadStructField", R"({"type":"LoaderProbe","levels":[{"name":3}]})", "levels[0].name"},
                      FaultCase{"MissingAsset", R"({"type":"LoaderProbe","text":"texts/none"})", "texts/none"},
                      FaultCase{"NotAnInteger", R"({"type":"LoaderProbe","count":1.5})", "LoaderProbe.count"},
                      FaultCase{"HugeFloat", R"({"type":"LoaderProbe","speed":1e300})", "out of range"},
                      FaultCase{"HugeVector", R"({"type":"LoaderProbe","offset":[0,1e300,0]})", "LoaderProbe.offset"},
                      FaultCase{"BadColour", R"({"type":"LoaderProbe","tint":"#12345"})", "LoaderProbe.tint"},
                      FaultCase{"NoType", R"({"speed":1})", "components[0]"},
                      FaultCase{"RuntimeField", R"({"type":"LoaderProbe","elapsed":3})", "LoaderProbe.elapsed"}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.label); });

// A line about a prefab instance names it by its name in the file, not its prefab's.
TEST_F(SceneLoaderTest, LinesAboutInstancesNameThemAsTheFileDoes) {
    struct Case {
        const char* label;
        // Keys are paths below the instance: "." is the instance itself, and a part after a colon
        // names a component, so "Head" alone means the object's own settings.
        const char* overrides;
        const char* object;
        const char* field;
    };
    const Case cases[] = {
        {"a field below the instance", R"({"Head:LoaderProbe":{"speeed":1}})", "object \"Track/Hazard_1/Head\"", "LoaderProbe.speeed"},
        {"a field of the instance", R"({".:LoaderProbe":{"count":"x"}})", "object \"Track/Hazard_1\"", "LoaderProbe.count"},
        {"an object below the instance", R"({"Head":{"layer":99}})", "object \"Track/Hazard_1/Head\"", "layer"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const std::string text = std::string(R"({"objects":[{"name":"Track","children":[{"prefab":"prefabs/Hammer","name":"Hazard_1","overrides":)") +
                                 k.overrides + "}]}]}";
        Scene s = SceneManager::CreateScene("T");
        LogCapture log;
        ASSERT_TRUE(SceneLoader::LoadText(text, "instances.json", s));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(k.object), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(k.field), std::string::npos) << log.lines[0];
        ASSERT_NE(At(s, "Track/Hazard_1/Head"), nullptr);
    }
}

struct FatalCase {
    const char* label;
    const char* text;
    const char* mustMention;
};

TEST_F(SceneLoaderTest, UnreadableFilesFailWholeAndLeaveNothing) {
    // Columns count from 1. The truncated text has 59 characters, so its end is reported at column
    // 60. In the last text the third line has its 0 at column 13, and JSON allows no digit after a
    // leading zero, so the 8 at column 14 is where it breaks.
    const FatalCase cases[] = {
        {"truncated", R"({"objects":[{"name":"X","components":[{"type":"LoaderProbe")", "line 1, column 60: unexpected end"},
        {"not an object", R"([1,2,3])", "\"objects\" array"},
        {"objects not an array", R"({"objects":{"name":"X"}})", "\"objects\" array"},
        {"empty", "", "line 1, column 1"},
        {"broken on a later line", "{\"objects\": [\n  {\"name\": \"X\",\n   \"layer\": 08}]}", "line 3, column 14"},
    };
    for (const FatalCase& k : cases) {
        SCOPED_TRACE(k.label);
        Scene s = SceneManager::CreateScene("T");
        LogCapture log;
        EXPECT_FALSE(SceneLoader::LoadText(k.text, "bad.json", s));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("bad.json"), std::string::npos);
        EXPECT_NE(log.lines[0].find(k.mustMention), std::string::npos) << log.lines[0];
        EXPECT_EQ(s.rootCount(), 0);
    }
    LogCapture log;
    EXPECT_FALSE(SceneManager::LoadScene("Broken").IsValid());
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Broken.json"), std::string::npos);
    EXPECT_FALSE(SceneManager::GetSceneByName("Broken").IsValid());
    EXPECT_EQ(SceneRuntime::LiveComponentCount(), 0u);
}

TEST_F(SceneLoaderTest, SelfNestingPrefabStopsWithOneLine) {
    Scene s = SceneManager::CreateScene("T");
    LogCapture log;
    // The load still counts as a success: the nesting limit stops the chain and logs once, not
    // once per level.
    EXPECT_TRUE(SceneLoader::LoadText(R"({"objects":[{"prefab":"prefabs/Loop"}]})", "loop.json", s));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("nest"), std::string::npos);
}

TEST_F(SceneLoaderTest, VeryDeepNestingIsCutWithOneLine) {
    std::string text = R"({"objects":[)";
    for (int i = 0; i < 5000; ++i) text += R"({"name":"N","children":[)";
    for (int i = 0; i < 5000; ++i) text += "]}";
    text += "]}";
    Scene s = SceneManager::CreateScene("T");
    LogCapture log;
    EXPECT_TRUE(SceneLoader::LoadText(text, "deep.json", s));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("nest"), std::string::npos);
    // What was built above the cut must also come apart; Destroy is deferred, so a frame has to
    // pass before the root is gone.
    Object::Destroy(At(s, "N"));
    Frame();
    EXPECT_EQ(s.rootCount(), 0);
}

// Random damage to a valid file: never a crash, and every failure says which file.
TEST_F(SceneLoaderTest, DamagedFilesNeverCrash) {
    std::string good;
    ASSERT_TRUE(Resources::ReadFile(Resources::ResolveFile("scenes/Example.json"), good));
    std::mt19937 rng(1234);
    const char junk[] = "{}[]\":,0-9.eE\\ntfa\x01\xff";
    for (int i = 0; i < 1000; ++i) {
        std::string text = good;
        // By turns: cut the text short, overwrite three characters, remove up to 20, or insert one
        // to four copies of a character. Each round starts from good again, so damage does not
        // pile up.
        switch (i % 4) {
        case 0: text.resize(rng() % text.size()); break;
        case 1:
            for (int n = 0; n < 3; ++n) text[rng() % text.size()] = junk[rng() % (sizeof(junk) - 1)];
            break;
        case 2: text.erase(rng() % text.size(), 1 + rng() % 20); break;
        default: text.insert(rng() % text.size(), std::string(1 + rng() % 4, junk[rng() % (sizeof(junk) - 1)])); break;
        }
        SceneRuntime::Reset();
        Scene s = SceneManager::CreateScene("Fuzz");
        LogCapture log;
        bool ok = SceneLoader::LoadText(text, "fuzz.json", s);
        for (const auto& line : log.lines) EXPECT_NE(line.find("fuzz.json"), std::string::npos) << line;
        // A damaged text may still be valid JSON and load with several lines, but a failed load
        // gives exactly one and builds nothing.
        if (!ok) {
            EXPECT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(s.rootCount(), 0);
        }
        Frame();
    }
}

// Valid JSON with values of the wrong kind anywhere: the load goes on, one line per problem.
TEST_F(SceneLoaderTest, WrongValuesAnywhereNeverCrash) {
    std::string good;
    ASSERT_TRUE(Resources::ReadFile(Resources::ResolveFile("scenes/Example.json"), good));
    const nlohmann::json original = nlohmann::json::parse(good);
    const nlohmann::json replacements[] = {nullptr, 7, -1, 1e300, "x", "Gameplay/Nope:LoaderProbe", "prefabs/Loop",
                                           nlohmann::json::array(), nlohmann::json::object(), {1, 2}, true};
    std::mt19937 rng(99);
    int loadsWithProblems = 0;
    for (int i = 0; i < 600; ++i) {
        nlohmann::json doc = original;
        std::vector<nlohmann::json*> nodes;
        // A std::function, since the lambda has to call itself by name. It lists j first, then the
        // values below it.
        std::function<void(nlohmann::json&)> collect = [&](nlohmann::json& j) {
            nodes.push_back(&j);
            if (j.is_structured())
                for (auto& c : j) collect(c);
        };
        for (int n = 0; n < 1 + i % 3; ++n) {
            // Replacing a value frees everything below it, so old pointers may dangle and the list
            // is built anew for each change.
            nodes.clear();
            collect(doc["objects"]);
            // nodes[0] is the "objects" array itself and is passed over, as without it the load
            // would fail whole. With nothing else in the list the modulo below would divide by
            // zero, so the round stops changing values.
            if (nodes.size() < 2) break;
            *nodes[1 + rng() % (nodes.size() - 1)] = replacements[rng() % std::size(replacements)];
        }
        SceneRuntime::Reset();
        Scene s = SceneManager::CreateScene("Fuzz");
        LogCapture log;
        // dump writes valid JSON and the "objects" array is still there, so each load must
        // succeed.
        EXPECT_TRUE(SceneLoader::LoadText(doc.dump(), "values.json", s));
        for (const auto& line : log.lines) EXPECT_NE(line.find("values.json"), std::string::npos) << line;
        loadsWithProblems += log.lines.empty() ? 0 : 1;
        Frame();
    }
    // Some swaps do no harm, such as a number for a number, but over half of the 600 rounds must
    // log something, or the changes are not reaching the loader's checks.
    EXPECT_GT(loadsWithProblems, 300);
}

} // namespace
} // namespace engine::test
