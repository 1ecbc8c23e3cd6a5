/*
 * Checks which addresses DesktopWebLinks passes to xdg-open, how it passes them, and when it may
 * show the rating prompt. Most address tests inject a SpawnRecorder, so no process starts and the
 * argument list can be compared; one test runs the built-in spawn path with its own script. The
 * prompt tests collect printed lines through a callback and build a second DesktopWebLinks on the
 * same folder to act as the next launch, since the folder is what carries an answer over.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/DesktopWebLinks.h"
#include "platform/storage/StorageTestSupport.h"

namespace {

struct SpawnRecorder {
    std::vector<std::vector<std::string>> calls;
    bool result = true;
    // The returned function keeps a pointer to this recorder, so the recorder must stay in place
    // and outlive the DesktopWebLinks using it. The tests declare it first for that reason. A
    // failure text is written only if the caller passed somewhere to put it.
    DesktopWebLinks::Spawner Spawner() {
        return [this](const std::vector<std::string>& argv, std::string* why) {
            calls.push_back(argv);
            if (!result && why) *why = "No such file or directory";
            return result;
        };
    }
};

struct UrlCase {
    const char* url;
    bool opened;
    const char* reason; // part of the log line when refused
};

const UrlCase kUrls[] = {
    {"https://example.com/vorlen", true, ""},
    {"http://example.com", true, ""},
    {"HTTPS://Example.com/Page?q=1#top", true, ""},
    {"https://user@example.com:8080/x", true, ""},
    {"ftp://example.com/file", false, "only http and https"},
    {"file:///etc/passwd", false, "only http and https"},
    {"javascript:alert(1)", false, "only http and https"},
    {"mailto:someone@example.com", false, "only http and https"},
    {"example.com", false, "only http and https"},
    {"--help", false, "only http and https"},
    {" https://example.com", false, "only http and https"},
    {"https:example.com", false, "only http and https"},
    {"https://", false, "names no host"},
    {"https:///path", false, "names no host"},
    {"https://:80/", false, "names no host"},
    {"https://example.com/\nsecond line", false, "control characters"},
    {"https://example.com/\x1b[31m", false, "control characters"},
    {"", false, "empty"},
};

class WebLinksUrlTest : public ::testing::TestWithParam<UrlCase> {};

// An accepted address causes one spawn and no log line; a refused one causes no spawn and one log
// line that holds the reason from the table.
TEST_P(WebLinksUrlTest, OpensOnlyWebAddressesAndNamesTheReason) {
    const UrlCase& c = GetParam();
    TempDir dir;
    LogCapture log;
    SpawnRecorder spawn;
    DesktopWebLinks links(dir.path, spawn.Spawner());
    EXPECT_EQ(links.OpenUrl(c.url), c.opened) << c.url;
    if (c.opened) {
        ASSERT_EQ(spawn.calls.size(), 1u);
        EXPECT_EQ(spawn.calls[0], (std::vector<std::string>{"xdg-open", c.url}));
        EXPECT_TRUE(log.lines.empty());
    } else {
        EXPECT_TRUE(spawn.calls.empty()) << c.url;
        EXPECT_EQ(log.CountContaining("web links: not opening"), 1) << c.url;
        EXPECT_EQ(log.CountContaining(c.reason), 1) << c.url;
        // A refused address never brings its control bytes into the log.
        for (const auto& l : log.lines) EXPECT_EQ(l.find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Urls, WebLinksUrlTest, ::testing::ValuesIn(kUrls));

TEST(WebLinksTest, HandsTheAddressOverVerbatimAsOneArgument) {
    TempDir dir;
    SpawnRecorder spawn;
    DesktopWebLinks links(dir.path, spawn.Spawner());
    // Spaces, quotes and shell characters are allowed in an address. They must arrive unchanged in
    // a single argument, so nothing may split, quote or escape them on the way.
    const std::vector<std::string> tricky = {
        "https://example.com/a b c",
        "https://example.com/\"quoted\" 'single'",
        "https://example.com/;rm -rf ~;$(reboot)`id`|cat&&x",
        "https://example.com/?a=1&b=2 --new-window",
    };
    for (const std::string& url : tricky) EXPECT_TRUE(links.OpenUrl(url)) << url;
    ASSERT_EQ(spawn.calls.size(), tricky.size());
    for (std::size_t i = 0; i < tricky.size(); ++i) {
        ASSERT_EQ(spawn.calls[i].size(), 2u);
        EXPECT_EQ(spawn.calls[i][0], "xdg-open");
        EXPECT_EQ(spawn.calls[i][1], tricky[i]);
    }
}

TEST(WebLinksTest, AnOpenerThatCannotStartIsReportedAsAFailure) {
    TempDir dir;
    LogCapture log;
    SpawnRecorder spawn;
    spawn.result = false;
    DesktopWebLinks links(dir.path, spawn.Spawner());
    EXPECT_FALSE(links.OpenUrl("https://example.com"));
    // The log has to name the program and also repeat the text that the spawner put in why.
    EXPECT_EQ(log.CountContaining("cannot start xdg-open"), 1);
    EXPECT_EQ(log.CountContaining("No such file or directory"), 1);
}

// The real spawn path, with a stand-in opener first on PATH that writes out what it received.
TEST(WebLinksTest, SpawnsTheOpenerFromPathWithoutAShell) {
    TempDir dir;
    const auto out = dir / "received";
    const auto opener = dir / "xdg-open";
    // The script writes the number of arguments and the first one to a .tmp file, then renames it.
    // The wait below looks only for the final name, so it cannot catch a half-written file.
    WriteBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + out.string() + ".tmp\"\nmv \"" + out.string() +
                           ".tmp\" \"" + out.string() + "\"\n");
    ::chmod(opener.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path.string() + ":" + saved).c_str(), 1);

    // A shell would split this at the space and run the touch command. The count of 1 in the
    // output and the absence of the pwned file show that none was involved.
    const std::string url = "https://example.com/x y;$(touch " + (dir / "pwned").string() + ")";
    bool opened = false;
    {
        DesktopWebLinks links(dir.path);
        opened = links.OpenUrl(url);
        // The opener runs as a separate process, so its output appears some time after OpenUrl
        // returns. The wait gives up after 200 * 10 ms, about two seconds.
        for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        links.ReapChildren();
    }
    ::setenv("PATH", saved.c_str(), 1);
    // The checks wait until PATH is restored, because a failed ASSERT leaves the test at once and
    // the changed PATH would reach later tests in the process.
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadBytes(out), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

// ---- rating prompt

RatePromptTexts Texts() { return {"Like it?", "Rate us", "Yes", "No", "Later"}; }

TEST(RatePromptTest, ShowsItsTextsAndAsksAtMostOncePerSession) {
    TempDir dir;
    std::vector<std::string> printed;
    DesktopWebLinks links(dir.path, nullptr, [&](std::string_view l) { printed.emplace_back(l); });
    links.ConfigureRatePrompt(Texts());
    EXPECT_TRUE(links.ShowRatePromptIfAllowed());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "rate prompt: Like it? | Rate us | [Yes] [No] [Later]");
    links.AnswerRatePrompt(DesktopWebLinks::RateAnswer::later);
    // The refusal comes from the limit of one prompt per session, not from the answer: later
    // leaves the question open, so CanAskForReview is still true.
    EXPECT_FALSE(links.ShowRatePromptIfAllowed());
    EXPECT_TRUE(links.CanAskForReview());
    links.ShowRatePrompt(); // forced: whatever the conditions say
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_TRUE(links.IsRatePromptShowing());
}

struct AnswerCase {
    DesktopWebLinks::RateAnswer answer;
    bool canAskAfterRelaunch;
};

class RatePromptAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The first object is destroyed before the second is built, so the second can know the answer only
// from the folder. With later, the new object may also show the prompt again, as the session limit
// starts afresh.
TEST_P(RatePromptAnswerTest, AFinalAnswerHoldsAcrossLaunches) {
    TempDir dir;
    {
        DesktopWebLinks links(dir.path, nullptr, [](std::string_view) {});
        links.ShowRatePrompt();
        links.AnswerRatePrompt(GetParam().answer);
        EXPECT_EQ(links.CanAskForReview(), GetParam().canAskAfterRelaunch);
    }
    DesktopWebLinks again(dir.path, nullptr, [](std::string_view) {});
    EXPECT_EQ(again.CanAskForReview(), GetParam().canAskAfterRelaunch);
    EXPECT_EQ(again.ShowRatePromptIfAllowed(), GetParam().canAskAfterRelaunch);
}

INSTANTIATE_TEST_SUITE_P(Answers, RatePromptAnswerTest,
                         ::testing::Values(AnswerCase{DesktopWebLinks::RateAnswer::rate, false},
                                           AnswerCase{DesktopWebLinks::RateAnswer::never, false},
                                           AnswerCase{DesktopWebLinks::RateAnswer::later, true}));

TEST(RatePromptTest, AnUnreadableAnswerFileIsReportedAndTheGameMayAskAgain) {
    TempDir dir;
    WriteBytes(dir / DesktopWebLinks::ratingFileName, "\x01\x02garbage");
    // The capture is in place before the object exists, so a message logged during construction is
    // counted too.
    LogCapture log;
    DesktopWebLinks links(dir.path, nullptr, [](std::string_view) {});
    EXPECT_TRUE(links.CanAskForReview());
    EXPECT_EQ(log.CountContaining(DesktopWebLinks::ratingFileName), 1);
}

} // namespace
