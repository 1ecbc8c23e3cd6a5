#pragma once
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Event.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/services/GameServiceManager.h"
#include "game/ui/Popup.h"

// The game's own achievements view: every authored achievement in order with its icon, title,
// description, progress and whether it is reached. It opens when the game service is asked to
// show its view, and reads the list again each time it opens and on a language change.
class Popup_Achievements : public Popup {
public:
    // One row, made from `entryTemplate`: children "Icon", "Title", "Description", "Progress"
    // and, optionally, "Bar/Fill" (a filled image).
    struct Entry {
        engine::Ref<engine::GameObject> root;
        engine::Ref<engine::Image> background, icon, bar;
        engine::Ref<engine::Text> title, description, progress;
    };

    static constexpr const char* titleTerm = "POPUP_ACHIEVEMENTS_TITLE";
    static constexpr const char* unlockedTerm = "POPUP_ACHIEVEMENTS_UNLOCKED";

    // The manager whose view requests open this popup; the static Instance when not set.
    engine::Ref<GameServiceManager> gameService;
    engine::Ref<engine::GameObject> entryTemplate;
    engine::Ref<engine::Text> titleLabel;
    engine::Color lockedColor{1, 1, 1, 0.08f}, unlockedColor{1, 0.85f, 0.2f, 0.3f};
    // Shown when the rows at the player's text size need more than one page: the page buttons
    // and the "2/3" label. The list gives up pageBarHeight canvas units at its bottom to them.
    engine::Ref<engine::GameObject> pageBar;
    engine::Ref<engine::Text> pageLabel;
    float pageBarHeight = 110;
    // The row's text that takes a second line with larger text (long descriptions wrap there).
    std::string wrappingLabel = "Description";

    std::vector<Entry> entries;
    int page = 0;

    void Initialize() override;
    void Setup() override;
    void Tick() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Fills one row per achievement of the current view; rows left over are hidden.
    void Refresh();
    void OnClickClose();
    void OnClickNextPage();
    void OnClickPreviousPage();
    // Rows on one page at the current text size, and pages for `rows` rows.
    int RowsPerPage() const;
    int PageCount(int rows) const;
    // Pages of the list as last filled.
    int Pages() const { return PageCount(m_rows); }

    // "Unlocked" when reached, else the whole percent reached; a target not yet reached never
    // reads as 100 %.
    static std::string ProgressText(const GameServiceManager::ViewEntry& entry);


private:
    GameServiceManager* Service() const;
    Entry MakeEntry();
    void Subscribe();
    void Unsubscribe();

    // Rows grow with the text size: the template's own heights and offsets, taken once.
    struct AuthoredRect {
        std::string path; // below the row; empty for the row itself
        float height = 0, y = 0;
    };
    void TakeTemplateSizes();
    void SizeRow(Entry& row) const;
    // The height the wrapping label gains for its second line (none at normal text).
    float SecondLine() const;
    std::vector<AuthoredRect> m_rowRects;
    int m_rows = 0;

    engine::Ref<GameServiceManager> m_subscribedTo;
    engine::Event<>::Token m_viewToken = 0, m_languageToken = 0;
    bool m_languageSubscribed = false;
    std::vector<std::string> m_loadedIcons;
};
