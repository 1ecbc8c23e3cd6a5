#pragma once
#include <string>

// The texts of the app-rating prompt, already localized.
struct RatePromptTexts {
    std::string title;
    std::string message;
    std::string rateButton;
    std::string declineButton;     // do not ask again
    std::string remindLaterButton;
};

// Opening web addresses outside the game and the platform's app-rating prompt. Every call runs
// on the main loop, returns at once and never throws.
class IWebLinks {
public:
    virtual ~IWebLinks() = default;

    // Opens an http or https address in the system's browser. Any other address is refused
    // with a log line and false; true means the opener was started, not that a page loaded.
    virtual bool OpenUrl(const std::string& url) = 0;

    // Sets the texts of the next rating prompt.
    virtual void ConfigureRatePrompt(const RatePromptTexts& texts) = 0;
    // Shows the rating prompt now, whatever its own conditions say.
    virtual void ShowRatePrompt() = 0;
    // Shows the rating prompt only when its own conditions (earlier answers, how often it was
    // shown) allow it; true when it was shown.
    virtual bool ShowRatePromptIfAllowed() = 0;
    // False once the player rated or asked never to be asked again.
    virtual bool CanAskForReview() const = 0;
};
