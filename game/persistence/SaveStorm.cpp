#include <cstdio>
#include <optional>

#include "engine/app/AppActions.h"
#include "engine/app/Application.h"
#include "game/persistence/CloudManager.h"
#include "platform/CloudStore.h"
#include "platform/Platform.h"

// A debug run that saves through the game's own path every frame and prints "saved N" once the
// value is durable in both stores, so a test can kill the process at any moment and check that
// nothing reported saved is lost and neither database is damaged.
namespace {

const char* const kStormKey = "DEBUG_SAVESTORM";

const bool kRegistered = [] {
    engine::AppActions::Register("save-storm", [](const engine::AppOptions&) -> std::optional<int> {
        engine::Application::AddEndFrameHook([count = 0]() mutable {
            CloudManager* cloud = CloudManager::Instance;
            if (!cloud) return; // the start-up scene is not there yet
            ++count;
            cloud->Save(count, kStormKey, true);
            cloud->SaveToDisk();
            if (Platform::cloud) Platform::cloud->Synchronize();
            std::printf("saved %d\n", count);
            std::fflush(stdout);
        });
        return std::nullopt;
    });
    return true;
}();

} // namespace
