#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "game/frame/Manager.h"
#include "game/ui/MenuFocus.h"

class Menu;
class Popup;
class PopupFadeParticles;

// Shows at most one menu and one popup, moves them through their animations, queues requests
// that arrive while a screen moves, dims the background behind popups and lets UI input
// through only while something is shown and nothing moves.
//
// A manager that finds no screens at Initialize (logic tests of other parts) keeps screen ids
// alone: a requested menu moves in at the next Tick, a popup shows at once.
class UIManager : public Manager {
public:
    static inline UIManager* Instance = nullptr;
    // The slot never points at a freed manager (tests and shutdown destroy them).
    ~UIManager() override { if (Instance == this) Instance = nullptr; }

    struct menuObject {
        std::string menuID;
        engine::Ref<engine::GameObject> root;
        engine::Ref<Menu> menu;
        void Clear() {
            menuID.clear();
            root = nullptr;
            menu = nullptr;
        }
    };
    struct popupObject {
        std::string popupID;
        engine::Ref<engine::GameObject> root;
        engine::Ref<Popup> popup;
        void Clear() {
            popupID.clear();
            root = nullptr;
            popup = nullptr;
        }
    };

    std::vector<menuObject> menus;
    std::vector<popupObject> popups;
    std::vector<engine::Ref<engine::Animator>> popupFades;
    // Triangles on the popup background: active exactly while the dimmers are.
    std::vector<engine::Ref<PopupFadeParticles>> popupFadeParticles;
    engine::Ref<engine::Canvas> uiCanvas;
    engine::Ref<engine::StandaloneInputModule> inputModule;
    engine::Ref<engine::EventSystem> eventSystem;

    menuObject activeMenu;
    bool menuInTransition = false;
    // The keyboard's and a controller's focus over the shown screen's buttons.
    MenuFocus focus;
    popupObject activePopup;
    bool popupInTransition = false;

    void Initialize() override;
    void Tick() override;
    void LateTick() override;

    void PushIn(const std::string& menuID);
    void PushOut();
    // Treats the active menu as moved out at once.
    void PushOutInstant();
    // With queue false the shown popup pops out and the new one replaces it.
    void PopIn(const std::string& popupID, bool queue);
    void ClearPopupQueue() { m_popupQueue.clear(); }
    // Pops the shown popup out through its own animation.
    void ClosePopup();

    void MenuHasMovedIn(Menu* menu);
    void MenuHasMovedOut(Menu* menu);
    void PopupHasPopedIn(Popup* popup);
    void PopupHasPopedOut(Popup* popup);

    bool IsAnyMenuActive() const { return !activeMenu.menuID.empty(); }
    bool IsAnyPopupActive() const { return !activePopup.popupID.empty(); }
    bool IsAnyMenuInTransition() const { return menuInTransition; }
    const menuObject& GetActiveMenu() const { return activeMenu; }
    const popupObject& GetActivePopup() const { return activePopup; }
    // The menu shown (moved in); empty while none is.
    const std::string& GetActiveMenuID() const { return activeMenu.menuID; }
    // The menu moving in, else the one shown; empty when neither.
    const std::string& GetCurrentMenuID() const { return m_movingIn.empty() ? activeMenu.menuID : m_movingIn; }
    const std::string& GetActivePopupID() const { return activePopup.popupID; }
    // Whether UI input is currently let through.
    bool IsInputEnabled() const { return m_inputEnabled; }
    float scaleFactor() const;


    bool Bare() const { return menus.empty() && popups.empty(); }
    void SetDimmers(bool on);
    void SetInput(bool on);
    void FinishMoveIn(const std::string& id, Menu* menu, engine::GameObject* root);

    // Menu and popup IDs waiting, first in first out.
    const std::deque<std::string>& menuQueue() const { return m_menuQueue; }
    const std::deque<std::string>& popupQueue() const { return m_popupQueue; }

private:
    std::vector<Menu*> m_tickMenus;
    std::vector<Popup*> m_tickPopups;
    std::deque<std::string> m_menuQueue;
    std::deque<std::string> m_popupQueue;
    std::string m_movingIn;
    bool m_bareMovingOut = false;
    bool m_inputEnabled = true;
    bool m_movedInFromQueue = false;
    std::int64_t m_movedInFrame = -1;
};
