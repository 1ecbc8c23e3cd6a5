/*
 * Checks the JSON that DumpPrefs builds from the local preferences and the cloud store. The tests
 * fill the fakes' value maps directly, then compare the resulting "local" and "cloud" objects,
 * covering the types kept, a null store, and values that JSON has no form for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/persistence/DumpPrefs.h"
#include "platform/fake/FakeCloudStore.h"
#include "platform/fake/FakePrefs.h"

namespace {

TEST(DumpPrefsTest, EveryValueOfBothStoresTypedAsStored) {
    FakePrefs prefs;
    FakeCloudStore cloud;
    prefs.values["playerSettings_sessions"] = 3;
    prefs.values["LEVEL1_percentageCompleted"] = 0.5f;
    prefs.values["stamp"] = std::string("637000000000000000");
    // Quotes and SQL text in a key or value must come through as plain data.
    prefs.values["it's; DROP TABLE prefs;--"] = std::string("\"quoted\"");
    cloud.values["LEVEL1_totalRetries"] = 4.0;
    cloud.values["stamp"] = 637000000000000000LL;
    cloud.values["playerSettings_hasSeenIntro"] = true;
    cloud.values["name"] = std::string("text");

    const nlohmann::json expected = {
        {"local",
         {{"playerSettings_sessions", 3},
          {"LEVEL1_percentageCompleted", 0.5},
          {"stamp", "637000000000000000"},
          {"it's; DROP TABLE prefs;--", "\"quoted\""}}},
        {"cloud",
         {{"LEVEL1_totalRetries", 4.0},
          {"stamp", 637000000000000000LL},
          {"playerSettings_hasSeenIntro", true},
          {"name", "text"}}},
    };
    const nlohmann::json got = DumpPrefs(&prefs, &cloud);
    EXPECT_EQ(got, expected);
    // The json equality above treats 4 and 4.0 as equal, so the number types need checks of their
    // own. The same stamp is an integer in the cloud but text in the preferences.
    EXPECT_TRUE(got["cloud"]["stamp"].is_number_integer());
    EXPECT_TRUE(got["cloud"]["LEVEL1_totalRetries"].is_number_float());
    EXPECT_TRUE(got["local"]["stamp"].is_string());
}

TEST(DumpPrefsTest, EmptyOrMissingStoresGiveEmptyObjects) {
    FakePrefs prefs;
    const nlohmann::json got = DumpPrefs(&prefs, nullptr);
    // The library's default object sorts its keys, which puts "cloud" before "local" in the text.
    EXPECT_EQ(got.dump(), R"({"cloud":{},"local":{}})");
}

TEST(DumpPrefsTest, ValuesJsonCannotHoldStillPrint) {
    FakePrefs prefs;
    FakeCloudStore cloud;
    prefs.values["nan"] = std::numeric_limits<float>::quiet_NaN();
    cloud.values["inf"] = std::numeric_limits<double>::infinity();
    prefs.values["bytes"] = std::string("\xff\xfe ok");
    const nlohmann::json got = DumpPrefs(&prefs, &cloud);
    EXPECT_EQ(got["local"]["nan"], "nan");
    EXPECT_EQ(got["cloud"]["inf"], "inf");
    // The bytes 0xff 0xfe are not valid UTF-8, and a default dump would throw on them; the replace
    // handler substitutes them instead.
    EXPECT_NO_THROW(got.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace
