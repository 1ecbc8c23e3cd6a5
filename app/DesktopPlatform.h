#pragma once
#include "engine/app/AppMain.h"
#include "game/frame/GameOptions.h"

// The desktop services in the Platform slots (SQLite prefs, the SQLite or Redis cloud store,
// localization, audio, notifications, analytics, game service, web links, curved world, share
// sheet, render targets): how the app installs and removes them, and where the window state
// is kept. `options` must outlive the description.
void AddDesktopPlatform(engine::AppDescription& app, const GameOptions& options);
