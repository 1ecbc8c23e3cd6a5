/*
 * Decides which menu and which popup are on screen, and queues requests that arrive while another
 * is showing or moving. A request activates the object and starts its move; the screen later
 * reports back through the has-moved or has-popped methods, which update the active entry and take
 * the next id from the queue. Menus and popups have separate queues and transition flags. Tick
 * drives the visible screens and allows input only when nothing is moving. When Bare() holds, the
 * same states are passed through by id alone, with no objects.
 */
#include "game/ui/UIManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/reflect/Registry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "game/ui/Menu.h"
#include "game/ui/Popup.h"
#include "game/ui/PopupFadeParticles.h"

void UIManager::Initialize() {
    Instance = this;
    std::vector<Menu*> foundMenus;
    std::vector<Popup*> foundPopups;
    std::vector<engine::GameObject*> roots;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) {
        engine::Scene scene = engine::SceneManager::GetSceneAt(i);
        if (!scene.isLoaded()) continue;
        roots.clear();
        scene.GetRootGameObjects(roots);
        for (engine::GameObject* root : roots) {
            root->GetComponentsInChildren<Menu>(foundMenus, false);
            root->GetComponentsInChildren<Popup>(foundPopups, false);
        }
    }
    // Components that are switched off are dropped here, so their ids cannot be found by PushIn or
    // PopIn later.
    foundMenus.erase(std::remove_if(foundMenus.begin(), foundMenus.end(), [](Menu* m) { return !m->enabled(); }), foundMenus.end());
    foundPopups.erase(std::remove_if(foundPopups.begin(), foundPopups.end(), [](Popup* p) { return !p->enabled(); }),
                      foundPopups.end());
    menus.assign(foundMenus.size(), {});
    popups.assign(foundPopups.size(), {});
    for (std::size_t i = 0; i < foundMenus.size(); ++i) {
        menus[i].menuID = foundMenus[i]->menuID;
        menus[i].root = foundMenus[i]->gameObject();
        menus[i].menu = foundMenus[i];
        // Each screen is hidden before its Initialize runs, and stays so until it is requested.
        foundMenus[i]->gameObject()->SetActive(false);
        foundMenus[i]->Initialize();
    }
    for (std::size_t i = 0; i < foundPopups.size(); ++i) {
        popups[i].popupID = foundPopups[i]->popupID;
        popups[i].root = foundPopups[i]->gameObject();
        popups[i].popup = foundPopups[i];
        foundPopups[i]->gameObject()->SetActive(false);
        foundPopups[i]->Initialize();
    }
    // Starts from the real state because SetInput does nothing when asked for the value it already
    // remembers.
    m_inputEnabled = eventSystem ? eventSystem->enabled() : true;
}

// With a menu up or moving, the id is queued and the current menu is asked to leave;
// MenuHasMovedOut then calls this again for the queued id. An id already waiting is not queued
// twice.
void UIManager::PushIn(const std::string& menuID) {
    if (std::find(m_menuQueue.begin(), m_menuQueue.end(), menuID) != m_menuQueue.end()) return;
    if (IsAnyMenuActive() || menuInTransition) {
        m_menuQueue.push_back(menuID);
        PushOut();
        return;
    }
    if (Bare()) {
        // Only notes the id; the next Tick completes the move.
        menuInTransition = true;
        m_movingIn = menuID;
        engine::Trace::Emit("menuPushed", menuID);
        return;
    }
    // An unknown id is traced with found set to false and changes nothing else, so the transition
    // flag cannot get stuck on it.
    const bool found = std::any_of(menus.begin(), menus.end(), [&](const menuObject& m) { return m.menuID == menuID && m.menu; });
    // Traced either way: a run's log shows which screens were asked for.
    engine::Trace::Emit("menuPushed", menuID, found ? engine::TraceFields{} : engine::TraceFields{{"found", false}});
    for (menuObject& m : menus) {
        if (m.menuID != menuID || !m.menu) continue;
        // Set before the menu's own PushIn, so a menu that has no moves and reports back at once
        // can clear it again.
        menuInTransition = true;
        m_movingIn = menuID;
        m.root->SetActive(true);
        Menu* menu = m.menu.get();
        menu->Setup();
        menu->PushIn();
    }
}

// Only starts the move; the active entry stays in place until MenuHasMovedOut clears it.
void UIManager::PushOut() {
    if (!IsAnyMenuActive()) return;
    menuInTransition = true;
    if (Menu* menu = activeMenu.menu.get()) menu->PushOut();
    else if (Bare()) m_bareMovingOut = true;
}

