/*
 * Holds the shader table to what the game ships and writes. One test compares the table with the
 * game's shader list, one loads every shipped material and looks for properties its shader
 * ignores, and one searches source and data files for property names that no shader reads. Folders
 * that are missing are skipped silently, so both scanning tests end by proving that they found
 * something.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/ShaderTable.h"
#include "game/presentation/GameShaders.h"

namespace {

using engine::Material;
using engine::ShaderTable;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Comparing the joined text with "" makes a failure print the offending names, not just a count.
std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

TEST(ShaderTable, TheGamesShadersAreTheTableAndItsStandardTheDefault) {
    EXPECT_EQ(ShaderTable::Default().name, "Vorlen/Standard");
    EXPECT_EQ(Material().shader(), "Vorlen/Standard");
    for (const engine::ShaderInfo& s : ShaderTable::All()) EXPECT_TRUE(GameShaders::Exists(s.name)) << s.name;
    // Lookup goes by the full name, so the bare one finds nothing.
    EXPECT_EQ(ShaderTable::Find("Standard"), nullptr);
}

TEST(ShaderTable, EveryShippedMaterialSetsOnlyWhatItsShaderReads) {
    int checked = 0;
    for (const fs::path& dir : {fs::path(VORLEN_ASSETS_DIR), fs::path(VORLEN_GENERATED_DIR)}) {
        // With an error code, a missing folder makes is_directory return false instead of
        // throwing.
        std::error_code ec;
        if (!fs::is_directory(dir / "materials", ec)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir / "materials")) {
            if (!e.is_regular_file() || (e.path().extension() != ".json" && e.path().extension() != ".mat")) continue;
            std::string error;
            auto m = Material::FromJsonText(Slurp(e.path()), e.path().string(), &error);
            ASSERT_TRUE(m) << error;
            EXPECT_NE(ShaderTable::Find(m->shader()), nullptr) << e.path() << ": the renderer has no shader " << m->shader();
            EXPECT_EQ(Joined(ShaderTable::UnreadProperties(*m)), "") << e.path() << " sets what its shader does not read";
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// Every "_Name" literal in the game's and the platform's code and in the shipped scenes,
// prefabs, animators and compiled levels is a property some shader reads. "_Cheap" is the
// suffix of the low-quality shader names, not a property.
TEST(ShaderTable, EveryPropertyTheGameWritesIsReadBySomeShader) {
    const fs::path source = fs::path(VORLEN_ASSETS_DIR).parent_path();
    // Matches only a whole quoted name: "_Tint" is caught, while "_tint" and "_Main_Tex" are not.
    // The raw string needs its own delimiter because the pattern contains a parenthesis followed
    // by a quote.
    const std::regex literal(R"re("(_[A-Z][A-Za-z0-9]*)")re");
    std::set<std::string> seen;
    std::vector<std::string> unread;
    auto scan = [&](const fs::path& dir, std::initializer_list<const char*> extensions) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            bool wanted = false;
            for (const char* x : extensions) wanted = wanted || e.path().extension() == x;
            if (!wanted) continue;
            const std::string text = Slurp(e.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it) {
                const std::string name = (*it)[1].str();
                // A name is checked only the first time it is met, so the report gives one file
                // for it even if several use it.
                if (name == "_Cheap" || !seen.insert(name).second) continue;
                if (!ShaderTable::AnyReads(name)) unread.push_back(name + " in " + e.path().string());
            }
        }
    };
    scan(source / "game", {".cpp", ".h"});
    scan(source / "platform", {".cpp", ".h"});
    scan(source / "tools", {".cpp", ".h", ".py"});
    for (const char* d : {"scenes", "prefabs", "animators"}) scan(fs::path(VORLEN_ASSETS_DIR) / d, {".json"});
    scan(fs::path(VORLEN_GENERATED_DIR) / "scenes", {".json"});
    EXPECT_EQ(Joined(unread), "");
    // The scan found the properties the background writes, so it looked in the right places.
    for (const char* p : {"_BeatStrength", "_Invert", "_Override", "_RimColor", "_Tint", "_Offset", "_Opacity"})
        EXPECT_TRUE(seen.count(p)) << p;
}

} // namespace
