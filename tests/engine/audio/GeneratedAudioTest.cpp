/*
 * Collects the paths of rendered sounds and songs from two JSON manifests, then decodes each file
 * and checks its rate, length and peak level. The paths are gathered first, so a manifest that
 * cannot be read stops the test before any decoding. Without a generated sound directory the test
 * is skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"

using engine::AudioClip;

namespace {

// Parses without exceptions: a missing or malformed file gives a discarded value, which the
// caller's is_object check catches.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// Every file the build renders decodes with our parser as 48 kHz audio that never clips.
TEST(GeneratedAudioTest, RenderedFilesDecodeCleanly) {
    const std::string gen = VORLEN_GENERATED_DIR;
    if (!std::filesystem::exists(gen + "/Sound")) GTEST_SKIP() << "generated_audio has not been built";
    std::vector<std::string> files;
    const auto sounds = ReadJson(std::string(VORLEN_ASSETS_DIR) + "/audio/sounds.json");
    ASSERT_TRUE(sounds.is_object());
    for (const auto& [name, entry] : sounds.items())
        for (const auto& clip : entry["clips"]) files.push_back(gen + "/" + clip.get<std::string>() + ".wav");
    const auto music = ReadJson(std::string(VORLEN_ASSETS_DIR) + "/audio/music.json");
    ASSERT_TRUE(music.is_object());
    for (const auto& song : music["songs"]) files.push_back(gen + "/Sound/Music/" + song["name"].get<std::string>() + ".wav");
    EXPECT_GE(music["songs"].size(), 7u); // six or more menu songs and the coming-soon page

    for (const auto& f : files) {
        std::string error;
        auto clip = AudioClip::LoadFromFile(f, &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->frequency(), 48000) << f;
        EXPECT_GT(clip->samples(), 0) << f;
        float peak = 0;
        // samples() counts frames, so it is multiplied by the channels to cover all the
        // interleaved data.
        for (std::int64_t i = 0; i < clip->samples() * clip->channels(); ++i) peak = std::max(peak, std::fabs(clip->data()[i]));
        EXPECT_LT(peak, 0.95f) << f;
        EXPECT_GT(peak, 0.5f) << f;
    }
}

} // namespace
