#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

namespace engine::test {

// Collects warning and error lines instead of printing them.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        Log::SetSink([this](LogLevel level, std::string_view msg) {
            if (level >= LogLevel::warning) lines.emplace_back(msg);
        });
    }
    ~LogCapture() { Log::SetSink(nullptr); }
};

// A clean scene world per test; assets come from the scene fixtures.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneRuntime::Reset();
        Time::Reset();
        Resources::UnloadAll();
        Resources::SetRoot(std::string(VORLEN_TEST_FIXTURES) + "/scenes");
    }
    void TearDown() override {
        SceneRuntime::Reset();
        Resources::UnloadAll();
        Resources::SetRoot("");
    }
    // One frame of the engine loop, without physics or rendering.
    static void Frame(float dt = 0.02f) {
        Time::deltaTime = dt;
        Time::time += dt;
        ++Time::frameCount;
        SceneRuntime::ProcessPendingOperations();
        SceneRuntime::FixedUpdate();
        SceneRuntime::Update();
        SceneRuntime::LateUpdate();
        SceneRuntime::EndOfFrame();
    }
};

} // namespace engine::test
