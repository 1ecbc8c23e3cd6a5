/*
 * Shows the achievements of a GameServiceManager as a paged list of rows copied from a template. A
 * request from the service opens the popup through UIManager, or calls Refresh if it is already
 * the active one; Setup and the page buttons end in Refresh too. Refresh reads the whole view,
 * measures the template, settles the page, then fills or hides the rows. Rows are kept between
 * showings, while icons are loaded with their page and released in OnDisable.
 */
#include "game/ui/Popup_Achievements.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "game/frame/GameKeys.h"
#include "game/frame/GameManager.h"
#include "game/ui/ScreenText.h"
#include "game/ui/UIManager.h"

namespace {

// A missing child gives null, so a template can do without parts such as the bar or the icon.
template <typename T> T* ChildComponent(engine::GameObject* root, const char* path) {
    engine::Transform* t = root->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
}

} // namespace

std::string Popup_Achievements::ProgressText(const GameServiceManager::ViewEntry& entry) {
    if (entry.isUnlocked) return ScreenText::Term(unlockedTerm);
    const double progress = std::clamp(entry.progress, 0.0, 1.0);
    // The cap keeps a locked entry from reading as complete: 0.996 becomes 99.6, rounds to 100 and
    // is shown as 99%.
    const long long percent = std::min(ScreenText::RoundEven(progress * 100.0), 99LL);
    return std::to_string(percent) + "%";
}

GameServiceManager* Popup_Achievements::Service() const {
    // A service set on the component wins over the global instance.
    return gameService ? gameService.get() : GameServiceManager::Instance;
}

