/*
 * Keeps the state last asked for and passes it on to the dot's animator if there is one.
 */
#include "game/ui/Menu_MainMenu_LevelDot.h"

#include "engine/reflect/Registry.h"

void Menu_MainMenu_LevelDot::ToggleState(bool isSelected) {
    selected = isSelected;
    if (dotAnimator) dotAnimator->SetBool("Active", isSelected);
}

ENGINE_COMPONENT(Menu_MainMenu_LevelDot) { type.Field("dotAnimator", &Menu_MainMenu_LevelDot::dotAnimator); }
