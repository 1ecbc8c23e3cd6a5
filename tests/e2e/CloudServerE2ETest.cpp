/*
 * Checks that progress travels between separate data folders through a Redis server started for
 * the test. One run finishes level 1 as the first device, then --dump-prefs runs show what a
 * second device and a different player see. A malformed server URL is tested apart from that and
 * needs no server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "RunBinary.h"
#include "platform/storage/RedisServer.h"

namespace {

// Gives the "cloud" part of a --dump-prefs result, or a null value when the last line is no JSON
// object or lacks that part.
nlohmann::json CloudValues(const BinaryRun& r) {
    auto j = nlohmann::json::parse(r.LastLine(), nullptr, false);
    return j.is_object() && j.contains("cloud") ? j["cloud"] : nlohmann::json();
}

// Two devices of one player on two data folders, meeting only through the server.
TEST(CloudServerE2E, AFinishedLevelReachesTheOtherDeviceThroughTheServer) {
    if (!RedisServer::Installed()) GTEST_SKIP() << "no redis-server on this machine";
    RedisServer server;
    ASSERT_TRUE(server.Start());
    TempDir tmp;
    const std::string url = server.Url("e2e");
    BinaryRun play = RunVorlen({"--headless", "--data-dir", (tmp / "phone").string(), "--cloud-url", url, "--autoplay",
                                "--level", "1"});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    // This device gets the same URL from the environment instead of the option, so both ways of
    // naming the server are covered.
    BinaryRun other = RunVorlen({"--headless", "--data-dir", (tmp / "tablet").string(), "--dump-prefs"}, {},
                                {"VORLEN_CLOUD_URL=" + url});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    const auto cloud = CloudValues(other);
    EXPECT_EQ(cloud.value("LEVEL1_percentageCompleted", 0.0), 1.0) << other.out;
    EXPECT_EQ(cloud.value("LEVEL1_perfectRunCompleted", false), true);

    // Same server, but another player in the URL: the finished level must not show up here.
    BinaryRun elsewhere = RunVorlen({"--headless", "--data-dir", (tmp / "friend").string(), "--cloud-url",
                                     server.Url("someone-else"), "--dump-prefs"});
    EXPECT_FALSE(CloudValues(elsewhere).contains("LEVEL1_percentageCompleted")) << "another player's cloud";
}

TEST(CloudServerE2E, ABadCloudUrlIsABadCommandLine) {
    TempDir tmp;
    BinaryRun r = RunVorlen({"--headless", "--data-dir", (tmp / "d").string(), "--cloud-url",
                             "redis://localhost/0?player=../../x", "--frames", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the player id must be"), std::string::npos) << r.err;
}

} // namespace
