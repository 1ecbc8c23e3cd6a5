/*
 * Checks how curve fields of a component are read from scene text and what is logged for keys that
 * cannot be read. LoadPlayer puts the given field text into a scene with one object, loads it and
 * returns the Player on it. The log sink gathers the lines meanwhile, so a test can compare the
 * keys kept with what was said.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/run/Player.h"

namespace {

class CurveFieldTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override {
        engine::SceneRuntime::Reset();
        // Takes lines of every level, so an empty list means that loading was silent. The sink
        // holds this fixture and has to be removed in TearDown.
        engine::Log::SetSink([this](engine::LogLevel, std::string_view s) { lines.emplace_back(s); });
    }
    void TearDown() override {
        engine::SceneRuntime::Reset();
        engine::Log::SetSink(nullptr);
    }
    Player* LoadPlayer(const std::string& fields) {
        const std::string text =
            R"({"objects": [{"name": "Rig", "components": [{"type": "Player", )" + fields + "}]}]}";
        engine::Scene s = engine::SceneManager::CreateScene("Curves");
        EXPECT_TRUE(engine::SceneLoader::LoadText(text, "rig.json", s));
        engine::GameObject* go = engine::GameObject::Find("Rig");
        return go ? go->GetComponent<Player>() : nullptr;
    }
};

TEST_F(CurveFieldTest, KeysReadAsArraysOrObjects) {
    // A key is a pair, four numbers or an object with named members; three numbers are refused, as
    // the bad cases show.
    Player* p = LoadPlayer(R"("jumpCurve": [[0, 0], [0.5, 2, 0, 0], {"time": 1, "value": 0, "inTangent": -8}])");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->jumpCurve.length(), 3);
    EXPECT_FLOAT_EQ(p->jumpCurve.Evaluate(0.5f), 2);
    EXPECT_FLOAT_EQ(p->jumpCurve[2].inTangent, -8);
    EXPECT_TRUE(lines.empty()) << lines.front();
}

struct BadCurve {
    const char* name;
    const char* fields;
    // A bad key is dropped alone and the others stay: of [[0, 0], [1, 1, 1]] the second goes,
    // reported as key 1 because counting starts at 0.
    int keysKept;
    const char* said;
};

class BadCurveTest : public CurveFieldTest, public ::testing::WithParamInterface<BadCurve> {};

TEST_P(BadCurveTest, BadKeysAreReportedAndSkipped) {
    const BadCurve& c = GetParam();
    Player* p = LoadPlayer(c.fields);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->glideCurve.length(), c.keysKept);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("rig.json"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("glideCurve"), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find(c.said), std::string::npos) << lines.front();
}

// A curve that is not an array keeps the constructed default (two keys).
const BadCurve kBad[] = {
    {"not_an_array", R"("glideCurve": 5)", 2, "expected an array of curve keys"},
    {"three_numbers", R"("glideCurve": [[0, 0], [1, 1, 1]])", 1, "curve key 1"},
    {"text_in_a_key", R"("glideCurve": [[0, "a"], [1, 1]])", 1, "curve key 0"},
    {"unknown_member", R"("glideCurve": [{"time": 0, "speed": 1}])", 0, "curve key 0"},
    {"a_bare_number_as_key", R"("glideCurve": [3, [1, 1]])", 1, "curve key 0"},
};

INSTANTIATE_TEST_SUITE_P(Curves, BadCurveTest, ::testing::ValuesIn(kBad),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
