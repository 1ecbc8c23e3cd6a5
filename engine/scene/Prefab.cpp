#include "engine/scene/Prefab.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"

namespace engine {

std::shared_ptr<Prefab> Prefab::Parse(std::string_view text, const std::string& label) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        Log::Error("prefab \"" + label + "\": " + e.what());
        return nullptr;
    }
    if (!doc.is_object()) {
        Log::Error("prefab \"" + label + "\": expected one object description");
        return nullptr;
    }
    return FromJson(doc, label);
}

std::shared_ptr<Prefab> Prefab::FromJson(const nlohmann::json& root, const std::string& label) {
    auto p = std::make_shared<Prefab>();
    p->m_label = label;
    p->m_root = std::make_shared<const nlohmann::json>(root);
    return p;
}

namespace {
const bool kPrefabLoader = (Resources::RegisterLoader<Prefab>({".json"},
                                                              [](const std::string& file) -> std::shared_ptr<Prefab> {
                                                                  std::string text;
                                                                  if (!Resources::ReadFile(file, text)) {
                                                                      Log::Error("prefab \"" + file + "\": cannot be read");
                                                                      return nullptr;
                                                                  }
                                                                  return Prefab::Parse(text, file);
                                                              }),
                            true);
} // namespace

GameObject* Object::Instantiate(const Prefab& prefab, Transform* parent) {
    return SceneLoader::Instantiate(prefab, parent);
}

GameObject* Object::Instantiate(const std::shared_ptr<Prefab>& prefab, Transform* parent) {
    if (!prefab) {
        Log::Error("Instantiate: the prefab is null");
        return nullptr;
    }
    return SceneLoader::Instantiate(*prefab, parent);
}

GameObject* Object::Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    GameObject* go = SceneLoader::Instantiate(prefab, parent);
    if (go) {
        go->transform()->SetPosition(position);
        go->transform()->SetRotation(rotation);
    }
    return go;
}

GameObject* Object::Instantiate(const GameObject* original, Transform* parent) { return SceneLoader::Clone(original, parent); }

} // namespace engine
