#include <cmath>
#include <string>

#include "FuzzTarget.h"
#include "engine/render/Mesh.h"

// The mesh reader: any text; a mesh it accepts is valid and has finite normals.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto mesh = engine::Mesh::FromJsonText(text, "fuzz.mesh", &error);
    if (!mesh) return 0;
    if (!mesh->IsValid()) __builtin_trap();
    for (const auto& n : mesh->normals)
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) __builtin_trap();
    return 0;
}
