/*
 * Checks a chart's song against a JSON song list and reports what does not match as diagnostics.
 * CheckSong settles the song's name, finds its entry and compares tempo and length. For each
 * message At searches the raw chart text again, because the parsed chart keeps no positions for
 * its header values. Problems are appended to the caller's vector, so entries already in it stay.
 */
#include "tools/chart/ChartSongs.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace chart {

namespace {

// Line and column of the value of the first "key value" line, or 1:1.
Diagnostic At(std::string_view text, std::string_view key) {
    int line = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view l = text.substr(pos, nl - pos);
        ++line;
        const std::size_t first = l.find_first_not_of(" \t");
        // The key has to end at a space, a tab or the line's end, so "bpm" does not match a longer
        // word that starts with it.
        if (first != std::string_view::npos && l.substr(first, key.size()) == key &&
            (l.size() == first + key.size() || l[first + key.size()] == ' ' || l[first + key.size()] == '\t')) {
            const std::size_t v = l.find_first_not_of(" \t", first + key.size());
            // Columns count from 1: in "bpm 128" the value starts at index 4 and column 5 is
            // reported. A key without a value reports the key's own column.
            return {line, static_cast<int>(v == std::string_view::npos ? first : v) + 1, {}};
        }
        // Header lines end where the track rows begin, so no row is searched for a key.
        if (l.substr(first == std::string_view::npos ? 0 : first, 5) == "track") break;
        pos = nl + 1;
    }
    return {1, 1, {}};
}

} // namespace

void CheckSong(std::string_view chartText, const Chart& chart, const std::string& sceneName, std::string_view songList,
               const std::string& songListName, std::vector<Diagnostic>& errors) {
    const std::string song = chart.music.empty() ? sceneName : chart.music;
    Diagnostic where = At(chartText, chart.music.empty() ? "bpm" : "music");
    nlohmann::json list = nlohmann::json::parse(songList, nullptr, false);
    if (list.is_discarded() || !list.is_object() || !list.contains("songs") || !list["songs"].is_array()) {
        where.message = songListName + " is not a song list";
        errors.push_back(where);
        return;
    }
    for (const auto& s : list["songs"]) {
        if (!s.is_object() || s.value("name", std::string()) != song) continue;
        // A missing or non-numeric tempo reads as 0 and so fails the comparison with the chart's
        // positive tempo; missing beats likewise count as 0.
        const double bpm = s.contains("bpm") && s["bpm"].is_number() ? s["bpm"].get<double>() : 0;
        const int beats = s.contains("beats") && s["beats"].is_number_integer() ? s["beats"].get<int>() : 0;
        if (std::fabs(bpm - chart.bpm) > 1e-9) {
            Diagnostic d = At(chartText, "bpm");
            d.message = "song \"" + song + "\" in " + songListName + " is at " + std::to_string(bpm) + " BPM, not at the level's tempo";
            errors.push_back(d);
        }
        if (beats < chart.length) {
            Diagnostic d = At(chartText, "length");
            d.message = "song \"" + song + "\" in " + songListName + " has " + std::to_string(beats) +
                        " beats, fewer than the level's length";
            errors.push_back(d);
        }
        // The first entry with the song's name decides; later duplicates are not looked at.
        return;
    }
    where.message = "song \"" + song + "\" is not in " + songListName;
    errors.push_back(where);
}

} // namespace chart
