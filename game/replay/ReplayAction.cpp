// `--replay FILE`: plays a kept run headless on this build and says whether it ends as the
// file says. Exit 0: the same result; 1: another result (the build plays the run differently);
// 2: the file is no readable replay.
#include "game/replay/ReplayAction.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/input/ScriptedInput.h"
#include "engine/ui/ScriptTapResolver.h"
#include "engine/input/Screen.h"
#include "game/replay/Replay.h"
#include "game/replay/ReplayClockPlayer.h"
#include "game/replay/ReplayRun.h"
#include "game/run/Autoplay.h"

int PlayReplay(const std::string& file, std::optional<std::int64_t> maxFrames) {
    Replay replay;
    std::string error;
    if (!Replay::Load(file, replay, error)) {
        std::fprintf(stderr, "vorlen: bad replay: %s\n", error.c_str());
        return 2;
    }
    const std::optional<float> tempo = Practice::TempoFromPercent(static_cast<int>(std::lround(replay.tempo * 100)));
    if (!tempo || std::fabs(*tempo - replay.tempo) > 1e-6) {
        std::fprintf(stderr, "vorlen: %s: a run at tempo %g cannot be played by this build (it plays at 0.5, 0.75 and 1)\n",
                     file.c_str(), replay.tempo);
        return 2;
    }
    if (replay.build != ReplayBuild())
        std::fprintf(stderr, "vorlen: %s was kept by build %s; this is build %s\n", file.c_str(),
                     replay.build.c_str(), ReplayBuild());
    engine::InputScript script;
    if (!replay.Script(file, script, error)) {
        std::fprintf(stderr, "vorlen: bad replay: %s\n", error.c_str());
        return 2;
    }
    // The run is played on the screen it was played on, with the frame times it had.
    if (replay.screen) {
        engine::Screen::SetResolution(replay.screen->width, replay.screen->height);
        engine::Screen::dpi = replay.screen->dpi;
    }
    std::optional<ReplayClockPlayer> clock;
    if (replay.clock) clock.emplace(*replay.clock, ReplayClockPlayer::StartPathOf(replay));
    if (clock) clock->Install();
    engine::ScriptTapResolver::Install();
    engine::ScriptedInput player(std::move(script));
    player.Attach();
    Autoplay::PlayOptions p;
    p.level = replay.level;
    p.drive = false;
    p.progress = false;
    p.maxFrames = maxFrames;
    if (*tempo != 1 || replay.practiceFrom > 0) p.practice = Practice{*tempo, replay.practiceFrom};
    const nlohmann::json run = Autoplay::Play(p);
    player.Detach();
    if (clock) clock->Uninstall();
    std::printf("%s\n", run.dump().c_str());
    std::fflush(stdout);
    const ReplayResult now = ReplayRun::ResultOf(run);
    if (now == replay.result) {
        std::fprintf(stderr, "replay: %s ends as kept: %s\n", file.c_str(), now.Describe().c_str());
        return 0;
    }
    std::fprintf(stderr, "vorlen: %s plays differently on this build:\n  kept: %s\n  now:  %s\n", file.c_str(),
                 replay.result.Describe().c_str(), now.Describe().c_str());
    return 1;
}
