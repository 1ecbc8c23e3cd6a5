/*
 * These tests cover looking up translated terms by key from one JSON table per language, with a
 * list file that names the enabled languages. A lookup tries the current language, then English,
 * then returns the key itself. The fixture writes small tables into a temporary folder that the
 * tests overwrite, cut or delete before they build the object, and log lines show what was
 * reported. The last tests read the shipped tables and compare them with each other, with a list
 * of expected keys and with the level ids in the startup scene.
 */
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "platform/desktop/DesktopLocalization.h"

namespace fs = std::filesystem;

namespace {

class LocalizationTest : public ::testing::Test {
protected:
    fs::path root;
    fs::path tables;
    fs::path data;
    std::vector<std::string> lines;

    void SetUp() override {
        // The test's name is part of the folder, so tests don't share files, and remove_all clears
        // what an aborted run left behind.
        root = fs::temp_directory_path() /
               ("vorlen_loc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        tables = root / "tables";
        data = root / "data";
        fs::create_directories(tables);
        Write("languages.json", R"({"languages": ["en", "de", "pt-BR"]})");
        // The tables are uneven on purpose: German lacks ONLY_EN, and Portuguese has HELLO alone,
        // so lookups in them have to fall back.
        Write("en.json", R"({"HELLO": "Hello", "ONLY_EN": "English only", "BYE": "Bye"})");
        Write("de.json", R"({"HELLO": "Hallo", "BYE": "Tschüss"})");
        Write("pt-BR.json", R"({"HELLO": "Olá"})");
        engine::Log::SetSink([this](engine::LogLevel, std::string_view s) { lines.emplace_back(s); });
    }
    void TearDown() override {
        engine::Log::SetSink(nullptr);
        fs::remove_all(root);
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next object reads it.
        std::ofstream(tables / name, std::ios::trunc) << text;
    }
    int LinesContaining(const std::string& part) const {
        int n = 0;
        // Counts lines and not occurrences: a line that holds the part twice adds one.
        for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

struct LookupCase {
    const char* language;
    const char* key;
    const char* expected;
};

TEST_F(LocalizationTest, LooksUpInCurrentLanguageThenEnglishThenKey) {
    const LookupCase cases[] = {
        {"en", "HELLO", "Hello"},         {"de", "HELLO", "Hallo"},
        {"de", "ONLY_EN", "English only"}, {"pt-BR", "BYE", "Bye"},
        {"pt-BR", "HELLO", "Olá"},         {"de", "NOWHERE", "NOWHERE"},
    };
    DesktopLocalization loc(tables, data);
    // One object serves all cases, so switching languages back and forth is tested along with the
    // fallback.
    for (const auto& c : cases) {
        ASSERT_TRUE(loc.SetCurrentLanguage(c.language)) << c.language;
        EXPECT_EQ(loc.GetTerm(c.key), c.expected) << c.language << " " << c.key;
    }
}

TEST_F(LocalizationTest, UnknownTermIsLoggedOncePerKey) {
    DesktopLocalization loc(tables, data);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loc.GetTerm("MISSING_A"), "MISSING_A");
        EXPECT_EQ(loc.GetTerm("MISSING_B"), "MISSING_B");
    }
    EXPECT_EQ(LinesContaining("MISSING_A"), 1);
    EXPECT_EQ(LinesContaining("MISSING_B"), 1);
    // Six lookups of two keys leave two lines, so a term asked for every frame can't flood the
    // log.
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(LocalizationTest, LanguagesKeepListOrderAndFirstIsDefault) {
    DesktopLocalization loc(tables, data);
    EXPECT_EQ(loc.GetAllLanguages(), (std::vector<std::string>{"en", "de", "pt-BR"}));
    EXPECT_EQ(loc.GetCurrentLanguage(), "en");
}

TEST_F(LocalizationTest, ChoiceIgnoresCaseAndHoldsAtNextLaunch) {
    {
        DesktopLocalization loc(tables, data);
        EXPECT_TRUE(loc.SetCurrentLanguage("PT-BR"));
        // The code is reported as the list spells it, not as the caller typed it.
        EXPECT_EQ(loc.GetCurrentLanguage(), "pt-BR");
        EXPECT_EQ(loc.GetTerm("HELLO"), "Olá");
        EXPECT_FALSE(loc.SetCurrentLanguage("xx"));
        // A refused code returns false and leaves the current language as it was.
        EXPECT_EQ(loc.GetCurrentLanguage(), "pt-BR");
    }
    // A second object on the same data folder stands for the next launch; it must find the saved
    // choice without being told.
    DesktopLocalization again(tables, data);
    EXPECT_EQ(again.GetCurrentLanguage(), "pt-BR");
    EXPECT_EQ(again.GetTerm("HELLO"), "Olá");
}

TEST_F(LocalizationTest, SavedLanguageNoLongerEnabledFallsBackToFirst) {
    {
        DesktopLocalization loc(tables, data);
        ASSERT_TRUE(loc.SetCurrentLanguage("de"));
    }
    // The saved choice is still German, but the list no longer has it, so the first listed
    // language is used.
    Write("languages.json", R"({"languages": ["en", "pt-BR"]})");
    DesktopLocalization again(tables, data);
    EXPECT_EQ(again.GetCurrentLanguage(), "en");
}

struct BrokenCase {
    const char* file;
    const char* text;
};

TEST_F(LocalizationTest, BrokenTableIsNamedOnceAndTermsShowInEnglish) {
    // The three kinds of damage are text cut off in a string, valid JSON that is not an object,
    // and an object whose values are not strings.
    const BrokenCase cases[] = {
        {"de.json", "{\"HELLO\": \"Hal"},
        {"de.json", "[1, 2, 3]"},
        {"de.json", "{\"HELLO\": 5, \"BYE\": null}"},
    };
    for (const auto& c : cases) {
        lines.clear();
        Write(c.file, c.text);
        DesktopLocalization loc(tables, data);
        // One line per table, even for the last case with its two bad values. A missing line would
        // hide the damage and leave lines[0] without an element.
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_NE(lines[0].find((tables / c.file).string()), std::string::npos) << lines[0];
        // A language with a broken table can still be chosen; its terms then come from English.
        ASSERT_TRUE(loc.SetCurrentLanguage("de"));
        EXPECT_EQ(loc.GetTerm("HELLO"), "Hello") << c.text;
        EXPECT_EQ(loc.GetTerm("BYE"), "Bye") << c.text;
    }
}

TEST_F(LocalizationTest, MissingTableFileIsNamed) {
    fs::remove(tables / "pt-BR.json");
    DesktopLocalization loc(tables, data);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("pt-BR.json"), std::string::npos);
    ASSERT_TRUE(loc.SetCurrentLanguage("pt-BR"));
    EXPECT_EQ(loc.GetTerm("HELLO"), "Hello");
}

TEST_F(LocalizationTest, BrokenLanguageListLeavesEnglish) {
    // Text that isn't JSON, a missing "languages" key and an empty array must all end the same
    // way, with English as the only language.
    const char* lists[] = {"not json", R"({"langs": ["de"]})", R"({"languages": []})"};
    for (const char* text : lists) {
        lines.clear();
        Write("languages.json", text);
        DesktopLocalization loc(tables, data);
        EXPECT_EQ(loc.GetAllLanguages(), std::vector<std::string>{"en"}) << text;
        EXPECT_EQ(LinesContaining("languages.json"), 1) << text;
        EXPECT_EQ(loc.GetTerm("HELLO"), "Hello");
    }
}

TEST_F(LocalizationTest, CodesThatLeaveTheFolderAreRefused) {
    fs::create_directories(root / "outside");
    // This file really exists where "../outside/x" would lead from the tables folder, so following
    // the path would find a table and not simply fail.
    std::ofstream(root / "outside" / "x.json") << R"({"HELLO": "leaked"})";
    Write("languages.json", R"({"languages": ["en", "../outside/x", "de/../de", ""]})");
    DesktopLocalization loc(tables, data);
    EXPECT_EQ(loc.GetAllLanguages(), std::vector<std::string>{"en"});
    // The three refused codes are the two with path parts and the empty one. "de/../de" is refused
    // although it would end up inside the folder.
    EXPECT_EQ(LinesContaining("invalid language code"), 3);
    EXPECT_FALSE(loc.SetCurrentLanguage("../outside/x"));
}

TEST_F(LocalizationTest, TruncatedOrNoisyTablesNeverBreakLookups) {
    const std::string good = R"({"HELLO": "Hallo \u00e4", "BYE": "Tschüss", "X": "<AMOUNT> left"})";
    std::string noisy = good;
    std::uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // The first rounds cut the text at each length from 0 up to one byte short of complete;
        // the remaining rounds add noise.
        if (round < static_cast<int>(good.size())) {
            text = good.substr(0, static_cast<std::size_t>(round));
        } else {
            seed = seed * 1664525u + 1013904223u;
            // The seed's remainder picks the position and its top byte the new value. noisy is not
            // restored between rounds, so the damage builds up.
            noisy[seed % noisy.size()] = static_cast<char>(seed >> 24);
            text = noisy;
        }
        Write("de.json", text);
        lines.clear();
        DesktopLocalization loc(tables, data);
        ASSERT_TRUE(loc.SetCurrentLanguage("de"));
        const std::string hello = loc.GetTerm("HELLO");
        EXPECT_FALSE(hello.empty());
        // Damage in a place that leaves the JSON usable gives no line, so zero or one is accepted.
        EXPECT_LE(lines.size(), 1u) << text;
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find("de.json"), std::string::npos) << lines[0];
        }
        // Only the German file was damaged, so the English fallback must be intact in every round.
        EXPECT_EQ(loc.GetTerm("ONLY_EN"), "English only");
    }
}

