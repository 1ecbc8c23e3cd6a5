#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/WebLinks.h"

// Web addresses open with "xdg-open", started through posix_spawnp with the address as its one
// argument: no shell ever sees it. Only http and https addresses are opened.
// A desktop has no store to rate in: the rating prompt prints its texts as one line and the
// player's answer comes through AnswerRatePrompt; a final answer ("rate" or "never") is kept in
// "rating.txt" of the data dir, so the prompt stops asking on later launches too.
class DesktopWebLinks : public IWebLinks {
public:
    static constexpr const char* ratingFileName = "rating.txt";
    static constexpr std::size_t maxUrlBytes = 8192;

    // Starts argv[0] with the arguments argv[1..]; false with a reason when it could not start.
    using Spawner = std::function<bool(const std::vector<std::string>& argv, std::string* why)>;
    using Printer = std::function<void(std::string_view line)>;
    enum class RateAnswer { rate, never, later };

    // spawn defaults to posix_spawnp (children are reaped later without waiting); print to stdout.
    explicit DesktopWebLinks(const std::filesystem::path& dataDir, Spawner spawn = nullptr, Printer print = nullptr);
    ~DesktopWebLinks() override;
    DesktopWebLinks(const DesktopWebLinks&) = delete;
    DesktopWebLinks& operator=(const DesktopWebLinks&) = delete;

    // True for an address this opener accepts: "http://" or "https://" (scheme in any case), a
    // host, no control characters, at most maxUrlBytes. why says what is wrong otherwise.
    static bool IsOpenableUrl(const std::string& url, std::string* why);

    bool OpenUrl(const std::string& url) override;
    void ConfigureRatePrompt(const RatePromptTexts& texts) override { m_texts = texts; }
    void ShowRatePrompt() override;
    bool ShowRatePromptIfAllowed() override;
    bool CanAskForReview() const override { return m_canAsk; }

    // The player's answer to the prompt that is showing; ignored when none is showing.
    void AnswerRatePrompt(RateAnswer answer);
    bool IsRatePromptShowing() const { return m_showing; }
    const RatePromptTexts& RatePrompt() const { return m_texts; }

    // Collects children that have ended. Called on every OpenUrl; the app may call it too.
    void ReapChildren();

private:
    bool SpawnDetached(const std::vector<std::string>& argv, std::string* why);

    std::filesystem::path m_ratingPath;
    Spawner m_spawn;
    Printer m_print;
    RatePromptTexts m_texts;
    bool m_canAsk = true;
    bool m_showing = false;
    bool m_shownThisSession = false;
    std::vector<pid_t> m_children;
};
