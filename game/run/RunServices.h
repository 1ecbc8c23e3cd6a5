#pragma once
#include <string>

#include <nlohmann/json.hpp>

// The run's calls on outside kinds, each skipped when the kind is not installed.
namespace run_services {
// A named sound of the audio component.
void PlaySound(const std::string& name, float volume);
// A level-start, -fail or -complete event ("start", "fail", "complete") for the usage statistics.
void ReportLevel(const std::string& kind, int levelNumber, const std::string& levelId, const nlohmann::json& data);
} // namespace run_services
