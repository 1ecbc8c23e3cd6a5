#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tools/chart/Chart.h"

namespace chart {

// The chart's song must be in the song list (music.json) at the chart's tempo and at least as
// long as the level; problems are added to `errors` at the "music" or "bpm" line of the chart.
void CheckSong(std::string_view chartText, const Chart& chart, const std::string& sceneName, std::string_view songList,
               const std::string& songListName, std::vector<Diagnostic>& errors);

} // namespace chart
