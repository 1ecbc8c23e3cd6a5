#pragma once

// `--save-storm`: from the next frame on, saves a rising value every frame through the game's own
// path and prints "saved N" once N is durable in both stores.
void StartSaveStorm();
