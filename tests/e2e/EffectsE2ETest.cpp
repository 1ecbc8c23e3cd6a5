#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Pictures.h"
#include "RunBinary.h"

namespace {

namespace fs = std::filesystem;

// Runs of the real binary past the first start, looked at through their traces and pictures.
class EffectsE2E : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char buf[] = "/tmp/vorlen-effects-XXXXXX";
        ASSERT_NE(mkdtemp(buf), nullptr);
        dir = buf;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A data folder whose player has seen the intro.
    std::string Seeded(const std::string& name) {
        const std::string data = dir + "/" + name;
        const std::string why = SeedSeenIntro(data, dir + "/" + name + "-cloud");
        EXPECT_EQ(why, "");
        return data;
    }
};

// A level started from the command line keeps its own background: the main menu's first
// transition must not bring the first page's background back over it.
TEST_F(EffectsE2E, ALevelFromTheCommandLineKeepsItsBackground) {
    const std::string data = Seeded("level5");
    BinaryRun r = RunVorlen({"--headless", "--autoplay", "--level", "5", "--frames", "300", "--trace", "--data-dir", data,
                             "--cloud-dir", dir + "/level5-cloud"});
    ASSERT_NE(r.out.find("\"state\":\"timeout\""), std::string::npos) << "still playing at the frame limit: " << r.err;
    std::vector<std::string> backgrounds;
    std::size_t at = 0;
    while ((at = r.out.find("\"sceneLoaded\"", at)) != std::string::npos) {
        const std::size_t end = r.out.find('\n', at);
        const nlohmann::json j = nlohmann::json::parse(r.out.substr(r.out.rfind('\n', at) + 1, end - r.out.rfind('\n', at) - 1), nullptr, false);
        if (!j.is_discarded() && j.value("name", "").rfind("Background_", 0) == 0) backgrounds.push_back(j["name"]);
        at = end;
    }
    EXPECT_EQ(backgrounds, std::vector<std::string>{"Background_05"});
}

} // namespace
