/*
 * Checks that Trace hands events to a listener and survives names that are not valid UTF-8.
 * Listener, printing flag and frame count are global, so the test resets them at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Time.h"
#include "engine/core/Trace.h"

namespace {

TEST(Trace, ListenerSeesEventsAndBadUtf8NamesPrintWithoutThrowing) {
    engine::Time::frameCount = 12;
    nlohmann::json seen;
    engine::Trace::SetListener([&](const nlohmann::json& j) { seen = j; });
    engine::Trace::Emit("sceneLoaded", "Startup", {{"mode", "Single"}});
    // The keys come out sorted because nlohmann::json keeps objects in key order.
    EXPECT_EQ(seen.dump(), R"({"event":"sceneLoaded","frame":12,"mode":"Single","name":"Startup"})");

    engine::Trace::SetPrinting(true);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(engine::Trace::Emit("sceneLoaded", std::string("Level_\xff\xfe")));
    std::string out = testing::internal::GetCapturedStdout();
    // Each invalid byte becomes U+FFFD, the three bytes EF BF BD.
    EXPECT_NE(out.find("\"name\":\"Level_\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << out;
    engine::Trace::SetPrinting(false);
    engine::Trace::SetListener(nullptr);
    engine::Time::Reset();
}

} // namespace
