/*
 * Checks how Resources finds, caches and refuses asset files, using real files in a temporary
 * folder. The fixture rebuilds that folder for each test, points the two roots at it and clears
 * the cache, so a test starts from its own files. Log lines go into a vector through a sink, which
 * lets tests count the lines a failure causes. Number has a loader of its own that counts its runs
 * in g_loads, and that count tells a cache hit from a fresh load.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;

struct Number {
    int value = 0;
};

int g_loads = 0;

// The comma expression yields true after registering, so the loader is in place as a side effect
// of initialising this global, before a test body runs.
const bool kNumberLoader = (Resources::RegisterLoader<Number>({".num"},
                                                              [](const std::string& file) -> std::shared_ptr<Number> {
                                                                  // Counted before the file is read, so failed loads
                                                                  // show in the count too.
                                                                  ++g_loads;
                                                                  std::string text;
                                                                  // std::stoi throws on empty text, so an empty file
                                                                  // is turned away here with a null result.
                                                                  if (!Resources::ReadFile(file, text) || text.empty()) {
                                                                      Log::Error("bad number file " + file);
                                                                      return nullptr;
                                                                  }
                                                                  return std::make_shared<Number>(Number{std::stoi(text)});
                                                              }),
                            true);

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("vorlen_res_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(base / "assets/texts");
        fs::create_directories(base / "gen/texts");
        fs::create_directories(base / "assets/n");
        // a.txt exists under both roots with different text, so the loaded text tells which root
        // won.
        Write("assets/texts/a.txt", "root a");
        Write("gen/texts/a.txt", "generated a");
        Write("gen/texts/b.txt", "generated b");
        Write("assets/n/good.num", "42");
        Write("assets/n/empty.num", "");
        // Lies beside assets, where "../secret" would reach it.
        Write("secret.txt", "outside");
        Resources::UnloadAll();
        Resources::SetRoot((base / "assets").string());
        Resources::SetGeneratedRoot((base / "gen").string());
        Log::SetSink([this](LogLevel, std::string_view m) { lines.emplace_back(m); });
        g_loads = 0;
    }
    void TearDown() override {
        // The sink captured this fixture's pointer and must go before the fixture does.
        Log::SetSink(nullptr);
        Resources::UnloadAll();
        Resources::SetRoot("");
        Resources::SetGeneratedRoot("");
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(base / rel) << text; }
    fs::path base;
    std::vector<std::string> lines;
};

TEST_F(ResourcesTest, AssetsDirComesBeforeGeneratedDir) {
    auto a = Resources::Load<TextAsset>("texts/a");
    auto b = Resources::Load<TextAsset>("texts/b.txt");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text, "root a");
    EXPECT_EQ(b->text, "generated b");
    EXPECT_EQ(Resources::PathOf(a.get()), "texts/a");
    EXPECT_TRUE(lines.empty());
}

TEST_F(ResourcesTest, CachedUntilUnloaded) {
    auto first = Resources::Load<Number>("n/good");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 42);
    EXPECT_EQ(Resources::Load<Number>("n/good"), first);
    EXPECT_EQ(g_loads, 1);
    Resources::Unload("n/good");
    auto second = Resources::Load<Number>("n/good");
    // first still holds the old object, so its address can't be reused and unequal pointers prove
    // a new load.
    EXPECT_NE(second, first);
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(first->value, 42) << "holders keep their copy";
}

TEST_F(ResourcesTest, MissingOrBadGivesEmptyAndOneLine) {
    struct Case {
        const char* path;
        const char* mention;
    } cases[] = {{"n/none", "n/none"}, {"n/empty", "empty.num"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        lines.clear();
        EXPECT_EQ(Resources::Load<Number>(k.path), nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(k.mention), std::string::npos) << lines[0];
    }
    lines.clear();
    EXPECT_EQ(Resources::Load<Number>("n/empty"), nullptr);
    // One run for n/empty in the loop and one here; n/none has no file and did not reach the
    // loader.
    EXPECT_EQ(g_loads, 2) << "a failed load is not cached";
}

TEST_F(ResourcesTest, PathsMustStayInsideTheAssets) {
    for (const char* bad : {"../secret", "../secret.txt", "/etc/hostname", "texts/../../secret", "texts\\a", "", "./texts/a",
                            "texts//a"}) {
        SCOPED_TRACE(bad);
        lines.clear();
        EXPECT_EQ(Resources::Load<TextAsset>(bad), nullptr);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(Resources::ResolveFile(bad), "");
    }
    // Shows that ResolveFile does answer for a good path, so the empty results above are refusals.
    EXPECT_NE(Resources::ResolveFile("texts/a.txt"), "");
    // The path has no ".." in it, so the refusal has to come from where the link leads.
    fs::create_symlink(base / "secret.txt", base / "assets/texts/link.txt");
    lines.clear();
    EXPECT_EQ(Resources::Load<TextAsset>("texts/link"), nullptr) << "a link out of the assets is not followed";
    EXPECT_EQ(lines.size(), 1u);
}

} // namespace
} // namespace engine::test
