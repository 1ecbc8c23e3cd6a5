#include <string_view>

#include "FuzzTarget.h"
#include "engine/core/Log.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneRuntime.h"

// The scene loader: any text is loaded as a scene file and as a prefab, then everything built
// is destroyed again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::Scene scene = engine::SceneManager::CreateScene("Fuzz");
    engine::SceneLoader::LoadText(text, "fuzz.json", scene);
    if (auto prefab = engine::Prefab::Parse(text, "fuzz.prefab")) engine::SceneLoader::Instantiate(*prefab, nullptr, scene);
    engine::SceneRuntime::Reset();
    return 0;
}
