#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"

namespace engine::test {

// A component with one field of each kind the scene files carry (registered in SceneLoaderTest.cpp).
class LoaderProbe : public Behaviour {
public:
    enum class Mode { Easy, Hard };
    struct Level {
        std::string name;
        int tiles = 0;
    };
    float speed = 0;
    int count = 0;
    std::string label;
    Mode mode = Mode::Easy;
    Color tint;
    Vector3 offset;
    Quaternion turn;
    Ref<GameObject> target;
    LoaderProbe* player = nullptr;
    std::vector<Ref<Transform>> transforms;
    std::vector<Level> levels;
    std::shared_ptr<TextAsset> text;
    float elapsed = 0; // runtime state

    bool targetSetInAwake = false;
    int awakeCount = 0;
    void Awake() override {
        ++awakeCount;
        targetSetInAwake = static_cast<bool>(target);
    }
};

} // namespace engine::test
