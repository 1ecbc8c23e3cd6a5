#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Localization.h"

// In-memory localization for tests: tables are set directly; lookups are recorded.
class FakeLocalization : public ILocalization {
public:
    // language code -> (key -> text); "en" is the fallback table.
    std::map<std::string, std::map<std::string, std::string>> tables;
    std::vector<std::string> languages{"en"};
    std::string current = "en";
    std::vector<std::string> lookups;

    std::string GetTerm(const std::string& key) override;
    std::string GetCurrentLanguage() const override { return current; }
    bool SetCurrentLanguage(const std::string& code) override;
    std::vector<std::string> GetAllLanguages() const override { return languages; }
};
