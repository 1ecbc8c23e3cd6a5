/*
 * Feeds broken JSON to two text loaders and checks that a refusal comes back as a null result plus
 * an error that starts with the given file name. A known good controller text is first accepted
 * whole, then cut short at many lengths, then altered at random places. The altered texts also go
 * to the material loader, which has to report its failures in the same form.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/animation/AnimatorController.h"
#include "engine/render/Material.h"

using namespace engine;

namespace {

const char* kValid = R"({"name": "Hammer",
  "parameters": [{"name": "Hammer", "type": "trigger"}, {"name": "Speed", "type": "float", "default": 1},
                 {"name": "Count", "type": "int", "default": 2}, {"name": "On", "type": "bool", "default": true}],
  "clips": [{"name": "Strike", "length": 0.5, "curves": [
              {"path": "Head", "property": "localEulerAngles.x", "keys": [[0, 0], [0.25, 90, 0, 0], {"time": 0.5, "value": 0}]},
              {"property": "material._Color.a", "interpolation": "constant", "keys": [[0, 1], [0.4, 0]]}],
            "events": [{"time": 0.25, "function": "Hammer"}, {"time": 0.3, "function": "PlaySound", "string": "x"}]}],
  "layers": [{"name": "Base", "defaultState": "Idle",
    "states": [{"name": "Idle"}, {"name": "Strike", "clip": "Strike", "speedParameter": "Speed"}],
    "transitions": [{"from": "Any State", "to": "Strike", "conditions": [{"parameter": "Hammer"}], "duration": 0.1},
                    {"from": "Strike", "to": "Idle", "hasExitTime": true, "exitTime": 0.9,
                     "conditions": [{"parameter": "Count", "mode": "Greater", "threshold": 1}]}]}]})";

// Truncated and randomly damaged files give a clear error naming the file, or a valid
// controller; never a crash.
TEST(ControllerFuzz, DamagedFilesFailCleanly) {
    std::string error;
    ASSERT_NE(AnimatorController::FromJsonText(kValid, "animators/Hammer.json", &error), nullptr) << error;
    std::string text = kValid;
    // The text ends with the brace that closes its root object, so each shorter prefix is
    // incomplete JSON and must be refused. Cut 0 covers empty input.
    for (std::size_t cut = 0; cut < text.size(); cut += 3) {
        error.clear();
        auto c = AnimatorController::FromJsonText(text.substr(0, cut), "animators/Hammer.json", &error);
        EXPECT_EQ(c, nullptr);
        // With position 0, rfind can match only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind("animators/Hammer.json: ", 0), 0u) << error;
    }
    // The fixed seed gives the same edits in each run, so a failure can be repeated.
    std::mt19937 rng(77);
    const char noise[] = "{}[]\":,0123456789.-eE truefalsnul\\";
    int parsed = 0, failed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string t = text;
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Four edits remove at most 32 characters, far fewer than the text has, so this modulo
            // never meets an empty string.
            std::size_t at = rng() % t.size();
            switch (rng() % 3) {
            // The minus one keeps the array's closing NUL out of the draw.
            case 0: t[at] = noise[rng() % (sizeof noise - 1)]; break;
            case 1: t.erase(at, 1 + rng() % 8); break;
            default: t.insert(at, 1, noise[rng() % (sizeof noise - 1)]);
            }
        }
        error.clear();
        if (AnimatorController::FromJsonText(t, "animators/Hammer.json", &error)) {
            ++parsed;
        } else {
            ++failed;
            EXPECT_EQ(error.rfind("animators/Hammer.json: ", 0), 0u) << error;
        }
        error.clear();
        if (!Material::FromJsonText(t, "materials/M.json", &error)) {
            EXPECT_EQ(error.rfind("materials/M.json: ", 0), 0u) << error;
        }
    }
    EXPECT_GT(failed, 0);
    (void)parsed;
}

} // namespace
