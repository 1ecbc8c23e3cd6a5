#pragma once
#include <string>
#include <vector>

#include "platform/WebLinks.h"

// Records every request for tests; opens nothing. The prompt's own conditions are `allowShow`.
class FakeWebLinks : public IWebLinks {
public:
    std::vector<std::string> opened;
    std::vector<RatePromptTexts> configured;
    int forcedShows = 0;
    int conditionalAsks = 0;
    int shows = 0; // prompts actually shown, forced or allowed
    bool allowShow = true;
    bool canAsk = true;
    bool openResult = true;

    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return openResult;
    }
    void ConfigureRatePrompt(const RatePromptTexts& texts) override { configured.push_back(texts); }
    void ShowRatePrompt() override {
        ++forcedShows;
        ++shows;
    }
    bool ShowRatePromptIfAllowed() override {
        ++conditionalAsks;
        if (!allowShow || !canAsk) return false;
        ++shows;
        return true;
    }
    bool CanAskForReview() const override { return canAsk; }
};
