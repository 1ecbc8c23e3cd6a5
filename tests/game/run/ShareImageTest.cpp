/*
 * Checks the texts that shares are built from, then whole shares: a picture drawn offscreen,
 * written as a PNG with its caption beside it, and reported in the trace and analytics. The text
 * tests need only the fake platform with a table of terms. The scene tests start the real app,
 * wait for the main menu and call ShareImage directly; labels and clean-up can be checked as soon
 * as the call returns, while the saved file needs FinishShare first. The platform, render device
 * and manager slots are process-wide, so each scene test sets them up and puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/Application.h"
#include "engine/app/EngineHooks.h"
#include "engine/app/HeadlessBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"
#include "game/frame/ManagerSlots.h"
#include "game/persistence/PlayerStats.h"
#include "game/run/ShareImage.h"
#include "game/ui/UIManager.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopShareSheet.h"
#include "platform/fake/FakePlatform.h"

#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/GlTargetDevice.h"
#include "engine/render/gl/PngImage.h"
#endif

namespace {

namespace fs = std::filesystem;

// Keeps only the entries whose value is a string. If the file can't be read, the parse throws and
// the test fails instead of running without terms.
std::map<std::string, std::string> EnglishTerms() {
    std::ifstream in(std::string(VORLEN_ASSETS_DIR) + "/localization/en.json");
    const nlohmann::json j = nlohmann::json::parse(in);
    std::map<std::string, std::string> terms;
    for (const auto& [k, v] : j.items())
        if (v.is_string()) terms[k] = v.get<std::string>();
    return terms;
}

// Reads in binary mode, so line ends are compared as written. A missing file gives an empty
// string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts are built from the shipped English terms.
class ShareTextTest : public ::testing::Test {
protected:
    FakePlatform fakes;
    void SetUp() override { fakes.localization.tables["en"] = EnglishTerms(); }
};

// 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true ties: one goes down to 12, the
// other up to 38. Rounding halves upwards would give 13 for the first.
TEST_F(ShareTextTest, PercentRoundsHalvesToTheEvenNeighbour) {
    struct Case {
        const char* name;
        float fraction;
        long long want;
    };
    const Case cases[] = {
        {"just below complete reads complete", 0.995f, 100},
        {"an eighth goes down to even", 0.125f, 12},
        {"three eighths goes up to even", 0.375f, 38},
        {"nothing", 0.0f, 0},
        {"complete", 1.0f, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareImage::Percent(c.fraction), c.want) << c.name;
}

TEST_F(ShareTextTest, TheNoticeSpeaksThePlayersLanguageAndNamesOnlyTheFile) {
    fakes.localization.tables["de"] = {{"SHARE_SAVED", "<FILE> gespeichert"},
                                       {"SHARE_CAPTION_COPIED", "(Text kopiert)"},
                                       {"SHARE_FAILED", "Teilen fehlgeschlagen: "}};
    struct Case {
        const char* name;
        const char* language;
        ShareResult result;
        const char* notice;
    };
    // A notice built here takes the language's pattern and puts in the file name without its
    // folder, then adds the caption remark if the caption was copied. A failure appends the error
    // text to its prefix. With no file, the message from the sheet is passed through as it is,
    // even when empty.
    const Case cases[] = {
        {"SavedInEnglish", "en", {"saved", "", "/p/Vorlen/vorlen-level1-1.png", "Saved vorlen-level1-1.png", false},
         "Saved vorlen-level1-1.png"},
        {"SavedWithCaptionInGerman", "de", {"saved", "", "/p/vorlen-all-2.png", "", true},
         "vorlen-all-2.png gespeichert (Text kopiert)"},
        {"FailedInGerman", "de", {"failed", "disk full", "", "", false}, "Teilen fehlgeschlagen: disk full"},
        {"APhoneSheetSpeaksForItself", "de", {"saved", "", "", "Geteilt", false}, "Geteilt"},
        {"NothingToSay", "en", {"saved", "", "", "", false}, ""},
    };
    for (const Case& c : cases) {
        // The language changes between cases on one fixture, so the terms must be looked up at the
        // time of the call.
        fakes.localization.current = c.language;
        EXPECT_EQ(ShareImage::NoticeFor(c.result), c.notice) << c.name;
    }
}

TEST_F(ShareTextTest, TimeTextAlwaysWritesHoursMinutesAndSeconds) {
    struct Case {
        long long seconds;
        const char* want;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5. Units that are zero are still written, and numbers get no
    // leading zero.
    const Case cases[] = {
        {3725, "1<size=-20>h</size> 2<size=-20>m</size> 5<size=-20>s</size>"},
        {59, "0<size=-20>h</size> 0<size=-20>m</size> 59<size=-20>s</size>"},
        {0, "0<size=-20>h</size> 0<size=-20>m</size> 0<size=-20>s</size>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShareImage::TimeText(c.seconds), c.want) << c.seconds;
}

TEST_F(ShareTextTest, StatisticsLinesColourEachLabelYellow) {
    // The counts 4, 2 and 1 differ, so swapped arguments would show. Each line ends in a newline,
    // the last one too.
    EXPECT_EQ(ShareImage::StatsLines(59, 4, 2, 1),
              "<color=yellow>Time played: </color>0<size=-20>h</size> 0<size=-20>m</size> 59<size=-20>s</size>\n"
              "<color=yellow>Retries: </color>4\n"
              "<color=yellow>Checkpoints used: </color>2\n"
              "<color=yellow>Shields used: </color>1\n");
}

// The shipped start-up scene at the main menu, with share pictures drawn offscreen and saved by
// the desktop share sheet into a folder of the test's own.
class ShareImageSceneTest : public ::testing::Test {
public:
    FakePlatform fakes;
    // Declared after the fakes and so destroyed before them; TearDown points the platform back at
    // the fake sheet by then.
    std::unique_ptr<DesktopShareSheet> sheet;
    std::unique_ptr<engine::IRenderTargetDevice> device;
    std::vector<std::string> errors;
    // Only trace events named share are kept, in the order they came.
    std::vector<nlohmann::json> shares;
    // Public like the rest of the fixture, because a failure case below spoils this folder from a
    // plain function.
    fs::path dir;
    ShareImage* share = nullptr;
    GameManager* gm = nullptr;

    void SetUp() override {
#ifndef VORLEN_HAVE_GL_RENDERER
        // TearDown still runs after a skip, so it has to cope with a device and a sheet that were
        // never made.
        GTEST_SKIP() << "this build has no GL renderer";
#else
        Reset();
        // The process id and test name keep tests that run side by side apart; the removal clears
        // what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("vorlen-share-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        engine::Log::SetSink([this](engine::LogLevel l, std::string_view s) {
            if (l >= engine::LogLevel::error) errors.emplace_back(s);
        });
        engine::Trace::SetListener([this](const nlohmann::json& j) {
            if (j.value("event", "") == "share") shares.push_back(j);
        });
        fakes.localization.tables["en"] = EnglishTerms();
        // Marks the intro as seen, so that start-up can reach the main menu the loop below waits
        // for.
        fakes.prefs.SetInt(PlayerStats::hasSeenIntroKey, 1);
        // The fixed clock makes the date in the file names predictable. The pictures folder isn't
        // created here; Files treats a missing one as empty.
        sheet = std::make_unique<DesktopShareSheet>(dir / "pictures", nullptr, [] { return std::time_t(1798200000); });
        Platform::shareSheet = sheet.get();
        device = std::make_unique<engine::gl::GlTargetDevice>();
        engine::RenderTexture::SetDevice(device.get());
        engine::Application::Initialize(std::make_unique<engine::HeadlessBackend>());
        engine::InstallEngineHooks();
        engine::SceneManager::LoadSceneAsync("Startup");
        // UIManager appears only once the scene is up, hence the null test before asking for its
        // menu. The wait is capped at 600 frames, so a start-up that hangs can't hang the test.
        for (int i = 0; i < 600 && !(UIManager::Instance && UIManager::Instance->GetActiveMenuID() == "MENU_MAINMENU"); ++i)
            engine::Application::RunFrame();
        share = ShareImage::Instance;
        gm = GameManager::Instance;
        ASSERT_NE(share, nullptr);
        ASSERT_NE(gm, nullptr);
        // The label test uses levels 0 to 4 as available and needs at least one more to mark as
        // not yet available.
        ASSERT_GE(gm->GetLevels().size(), 6u);
        // A device that cannot draw (no EGL here) fails every share; say so instead of failing.
        std::string why;
        engine::RenderTexture probe(4, 4, 24);
        if (!probe.Create(&why)) GTEST_SKIP() << why;
#endif
    }
    void TearDown() override {
        // The app goes down while its device, sheet and listeners still exist. After that the
        // device is detached before it is destroyed, so the render code isn't left with a dangling
        // pointer.
        Reset();
        engine::RenderTexture::SetDevice(nullptr);
        device.reset();
        Platform::shareSheet = &fakes.shareSheet;
        engine::Trace::SetListener(nullptr);
        engine::Log::SetSink(nullptr);
        // The error code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        // VORLEN_KEEP_SHARES=1 keeps the pictures for a look at them.
        if (!std::getenv("VORLEN_KEEP_SHARES")) fs::remove_all(dir, ec);
    }
    // Called at both ends of a test. The manager slots and ShareImage's Instance are static, so
    // clearing the scenes alone would leave them pointing at objects that are gone.
    static void Reset() {
        engine::Application::Shutdown();
        engine::SceneRuntime::Reset();
        engine::Time::Reset();
        engine::Input::Reset();
        ClearManagerSlots();
        ShareImage::Instance = nullptr;
    }
    void FinishShare() {
        // Gives up silently after 60 frames; a share that never ends shows in the caller's checks
        // on files and events.
        for (int i = 0; i < 60 && share->IsSharing(); ++i) engine::Application::RunFrame();
    }
    // Directory order is unspecified, so use the result for its count, not for which file is
    // newest.
    std::vector<fs::path> Files(const char* ext) const {
        std::vector<fs::path> out;
        std::error_code ec;
        if (!fs::is_directory(dir / "pictures", ec)) return out;
        for (const auto& e : fs::directory_iterator(dir / "pictures"))
            if (e.path().extension() == ext) out.push_back(e.path());
        return out;
    }
    // Holds while a share is still being saved as well as after it: the canvas and camera are
    // released and the loaded sprites dropped before the share call returns.
    void ExpectNothingLeftOver() {
        EXPECT_FALSE(share->shareCanvas->enabled());
        EXPECT_TRUE(share->captureCamera->targetTexture.empty());
        for (const auto& sprite : {share->loadedBackgroundSprite, share->loadedLogoSprite, share->loadedAppstoreSprite,
                                   share->loadedlGoogleplaySprite, share->loadedIconSprite})
            EXPECT_EQ(sprite, nullptr);
        // The scene's images must let go of the sprites too, or they would keep them in memory.
        for (const auto* images : {&share->backgroundImages, &share->logoImages, &share->iconImages, &share->appstoreBadges,
                                   &share->googleplayBadges})
            for (const auto& image : *images) EXPECT_EQ(image->sprite, nullptr) << image->gameObject()->name;
    }
    // Returns a reference, so the tests edit the very records the share reads.
    GameManager::Level& Level(int i) { return gm->GetLevels()[static_cast<std::size_t>(i)]; }
};

// run is a plain function pointer, so the lambdas in the table can't capture and get the objects
// as arguments. subject is the part of the file name after the vorlen prefix.
struct OperationCase {
    const char* name;
    void (*run)(ShareImage&, GameManager&);
    const char* subject;
    const char* caption;
};

// The order counts: a case's position gives the number of share events expected so far.
const OperationCase kOperations[] = {
    {"ShareLevelComplete", [](ShareImage& s, GameManager& g) { s.ShareLevelComplete(g.GetLevels()[0]); }, "level1",
     "I just beat First Steps #vorlen"},
    {"ShareLevelStats", [](ShareImage& s, GameManager& g) { s.ShareLevelStats(g.GetLevels()[1]); }, "level2",
     "My Vorlen statistics"},
    {"ShareCombinedStats", [](ShareImage& s, GameManager&) { s.ShareCombinedStats(); }, "all",
     "My Vorlen statistics #vorlen"},
    {"InviteFriend", [](ShareImage& s, GameManager&) { s.InviteFriend(); }, "invite", "Run to the beat: get Vorlen #vorlen"},
};

TEST_F(ShareImageSceneTest, EachOperationSavesAPictureOfSevenHundredSquareWithItsExactCaption) {
#ifdef VORLEN_HAVE_GL_RENDERER
    Level(0).percentageCompleted = 1;
    Level(0).diamondsCollected = 7;
    Level(0).crownsCollected = 2;
    Level(0).timeSpentInSeconds = 3725;
    Level(1).percentageCompleted = 0.125f;
    for (const OperationCase& c : kOperations) {
        SCOPED_TRACE(c.name);
        // Pictures pile up in one folder over the loop, so each operation must add exactly one.
        const std::size_t before = Files(".png").size();
        c.run(*share, *gm);
        // Still sharing, yet nothing is left over: the drawing is done inside the call and only
        // the hand-over takes further frames.
        EXPECT_TRUE(share->IsSharing());
        ExpectNothingLeftOver();
        FinishShare();
        const auto pngs = Files(".png");
        ASSERT_EQ(pngs.size(), before + 1);
        // The pointer difference is the case's index, 0 to 3, so the first case expects one event
        // and the last expects four.
        ASSERT_EQ(shares.size(), static_cast<std::size_t>(&c - kOperations) + 1);
        const nlohmann::json& traced = shares.back();
        EXPECT_EQ(traced["name"], c.name);
        EXPECT_EQ(traced["result"], "saved");
        EXPECT_EQ(traced["caption"], c.caption);
        const fs::path png = traced["file"].get<std::string>();
        // The pictures share one clock reading but differ in subject, and each is expected to
        // carry the number 1.
        EXPECT_TRUE(png.filename().string().starts_with(std::string("vorlen-") + c.subject + "-"));
        // The clock stands at 2026-12-25 (local time may move it a day).
        EXPECT_TRUE(png.filename().string().ends_with("-1.png")) << png;
        // Only year and month are compared, which hold in any time zone.
        EXPECT_NE(png.filename().string().find("-202612"), std::string::npos) << png;
        // The caption lies beside the picture under the same name with another extension. The path
        // is copied because replace_extension changes it in place.
        EXPECT_EQ(ReadText(fs::path(png).replace_extension(".txt")), c.caption);

        engine::gl::Image image;
        std::string why;
        ASSERT_TRUE(engine::gl::ReadPng(png.string(), image, &why)) << why;
        EXPECT_EQ(image.width, 700);
        EXPECT_EQ(image.height, 700);
        // Looks at every 97th pixel, four bytes each, and stops at 16 different colours. 97 shares
        // no factor with the width 700, so the samples wander over the columns instead of staying
        // in a few. A blank or barely drawn picture falls short of 16.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < image.rgba.size() && colours.size() < 16; i += 4 * 97)
            colours.insert(image.rgba[i] << 16 | image.rgba[i + 1] << 8 | image.rgba[i + 2]);
        EXPECT_GE(colours.size(), 16u) << "the picture is (nearly) uniform";
        ExpectNothingLeftOver();
    }
    // One analytics event per operation; the content is checked on the first.
    const auto events = fakes.analytics.Named("share");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<std::string>(events[0].data.at("content_type")), "image");
    EXPECT_EQ(std::get<std::string>(events[0].data.at("result")), "saved");
    // The text after the macro is evaluated only when the check fails, so front() isn't called on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
#endif
}

TEST_F(ShareImageSceneTest, LabelsOfEachPictureReadAsTheRecordsSay) {
    // Five available levels, two of them perfect; the rest of the catalogue is not out yet.
    for (std::size_t i = 5; i < gm->GetLevels().size(); ++i) {
        // These levels get a perfect run and 100 diamonds on purpose: if the totals counted them,
        // the labels below would be far off.
        Level(static_cast<int>(i)).notYetAvailable = true;
        Level(static_cast<int>(i)).perfectRunCompleted = true;
        Level(static_cast<int>(i)).diamondsCollected = 100;
    }
    // The five levels add up to 1 + 2 + 3 + 4 + 5 = 15 diamonds of 5 * 10, and 5 crowns of 5 * 3.
    // Progress averages (1 + 1 + 0.5 + 0.5 + 0.5) / 5 = 0.7, shown as 70 %.
    for (int i = 0; i < 5; ++i) {
        Level(i).notYetAvailable = false;
        Level(i).diamondsCollected = i + 1;
        Level(i).crownsCollected = 1;
        Level(i).percentageCompleted = i < 2 ? 1.0f : 0.5f;
        Level(i).perfectRunCompleted = i < 2;
        Level(i).timeSpentInSeconds = 59;
    }
    share->ShareCombinedStats();
    // The labels are read before any frame runs, as the call itself fills them.
    EXPECT_EQ(share->perfectRunsLabel->text, "2 / 5");
    EXPECT_EQ(share->collectablesLabel->text, "<sprite name=diamond> 15 / 50     <sprite name=crown> 5 /15");
    EXPECT_EQ(share->nameAndPercentageLabel->text, "<color=black><size=-90>Vorlen<color=white></size>\n70 %");
    EXPECT_TRUE(share->perfectRunAmountRoot->activeSelf());
    EXPECT_TRUE(share->shareStatsRoot->activeSelf());
    EXPECT_FALSE(share->shareLevelCompleteRoot->activeSelf());
    // Each share is finished before the next one starts, so that no call meets one still in
    // progress.
    FinishShare();

    // Rounds to 100% although the level's perfect run is false: the percentage and the perfect
    // icon are independent.
    Level(2).percentageCompleted = 0.995f;
    share->ShareLevelStats(Level(2));
    EXPECT_EQ(share->nameAndPercentageLabel->text, "<color=yellow><size=-90>Bass Canyon<color=white></size>\n100%");
    EXPECT_EQ(share->collectablesLabel->text, "<sprite name=diamond> 3 / 10     <sprite name=crown> 1 /3");
    EXPECT_FALSE(share->perfectRunAmountRoot->activeSelf());
    EXPECT_FALSE(share->perfectRunIcons[0]->activeSelf());
    FinishShare();

    // Level 0 is perfect with one diamond and one crown, so this picture shows the icon and swaps
    // the statistics layout for the level-complete one.
    share->ShareLevelComplete(Level(0));
    EXPECT_EQ(share->bragNameLabel->text, "I just beat <color=yellow>First Steps");
    EXPECT_EQ(share->percentageLabel->text, "100%");
    EXPECT_EQ(share->diamondsLabel->text, "<sprite name=diamond> 1 / 10");
    EXPECT_EQ(share->crownsLabel->text, "<sprite name=crown> 1 / 3");
    EXPECT_TRUE(share->perfectRunIcons[0]->activeSelf());
    EXPECT_TRUE(share->shareLevelCompleteRoot->activeSelf());
    EXPECT_FALSE(share->shareStatsRoot->activeSelf());
    FinishShare();
    EXPECT_EQ(shares.size(), 3u);
}

struct FailureCase {
    const char* name;
    // Breaks one part of the hand-over.
    void (*breakIt)(ShareImageSceneTest&);
};

const FailureCase kFailures[] = {
    {"no renderer", [](ShareImageSceneTest&) { engine::RenderTexture::SetDevice(nullptr); }},
    {"share folder under a file",
     [](ShareImageSceneTest& t) {
         // A plain file takes the place of the pictures folder, so the folder can't be created.
         // This works because the case before it fails without saving, and so hasn't made the
         // folder.
         fs::create_directories(t.dir);
         std::ofstream(t.dir / "pictures") << "not a folder";
     }},
};

TEST_F(ShareImageSceneTest, AFailedRenderOrFolderLeavesNothingEnabledOrLoadedAndSaysShareFailed) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the checks below see only the events and errors of this
        // failure.
        errors.clear();
        shares.clear();
        c.breakIt(*this);
        share->ShareLevelComplete(Level(0));
        // Unlike a successful share, a failed one is over when the call returns; no frame is
        // needed.
        EXPECT_FALSE(share->IsSharing());
        ExpectNothingLeftOver();
        ASSERT_FALSE(errors.empty());
        // Other errors may come before it, but this one must be the last.
        EXPECT_EQ(errors.back(), "Share Failed");
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(shares[0]["result"], "failed");
        FinishShare();
        // Also holds in the second case, where pictures is a file: Files lists only a real
        // directory.
        EXPECT_TRUE(Files(".png").empty());
        // Puts the device back, so the next case can draw and fails for its folder alone.
        engine::RenderTexture::SetDevice(device.get());
    }
}

} // namespace
