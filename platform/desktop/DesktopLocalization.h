#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Localization.h"

// Localization from JSON tables: <tablesDir>/languages.json lists the enabled codes in order
// ({"languages": ["en", ...]}), <tablesDir>/<code>.json maps term keys to texts. The chosen
// language is kept in <dataDir>/language so that it holds at the next launch.
class DesktopLocalization : public ILocalization {
public:
    // An empty dataDir keeps the choice for this process only.
    DesktopLocalization(std::filesystem::path tablesDir, std::filesystem::path dataDir);

    std::string GetTerm(const std::string& key) override;
    std::string GetCurrentLanguage() const override { return m_current; }
    bool SetCurrentLanguage(const std::string& code) override;
    std::vector<std::string> GetAllLanguages() const override { return m_languages; }

    // Keys of a loaded table (empty for an unknown or broken one); for content checks.
    std::vector<std::string> TermKeys(const std::string& code) const;

    static constexpr const char* kFallbackLanguage = "en";

private:
    using Table = std::map<std::string, std::string>;
    void LoadLanguageList();
    void LoadTable(const std::string& code);
    void LoadChoice();
    void SaveChoice() const;
    const std::string* Find(const std::string& code, const std::string& key) const;

    std::filesystem::path m_tablesDir;
    std::filesystem::path m_dataDir;
    std::vector<std::string> m_languages;
    std::map<std::string, Table> m_tables;
    std::string m_current = kFallbackLanguage;
    std::set<std::string> m_reportedMissing;
};
