#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ShareSheet.h"

// The picture as the bytes of an RGB PNG file; false, with the reason, when it cannot (no
// libpng in this build, sizes that do not match the pixels).
bool EncodePng(const SharePicture& picture, std::vector<std::uint8_t>& out, std::string* error);