// Placeholders are filled by callers through plain replacement, so a translation must keep them.
std::set<std::string> Placeholders(const std::string& text) {
    // The pattern is compiled once and reused, as this function runs twice for each term and
    // language.
    static const std::regex re("<(SETTING|AMOUNT|ITEM|PERCENTAGE|NAME|TIME|DIRECTION|DATA)>");
    std::set<std::string> out;
    // A default-constructed regex iterator marks the end of the matches. The set drops order and
    // repeats, so a translation may move a placeholder or use it twice.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

TEST(LocalizationTables, EveryShippedTableHasEveryEnglishTermWithItsPlaceholders) {
    std::vector<std::string> lines;
    engine::Log::SetSink([&](engine::LogLevel, std::string_view s) { lines.emplace_back(s); });
    // The empty second path gives no folder for a saved choice, and choosing a language must still
    // succeed below.
    DesktopLocalization loc(fs::path(VORLEN_ASSETS_DIR) / "localization", fs::path());
    engine::Log::SetSink(nullptr);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(lines.empty()) << lines.front();

    const auto languages = loc.GetAllLanguages();
    for (const char* needed : {"en", "de", "pt-BR", "ja"})
        EXPECT_NE(std::find(languages.begin(), languages.end(), needed), languages.end()) << needed;

    const auto english = loc.TermKeys("en");
    ASSERT_FALSE(english.empty());
    std::map<std::string, std::string> englishText;
    ASSERT_TRUE(loc.SetCurrentLanguage("en"));
    // The English texts are copied now, because GetTerm answers in the current language and the
    // loop below changes it.
    for (const auto& k : english) englishText[k] = loc.GetTerm(k);

    for (const auto& code : languages) {
        const auto keys = loc.TermKeys(code);
        const std::set<std::string> have(keys.begin(), keys.end());
        ASSERT_TRUE(loc.SetCurrentLanguage(code));
        for (const auto& k : english) {
            // The key list is checked separately, because GetTerm would return the English text
            // for a missing term and the placeholder comparison would then pass.
            EXPECT_TRUE(have.count(k)) << code << " lacks " << k;
            EXPECT_EQ(Placeholders(loc.GetTerm(k)), Placeholders(englishText[k])) << code << " " << k;
        }
        std::string listForm = code;
        // "pt-BR" becomes "PT_BR", so the term LANGUAGE_PT_BR must exist. The cast to unsigned
        // char is needed because toupper is undefined for negative values.
        for (char& c : listForm) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(englishText.count("LANGUAGE_" + listForm)) << "no name term for " << code;
    }
}

TEST(LocalizationTables, TermsTheGameBuildsExist) {
    DesktopLocalization loc(fs::path(VORLEN_ASSETS_DIR) / "localization", fs::path());
    const auto keys = loc.TermKeys("en");
    const std::set<std::string> have(keys.begin(), keys.end());
    const char* built[] = {
        "QUALITY_HIGH", "QUALITY_MEDIUM", "QUALITY_LOW", "TUTORIAL_LEFT", "TUTORIAL_RIGHT", "TUTORIAL_UP",
        "TUTORIAL_DOWN", "TUTORIALNOW", "MENU_ENDSCREEN_FAILED", "MENU_ENDSCREEN_COMPLETE", "BUTTON_QUALITY",
        "BUTTON_TARGETFPS", "BUTTON_MUSIC", "BUTTON_SOUND", "BUTTON_NOTIFICATIONS", "BUTTON_LOGIN",
        "BUTTON_LOGOUT", "BUTTON_USENOW", "SETTING_ON", "SETTING_OFF", "TIME_HOURS", "TIME_MINUTES",
        "TIME_SECONDS", "POPUP_CHECKPOINTS_DESC", "POPUP_LEVELSTATS_TITLE", "POPUP_LEVELSTATS_TITLECOMB",
        "POPUP_LEVELSTATS_TIME", "POPUP_LEVELSTATS_RETRIES", "POPUP_LEVELSTATS_CHECKPOINTS",
        "POPUP_LEVELSTATS_SHIELDS", "RATE_TITLE", "RATE_MESSAGE", "RATE_YES", "RATE_NO", "RATE_LATER",
        "SHARE_WIN", "SHARE_STATS", "SHARE_DOWNLOAD",
    };
    // The key set is asked and not GetTerm, since GetTerm answers an unknown key with the key
    // itself.
    for (const char* k : built) EXPECT_TRUE(have.count(k)) << k;
}

// A level's display name is the term of its id.
TEST(LocalizationTables, EveryCatalogueLevelIdIsATerm) {
    std::ifstream in(fs::path(VORLEN_ASSETS_DIR) / "scenes" / "Startup.json");
    ASSERT_TRUE(in);
    // With exceptions turned off, a parse error gives a discarded value, which the is_object check
    // below catches.
    const auto scene = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(scene.is_object());
    std::vector<std::string> ids;
    // The visitor calls itself for child objects, which a plain auto lambda can't do by its own
    // name, hence std::function.
    std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& obj) {
        // Objects without components, levels or children fall back to an empty array and are
        // passed over. A level without an id adds an empty string, so it is looked up as well and
        // not silently skipped.
        for (const auto& c : obj.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "GameManager")
                for (const auto& l : c.value("levels", nlohmann::json::array())) ids.push_back(l.value("levelId", ""));
        for (const auto& child : obj.value("children", nlohmann::json::array())) visit(child);
    };
    for (const auto& root : scene["objects"]) visit(root);
    // Without this check a scene in which no level was found would pass with nothing compared.
    ASSERT_FALSE(ids.empty());

    DesktopLocalization loc(fs::path(VORLEN_ASSETS_DIR) / "localization", fs::path());
    const auto keys = loc.TermKeys("en");
    const std::set<std::string> have(keys.begin(), keys.end());
    for (const auto& id : ids) EXPECT_TRUE(have.count(id)) << id;
}

} // namespace
