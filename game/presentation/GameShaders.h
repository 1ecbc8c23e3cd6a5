#pragma once
#include <string>
#include <string_view>

// The shader programs the game ships; a "_Cheap" name is the low-quality variant of its base.
namespace GameShaders {
bool Exists(std::string_view name);
// The cheap variant of `shader`, or empty when it has none.
std::string CheapVariant(const std::string& shader);
} // namespace GameShaders
