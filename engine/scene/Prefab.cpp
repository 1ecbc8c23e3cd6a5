/*
 * Turns JSON into prefabs and forwards the Instantiate overloads to SceneLoader. Parse takes text
 * and FromJson takes a tree already in memory; both end in a Prefab that shares ownership of one
 * read-only JsonDocument. A loader registered for .json files reads the file and hands its text to
 * Parse, with the file path as the label for log lines.
 */
#include "engine/scene/Prefab.h"

#include <nlohmann/json.hpp>

#include "engine/core/JsonDocument.h"
#include "engine/core/Log.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"

namespace engine {

// The text is copied for the document, so the caller's view need not outlive the call.
std::shared_ptr<Prefab> Prefab::Parse(std::string_view text, const std::string& label) {
    JsonError error;
    auto doc = JsonDocument::Parse(std::string(text), error);
    if (!doc) {
        Log::Error("prefab \"" + label + "\": " + error.Describe());
        return nullptr;
    }
    if (!doc->root().IsObject()) {
        Log::Error("prefab \"" + label + "\": expected one object description");
        return nullptr;
    }
    auto p = std::make_shared<Prefab>();
    p->m_label = label;
    p->m_doc = std::move(doc);
    return p;
}

namespace {

// Rebuilds a JSON tree inside doc, children before the array or object that holds them. Signed,
// unsigned and floating numbers keep their kind, which matters to the clone tables: their indexes
// are written as unsigned and JsonReader accepts no other kind. A kind without a case, such as
// binary, becomes null.
JsonValue Convert(const nlohmann::json& j, JsonDocument& doc) {
    switch (j.type()) {
    case nlohmann::json::value_t::boolean: return JsonValue::OfBool(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return JsonValue::OfInt(j.get<long long>());
    case nlohmann::json::value_t::number_unsigned: return JsonValue::OfUnsigned(j.get<unsigned long long>());
    case nlohmann::json::value_t::number_float: return JsonValue::OfFloat(j.get<double>());
    case nlohmann::json::value_t::string: return doc.MakeString(j.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
        std::vector<JsonValue> elements;
        elements.reserve(j.size());
        for (const auto& e : j) elements.push_back(Convert(e, doc));
        return doc.MakeArray(elements.data(), elements.size());
    }
    case nlohmann::json::value_t::object: {
        std::vector<JsonMember> members;
        members.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) members.push_back({doc.MakeString(it.key()).String(), Convert(*it, doc)});
        return doc.MakeObject(members.data(), members.size());
    }
    default: return JsonValue::Null();
    }
}

} // namespace

// Unlike Parse, this does not check that the root is an object; a wrong root is reported when the
// prefab is built.
std::shared_ptr<Prefab> Prefab::FromJson(const nlohmann::json& root, const std::string& label) {
    auto doc = std::make_shared<JsonDocument>();
    doc->SetRoot(Convert(root, *doc));
    auto p = std::make_shared<Prefab>();
    p->m_label = label;
    p->m_doc = std::move(doc);
    return p;
}

const JsonValue& Prefab::root() const { return m_doc->root(); }

namespace {
// Initialised during program start-up for its side effect, the registration. The comma expression
// makes the value true.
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

// The pose is set once the copy is built, so it replaces the root pose given in the prefab. A
// failed build returns null with nothing to place.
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