void UIManager::PushOutInstant() {
    if (!IsAnyMenuActive()) return;
    // A menu with no moves has already replaced the one the caller meant to remove.
    if (m_movedInFromQueue && m_movedInFrame == engine::Time::frameCount && !menuInTransition) return;
    // Skips the animation by reporting the active menu as gone, which also brings in the next
    // queued one.
    MenuHasMovedOut(activeMenu.menu.get());
}

void UIManager::FinishMoveIn(const std::string& id, Menu* menu, engine::GameObject* root) {
    menuInTransition = false;
    activeMenu.menuID = id;
    activeMenu.menu = menu;
    activeMenu.root = root;
    m_movingIn.clear();
    // The frame number lets PushOutInstant tell a menu that arrived this very frame from one that
    // was already there.
    m_movedInFrame = engine::Time::frameCount;
    engine::Trace::Emit("menuShown", id);
}

void UIManager::MenuHasMovedIn(Menu* menu) {
    if (!menu) return;
    FinishMoveIn(menu->menuID, menu, menu->gameObject());
}

void UIManager::MenuHasMovedOut(Menu* menu) {
    if (menu && activeMenu.menu.get() != menu) {
        // A menu removed at once finishing its old move: it is already gone.
        menu->gameObject()->SetActive(false);
        return;
    }
    // Copied because Clear empties the entry before the id is traced.
    const std::string old = activeMenu.menuID;
    if (engine::GameObject* root = activeMenu.root.get()) root->SetActive(false);
    activeMenu.Clear();
    menuInTransition = false;
    m_bareMovingOut = false;
    if (!old.empty()) engine::Trace::Emit("menuHidden", old);
    m_movedInFromQueue = false;
    if (!m_menuQueue.empty()) {
        std::string next = m_menuQueue.front();
        // Must leave the queue before PushIn is called, since PushIn ignores an id that it still
        // finds there.
        m_menuQueue.pop_front();
        PushIn(next);
        // A menu is active right after PushIn only if it had no moves to play, which is the case
        // PushOutInstant has to recognise.
        m_movedInFromQueue = IsAnyMenuActive();
    }
}

void UIManager::SetDimmers(bool on) {
    for (auto& fade : popupFades)
        if (fade) fade->SetBool("Active", on);
    for (auto& triangles : popupFadeParticles)
        if (triangles) triangles->trianglesActive = on;
}

// While a popup is active, both kinds of request go to the back of the queue; a false queue
// argument also closes the current popup. With A showing and B waiting, PopIn(C, false) closes A
// but B still comes before C.
void UIManager::PopIn(const std::string& popupID, bool queue) {
    if (IsAnyPopupActive()) {
        if (queue) {
            m_popupQueue.push_back(popupID);
            return;
        }
        m_popupQueue.push_back(popupID);
        if (Bare()) {
            // Closes at once here and opens the front of the queue, so the id just added may
            // already be showing on return.
            ClosePopup();
            return;
        }
        if (Popup* p = activePopup.popup.get()) p->PopOut();
        popupInTransition = true;
        return;
    }
    if (Bare()) {
        activePopup.popupID = popupID;
        engine::Trace::Emit("popupShown", popupID);
        return;
    }
    auto it = std::find_if(popups.begin(), popups.end(), [&](const popupObject& p) { return p.popupID == popupID && p.popup; });
    if (it == popups.end()) {
        engine::Log::Debug("UIManager: No popup with that ID found");
        return;
    }
    Popup* popup = it->popup.get();
    // The flag and the active entry are set before Setup and PopIn, because the popup may report
    // back during those calls and PopupHasPopedOut accepts only the active one.
    popupInTransition = true;
    activePopup.popupID = popupID;
    activePopup.popup = popup;
    activePopup.root = it->root.get();
    engine::Trace::Emit("popupShown", popupID);
    it->root->SetActive(true);
    popup->Setup();
    popup->PopIn();
    // A popup that wants the dimmed background turns it on. One that does not turns it off only
    // when no other popup is waiting; otherwise the dimmers stay as they are.
    if (popup->fadeBackground) SetDimmers(true);
    else if (m_popupQueue.empty()) SetDimmers(false);
}

void UIManager::ClosePopup() {
    if (!IsAnyPopupActive()) return;
    // With a popup object this only starts the closing move, and PopupHasPopedOut does the rest.
    // Without one the entry is cleared here and the next id opened directly.
    if (Popup* p = activePopup.popup.get()) {
        p->PopOut();
        return;
    }
    const std::string old = activePopup.popupID;
    activePopup.Clear();
    engine::Trace::Emit("popupClosed", old);
    if (!m_popupQueue.empty()) {
        std::string next = m_popupQueue.front();
        m_popupQueue.pop_front();
        PopIn(next, false);
    }
}

