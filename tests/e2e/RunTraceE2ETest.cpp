#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunBinary.h"
#include "SessionOutput.h"

// `--trace` shows the run itself: every beat with its number, every move of the runner, what
// it passes and picks up and the end portal, each on its frame.
namespace {

TEST(RunTraceE2E, AnAutoplayedLevelShowsEveryBeatMoveAndPickup) {
    char buf[] = "/tmp/vorlen-e2e-trace-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string root = buf;
    Output o = ParseOutput(RunVorlen({"--headless", "--trace", "--autoplay", "--level", "1", "--data-dir", root + "/data",
                                      "--cloud-dir", root + "/cloud"}));
    ASSERT_EQ(o.run.exitCode, 0) << o.run.err;

    // Beats are numbered 1, 2, 3... once each, in frame order.
    const std::vector<nlohmann::json> beats = Events(o, "beat");
    ASSERT_GT(beats.size(), 50u);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        ASSERT_EQ(beats[i].value("beat", -1), static_cast<int>(i) + 1) << beats[i].dump();
        // Tile 0 is the first beat of the bar, so beat n is beat n % 4 + 1 of its bar.
        EXPECT_EQ(beats[i].value("inBar", -1), static_cast<int>((i + 1) % 4) + 1) << beats[i].dump();
        if (i > 0) {
            EXPECT_GE(beats[i].value("frame", 0), beats[i - 1].value("frame", 0));
        }
    }
    // Every jump and glide lands, on a later frame.
    std::vector<nlohmann::json> moves = Events(o, "jump");
    for (const auto& g : Events(o, "glide")) moves.push_back(g);
    const std::vector<nlohmann::json> landings = Events(o, "land");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(landings.size(), moves.size());
    for (const auto& m : moves) EXPECT_GT(m.value("tile", 0), 0) << m.dump();
    // Lane changes say where the runner went.
    for (const auto& c : Events(o, "laneChange")) {
        EXPECT_GE(c.value("lane", 9), -1);
        EXPECT_LE(c.value("lane", 9), 1);
    }
    EXPECT_FALSE(Events(o, "laneChange").empty());
    // Pickups add up to what the result reports; checkpoints are passed; the portal is reached once.
    ASSERT_EQ(o.result.value("state", ""), "completed") << o.run.out.substr(o.run.out.size() - 400);
    const int diamonds = o.result["diamonds"].value("collected", -1);
    const int crowns = o.result["crowns"].value("collected", -1);
    EXPECT_GT(diamonds, 0);
    EXPECT_EQ(Count(o, "pickup", "diamond"), diamonds);
    EXPECT_EQ(Count(o, "pickup", "crown"), crowns);
    EXPECT_GE(Events(o, "checkpoint").size(), 1u);
    ASSERT_EQ(Events(o, "endPortal").size(), 1u);
    EXPECT_GT(Events(o, "endPortal")[0].value("frame", 0), beats.back().value("frame", 0) - 600);
    EXPECT_TRUE(Events(o, "death").empty());
    std::filesystem::remove_all(root);
}

} // namespace
