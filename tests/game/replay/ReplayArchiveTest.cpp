/*
 * Checks which kept replays are thrown away as new ones arrive. A table runs the choice alone on
 * made-up entries, then the same rule is exercised on real files in a temporary folder, and a last
 * test asks for a folder that cannot be made. The rule has two parts: the best readable,
 * non-practice run of each level stays, and of the rest only the newest, by run number, up to a
 * limit.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/replay/ReplayArchive.h"

namespace {

namespace fs = std::filesystem;

// Makes an entry from just the fields the choice depends on; the defaults describe a readable,
// ordinary run, so a case spells out only its exception.
ReplayArchive::Entry E(const std::string& file, int number, int level, float completion, bool readable = true,
                       bool practice = false) {
    ReplayArchive::Entry e;
    e.practice = practice;
    e.file = file;
    e.number = number;
    e.level = level;
    e.readable = readable;
    e.result.completion = completion;
    return e;
}

TEST(ReplayArchive, KeepsEachLevelsBestAndTheNewestOthers) {
    struct Case {
        const char* name;
        std::vector<ReplayArchive::Entry> entries;
        // Counts the entries kept besides the bests. In "an old best stays" the best is set aside,
        // c and d fill the two places, and b is dropped.
        std::size_t keep;
        std::set<std::string> dropped;
    };
    const std::vector<Case> cases = {
        {"within the limit", {E("a", 1, 1, 0.2f), E("b", 2, 1, 0.5f), E("c", 3, 2, 0.1f)}, 2, {}},
        {"oldest other goes first", {E("a", 1, 1, 0.2f), E("b", 2, 1, 0.1f), E("c", 3, 1, 0.3f), E("d", 4, 1, 0.1f)}, 2, {"a"}},
        {"an old best stays", {E("best", 1, 1, 1), E("b", 2, 1, 0.1f), E("c", 3, 1, 0.2f), E("d", 4, 1, 0.3f)}, 2, {"b"}},
        {"a best of every level stays", {E("l1", 1, 1, 0.5f), E("l2", 2, 2, 0.5f), E("x", 3, 1, 0.1f), E("y", 4, 2, 0.1f)}, 0, {"x", "y"}},
        {"the first of equals is best", {E("first", 1, 1, 1), E("again", 2, 1, 1), E("z", 3, 1, 0.1f)}, 1, {"again"}},
        {"a damaged file is never best", {E("bad", 5, 1, 1, false), E("ok", 1, 1, 0.1f), E("n", 6, 1, 0.1f)}, 1, {"bad"}},
        {"a practice run is never best", {E("slow", 1, 1, 1, true, true), E("ok", 2, 1, 0.2f), E("n", 3, 1, 0.1f)}, 1, {"slow"}},
        {"unordered input", {E("d", 4, 1, 0.1f), E("a", 1, 1, 0.9f), E("c", 3, 1, 0.1f), E("b", 2, 1, 0.1f)}, 1, {"b", "c"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> drop = ReplayArchive::ToDrop(c.entries, c.keep);
        EXPECT_EQ(std::set<std::string>(drop.begin(), drop.end()), c.dropped) << c.name;
        // The set above hides order and repeats; comparing sizes catches a file listed twice.
        EXPECT_EQ(drop.size(), c.dropped.size()) << c.name;
    }
}

// In a real folder: 60 failed runs of one level and one finished run early on; the finished
// run and the newest 50 others stay, numbered on from the highest.
TEST(ReplayArchive, KeepsFilesInTheDataFolder) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char buf[] = "/tmp/vorlen-replays-XXXXXX";
    ASSERT_NE(mkdtemp(buf), nullptr);
    const std::string dir = buf;
    Replay r;
    r.build = "test";
    r.level = 2;
    r.input = "5 key Space\n";
    std::string error, bestPath;
    for (int i = 0; i < 61; ++i) {
        // The fourth run, i = 3, is the finished one. Numbering starts at 1, hence run-000004 in
        // the name checked below.
        r.result = i == 3 ? ReplayResult{1, 10, 3, true, 0} : ReplayResult{0.1f, 1, 0, false, 1};
        const std::string path = ReplayArchive::Keep(dir, r, error);
        ASSERT_FALSE(path.empty()) << error;
        if (i == 3) bestPath = path;
    }
    // A file of another name is left alone.
    std::ofstream(dir + "/replays/notes.txt") << "mine";
    const std::vector<ReplayArchive::Entry> left = ReplayArchive::List(dir);
    EXPECT_EQ(left.size(), 51u);
    std::int64_t oldestOther = 1000;
    for (const auto& e : left)
        if (e.result.completion < 1) oldestOther = std::min(oldestOther, e.number);
    // The numbers reach 61 and the finished run is number 4, so the newest 50 others are 12 to 61.
    EXPECT_EQ(oldestOther, 61 - 50 + 1);
    EXPECT_TRUE(fs::exists(bestPath)) << bestPath;
    EXPECT_EQ(fs::path(bestPath).filename(), "run-000004-level02.replay");
    EXPECT_TRUE(fs::exists(dir + "/replays/notes.txt"));
    Replay back;
    EXPECT_TRUE(Replay::Load(bestPath, back, error)) << error;
    EXPECT_EQ(back.input, r.input);
    // With an error code, remove_all reports a failed clean-up here instead of throwing out of the
    // test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(ReplayArchive, UnwritableFolderIsReported) {
    Replay r;
    r.build = "test";
    std::string error;
    // No folder can be created under /proc, so Keep must return an empty path and name the folder
    // it tried.
    EXPECT_TRUE(ReplayArchive::Keep("/proc/vorlen-no-such", r, error).empty());
    EXPECT_NE(error.find("/proc/vorlen-no-such/replays"), std::string::npos) << error;
}

} // namespace
