#pragma once
#include "engine/app/AppMain.h"
#include "game/frame/GameOptions.h"

// How the game starts: the window title, the first scene, every command-line option (the
// engine's and the game's, in the order of --help, each with where its value goes) and the
// action each asks for. The game's values go to `into`, which must outlive the description.
engine::AppDescription VorlenApp(GameOptions& into);

// The game's folders once the data folder is known: the cloud folder "vorlen-cloud" beside the
// data folder (in a scratch run, under the scratch folder, with no cloud server); the cloud
// server from $VORLEN_CLOUD_URL when not given; the share folder $XDG_PICTURES_DIR/Vorlen (when
// absolute), else $HOME/Pictures/Vorlen, else none.
void ResolveGameFolders(const engine::AppOptions& app, GameOptions& options, const engine::EnvLookup& env);
