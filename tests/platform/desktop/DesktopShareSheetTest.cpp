/*
 * Checks DesktopShareSheet against a real temporary folder: the files a share leaves, the result
 * it reports and the inputs it refuses. Sheet builds a sheet on the Vorlen subfolder with a fixed
 * clock, so file names can be predicted. Share follows the order of a caller: Create, subject and
 * text, AddImage, then Show, whose callback carries the outcome. Refusals come back as false with
 * a text in why, or as a failed result from Show.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/desktop/DesktopShareSheet.h"

namespace {

namespace fs = std::filesystem;

// 2026-12-25 around noon, whatever the zone: the date in names is 20261225.
constexpr std::time_t kChristmas = 1798200000;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Three bytes a pixel make 4 * 2 * 3 = 24 bytes in rgb. The size test breaks this match by
// changing width alone.
SharePicture Picture() {
    SharePicture p;
    p.width = 4;
    p.height = 2;
    p.rgb.assign(4 * 2 * 3, 200);
    p.rgb[0] = 10;
    return p;
}

class DesktopShareSheetTest : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<std::string> clipboard;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so buf has to be a writable array.
        char buf[] = "/tmp/vorlen-sheet-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        dir = buf;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The clipboard function holds a pointer to this fixture, so the returned sheet must not
    // outlive the test. The Vorlen folder is not made here; that is left to the sheet.
    DesktopShareSheet Sheet(bool withClipboard = false) {
        DesktopShareSheet::Clipboard c;
        if (withClipboard)
            c = [this](const std::string& t) {
                clipboard.push_back(t);
                return true;
            };
        return DesktopShareSheet(dir / "Vorlen", c, [] { return kChristmas; });
    }
    ShareResult Share(DesktopShareSheet& sheet, const std::string& subject, const std::string& text) {
        std::string why;
        EXPECT_TRUE(sheet.Create(&why)) << why;
        sheet.SetSubject(subject);
        sheet.SetText(text);
        EXPECT_TRUE(sheet.AddImage(Picture(), &why)) << why;
        ShareResult got;
        // The count is checked as soon as Show returns, so the callback must have run exactly once
        // by then.
        int calls = 0;
        sheet.Show(0, 0, [&](const ShareResult& r) {
            got = r;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return got;
    }
};

TEST_F(DesktopShareSheetTest, SavesPictureAndCaptionUnderNamesThatNeverOverwrite) {
    fs::create_directories(dir / "Vorlen");
    // An earlier picture, and a caption whose picture was deleted: both names stay taken.
    std::ofstream(dir / "Vorlen" / "vorlen-level1-20261225-1.png") << "earlier";
    std::ofstream(dir / "Vorlen" / "vorlen-level1-20261225-2.txt") << "earlier caption";
    DesktopShareSheet sheet = Sheet(true);
    const ShareResult r = Share(sheet, "level1", "I just beat First Steps #vorlen");
    EXPECT_EQ(r.name, "saved");
    // Number 1 is taken by a picture and 2 by a caption alone, so the first number free for both
    // files is 3.
    EXPECT_EQ(fs::path(r.file).filename(), "vorlen-level1-20261225-3.png");
    EXPECT_EQ(r.notice, "Saved vorlen-level1-20261225-3.png (caption copied)");
    EXPECT_EQ(ReadAll(dir / "Vorlen" / "vorlen-level1-20261225-3.txt"), "I just beat First Steps #vorlen");
    // A PNG file starts with one non-text byte and then the letters PNG, hence offset 1.
    EXPECT_EQ(ReadAll(r.file).substr(1, 3), "PNG");
    EXPECT_EQ(ReadAll(dir / "Vorlen" / "vorlen-level1-20261225-1.png"), "earlier");
    EXPECT_EQ(clipboard, std::vector<std::string>{"I just beat First Steps #vorlen"});

    const ShareResult again = Share(sheet, "level1", "second");
    EXPECT_EQ(fs::path(again.file).filename(), "vorlen-level1-20261225-4.png");
}

TEST_F(DesktopShareSheetTest, SubjectsAndFileNamesStayInsideTheFolder) {
    struct Subject {
        const char* given;
        const char* inName;
    };
    // Characters are replaced one for one: the six of ../../ become six dashes. An empty subject
    // becomes the word picture.
    const Subject subjects[] = {{"level1", "level1"}, {"../../etc", "------etc"}, {"", "picture"}, {"a/b c", "a-b-c"}};
    for (const Subject& s : subjects) EXPECT_EQ(DesktopShareSheet::SafeSubject(s.given), s.inName) << s.given;

    struct FileName {
        const char* name;
        bool plain;
    };
    const FileName names[] = {{"Screen0.png", true}, {"../Screen0.png", false}, {"a/b.png", false}, {".hidden", false},
                              {"", false},           {"..", false},            {"tab\there", false}};
    // Create is not called first, so SavePicture has to make the folder itself for Screen0.png to
    // succeed.
    DesktopShareSheet sheet = Sheet();
    for (const FileName& n : names) {
        EXPECT_EQ(DesktopShareSheet::IsPlainFileName(n.name), n.plain) << n.name;
        std::string why;
        EXPECT_EQ(sheet.SavePicture(n.name, Picture(), &why), n.plain) << n.name << ": " << why;
    }
    EXPECT_TRUE(sheet.HasPicture("Screen0.png"));
    std::string why;
    EXPECT_FALSE(sheet.SavePicture("Screen0.png", Picture(), &why)) << "an existing file is never written over";
    EXPECT_NE(why.find("Screen0.png"), std::string::npos) << why;
    // This is where ../Screen0.png would have landed, one level above the sheet's folder.
    EXPECT_FALSE(fs::exists(dir / "Screen0.png"));
}

TEST_F(DesktopShareSheetTest, AFolderThatCannotBeMadeRefusesTheShareWithTheReason) {
    std::ofstream(dir / "Vorlen") << "a file where the folder should be";
    DesktopShareSheet sheet = Sheet();
    std::string why;
    EXPECT_FALSE(sheet.Create(&why));
    EXPECT_NE(why.find("Vorlen"), std::string::npos) << why;

    DesktopShareSheet nowhere(fs::path(), nullptr, [] { return kChristmas; });
    EXPECT_FALSE(nowhere.Create(&why));
    EXPECT_NE(why.find("--share-dir"), std::string::npos) << why;
}

TEST_F(DesktopShareSheetTest, APictureWhoseSizeDoesNotMatchItsPixelsIsRefused) {
    DesktopShareSheet sheet = Sheet();
    SharePicture bad = Picture();
    // 5 by 2 at three bytes a pixel needs 30 bytes, but rgb still holds 24.
    bad.width = 5;
    std::string why;
    ASSERT_TRUE(sheet.Create(&why)) << why;
    EXPECT_FALSE(sheet.AddImage(bad, &why));
    EXPECT_NE(why.find("5x2"), std::string::npos) << why;
    ShareResult r;
    // The refused picture was not kept, so Show reports a failure and the folder made by Create
    // stays empty.
    sheet.Show(0, 0, [&](const ShareResult& got) { r = got; });
    EXPECT_EQ(r.name, "failed");
    EXPECT_EQ(r.reason, "no picture was attached");
    EXPECT_TRUE(fs::is_empty(dir / "Vorlen"));
}

} // namespace
