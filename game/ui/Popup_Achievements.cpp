#include "game/ui/Popup_Achievements.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Sprite.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

namespace {

template <typename T> T* ChildComponent(engine::GameObject* root, const char* path) {
    engine::Transform* t = root->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

} // namespace

std::string Popup_Achievements::ProgressText(const GameServiceManager::ViewEntry& entry) {
    if (entry.isUnlocked) return ScreenText::Term(unlockedTerm);
    const double progress = std::clamp(entry.progress, 0.0, 1.0);
    const long long percent = std::min(ScreenText::RoundEven(progress * 100.0), 99LL);
    return std::to_string(percent) + "%";
}

GameServiceManager* Popup_Achievements::Service() const {
    return gameService ? gameService.get() : GameServiceManager::Instance;
}

void Popup_Achievements::Subscribe() {
    GameServiceManager* service = Service();
    if (service && m_subscribedTo.get() != service) {
        Unsubscribe();
        m_viewToken = service->AchievementsViewRequested.Subscribe([this] {
            if (!UIManager::Instance) return;
            // Asked again while shown: read the list again instead of closing and reopening.
            if (UIManager::Instance->GetActivePopupID() == popupID) Refresh();
            else UIManager::Instance->PopIn(popupID, false);
        });
        m_subscribedTo = service;
    }
    if (GameManager::Instance && !m_languageSubscribed) {
        m_languageToken = GameManager::Instance->ChangedLanguage.Subscribe([this] {
            if (gameObject()->activeInHierarchy()) Refresh();
        });
        m_languageSubscribed = true;
    }
}

void Popup_Achievements::Unsubscribe() {
    if (GameServiceManager* service = m_subscribedTo.get()) service->AchievementsViewRequested.Unsubscribe(m_viewToken);
    m_subscribedTo = nullptr;
}

void Popup_Achievements::Initialize() {
    Popup::Initialize();
    Subscribe();
    if (!Service()) engine::Log::Warning("Popup_Achievements: no GameServiceManager; the view opens only when asked directly");
    if (entryTemplate) entryTemplate->SetActive(false);
    else engine::Log::Warning("Popup_Achievements: no entry template; the list stays empty");
}

void Popup_Achievements::OnDestroy() {
    Unsubscribe();
    if (m_languageSubscribed && GameManager::Instance) GameManager::Instance->ChangedLanguage.Unsubscribe(m_languageToken);
    m_languageSubscribed = false;
    Popup::OnDestroy();
}

void Popup_Achievements::Setup() {
    Popup::Setup();
    Subscribe();
    Refresh();
}

Popup_Achievements::Entry Popup_Achievements::MakeEntry() {
    Entry e;
    engine::GameObject* row = engine::Object::Instantiate(entryTemplate.get(), entryTemplate->transform()->parent());
    row->transform()->localScale = entryTemplate->transform()->localScale;
    e.root = row;
    e.background = row->GetComponent<engine::Image>();
    e.icon = ChildComponent<engine::Image>(row, "Icon");
    e.bar = ChildComponent<engine::Image>(row, "Bar/Fill");
    e.title = ChildComponent<engine::Text>(row, "Title");
    e.description = ChildComponent<engine::Text>(row, "Description");
    e.progress = ChildComponent<engine::Text>(row, "Progress");
    return e;
}

void Popup_Achievements::Refresh() {
    ScreenText::Set(titleLabel.get(), ScreenText::Term(titleTerm));
    GameServiceManager* service = Service();
    const std::vector<GameServiceManager::ViewEntry> view = service ? service->GetAchievementsView()
                                                                    : std::vector<GameServiceManager::ViewEntry>();
    // Rows of a destroyed template's copies are dropped, not touched.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.root; }), entries.end());
    while (entries.size() < view.size() && entryTemplate) entries.push_back(MakeEntry());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& row = entries[i];
        if (i >= view.size()) {
            row.root->SetActive(false);
            continue;
        }
        const GameServiceManager::ViewEntry& a = view[i];
        row.root->name = a.id;
        row.root->SetActive(true);
        ScreenText::Set(row.title.get(), a.title);
        ScreenText::Set(row.description.get(), a.description);
        ScreenText::Set(row.progress.get(), ProgressText(a));
        if (row.background) row.background->color = a.isUnlocked ? unlockedColor : lockedColor;
        if (row.bar) row.bar->fillAmount = static_cast<float>(a.isUnlocked ? 1.0 : std::clamp(a.progress, 0.0, 1.0));
        if (engine::Image* icon = row.icon.get()) {
            icon->overrideSprite = a.iconPath.empty() ? nullptr : engine::Resources::Load<engine::Sprite>(a.iconPath);
            if (icon->overrideSprite && std::find(m_loadedIcons.begin(), m_loadedIcons.end(), a.iconPath) == m_loadedIcons.end())
                m_loadedIcons.push_back(a.iconPath);
            icon->color.a = a.isUnlocked ? 1.0f : 0.45f;
        }
    }
}

void Popup_Achievements::OnDisable() {
    for (Entry& e : entries)
        if (e.icon) e.icon->overrideSprite = nullptr;
    for (const std::string& path : m_loadedIcons) engine::Resources::Unload(path);
    m_loadedIcons.clear();
}

void Popup_Achievements::Tick() {
    Popup::Tick();
    if (GameKeys::Pressed(GameKeys::Action::back)) OnClickClose();
}

void Popup_Achievements::OnClickClose() {
    if (currentState != State::popOut) PopOut();
}

ENGINE_COMPONENT(Popup_Achievements) {
    type.Base<Popup>()
        .Field("gameService", &Popup_Achievements::gameService)
        .Field("entryTemplate", &Popup_Achievements::entryTemplate)
        .Field("titleLabel", &Popup_Achievements::titleLabel)
        .Field("lockedColor", &Popup_Achievements::lockedColor)
        .Field("unlockedColor", &Popup_Achievements::unlockedColor)
        .Method("Refresh", &Popup_Achievements::Refresh)
        .Method("OnClickClose", &Popup_Achievements::OnClickClose);
}
