#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

#if defined(VORLEN_AUDIO_SDL2)

// SDL's "disk" driver writes what the device would play to a file: the real callback path,
// checked sample by sample.
TEST(SdlAudioDeviceTest, MixesOnTheAudioThreadIntoTheDevice) {
    // One file per process: test runs side by side must not write into each other's.
    const std::string out = ::testing::TempDir() + "/sdl_disk_audio-" + std::to_string(::getpid()) + ".raw";
    std::filesystem::remove(out);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    AudioMixer mixer;
    mixer.SetSynchronous(false);
    VoiceParams p;
    p.loop = true;
    p.volume = 0.5f;
    std::vector<float> frames;
    for (int i = 0; i < 1000; ++i) frames.insert(frames.end(), {0.5f, -0.25f});
    VoiceHandle h = mixer.Play(AudioClip::Create("dc", 2, 48000, frames), p);
    std::string why;
    auto device = OpenSdlAudioDevice(mixer, &why);
    ASSERT_NE(device, nullptr) << why;
    EXPECT_TRUE(device->realtime());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer.Position(h) == 0.0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device->Advance(0.1);
    device.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(out, std::ios::binary);
    std::vector<float> samples;
    float s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    // SDL's thread writes a block of silence while the device is still paused: a loaded machine
    // can get one in before the unpause. After that, every frame is the mix.
    std::size_t first = 0;
    while (first + 1 < samples.size() && samples[first] == 0.0f && samples[first + 1] == 0.0f) first += 2;
    EXPECT_LE(first / 2, 1024u) << "more than one block of silence before the mix";
    ASSERT_GE(samples.size() - first, 2048u);
    std::size_t good = 0;
    for (std::size_t i = first; i + 1 < samples.size(); i += 2) good += (samples[i] == 0.25f && samples[i + 1] == -0.125f);
    EXPECT_EQ(good, (samples.size() - first) / 2);
    std::filesystem::remove(out);
}

TEST(SdlAudioDeviceTest, NoDeviceFallsBackToTheNullDeviceWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    std::vector<std::string> lines;
    Log::SetSink([&](LogLevel, std::string_view m) { lines.emplace_back(m); });
    const bool real = Audio::OpenOutputDevice();
    Log::SetSink(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(real);
    EXPECT_FALSE(Audio::device().realtime());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("audio: no output device (SDL audio: ", 0), 0u) << lines[0];
    // The mixer still runs from the main loop.
    VoiceHandle h = Audio::mixer().Play(AudioClip::Create("x", 1, 48000, std::vector<float>(4800, 0.1f)), {});
    Audio::Advance(0.05);
    EXPECT_DOUBLE_EQ(Audio::mixer().Position(h), 2400.0);
    Audio::Shutdown();
}

#else

TEST(SdlAudioDeviceTest, BuiltWithoutSdl) {
    std::string why;
    AudioMixer mixer;
    EXPECT_EQ(OpenSdlAudioDevice(mixer, &why), nullptr);
    EXPECT_EQ(why, "built without SDL2");
}

#endif

} // namespace