// Runs from Initialize and again from Setup, so a service or GameManager that appears later is
// still picked up. The checks on m_subscribedTo and m_languageSubscribed keep a repeated call from
// adding a second handler.
void Popup_Achievements::Subscribe() {
    GameServiceManager* service = Service();
    if (service && m_subscribedTo.get() != service) {
        // The old token belongs to the old service, so it is given back before m_viewToken is
        // overwritten.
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
            // A hidden popup can skip this, since Setup refreshes it at the next showing.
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

// The handlers capture this popup, so they have to be removed before it is gone.
void Popup_Achievements::OnDestroy() {
    Unsubscribe();
    if (m_languageSubscribed && GameManager::Instance) GameManager::Instance->ChangedLanguage.Unsubscribe(m_languageToken);
    m_languageSubscribed = false;
    Popup::OnDestroy();
}

void Popup_Achievements::Setup() {
    Popup::Setup();
    Subscribe();
    page = 0;
    Refresh();
}

// Records heights and y positions under the child's name, or an empty path for the root, so that
// SizeRow finds the same part in a copy. The root is taken first because RowsPerPage reads the row
// height from the front.
void Popup_Achievements::TakeTemplateSizes() {
    m_rowRects.clear();
    auto take = [this](engine::Transform* t, const std::string& path) {
        if (auto* rt = t->gameObject()->GetComponent<engine::RectTransform>())
            m_rowRects.push_back({path, rt->sizeDelta.y, rt->anchoredPosition.y});
    };
    engine::Transform* root = entryTemplate->transform();
    take(root, "");
    for (int i = 0; i < root->childCount(); ++i) {
        engine::Transform* child = root->GetChild(i);
        // Pictures keep their size; the rows of text in it grow.
        if (!child->gameObject()->GetComponent<engine::Text>()) continue;
        take(child, child->gameObject()->name);
    }
}

// Extra height for a label that wraps once text is enlarged. Up to scale 1 it is 0; above that it
// is one scaled line, so a label 20 high at scale 1.5 adds 30.
float Popup_Achievements::SecondLine() const {
    if (engine::Text::TextScale() <= 1.0f) return 0.0f;
    for (const AuthoredRect& a : m_rowRects)
        if (!a.path.empty() && a.path == wrappingLabel) return a.height * engine::Text::TextScale();
    return 0.0f;
}

void Popup_Achievements::SizeRow(Entry& row) const {
    const float scale = engine::Text::TextScale();
    const float second = SecondLine();
    for (const AuthoredRect& a : m_rowRects) {
        engine::Transform* t = a.path.empty() ? row.root->transform() : row.root->transform()->Find(a.path);
        auto* rt = t ? t->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
        if (!rt) continue;
        const bool grows = a.path.empty() || a.path == wrappingLabel;
        // Computed from the template's sizes, so repeated calls do not add up. At scale 1.5, with
        // a label 20 high at y 10, a row of 60 becomes 90 + 30 = 120, and the label becomes 60
        // high at y 15 + 15 = 30.
        rt->sizeDelta.y = a.height * scale + (grows ? second : 0.0f);
        // The wrapping label keeps its bottom edge and grows upwards.
        rt->anchoredPosition.y = a.y * scale + (a.path == wrappingLabel ? second * 0.5f : 0.0f);
    }
}

int Popup_Achievements::RowsPerPage() const {
    if (!entryTemplate) return 1;
    auto* list = entryTemplate->transform()->parent() ? entryTemplate->transform()->parent()->gameObject()->GetComponent<engine::RectTransform>()
                                                      : nullptr;
    auto* group = list ? list->gameObject()->GetComponent<engine::VerticalLayoutGroup>() : nullptr;
    const float spacing = group ? group->spacing : 0.0f;
    const float rowHeight = (m_rowRects.empty() ? 40.0f : m_rowRects.front().height) * engine::Text::TextScale() + SecondLine();
    const float listHeight = list ? list->rect().height : 0.0f;
    // A list with no height of its own is not paged.
    if (listHeight <= 0) return std::max(1, m_rows);
    // Rows have one gap fewer than their number, hence the added spacing: a height of 400 with
    // rows of 40 and spacing 10 gives 410 / 50, so 8 rows. One row is the minimum even if it does
    // not fit.
    auto fit = [&](float height) { return std::max(1, static_cast<int>((height + spacing) / (rowHeight + spacing))); };
    // The page bar costs room only when paging is needed. With the sizes above, 8 entries share
    // one page, but 9 need a bar, and a bar of 50 leaves 360 / 50, so 7 rows a page.
    if (fit(listHeight) >= m_rows) return std::max(1, m_rows);
    return fit(listHeight - pageBarHeight);
}

int Popup_Achievements::PageCount(int rows) const {
    const int perPage = RowsPerPage();
    // Rounds up: 9 rows at 7 a page give 15 / 7, so 2 pages. An empty list still counts as one
    // page, which keeps the clamp in Refresh valid.
    return std::max(1, (rows + perPage - 1) / perPage);
}

void Popup_Achievements::OnClickNextPage() {
    // Uses the row count of the last Refresh; the one that follows clamps the page again if the
    // list has changed.
    if (page + 1 < PageCount(m_rows)) ++page;
    Refresh();
}

void Popup_Achievements::OnClickPreviousPage() {
    if (page > 0) --page;
    Refresh();
}

Popup_Achievements::Entry Popup_Achievements::MakeEntry() {
    Entry e;
    // Copies go under the template's own parent, so the list's layout places them.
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
    // The template is never resized itself: its sizes are the normal ones.
    if (entryTemplate) TakeTemplateSizes();
    // Has to be set before RowsPerPage, which reads it to decide whether everything fits on one
    // page.
    m_rows = static_cast<int>(view.size());
    const int perPage = RowsPerPage();
    const int pages = PageCount(m_rows);
    page = std::clamp(page, 0, pages - 1);
    const std::size_t first = static_cast<std::size_t>(page * perPage);
    const std::size_t end = std::min(view.size(), first + static_cast<std::size_t>(perPage));
    if (pageBar) pageBar->SetActive(pages > 1);
    if (pageLabel) ScreenText::Set(pageLabel.get(), std::to_string(page + 1) + "/" + std::to_string(pages));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& row = entries[i];
        // This also hides rows left over from a longer list, and it keeps the index into the view
        // below in range.
        if (i < first || i >= end) {
            row.root->SetActive(false);
            continue;
        }
        SizeRow(row);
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
            // Each path is noted once, so OnDisable unloads it once however many rows or pages
            // showed it.
            if (icon->overrideSprite && std::find(m_loadedIcons.begin(), m_loadedIcons.end(), a.iconPath) == m_loadedIcons.end())
                m_loadedIcons.push_back(a.iconPath);
            icon->color.a = a.isUnlocked ? 1.0f : 0.45f;
        }
    }
}

void Popup_Achievements::OnDisable() {
    // Icons let go of their sprites before these are unloaded; the next Refresh loads them again.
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
    // A second press during the pop-out would replay the sound and push the end time back.
    if (currentState != State::popOut) PopOut();
}

ENGINE_COMPONENT(Popup_Achievements) {
    type.Base<Popup>()
        .Field("gameService", &Popup_Achievements::gameService)
        .Field("entryTemplate", &Popup_Achievements::entryTemplate)
        .Field("titleLabel", &Popup_Achievements::titleLabel)
        .Field("lockedColor", &Popup_Achievements::lockedColor)
        .Field("unlockedColor", &Popup_Achievements::unlockedColor)
        .Field("pageBar", &Popup_Achievements::pageBar)
        .Field("pageLabel", &Popup_Achievements::pageLabel)
        .Field("pageBarHeight", &Popup_Achievements::pageBarHeight)
        .Field("wrappingLabel", &Popup_Achievements::wrappingLabel)
        .Method("OnClickNextPage", &Popup_Achievements::OnClickNextPage)
        .Method("OnClickPreviousPage", &Popup_Achievements::OnClickPreviousPage)
        .Method("Refresh", &Popup_Achievements::Refresh)
        .Method("OnClickClose", &Popup_Achievements::OnClickClose);
}