void UIManager::PopupHasPopedIn(Popup*) { popupInTransition = false; }

void UIManager::PopupHasPopedOut(Popup* popup) {
    // A report from a popup that is not the active one is logged and ignored, so it cannot clear
    // the entry of the popup now showing.
    if (!popup || activePopup.popup.get() != popup) {
        engine::Log::Debug("Something went wrong in UIManager: PopupHasPopedOut. Popup: " +
                           (popup ? popup->gameObject()->name : std::string("(none)")));
        return;
    }
    const std::string old = activePopup.popupID;
    if (engine::GameObject* root = activePopup.root.get()) root->SetActive(false);
    activePopup.Clear();
    popupInTransition = false;
    engine::Trace::Emit("popupClosed", old);
    if (!m_popupQueue.empty()) {
        std::string next = m_popupQueue.front();
        m_popupQueue.pop_front();
        PopIn(next, false);
    } else {
        // The dimmers go off here only when nothing follows, which avoids a flash of undimmed
        // background between two queued popups.
        SetDimmers(false);
    }
}

void UIManager::SetInput(bool on) {
    // Acts on changes only, so Tick can call it each frame without touching the event system.
    if (on == m_inputEnabled) return;
    m_inputEnabled = on;
    if (inputModule) inputModule->SetEnabled(on);
    if (eventSystem) eventSystem->SetEnabled(on);
}

void UIManager::Tick() {
    if (Bare()) {
        if (!m_movingIn.empty()) FinishMoveIn(m_movingIn, nullptr, nullptr);
        else if (m_bareMovingOut) MenuHasMovedOut(nullptr);
        return;
    }
    const bool shown = IsAnyMenuActive() || IsAnyPopupActive();
    const bool moving = menuInTransition || popupInTransition;
    if (moving || shown) {
        // Only the screens shown when the frame began: one pushed in by another's tick starts
        // counting next frame, whatever its place in the list.
        // Kept between frames so that a steady frame allocates nothing.
        m_tickMenus.clear();
        // Both lists are filled before any screen ticks, so a menu's Tick that opens a popup does
        // not get it ticked in the same frame.
        m_tickPopups.clear();
        for (auto& m : menus)
            if (m.menu && m.root && m.root->activeInHierarchy()) m_tickMenus.push_back(m.menu.get());
        for (auto& p : popups)
            if (p.popup && p.root && p.root->activeInHierarchy()) m_tickPopups.push_back(p.popup.get());
        for (Menu* m : m_tickMenus) m->Tick();
        for (Popup* p : m_tickPopups) p->Tick();
    }
    // Evaluated after the screens have ticked, so a move started this frame blocks input straight
    // away.
    SetInput(!menuInTransition && !popupInTransition && (IsAnyMenuActive() || IsAnyPopupActive()));
    focus.Tick(*this);
}

// Unlike Tick, this checks the screens as they stand now, so one opened during this frame's Tick
// can already get its LateTick.
void UIManager::LateTick() {
    if (!(menuInTransition || popupInTransition || IsAnyMenuActive() || IsAnyPopupActive())) return;
    for (auto& m : menus)
        if (m.menu && m.root && m.root->activeInHierarchy()) m.menu->LateTick();
    for (auto& p : popups)
        if (p.popup && p.root && p.root->activeInHierarchy()) p.popup->LateTick();
}

// Inverse of the canvas's x scale: 0.004882813 gives 1, and twice that gives 0.5. A zero scale
// returns 0 to avoid the division, and a missing canvas counts as scale 1.
float UIManager::scaleFactor() const {
    const float x = uiCanvas ? uiCanvas->transform()->localScale.x : 1.0f;
    return x != 0 ? 0.004882813f / x : 0.0f;
}

ENGINE_COMPONENT(UIManager) {
    type.Base<Manager>()
        .Field("popupFades", &UIManager::popupFades)
        .Field("popupFadeParticles", &UIManager::popupFadeParticles)
        .Field("uiCanvas", &UIManager::uiCanvas)
        .Field("inputModule", &UIManager::inputModule)
        .Field("eventSystem", &UIManager::eventSystem)
        .Method("ClearPopupQueue", &UIManager::ClearPopupQueue)
        .Method("PushOut", &UIManager::PushOut)
        .Method("PushIn", &UIManager::PushIn);
}
