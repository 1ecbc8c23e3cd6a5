/*
 * Plugs scene-path lookups into ScriptedInput as two static callbacks: one turns a path into a tap
 * point, the other reports whether the element shows. Both query UIQuery afresh on each call and
 * keep no state of their own.
 */
#include "engine/ui/ScriptTapResolver.h"

#include "engine/input/ScriptedInput.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIQuery.h"

namespace engine {

void ScriptTapResolver::Install() {
    ScriptedInput::SetTapResolver(&ScriptTapResolver::Resolve);
    ScriptedInput::SetVisibleProbe(&ScriptTapResolver::Shown);
}

void ScriptTapResolver::Uninstall() {
    ScriptedInput::SetTapResolver(nullptr);
    ScriptedInput::SetVisibleProbe(nullptr);
}

bool ScriptTapResolver::Shown(std::string_view path) {
    GameObject* go = UIQuery::Find(path);
    return go && go->GetComponent<RectTransform>() && UIQuery::Inspect(go).visible;
}

std::optional<Vector2> ScriptTapResolver::Resolve(std::string_view path, std::string& why) {
    GameObject* go = UIQuery::Find(path);
    if (!go) {
        why = "no object has that path in the loaded scenes";
        return std::nullopt;
    }
    if (!go->GetComponent<RectTransform>()) {
        why = "the object is not a UI element (it has no RectTransform)";
        return std::nullopt;
    }
    // Visibility is not checked here, so a hidden element still yields its centre and `why` stays
    // untouched.
    return UIQuery::Inspect(go).center;
}

} // namespace engine
