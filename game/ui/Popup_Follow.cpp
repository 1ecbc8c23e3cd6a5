/*
 * Forwards a tap on a social button to GameManager, which does the showing. Without a GameManager
 * instance the tap does nothing. The four handlers do not pop the popup out themselves, so closing
 * is left to OnClickClose, defined inline in the class.
 */
#include "game/ui/Popup_Follow.h"

#include "engine/reflect/Registry.h"
#include "game/frame/GameManager.h"

void Popup_Follow::OnClickFacebook() {
    if (GameManager::Instance) GameManager::Instance->ShowFacebook();
}
void Popup_Follow::OnClickTwitter() {
    if (GameManager::Instance) GameManager::Instance->ShowTwitter();
}
void Popup_Follow::OnClickInstagram() {
    if (GameManager::Instance) GameManager::Instance->ShowInstagram();
}
void Popup_Follow::OnClickYoutube() {
    if (GameManager::Instance) GameManager::Instance->ShowYoutube();
}

ENGINE_COMPONENT(Popup_Follow) {
    type.Base<Popup>()
        .Method("OnClickClose", &Popup_Follow::OnClickClose)
        .Method("OnClickFacebook", &Popup_Follow::OnClickFacebook)
        .Method("OnClickTwitter", &Popup_Follow::OnClickTwitter)
        .Method("OnClickInstagram", &Popup_Follow::OnClickInstagram)
        .Method("OnClickYoutube", &Popup_Follow::OnClickYoutube);
}
