#pragma once

namespace engine {

struct FieldInfo;

// A field of one live instance, found by name (Registry::BindField); cheap to keep for
// per-frame access. Holders need not see the registry.
struct BoundField {
    const FieldInfo* field = nullptr;
    void* instance = nullptr;
    int part = -1;
    explicit operator bool() const { return field != nullptr; }
    bool GetFloat(float& out) const;
    bool SetFloat(float v) const;
};

} // namespace engine
