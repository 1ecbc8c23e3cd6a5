/*
 * Writes sounds and level events as trace entries, under the kinds "sound" and "analytics"; the
 * kind "start" becomes the entry name "level_start".
 */
#include "game/run/RunServices.h"

#include "engine/core/Trace.h"
#include "platform/Platform.h"

namespace run_services {

void PlaySound(const std::string& name, float volume) {
    engine::Trace::Emit("sound", name, {{"volume", volume}});
}

void ReportLevel(const std::string& kind, int levelNumber, const std::string& levelId, const nlohmann::json& data) {
    engine::Trace::Emit("analytics", "level_" + kind, {{"level", levelNumber}, {"levelId", levelId}, {"data", data}});
}

} // namespace run_services
