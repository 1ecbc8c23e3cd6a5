#pragma once
// The shipped start-up scene on the run rig's loop, every outside kind faked and a player who
// has seen the intro, with the warnings it logs kept.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/persistence/PlayerStats.h"
#include "game/run/RunRig.h"
#include "platform/fake/FakePlatform.h"

class StartupSceneTest : public ::testing::Test {
protected:
    FakePlatform fakes;
    std::vector<std::string> warnings;
    LevelManager* lm = nullptr;
    GameplayManager* gp = nullptr;

    // Loads the scene on a fresh loop; `beforeLoad` adds to the loop first.
    void OpenStartup(const std::function<void()>& beforeLoad = {}) {
        runrig::ResetWorld();
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view text) {
            if (level >= engine::LogLevel::warning) warnings.emplace_back(text);
        });
        runrig::StartLoop();
        if (beforeLoad) beforeLoad();
        ASSERT_TRUE(engine::SceneManager::LoadScene("Startup").IsValid());
        lm = LevelManager::Instance;
        gp = GameplayManager::Instance;
        ASSERT_TRUE(lm && gp && lm->player);
    }
    void TearDown() override {
        runrig::ResetWorld();
        engine::Log::SetSink(nullptr);
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) engine::Application::RunFrame();
    }
    template <class F>
    static bool RunUntil(F done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            engine::Application::RunFrame();
        }
        return done();
    }
};
