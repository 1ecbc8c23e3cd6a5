#pragma once
#include <string>

// Where the main menu's and the end screen's buttons sit in the running game's scene.
inline const std::string kMenu = "UI/Menu_MainMenu/Content/";
inline const std::string kEnd = "UI/Menu_Endscreen/Content/";
