/*
 * Checks that broken atlas descriptions, pictures and fonts give a null result and a log line that
 * helps to find the culprit, while a good sprite in a partly bad atlas survives. Tests either
 * parse JSON text directly or write small files into a temporary folder and load them with the
 * resource root pointing there. The log sink feeds a list that is cleared before each case in a
 * loop.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Font.h"
#include "engine/ui/Sprite.h"

namespace {

using namespace engine;

class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("vorlen_ui_assets_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        Log::SetSink([this](LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        Log::SetSink(nullptr);
        Resources::SetRoot("");
        // Only what these cases load from their own folder: emptying the whole cache would part
        // later cases' fonts and sprites from the defaults the UI already holds.
        for (const char* name : {"notpng", "short", "font", "desc", "bad"}) Resources::Unload(name);
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a load reads it. Binary mode keeps them unchanged.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::filesystem::path dir;
    std::vector<std::string> logs;
};

TEST_F(AssetFiles, BrokenAtlasDescriptionsNameTheFileAndTheProblem) {
    struct C {
        const char* json;
        const char* problem;
    } cases[] = {
        {"{", "not a JSON object"},
        {"[]", "not a JSON object"},
        {R"({"width": 8, "height": 8, "sprites": []})", "\"texture\""},
        {R"({"texture": "t.png", "width": -1, "height": 8, "sprites": []})", "positive"},
        {R"({"texture": "t.png", "width": 8, "height": 8})", "\"sprites\""},
    };
    for (const auto& c : cases) {
        logs.clear();
        EXPECT_EQ(SpriteAtlas::Parse(c.json, "atlas.json"), nullptr) << c.json;
        // The exact count comes first because the next lines index logs[0], and it also rules out
        // follow-up messages.
        ASSERT_EQ(logs.size(), 1u) << c.json;
        EXPECT_NE(logs[0].find("atlas.json"), std::string::npos) << logs[0];
        EXPECT_NE(logs[0].find(c.problem), std::string::npos) << logs[0];
    }
}

TEST_F(AssetFiles, BadSpritesAreSkippedAndTheRestKept) {
    auto a = SpriteAtlas::Parse(R"({"texture": "t.png", "width": 100, "height": 50, "sprites": [
        {"name": "ok", "x": 10, "y": 0, "w": 20, "h": 10},
        {"name": "outside", "x": 90, "y": 0, "w": 20, "h": 10},
        {"name": "nosize", "x": 0, "y": 0},
        {"x": 0, "y": 0, "w": 1, "h": 1}, 7 ]})", "atlas.json");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 1u);
    // One line for each rejected entry: one reaches x 110 in a picture 100 wide, one has no size,
    // one has no name and one is a plain number.
    EXPECT_EQ(logs.size(), 4u);
    auto s = a->Get("ok");
    ASSERT_TRUE(s);
    // Top-left rectangles become bottom-left ones: y 0..10 from the top is 40..50 from the bottom.
    EXPECT_FLOAT_EQ(s->textureRect.y, 40);
    // Horizontally 10/100 and 30/100 give 0.1 and 0.3; vertically 40/50 and 50/50 give 0.8 and
    // 1.0.
    EXPECT_FLOAT_EQ(s->uvMin.x, 0.1f);
    EXPECT_FLOAT_EQ(s->uvMin.y, 0.8f);
    EXPECT_FLOAT_EQ(s->uvMax.x, 0.3f);
    EXPECT_FLOAT_EQ(s->uvMax.y, 1.0f);
}

TEST_F(AssetFiles, BadPictureAndFontFilesLoadAsNothingWithALine) {
    Write("notpng.png", "GIF89a this is not a png file at all");
    // Only the first four bytes of the PNG signature, so the file ends before any header.
    Write("short.png", "\x89PNG");
    Write("font.ttf", std::string(200, 'x'));
    // The description itself is valid JSON; the font file it points to is what cannot be opened.
    Write("desc.font", R"({ "files": ["/nonexistent/a.ttf"] })");
    Write("bad.font", "{ nope");
    Resources::SetRoot(dir.string());
    const char* sprites[] = {"notpng", "short"};
    for (const char* n : sprites) {
        logs.clear();
        EXPECT_EQ(Resources::Load<Sprite>(n), nullptr) << n;
        ASSERT_FALSE(logs.empty()) << n;
        EXPECT_NE(logs[0].find(n), std::string::npos) << logs[0];
    }
    const char* fonts[] = {"font", "desc", "bad"};
    for (const char* n : fonts) {
        logs.clear();
        EXPECT_EQ(Resources::Load<Font>(n), nullptr) << n;
        ASSERT_FALSE(logs.empty()) << n;
        EXPECT_NE(logs[0].find(n), std::string::npos) << logs[0];
    }
    // The built atlas is not in the temporary folder, so the default root must be back before this
    // load.
    Resources::SetRoot("");
    auto whole = Resources::Load<Sprite>("ui/sprites.png");
    ASSERT_TRUE(whole);
    // The built atlas picture is as large as its description says.
    ASSERT_GT(SpriteAtlas::Default().width(), 0);
    EXPECT_FLOAT_EQ(whole->textureRect.width, SpriteAtlas::Default().width());
    EXPECT_FLOAT_EQ(whole->textureRect.height, SpriteAtlas::Default().height());
}

} // namespace
