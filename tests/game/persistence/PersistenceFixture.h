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

    // A counter as each store holds it: the starting share under key plus the shares under
    // key + "@" + share id (the cloud holds every device's, the preferences this device's).
    static int Number(const FakeCloudStore::Value& v) { return static_cast<int>(cloudvalue::AsDouble(&v)); }
    int CloudTotal(const std::string& key) const {
        int total = 0;
        for (const auto& [k, v] : cloud.values)
            if (k == key || k.rfind(key + "@", 0) == 0) total += Number(v);
        return total;
    }
    int LocalTotal(const std::string& key) const {
        int total = 0;
        auto id = prefs.values.find("counters_shareId");
        for (const auto& [k, v] : prefs.values) {
            const int* i = std::get_if<int>(&v);
            if (i && (k == key || (id != prefs.values.end() && k == key + "@" + std::get<std::string>(id->second))))
                total += *i;
        }
        return total;
    }

    bool Logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};
