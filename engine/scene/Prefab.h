#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class JsonDocument;
class JsonValue;

// A parsed prefab file: one root object description in the scene-file format (see
// SceneLoader.h). Loaded as Resources::Load<Prefab>("prefabs/Name") and instantiated with
// Object::Instantiate; the parsed form is cached, so copies cost no parsing.
class Prefab {
public:
    // Null, and one log line naming `label`, when the text is not JSON or not an object.
    static std::shared_ptr<Prefab> Parse(std::string_view text, const std::string& label);
    // A prefab from an object description already in memory.
    static std::shared_ptr<Prefab> FromJson(const nlohmann::json& root, const std::string& label);

    const std::string& label() const { return m_label; }
    const JsonValue& root() const;

private:
    std::string m_label;
    std::shared_ptr<const JsonDocument> m_doc;
};

} // namespace engine
