/*
 * Builds a seed folder tree from three kinds of source: files copied from the assets and fixtures,
 * strings and WAV images made in memory, and databases produced by running the real stores. Every
 * seed goes through one write function, which creates the parent folder and counts the file. The
 * databases are first made in a scratch folder inside the output, read back as bytes, written as
 * seeds with a leading tag byte, and the scratch folder is then removed.
 */
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

// Writes the seed corpus of every fuzz target under OUT_DIR/<target>/: the shipped charts,
// scenes, prefabs, meshes and input scripts, hand-made rich texts and stored longs, WAV images
// of each sample format, and real prefs.db and cloud.db images made by the stores themselves.
// Usage: fuzz_seeds ASSETS_DIR FIXTURES_DIR OUT_DIR
namespace fs = std::filesystem;

namespace {

// Counts writes, not distinct paths: a file written twice counts twice, although the second write
// replaces the first.
int g_written = 0;

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Searches subfolders but keeps only the file name, so the result is flat and a later file
// replaces an earlier one of the same name. This matters for the scene seeds, which come from
// three folders. A source folder that cannot be opened copies nothing.
void CopyAll(const fs::path& from, const std::string& extension, const fs::path& to) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(from, ec))
        if (e.is_regular_file() && e.path().extension() == extension) Write(to / e.path().filename(), Read(e.path()));
}

// Appends the low bytes of v, lowest first: 0x1234 with 2 bytes gives 0x34, then 0x12. The count
// must not exceed 4, as shifting a 32-bit value by 32 or more is undefined.
void Le(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A RIFF/WAVE image of a short ramp in the given format.
std::string Wav(int format, int channels, int bits, int frames) {
    std::string pcm;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // The ramp repeats every 50 frames: frame 0 gives -1.0, frame 25 gives 0.0 and frame
            // 49 gives 0.96. All channels of a frame get the same value.
            const double x = (f % 50) / 25.0 - 1.0;
            // Format 3 is IEEE float in WAV. This branch writes 4 bytes whatever the bits argument
            // says, so callers must pass 32 for the header to match.
            if (format == 3) {
                float v = static_cast<float>(x);
                std::uint32_t u;
                std::memcpy(&u, &v, 4);
                Le(pcm, u, 4);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned around 128, so -1.0 becomes 28 and 0.0 becomes
                // 128.
                pcm.push_back(static_cast<char>(128 + static_cast<int>(x * 100)));
            } else {
                // Wider samples are signed. At 16 bits the scale is 32767, so -1.0 becomes -32767,
                // stored as 0x01 0x80. The cast to unsigned keeps the two's complement bits, whose
                // low bytes form the narrower sample.
                Le(pcm, static_cast<std::uint32_t>(static_cast<std::int32_t>(x * ((1 << (bits - 1)) - 1))), bits / 8);
            }
        }
    std::string s = "RIFF";
    // The RIFF size leaves out its own field and the tag before it: 36 header bytes plus the
    // samples. 200 mono 16-bit frames hold 400 bytes, giving 436.
    Le(s, static_cast<std::uint32_t>(36 + pcm.size()), 4);
    s += "WAVEfmt ";
    Le(s, 16, 4);
    Le(s, static_cast<std::uint32_t>(format), 2);
    Le(s, static_cast<std::uint32_t>(channels), 2);
    Le(s, 48000, 4);
    // Bytes per second, followed by bytes per frame: stereo at 24 bits gives 288000 and 6.
    Le(s, static_cast<std::uint32_t>(48000 * channels * bits / 8), 4);
    Le(s, static_cast<std::uint32_t>(channels * bits / 8), 2);
    Le(s, static_cast<std::uint32_t>(bits), 2);
    s += "data";
    Le(s, static_cast<std::uint32_t>(pcm.size()), 4);
    return s + pcm;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds ASSETS_DIR FIXTURES_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path assets = argv[1], fixtures = argv[2], out = argv[3];
    engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
    std::error_code ec;
    // Deletes the whole output folder so seeds of an earlier run do not linger. OUT_DIR must
    // therefore hold nothing else worth keeping.
    fs::remove_all(out, ec);

    CopyAll(assets / "levels", ".chart", out / "chart");
    CopyAll(assets / "scenes", ".json", out / "scene");
    CopyAll(assets / "prefabs", ".json", out / "scene");
    CopyAll(fixtures / "scenes", ".json", out / "scene");
    CopyAll(assets / "meshes", ".mesh", out / "mesh");
    CopyAll(fixtures / "levels", ".script", out / "inputscript");

    const char* const texts[] = {
        "plain", "<size=+10>big</size> and <size=-5>small</size>", "<color=red>red</color> <color=#00ff00aa>green</color>",
        "<sprite name=diamond> 3/10", "<size=200><color=#123>x</size></color>", "ペンギン \xF0\x9F\x90\xA7 <b>",
        "<sprite name=nothing><size=>", "a<", "\xff\xfe broken utf-8 \xc3",
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) Write(out / "richtext" / ("text" + std::to_string(i)), texts[i]);

    Write(out / "wav" / "pcm16-mono.wav", Wav(1, 1, 16, 200));
    Write(out / "wav" / "pcm8-stereo.wav", Wav(1, 2, 8, 200));
    Write(out / "wav" / "pcm24-stereo.wav", Wav(1, 2, 24, 120));
    Write(out / "wav" / "float-mono.wav", Wav(3, 1, 32, 120));

    // The first byte marks the kind of stored data: 0 for a number as text, 1 for the prefs
    // database, 2 for the cloud one. The count constructor is needed because a "\0" literal would
    // convert to an empty string.
    for (const char* text : {"0", "-9223372036854775808", "9223372036854775807", "+12", "63871234567890000", "1e5"})
        Write(out / "stored" / ("long-" + std::string(text)), std::string(1, '\0') + text);
    const fs::path scratch = out / "scratch";
    {
        // The enclosing block destroys the store before its file is read back below.
        SqlitePrefs prefs(scratch / "data");
        prefs.SetInt("LEVEL1_totalRetries@abc", 4);
        prefs.SetFloat("LEVEL1_percentageCompleted", 0.5f);
        prefs.SetString("playerSettings_lastOpened", "638712345678900000");
        prefs.SetString("counters_shareId", "abc");
    }
    {
        SqliteCloudStore cloud(scratch / "data", scratch / "cloud");
        cloud.SetDouble("LEVEL1_percentageCompleted", 0.75);
        cloud.SetLong("ticks", 638712345678900000);
        cloud.SetBool("LEVEL1_rewardRecieved", true);
        cloud.SetString("text", "hello");
        cloud.Remove("text");
        cloud.SetString("name", "player");
    }
    Write(out / "stored" / "prefs.db", std::string(1, '\1') + Read(scratch / "data" / SqlitePrefs::fileName));
    Write(out / "stored" / "cloud.db", std::string(1, '\2') + Read(scratch / "cloud" / SqliteCloudStore::fileName));
    // Must follow both reads above, which take the database files from this folder.
    fs::remove_all(scratch, ec);

    for (const char* target : {"chart", "scene", "mesh", "inputscript", "richtext", "wav", "stored"}) {
        if (fs::is_empty(out / target, ec)) {
            std::fprintf(stderr, "fuzz_seeds: no seeds for %s\n", target);
            return 1;
        }
    }
    std::printf("fuzz_seeds: %d seed files under %s\n", g_written, out.c_str());
    return 0;
}
