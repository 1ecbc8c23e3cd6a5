#include "game/ui/UIManager.h"

#include <algorithm>

#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"

void UIManager::Tick() {
    if (!m_movingIn.empty()) MenuHasMovedIn();
    else if (m_movingOut) MenuHasMovedOut();
}

void UIManager::PushIn(const std::string& menuID) {
    if (std::find(m_menuQueue.begin(), m_menuQueue.end(), menuID) != m_menuQueue.end()) return;
    if (!m_activeMenu.empty() || m_menuInTransition) {
        m_menuQueue.push_back(menuID);
        PushOut();
        return;
    }
    m_menuInTransition = true;
    m_movingIn = menuID;
    engine::Trace::Emit("menuPushed", menuID);
}

void UIManager::PushOut() {
    if (m_activeMenu.empty()) return;
    m_menuInTransition = true;
    m_movingOut = true;
}

void UIManager::PushOutInstant() {
    if (!m_activeMenu.empty()) MenuHasMovedOut();
}

void UIManager::MenuHasMovedIn() {
    m_menuInTransition = false;
    m_activeMenu = m_movingIn;
    m_movingIn.clear();
}

void UIManager::MenuHasMovedOut() {
    m_activeMenu.clear();
    m_movingOut = false;
    m_menuInTransition = false;
    if (!m_menuQueue.empty()) {
        std::string next = m_menuQueue.front();
        m_menuQueue.pop_front();
        PushIn(next);
    }
}

void UIManager::PopIn(const std::string& popupID, bool queue) {
    if (!m_activePopup.empty()) {
        m_popupQueue.push_back(popupID);
        if (!queue) ClosePopup();
        return;
    }
    m_activePopup = popupID;
    engine::Trace::Emit("popupShown", popupID);
}

void UIManager::ClosePopup() {
    m_activePopup.clear();
    if (!m_popupQueue.empty()) {
        std::string next = m_popupQueue.front();
        m_popupQueue.pop_front();
        PopIn(next, false);
    }
}

ENGINE_COMPONENT(UIManager) { type.Base<Manager>(); }
