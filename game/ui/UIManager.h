#pragma once
#include <deque>
#include <string>

#include "game/frame/Manager.h"

// Shows at most one menu and one popup. Minimal for now: screens are ids only and every move
// takes one frame; the real screens and their animations arrive with the UI task.
class UIManager : public Manager {
public:
    static inline UIManager* Instance = nullptr;

    void Initialize() override { Instance = this; }
    void Tick() override;

    // Requests a menu; while another is shown or moving it waits in the queue.
    void PushIn(const std::string& menuID);
    void PushOut();
    // Treats the active menu as moved out at once.
    void PushOutInstant();
    // Requests a popup; with queue false it replaces the one shown.
    void PopIn(const std::string& popupID, bool queue);
    void ClosePopup();

    bool IsAnyMenuActive() const { return !m_activeMenu.empty(); }
    bool IsAnyMenuInTransition() const { return m_menuInTransition; }
    bool IsAnyPopupActive() const { return !m_activePopup.empty(); }
    // The menu shown (moved in); empty while none is.
    const std::string& GetActiveMenuID() const { return m_activeMenu; }
    // The menu moving in, else the one shown; empty when neither.
    const std::string& GetCurrentMenuID() const { return m_movingIn.empty() ? m_activeMenu : m_movingIn; }
    const std::string& GetActivePopupID() const { return m_activePopup; }
    const std::deque<std::string>& menuQueue() const { return m_menuQueue; }

    const char* TypeName() const override { return "UIManager"; }

private:
    void MenuHasMovedIn();
    void MenuHasMovedOut();

    std::string m_activeMenu;
    std::string m_movingIn;
    bool m_movingOut = false;
    bool m_menuInTransition = false;
    std::deque<std::string> m_menuQueue;
    std::string m_activePopup;
    std::deque<std::string> m_popupQueue;
};
