#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

// A set of the 32 layers, one bit each.
struct LayerMask {
    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }

    // Mask of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> layerNames);
    // Layer index of a name, -1 when unnamed.
    static int NameToLayer(std::string_view layerName);
    // Name of a layer, empty when unnamed or out of range.
    static std::string LayerToName(int layer);
};

} // namespace engine
