#pragma once

// A pixel's colour, 0..255 a channel, as the picture tests read it back.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
