#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/SceneManager.h"

// Empty stand-in builders for scenes a test asks the game to load, taken away again when the
// object ends so later tests load the shipped scenes.
class StandInScenes {
public:
    StandInScenes() = default;
    explicit StandInScenes(std::vector<std::string> names) {
        for (auto& n : names) Add(std::move(n));
    }
    ~StandInScenes() {
        for (const std::string& n : m_names) engine::SceneManager::RegisterSceneBuilder(n, nullptr);
    }
    StandInScenes(const StandInScenes&) = delete;
    StandInScenes& operator=(const StandInScenes&) = delete;

    void Add(std::string name) {
        engine::SceneManager::RegisterSceneBuilder(name, [](engine::Scene) {});
        m_names.push_back(std::move(name));
    }

private:
    std::vector<std::string> m_names;
};
