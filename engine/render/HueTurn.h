#pragma once
#include "engine/core/Color.h"

namespace engine {

// Greyscale brightness of a colour as stored (Rec. 601 weights), what a grey screen shows.
float Luma(Color c);

// The colour turned by `amount` (0..1) towards the hue of `hue`. It keeps its luma and, as far
// as 0..1 allows, its strength of colour, so a recoloured world keeps every brightness. A grey
// or white `hue` has no hue to turn to and leaves the colour as it is.
Color TurnHue(Color c, Color hue, float amount);

} // namespace engine
