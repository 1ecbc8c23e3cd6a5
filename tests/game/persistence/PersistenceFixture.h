#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/frame/ManagerSlots.h"
#include "platform/Platform.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakeLocalization.h"
#include "platform/fake/FakePrefs.h"

// Fake stores installed as the platform's, the log captured, and no manager slot left over
// from another case.
class PersistenceFixture : public ::testing::Test {
protected:
    FakePrefs prefs;
    FakeCloudStore cloud;
    FakeLocalization localization;
    std::vector<std::string> logLines;

    void SetUp() override {
        ClearManagerSlots();
        Platform::prefs = &prefs;
        Platform::cloud = &cloud;
        Platform::localization = &localization;
        engine::Log::SetSink([this](engine::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        ClearManagerSlots();
        engine::Log::SetSink(nullptr);
        Platform::prefs = nullptr;
        Platform::cloud = nullptr;
        Platform::localization = nullptr;
    }

    bool Logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};
