// AudioSync: plays level 1 in the window three times (as it comes, with a 100 ms stall every
// 5 s, at 30 frames per second) on a private sound server and fails when the picture's beats
// stray from the recorded kicks beyond the goals.
#include <cstdio>
#include <filesystem>
#include <string>

#include "audiosync/AudioSync.h"

int main(int argc, char** argv) {
    if (!XServer::Installed()) {
        std::fprintf(stderr, "AudioSync: Xvfb is not installed (scripts/setup.sh)\n");
        return 1;
    }
    const std::string dir = (std::filesystem::temp_directory_path() / ("vorlen-audiosync-" + std::to_string(getpid()))).string();
    std::vector<audiosync::Result> results;
    int i = 0;
    // Names on the command line pick runs ("plain", "hitches", "30 fps"); none runs all.
    // --keep keeps the recordings and logs of a run that passed too.
    bool keep = false;
    int names = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--keep") keep = true;
        else ++names;
    }
    for (const audiosync::Run& run : audiosync::Runs()) {
        bool wanted = names == 0;
        for (int a = 1; a < argc; ++a) wanted = wanted || run.name == argv[a];
        if (!wanted) continue;
        results.push_back(audiosync::Measure(run, VORLEN_BINARY, VORLEN_MENU_SONG, dir + "/" + std::to_string(i++)));
    }
    const bool ok = audiosync::Report(results);
    if (ok && !keep) std::filesystem::remove_all(dir);
    else std::printf("recordings and logs kept in %s\n", dir.c_str());
    return ok ? 0 : 1;
}
