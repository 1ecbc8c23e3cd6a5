/*
 * Serves translated terms from tables held in memory, which are read once while the object is
 * built. Construction has a fixed order: the language list, then a table per language, then the
 * saved choice, which can only pick from that list. A lookup tries the current language, then the
 * fallback, and ends with the key itself, so missing or broken files cost translations but not the
 * launch. Changing the language swaps the code in m_current and saves it; no table is read again.
 */
#include "platform/desktop/DesktopLocalization.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace {

// Compares language codes without regard to case. The casts are needed because std::tolower is
// undefined for a negative char.
bool SameCode(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A code becomes a file name, so it may hold only letters, digits and inner dashes.
bool IsSafeCode(const std::string& code) {
    // With no dot or slash allowed, the path LoadTable builds stays inside the tables folder:
    // "pt-BR" passes, "../x" and "-en" do not.
    if (code.empty() || code.size() > 16 || code.front() == '-' || code.back() == '-') return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// Reads a whole file as JSON; on failure returns false with the reason.
bool ReadJson(const fs::path& path, nlohmann::json& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The false argument turns parse exceptions off, so bad text, an empty file included, comes
    // back as a discarded value and is caught by the next test.
    out = nlohmann::json::parse(ss.str(), nullptr, false);
    if (out.is_discarded()) {
        why = "is not valid JSON";
        return false;
    }
    return true;
}

} // namespace

DesktopLocalization::DesktopLocalization(fs::path tablesDir, fs::path dataDir)
    : m_tablesDir(std::move(tablesDir)), m_dataDir(std::move(dataDir)) {
    LoadLanguageList();
    // The fallback table is loaded by itself because the list need not name it. The loop below
    // then skips it so that it is not read twice.
    LoadTable(kFallbackLanguage);
    for (const std::string& code : m_languages)
        if (code != kFallbackLanguage) LoadTable(code);
    // The first listed language is the default. It must be set before LoadChoice, which replaces
    // it only when the saved code matches a listed one.
    m_current = m_languages.empty() ? std::string(kFallbackLanguage) : m_languages.front();
    LoadChoice();
}

void DesktopLocalization::LoadLanguageList() {
    const fs::path path = m_tablesDir / "languages.json";
    nlohmann::json j;
    std::string why;
    if (!ReadJson(path, j, why)) {
        engine::Log::Error("Localization: " + path.string() + " " + why + "; using English only");
        m_languages = {kFallbackLanguage};
        return;
    }
    // contains() is asked first because operator[] on a non-const object would add a null entry
    // for a missing name.
    const nlohmann::json* list = j.is_object() && j.contains("languages") ? &j["languages"] : nullptr;
    if (!list || !list->is_array()) {
        engine::Log::Error("Localization: " + path.string() +
                           " has no \"languages\" array; using English only");
        m_languages = {kFallbackLanguage};
        return;
    }
    for (const auto& e : *list) {
        if (!e.is_string() || !IsSafeCode(e.get<std::string>())) {
            engine::Log::Error("Localization: " + path.string() + " lists an invalid language code " + e.dump());
            continue;
        }
        std::string code = e.get<std::string>();
        // Codes that differ only in case count as one, and the first spelling wins: "en", "EN",
        // "de" leaves "en" and "de".
        if (std::none_of(m_languages.begin(), m_languages.end(), [&](const std::string& l) { return SameCode(l, code); }))
            m_languages.push_back(code);
    }
    if (m_languages.empty()) {
        engine::Log::Error("Localization: " + path.string() + " lists no language; using English only");
        m_languages = {kFallbackLanguage};
    }
}

void DesktopLocalization::LoadTable(const std::string& code) {
    // operator[] makes the entry before the file is read, so a failed load leaves an empty table
    // and lookups pass on to the fallback.
    Table& table = m_tables[code];
    const fs::path path = m_tablesDir / (code + ".json");
    nlohmann::json j;
    std::string why;
    if (!ReadJson(path, j, why)) {
        engine::Log::Error("Localization: table " + path.string() + " " + why + "; its terms show in English");
        return;
    }
    if (!j.is_object()) {
        engine::Log::Error("Localization: table " + path.string() +
                           " is not an object of term texts; its terms show in English");
        return;
    }
    int skipped = 0;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.value().is_string())
            table[it.key()] = it.value().get<std::string>();
        else
            ++skipped;
    }
    if (skipped > 0)
        engine::Log::Error("Localization: table " + path.string() + " has " + std::to_string(skipped) +
                           " entries that are not texts; they show in English");
}

void DesktopLocalization::LoadChoice() {
    if (m_dataDir.empty()) return;
    std::ifstream in(m_dataDir / "language");
    if (!in) return;
    std::string code;
    std::getline(in, code, '\n');
    if (code.empty()) return;
    for (const std::string& l : m_languages) {
        if (SameCode(l, code)) {
            m_current = l;
            return;
        }
    }
    engine::Log::Warning("Localization: the saved language \"" + code.substr(0, 16) +
                         "\" is not enabled; using " + m_current);
}

void DesktopLocalization::SaveChoice() const {
    if (m_dataDir.empty()) return;
    std::error_code ec;
    fs::create_directories(m_dataDir, ec);
    const fs::path target = m_dataDir / "language";
    const fs::path temp = m_dataDir / "language.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << m_current << '\n';
        if (!out) {
            engine::Log::Error("Localization: cannot write " + temp.string() + "; the language holds until exit");
            return;
        }
    }
    // The block above has closed the stream by now. Renaming over the target replaces the old
    // choice in one step, so the next launch does not meet a half-written file under the final
    // name.
    fs::rename(temp, target, ec);
    if (ec) engine::Log::Error("Localization: cannot write " + target.string() + ": " + ec.message());
}

bool DesktopLocalization::SetCurrentLanguage(const std::string& code) {
    for (const std::string& l : m_languages) {
        if (SameCode(l, code)) {
            // Keeps the listed spelling, not the caller's, because m_tables is keyed by it: with
            // "pt-BR" listed, "PT-br" selects "pt-BR".
            m_current = l;
            SaveChoice();
            return true;
        }
    }
    return false;
}

// The pointer leads into m_tables, which is not changed after construction, so it stays valid as
// long as the object does.
const std::string* DesktopLocalization::Find(const std::string& code, const std::string& key) const {
    auto t = m_tables.find(code);
    if (t == m_tables.end()) return nullptr;
    auto it = t->second.find(key);
    return it == t->second.end() ? nullptr : &it->second;
}

std::string DesktopLocalization::GetTerm(const std::string& key) {
    if (const std::string* s = Find(m_current, key)) return *s;
    if (const std::string* s = Find(kFallbackLanguage, key)) return *s;
    // insert() reports true only for a key not seen before, so a term asked for repeatedly is
    // logged once, whatever the language.
    if (m_reportedMissing.insert(key).second)
        engine::Log::Warning("Localization: no table has the term \"" + key + "\"");
    return key;
}

std::vector<std::string> DesktopLocalization::TermKeys(const std::string& code) const {
    std::vector<std::string> keys;
    auto t = m_tables.find(code);
    if (t != m_tables.end())
        for (const auto& [k, v] : t->second) keys.push_back(k);
    return keys;
}
