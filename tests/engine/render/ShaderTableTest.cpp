/*
 * Checks the table that says which features each shader has: which material properties a shader
 * leaves unread, which features remain at a lower level of detail, and how registering a new table
 * replaces the old one. The names looked up come from the list that TestShaders.cpp registers. The
 * table is shared by the whole process, so the test that replaces it must put it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/ShaderTable.h"

namespace {

using engine::Material;
using engine::ShaderInfo;
using engine::ShaderTable;

TEST(ShaderTable, AMaterialThatSetsAPropertyItsShaderDoesNotReadIsNamed) {
    struct Case {
        const char* what;
        const char* json;
        std::vector<std::string> unread;
    };
    // Each expected entry is the property followed by its shader in brackets. In the last case the
    // shader is not in the table: the material still parses, but even _Color, which other shaders
    // read, is reported.
    const Case cases[] = {
        {"all read", R"({"shader": "Vorlen/WorldShaderBeat", "colors": {"_Color": [1, 0, 0], "_Tint": [1, 1, 1]},
                         "floats": {"_Invert": 0, "_BeatStrength": 0}})", {}},
        {"the beat on a shader without it", R"({"shader": "Vorlen/WorldShader", "floats": {"_BeatStrength": 1}})",
         {"_BeatStrength (Vorlen/WorldShader)"}},
        {"a property nobody reads", R"({"shader": "Vorlen/Skybox", "colors": {"_Glow": [1, 1, 1]}})",
         {"_Glow (Vorlen/Skybox)"}},
        {"the rim on the cheap variant", R"({"shader": "Vorlen/WorldShader_Cheap", "colors": {"_RimColor": [1, 1, 1]}})",
         {"_RimColor (Vorlen/WorldShader_Cheap)"}},
        {"a shader the renderer has not", R"({"shader": "Vorlen/Mystery", "colors": {"_Color": [1, 1, 1]}})",
         {"_Color (Vorlen/Mystery)"}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto m = Material::FromJsonText(c.json, c.what, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(ShaderTable::UnreadProperties(*m), c.unread) << c.what;
    }
}

TEST(ShaderTable, DetailComesOffAsTheShaderLodFalls) {
    const ShaderInfo& world = *ShaderTable::Find("Vorlen/WorldShader");
    const std::uint32_t high = ShaderTable::AtLod(world, ShaderTable::kLodHigh);
    const std::uint32_t medium = ShaderTable::AtLod(world, ShaderTable::kLodMedium);
    const std::uint32_t low = ShaderTable::AtLod(world, ShaderTable::kLodLow);
    EXPECT_TRUE(high & ShaderInfo::rim);
    EXPECT_TRUE(medium & ShaderInfo::rim);
    EXPECT_TRUE(medium & ShaderInfo::fog);
    EXPECT_TRUE(medium & ShaderInfo::lit);
    // Low is more than a loss of bits: fog, lit and rim go, while vertexLit and cheap, which this
    // shader's own entry lacks, are added.
    EXPECT_FALSE(low & (ShaderInfo::fog | ShaderInfo::lit | ShaderInfo::rim));
    EXPECT_TRUE(low & ShaderInfo::vertexLit);
    EXPECT_TRUE(low & ShaderInfo::cheap);
    // A cheap variant is cheap at every level.
    const ShaderInfo& cheap = *ShaderTable::Find("Vorlen/WorldShader_Cheap");
    EXPECT_FALSE(ShaderTable::AtLod(cheap, ShaderTable::kLodHigh) & (ShaderInfo::fog | ShaderInfo::lit));
    // The glare is drawn at high only.
    EXPECT_LE(ShaderTable::Find("Vorlen/Glare")->lod, ShaderTable::kLodHigh);
    EXPECT_GT(ShaderTable::Find("Vorlen/Glare")->lod, ShaderTable::kLodMedium);
}

TEST(ShaderTable, AProgramsTableTakesThePlaceOfTheEnginesAndNamesTheDefault) {
    // This is a copy of the list, not a reference, so it survives the Register below and can be
    // handed back at the end. Without that, later tests would not find their shaders.
    const std::vector<ShaderInfo> before = ShaderTable::All();
    // The first entry becomes the default, which a Material made without a shader name takes. The
    // old entries are dropped, not merged, so the world shader is no longer found.
    ShaderTable::Register({{"Test/Flat", ShaderInfo::texture}, {"Test/Glow", ShaderInfo::additive}});
    EXPECT_EQ(ShaderTable::Default().name, "Test/Flat");
    EXPECT_EQ(Material().shader(), "Test/Flat");
    ASSERT_NE(ShaderTable::Find("Test/Glow"), nullptr);
    EXPECT_TRUE(ShaderTable::Find("Test/Glow")->Has(ShaderInfo::additive));
    EXPECT_EQ(ShaderTable::Find("Vorlen/WorldShader"), nullptr);
    // An empty list keeps the table as it is.
    ShaderTable::Register({});
    EXPECT_EQ(ShaderTable::All().size(), 2u);
    ShaderTable::Register(before);
    EXPECT_EQ(ShaderTable::Default().name, before.front().name);
}

} // namespace
