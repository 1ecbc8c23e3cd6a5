// Renders every sound effect listed in sounds.json and every song in music.json as 16-bit
// 48 kHz WAV files under the output folder.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/audiosynth/Synth.h"

namespace {

// Returns the exit status as well as printing, so main can write `return Usage(...)`. Status 2
// marks a bad command line, while bad input data or a failed write ends with 1.
int Usage(const char* why) {
    std::fprintf(stderr, "vorlen-audiosynth: %s\nusage: vorlen-audiosynth --sounds FILE --music FILE --out DIR\n", why);
    return 2;
}

// Prints its own message on failure, so the caller only has to stop. `out` is assigned after the
// parse has succeeded and keeps its former value otherwise.
bool ReadJson(const std::string& path, nlohmann::json& out) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "vorlen-audiosynth: %s: cannot open file\n", path.c_str());
        return false;
    }
    try {
        out = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "vorlen-audiosynth: %s: %s\n", path.c_str(), e.what());
        return false;
    }
    return true;
}

// Resource paths are relative and stay inside the output folder.
bool SafeRelative(const std::string& p) {
    // Backslashes are refused because the loop below splits on '/' alone and would see "a\..\b" as
    // one harmless part.
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // The `<=` gives a trailing slash one more pass: for "a/" the second round starts at 2, equal
    // to the size, finds an empty part and rejects the path.
    while (start <= p.size()) {
        const std::size_t end = p.find('/', start);
        const std::string part = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string soundsPath, musicPath, outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag that comes last has no value to take and falls through to the usage error. When a
        // flag is repeated, the last value wins.
        if ((a == "--sounds" || a == "--music" || a == "--out") && i + 1 < argc) {
            (a == "--sounds" ? soundsPath : a == "--music" ? musicPath : outDir) = argv[++i];
        } else {
            return Usage(("unknown or incomplete argument '" + a + "'").c_str());
        }
    }
    if (soundsPath.empty() || musicPath.empty() || outDir.empty()) return Usage("missing argument");

    const auto t0 = std::chrono::steady_clock::now();
    nlohmann::json sounds, music;
    // Both files are parsed before anything is rendered, so a syntax error in the music file stops
    // the run before the first effect is written.
    if (!ReadJson(soundsPath, sounds) || !ReadJson(musicPath, music)) return 1;
    if (!sounds.is_object()) {
        std::fprintf(stderr, "vorlen-audiosynth: %s: top level must be an object of sounds\n", soundsPath.c_str());
        return 1;
    }
    int written = 0;
    std::string error;
    for (const auto& [name, entry] : sounds.items()) {
        // `contains` has to come before the lookup: `entry` is const, and `[]` on a const JSON
        // object requires the key to exist.
        if (!entry.is_object() || !entry.contains("clips") || !entry["clips"].is_array()) {
            std::fprintf(stderr, "vorlen-audiosynth: %s: sound '%s' needs a \"clips\" array\n", soundsPath.c_str(),
                         name.c_str());
            return 1;
        }
        // Without a "recipe" key the sound's own name picks the recipe, so several sounds can
        // share one recipe by naming it.
        const std::string recipe = entry.value("recipe", name);
        int variation = 0;
        for (const auto& clip : entry["clips"]) {
            // Variations count from 1 by position in the array, so reordering the clips changes
            // which file gets which rendering. Counting before the checks makes the error message
            // name the right clip.
            ++variation;
            if (!clip.is_string() || !SafeRelative(clip.get<std::string>())) {
                std::fprintf(stderr, "vorlen-audiosynth: %s: sound '%s' clip %d is not a relative resource path\n",
                             soundsPath.c_str(), name.c_str(), variation);
                return 1;
            }
            synth::Sound s = synth::RenderEffect(recipe, variation);
            if (s.samples.empty()) {
                std::fprintf(stderr, "vorlen-audiosynth: %s: no recipe '%s' for sound '%s'\n", soundsPath.c_str(),
                             recipe.c_str(), name.c_str());
                return 1;
            }
            if (!synth::WriteWav16(outDir + "/" + clip.get<std::string>() + ".wav", s, &error)) {
                std::fprintf(stderr, "vorlen-audiosynth: %s\n", error.c_str());
                return 1;
            }
            ++written;
        }
    }
    // The layout of the music file is checked only now, so a failure here leaves the effects
    // already written on disk.
    if (!music.is_object() || !music.contains("songs") || !music["songs"].is_array()) {
        std::fprintf(stderr, "vorlen-audiosynth: %s: needs a \"songs\" array\n", musicPath.c_str());
        return 1;
    }
    for (const auto& song : music["songs"]) {
        // The object test must stay first, since `contains` merely answers false on other types
        // but `value` throws on them. A missing seed counts as 0 and passes.
        const bool ok = song.is_object() && song.contains("name") && song["name"].is_string() &&
                        song.contains("bpm") && song["bpm"].is_number() && song.contains("beats") &&
                        song["beats"].is_number_integer() && song.value("seed", 0) >= 0;
        // A malformed entry gets neutral values here, so it reaches the same error report as one
        // that is out of range.
        const std::string name = ok ? song["name"].get<std::string>() : "";
        const double bpm = ok ? song["bpm"].get<double>() : 0;
        const int beats = ok ? song["beats"].get<int>() : 0;
        // At the limits, 4096 beats at 20 bpm make a song of 4096 × 3 = 12288 seconds.
        if (!ok || !SafeRelative(name) || bpm < 20 || bpm > 400 || beats < 1 || beats > 4096) {
            std::fprintf(stderr, "vorlen-audiosynth: %s: bad song entry %s (name, bpm 20..400, beats 1..4096)\n",
                         musicPath.c_str(), song.dump().c_str());
            return 1;
        }
        // A level's song has sections and plays once; a menu song is one seamless loop.
        synth::Sound s;
        if (song.contains("sections")) {
            std::vector<synth::Section> sections;
            bool good = song["sections"].is_array();
            // If "sections" is not an array, an empty one is walked instead, and `good`, already
            // false, leads to the error below.
            for (const auto& sec : good ? song["sections"] : nlohmann::json::array()) {
                // The size is tested before the elements are indexed, so a short pair is rejected
                // without reading past its end.
                if (!sec.is_array() || sec.size() != 2 || !sec[0].is_string() || !sec[1].is_number_integer() ||
                    sec[1].get<int>() < 1) {
                    good = false;
                    break;
                }
                const std::string part = sec[0].get<std::string>();
                if (part != "intro" && part != "build" && part != "drop" && part != "breath" && part != "outro") {
                    good = false;
                    break;
                }
                // The bars are not compared with `beats` here; the renderer cuts or fills.
                // Sections of 4 and 8 bars cover 48 beats, so a song of 64 gets 16 more of outro.
                sections.push_back({part, sec[1].get<int>()});
            }
            if (!good) {
                std::fprintf(stderr, "vorlen-audiosynth: %s: song %s: \"sections\" must be [name, bars] pairs of intro, build, drop, breath or outro\n",
                             musicPath.c_str(), name.c_str());
                return 1;
            }
            synth::Style style;
            style.mode = song.value("mode", -1);
            style.drums = song.value("drums", -1);
            style.lead = song.value("lead", -1);
            // The unsigned default makes `value` return the seed as unsigned, matching the
            // parameter. Songs that give no seed all use 0.
            s = synth::RenderLevelSong(bpm, beats, song.value("seed", 0u), sections, style);
        } else {
            s = synth::RenderSong(bpm, beats, song.value("seed", 0u));
        }
        // Song names are placed under a fixed folder, whereas clip paths bring their own folders.
        // A slash in the name leads to a subfolder, which WriteWav16 creates.
        if (!synth::WriteWav16(outDir + "/Sound/Music/" + name + ".wav", s, &error)) {
            std::fprintf(stderr, "vorlen-audiosynth: %s\n", error.c_str());
            return 1;
        }
        ++written;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("vorlen-audiosynth: %d files in %s (%.0f ms)\n", written, outDir.c_str(), ms);
    return 0;
}
