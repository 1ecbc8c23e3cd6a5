/*
 * Answers questions about the live UI by object path, for one element or as a JSON dump of them
 * all. Find resolves a path across the scenes, Inspect gathers rectangle, visibility,
 * interactability and text, and Dump runs Inspect on the RectTransforms under each root canvas.
 * Inspect asks the EventSystem what lies at the element's centre, so its answer depends on
 * whatever else is on screen at that moment.
 */
#include "engine/ui/UIQuery.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine {

// Splits at the first slash: "Canvas/Menu/Play" looks for a root "Canvas", then for "Menu/Play"
// below it. Roots may share a name, so one without the child does not end the search.
GameObject* UIQuery::Find(std::string_view path) {
    if (path.empty()) return nullptr;
    std::size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    std::vector<GameObject*> roots;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        roots.clear();
        SceneManager::GetSceneAt(i).GetRootGameObjects(roots);
        for (GameObject* r : roots) {
            if (r->name != root || r->IsDestroyRequested()) continue;
            if (slash == std::string_view::npos) return r;
            if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
        }
    }
    return nullptr;
}

UIElementInfo UIQuery::Inspect(std::string_view path) { return Inspect(Find(path)); }

UIElementInfo UIQuery::Inspect(GameObject* go) {
    UIElementInfo info;
    if (!go) return info;
    info.found = true;
    info.object = go;
    RectTransform* rt = go->GetComponent<RectTransform>();
    // Without a RectTransform only found and object are filled in; the other fields keep their
    // defaults.
    if (!rt) return info;
    info.rect = rt->worldRect();
    info.center = info.rect.center();
    Canvas* canvas = rt->canvas();
    CanvasGroup::State group = CanvasGroup::Evaluate(go);
    info.visible = go->activeInHierarchy() && canvas && canvas->isActiveAndEnabled() && group.alpha > 0;
    Button* button = go->GetComponent<Button>();
    Slider* slider = go->GetComponent<Slider>();
    // An absent Button or Slider sets no limit, so a plain label depends on its group alone.
    info.interactable = group.interactable && (!button || (button->IsInteractable() && button->isActiveAndEnabled())) &&
                        (!slider || (slider->IsInteractable() && slider->isActiveAndEnabled()));
    if (info.visible && info.interactable) {
        GameObject* hit = EventSystem::Raycast(info.center).gameObject;
        // A hit on a descendant counts, as when a button's label lies over its centre. Only the
        // centre is probed: an element covered there fails even if its edges are free.
        info.hitTestable = hit && (hit == go || hit->transform()->IsChildOf(go->transform()));
    }
    if (Text* t = go->GetComponent<Text>()) info.text = t->renderedText();
    return info;
}

nlohmann::json UIQuery::Dump() {
    nlohmann::json out = nlohmann::json::array();
    std::vector<Canvas*> canvases;
    Canvas::GetRootCanvases(canvases);
    std::vector<RectTransform*> rects;
    for (Canvas* c : canvases) {
        rects.clear();
        c->gameObject()->GetComponentsInChildren<RectTransform>(rects, true);
        for (RectTransform* rt : rects) {
            UIElementInfo i = Inspect(rt->gameObject());
            nlohmann::json e = {{"path", ScenePath(rt->gameObject())},
                                {"rect", {i.rect.x, i.rect.y, i.rect.width, i.rect.height}},
                                {"visible", i.visible},
                                {"hitTestable", i.hitTestable}};
            // The key depends on the component, not the content, so an empty label still gets
            // "text" while an element without Text has none.
            if (rt->GetComponent<Text>()) e["text"] = i.text;
            out.push_back(std::move(e));
        }
    }
    return out;
}

} // namespace engine
