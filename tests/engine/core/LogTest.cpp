/*
 * Checks how the static Log filters lines by level and how it copes with a sink that logs or swaps
 * itself. The sink and the level are shared by the whole process, so the fixture installs a
 * capturing sink before each test and resets both afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"

using engine::Log;
using engine::LogLevel;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetSink([this](LogLevel l, std::string_view m) { lines.push_back(std::string(Log::LevelName(l)) + ":" + std::string(m)); });
    }
    // The installed sink captures this, so it has to go before the fixture is destroyed.
    void TearDown() override {
        Log::SetSink(nullptr);
        Log::SetLevel(LogLevel::info);
    }
    std::vector<std::string> lines;
};

TEST_F(LogTest, LevelFiltersLines) {
    const struct {
        LogLevel minimum;
        std::vector<std::string> want;
    } cases[] = {
        {LogLevel::debug, {"debug:d", "info:i", "warning:w", "error:e"}},
        {LogLevel::info, {"info:i", "warning:w", "error:e"}},
        {LogLevel::error, {"error:e"}},
        {LogLevel::none, {}},
    };
    for (const auto& c : cases) {
        lines.clear();
        Log::SetLevel(c.minimum);
        EXPECT_EQ(Log::GetLevel(), c.minimum);
        Log::Debug("d");
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        // A message written at level none is dropped at every minimum, even when the minimum is
        // none too.
        Log::Write(LogLevel::none, "n");
        EXPECT_EQ(lines, c.want) << Log::LevelName(c.minimum);
    }
}

TEST_F(LogTest, SinkMayLogAndReplaceItself) {
    std::vector<std::string> got;
    Log::SetSink([&](LogLevel, std::string_view m) {
        got.emplace_back(m);
        if (m == "outer") Log::Info("inner");
        // "swap" is recorded before the replacement, so only "after" reaches the new sink.
        if (m == "swap") Log::SetSink([&](LogLevel, std::string_view n) { got.push_back("new:" + std::string(n)); });
    });
    Log::Info("outer");
    Log::Info("swap");
    Log::Info("after");
    EXPECT_EQ(got, (std::vector<std::string>{"outer", "inner", "swap", "new:after"}));
}

} // namespace
