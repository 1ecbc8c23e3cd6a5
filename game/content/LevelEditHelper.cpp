/*
 * Rebuilds a row of separator copies along z from the level's length, and destroys its own object
 * on waking if a GameManager exists.
 */
#include "game/content/LevelEditHelper.h"

#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "game/frame/GameManager.h"
#include "game/run/Level.h"

void LevelEditHelper::Awake() {
    if (GameManager::Instance) engine::Object::Destroy(gameObject());
}

void LevelEditHelper::LevelChanged() {
    for (auto& s : separators)
        if (s) engine::Object::Destroy(s.get());
    separators.clear();
    // The old copies are already gone here, so a missing level or template leaves no separators.
    if (!level || !separator) return;
    separator->SetActive(true);
    // A negative length counts as 0. Length 10 gives 10 / 4 + 1 = 3 copies.
    const int count = (level->length > 0 ? level->length : 0) / 4 + 1;
    for (int k = 0; k < count; ++k) {
        engine::GameObject* copy = engine::Object::Instantiate(separator.get(), transform());
        if (!copy) continue;
        // The first three copies stand at z = -0.75, 5.25 and 11.25.
        copy->transform()->SetPosition({0, 0, 6.0f * static_cast<float>(k) - 0.75f});
        separators.push_back(copy);
    }
    separator->SetActive(false);
}

ENGINE_COMPONENT(LevelEditHelper) {
    type.Base<engine::Behaviour>()
        .Field("level", &LevelEditHelper::level)
        .Field("separator", &LevelEditHelper::separator)
        .Field("separators", &LevelEditHelper::separators)
        .Method("LevelChanged", &LevelEditHelper::LevelChanged);
}
