#pragma once
#include "game/ui/Popup.h"

// Links to the maker's social pages.
class Popup_Follow : public Popup {
public:
    void OnClickClose() { PopOut(); }
    void OnClickFacebook();
    void OnClickTwitter();
    void OnClickInstagram();
    void OnClickYoutube();

};
