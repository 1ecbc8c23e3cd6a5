#include "game/persistence/SaveStorm.h"

#include <cstdio>

#include "engine/app/Application.h"
#include "game/persistence/CloudManager.h"
#include "platform/CloudStore.h"
#include "platform/Platform.h"
#include "platform/Prefs.h"

// A debug run that saves a rising value through the game's own path every frame and prints
// "saved N" only once N is durable in both stores, so a test can kill the process at any moment
// and check that nothing reported saved is lost and neither database is damaged.
namespace {

const char* const kStormKey = "DEBUG_SAVESTORM";

} // namespace

void StartSaveStorm() {
    engine::Application::AddEndFrameHook([next = 0, reported = 0]() mutable {
        CloudManager* cloud = CloudManager::Instance;
        if (!cloud || !Platform::prefs) return; // the start-up scene is not there yet
        // Each run goes on from what the last one stored, so values rise across kills too.
        if (next == 0) next = cloud->LoadInt(kStormKey, true) + 1;
        const int saved = cloud->Save(next, kStormKey, true);
        const bool local = Platform::prefs->Save();
        const bool shared = !Platform::cloud || Platform::cloud->Synchronize();
        if (!local || !shared || saved < next) {
            std::fprintf(stderr, "save-storm: %d is not durable yet (%s)\n", next,
                         !local ? "local preferences" : "cloud store");
            return; // the same value is tried again next frame
        }
        if (saved > reported) {
            std::printf("saved %d\n", saved);
            std::fflush(stdout);
            reported = saved;
        }
        next = saved + 1;
    });
}
