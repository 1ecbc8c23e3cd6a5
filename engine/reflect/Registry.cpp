/*
 * Keeps the reflected types and enums and answers lookups by name, by C++ type and by live object.
 * Registration functions fill the store through Declare and EnumTable, and Reset empties it and
 * runs them again. Access to an object starts at its dynamic type and walks towards the base,
 * converting the instance pointer at each step, so that an accessor receives a pointer to the
 * class that declared it. Struct, enum and colour conversions for scene values build on the same
 * lookups.
 */
#include "engine/reflect/Registry.h"

#include <map>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

struct EnumEntry {
    std::string name;
    std::vector<std::pair<std::string, long long>> values;
};

// Together with std::equal_to<>, this lets byName be searched with a string_view without building
// a std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Store {
    std::vector<void (*)()> registrations;
    // Owns the TypeInfo objects; the maps hold plain pointers to them, which stay valid when this
    // vector grows because each object has its own allocation.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    // Types of objects asked about, by the address of their type_info: hashing a type_index
    // hashes the type's whole name. Cleared whenever a type is declared.
    std::unordered_map<const std::type_info*, const TypeInfo*> byAddress;
    std::unordered_map<std::type_index, EnumEntry> enums;
};

// Built on first use, so a registration that runs during static initialisation of another source
// file finds it ready.
Store& S() {
    static Store s;
    return s;
}

// "y" and "g" both give 1. The failure value -2 differs from the -1 that a BoundField uses for a
// whole field.
int PartIndex(std::string_view suffix) {
    if (suffix.size() != 1) return -2;
    switch (suffix[0]) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -2;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Looked up on each call, so a base may be registered after its derived type; until then this
// gives null and walks up the chain stop here.
const TypeInfo* TypeInfo::base() const {
    if (!m_upcast) return nullptr;
    return Registry::Find(m_baseType);
}

// The most derived declaration wins when a base has a field of the same name. On failure
// `declaring` is left as it was.
const FieldInfo* TypeInfo::FindField(std::string_view name, const TypeInfo** declaring) const {
    for (const TypeInfo* t = this; t; t = t->base()) {
        for (const auto& f : t->m_fields)
            if (f.name == name) {
                if (declaring) *declaring = t;
                return &f;
            }
    }
    return nullptr;
}

// An empty binding or a field without a float accessor gives false and leaves `out` alone.
bool BoundField::GetFloat(float& out) const { return field && field->getFloat && field->getFloat(instance, part, out); }
bool BoundField::SetFloat(float v) const { return field && field->setFloat && field->setFloat(instance, part, v); }

// Tries the whole name first, then splits at the last dot: "velocity.y" on a Rigidbody finds no
// such field, so it binds "velocity" with part 1. The result points into the type's field list, so
// it must not be used after Reset or a new Declare of that type.
BoundField TypeInfo::BindField(void* instance, std::string_view name) const {
    int part = -1;
    std::string_view fieldName = name;
    const TypeInfo* t = this;
    void* p = instance;
    auto find = [&](std::string_view n) -> const FieldInfo* {
        t = this;
        p = instance;
        // The pointer is converted before t advances, because the upcast belongs to the type being
        // left. On a match p is already the pointer for the declaring class.
        for (; t; p = t->m_upcast ? t->m_upcast(p) : nullptr, t = t->base())
            for (const auto& f : t->m_fields)
                if (f.name == n) return &f;
        return nullptr;
    };
    const FieldInfo* f = find(fieldName);
    if (!f) {
        auto dot = name.rfind('.');
        if (dot == std::string_view::npos) return {};
        part = PartIndex(name.substr(dot + 1));
        if (part < 0) return {};
        f = find(name.substr(0, dot));
        if (!f) return {};
    }
    return BoundField{f, p, part};
}

// The nearest method of that name decides the result: if its call returns false, no base method is
// tried.
bool TypeInfo::Invoke(void* instance, std::string_view method, const MethodArg& arg) const {
    void* p = instance;
    for (const TypeInfo* t = this; t; p = t->m_upcast ? t->m_upcast(p) : nullptr, t = t->base())
        for (const auto& m : t->m_methods)
            if (m.name == method) return m.call(p, arg);
    return false;
}

bool TypeInfo::HasMethod(std::string_view method) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (const auto& m : t->m_methods)
            if (m.name == method) return true;
    return false;
}

bool TypeInfo::ReadFields(void* instance, ValueReader& in) const {
    return in.ForEachMember([&](const std::string& key, ValueReader& value) {
        BoundField b = BindField(instance, key);
        // A part name such as "velocity.x" does bind, but files must set whole fields, so it is
        // rejected like an unknown one. The remaining members are still visited.
        if (!b || b.part >= 0) {
            value.Fail("unknown field \"" + key + "\" of " + m_name);
            return;
        }
        if (b.field->runtime && !value.ReadsRuntime()) {
            value.Fail("\"" + key + "\" of " + m_name + " is runtime state and cannot be set from a file");
            return;
        }
        b.field->read(b.instance, value);
    });
}

void TypeInfo::WriteFields(const void* instance, ValueWriter& out) const {
    out.BeginObject();
    // Collected from derived to base and then walked in reverse, so base fields come first in the
    // output.
    std::vector<std::pair<const TypeInfo*, const void*>> chain;
    const void* p = instance;
    for (const TypeInfo* t = this; t; t = t->base()) {
        chain.emplace_back(t, p);
        p = t->m_upcast ? t->m_upcast(const_cast<void*>(p)) : nullptr;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& f : it->first->m_fields) f.write(it->second, out.Member(f.name));
}

namespace reflect_detail {

// An object that already matches is returned as it is. Otherwise a wanted GameObject comes from
// the component's owner, and a wanted component is the first match on the same GameObject,
// skipping those whose destruction is requested.
Object* Convert(Object* o, bool wantGameObject, bool (*isT)(const Object*)) {
    if (!o) return nullptr;
    if (isT(o)) return o;
    if (wantGameObject) {
        if (auto* c = dynamic_cast<Component*>(o)) return c->gameObject();
        return nullptr;
    }
    if (auto* go = dynamic_cast<GameObject*>(o)) {
        for (const auto& c : go->components())
            if (!c->IsDestroyRequested() && isT(c.get())) return c.get();
    }
    if (auto* c = dynamic_cast<Component*>(o); c && c->gameObject()) {
        for (const auto& other : c->gameObject()->components())
            if (!other->IsDestroyRequested() && isT(other.get())) return other.get();
    }
    return nullptr;
}

bool ReadStruct(std::type_index t, void* instance, ValueReader& in) {
    const TypeInfo* info = Registry::Find(t);
    if (!info) return in.Fail(std::string("type is not registered: ") + t.name());
    if (!info->ReadFields(instance, in)) return in.Fail("expected an object of " + info->name());
    return true;
}

void WriteStruct(std::type_index t, const void* instance, ValueWriter& out) {
    const TypeInfo* info = Registry::Find(t);
    if (!info) {
        out.WriteNull();
        return;
    }
    info->WriteFields(instance, out);
}

bool EnumFromName(std::type_index t, const std::string& name, long long& out) {
    auto it = S().enums.find(t);
    if (it == S().enums.end()) return false;
    for (const auto& [n, v] : it->second.values)
        if (n == name) {
            out = v;
            return true;
        }
    return false;
}

// When two names share a value, the first one listed is returned. The text belongs to the store
// and lasts until the enum is registered again or Reset runs.
const char* EnumName(std::type_index t, long long value) {
    auto it = S().enums.find(t);
    if (it == S().enums.end()) return nullptr;
    for (const auto& [n, v] : it->second.values)
        if (v == value) return n.c_str();
    return nullptr;
}

} // namespace reflect_detail

bool ValueOps<Color>::Read(Color& v, ValueReader& in) {
    std::string s;
    if (in.ReadString(s)) {
        if (s.size() != 7 && s.size() != 9) return in.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        if (s[0] != '#') return in.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        float ch[4] = {1, 1, 1, 1};
        // Seven characters hold three pairs and nine hold four. "#FF8000" gives 255, 128 and 0, so
        // about 1, 0.502 and 0, with alpha left at 1.
        for (std::size_t k = 0; k < (s.size() - 1) / 2; ++k) {
            std::size_t i = 1 + 2 * k;
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) return in.Fail("bad hex digit in colour \"" + s + "\"");
            ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        // Assigned after all digits have parsed, so a bad string leaves the old colour in place.
        v = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    int n = in.ArraySize();
    float f[4] = {0, 0, 0, 1};
    // [1, 0, 0] gets alpha 1. A negative size means the value is not an array, and ReadFloats is
    // then tried with all four channels; arrays of other lengths fall through to the error.
    if (n == 3 || n == 4) {
        if (in.ReadFloats(f, n, "rgba")) {
            v = {f[0], f[1], f[2], n == 4 ? f[3] : 1.0f};
            return true;
        }
    } else if (n < 0 && in.ReadFloats(f, 4, "rgba")) {
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
    return in.Fail("expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\"");
}

// Runs the function at once and also keeps it for Reset. The constant result lets a call
// initialise a static variable.
bool Registry::AddRegistration(void (*fn)()) {
    S().registrations.push_back(fn);
    fn();
    return true;
}

// Destroys the TypeInfo objects, so TypeInfo pointers and BoundFields obtained earlier must be
// fetched again. The registration list itself survives.
void Registry::Reset() {
    Store& s = S();
    s.types.clear();
    s.byName.clear();
    s.byType.clear();
    s.byAddress.clear();
    s.enums.clear();
    // Iterates over a copy, since a function that adds a registration would grow the vector under
    // the loop.
    auto regs = s.registrations;
    for (auto fn : regs) fn();
}

TypeInfo& Registry::Declare(const char* name, std::type_index type) {
    Store& s = S();
    s.byAddress.clear();
    if (auto it = s.byType.find(type); it != s.byType.end()) {
        // A second registration of the same type replaces the first.
        TypeInfo* t = it->second;
        // The TypeInfo object is reused, so pointers to it stay valid while its contents are
        // rebuilt under the new name.
        s.byName.erase(t->m_name);
        *t = TypeInfo{};
        t->m_name = name;
        t->m_type = type;
        s.byName[name] = t;
        return *t;
    }
    // Both types remain reachable by C++ type; just the name moves to the later one.
    if (auto it = s.byName.find(name); it != s.byName.end())
        Log::Warning(std::string("registry: type name \"") + name + "\" registered twice; the later one wins");
    auto t = std::make_unique<TypeInfo>();
    t->m_name = name;
    t->m_type = type;
    TypeInfo* raw = t.get();
    s.types.push_back(std::move(t));
    s.byName[name] = raw;
    s.byType[type] = raw;
    return *raw;
}

// Cleared first, so registering an enum again does not double its names.
std::vector<std::pair<std::string, long long>>& Registry::EnumTable(const char* name, std::type_index type) {
    EnumEntry& e = S().enums[type];
    e.name = name;
    e.values.clear();
    return e.values;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& m = S().byName;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index type) {
    auto& m = S().byType;
    auto it = m.find(type);
    return it == m.end() ? nullptr : it->second;
}

// Matches the exact dynamic type: an unregistered class gives null even if its base is registered.
// Misses are not cached, so a later registration is picked up.
const TypeInfo* Registry::TypeOf(const Object* obj) {
    if (!obj) return nullptr;
    const std::type_info& type = typeid(*obj);
    auto& known = S().byAddress;
    if (auto it = known.find(&type); it != known.end()) return it->second;
    const TypeInfo* t = Find(std::type_index(type));
    if (t) known.emplace(&type, t);
    return t;
}

const char* Registry::TypeNameOf(const Component* c) {
    const TypeInfo* t = TypeOf(c);
    return t ? t->name().c_str() : "Component";
}

std::unique_ptr<Component> Registry::Create(std::string_view typeName) {
    const TypeInfo* t = Find(typeName);
    if (!t || !t->isComponent()) {
        Log::Error("registry: unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    auto c = t->Create();
    if (!c) Log::Error("registry: component type \"" + std::string(typeName) + "\" cannot be created by name");
    return c;
}

BoundField Registry::BindField(Object* obj, std::string_view field) {
    const TypeInfo* t = TypeOf(obj);
    if (!t) return {};
    // Accessors work on an untyped pointer, so the Object pointer must first become one to the
    // registered type; under multiple inheritance the two addresses can differ.
    void* p = t->FromObject(obj);
    if (!p) return {};
    return t->BindField(p, field);
}

bool Registry::GetFloat(Object* obj, std::string_view field, float& out) { return BindField(obj, field).GetFloat(out); }

bool Registry::SetFloat(Object* obj, std::string_view field, float value) { return BindField(obj, field).SetFloat(value); }

// False can mean an unregistered type, a failed conversion, an unknown method or a call that
// itself returned false; HasMethod tells whether the name exists.
bool Registry::Invoke(Object* obj, std::string_view method, const MethodArg& arg) {
    const TypeInfo* t = TypeOf(obj);
    if (!t) return false;
    void* p = t->FromObject(obj);
    return p && t->Invoke(p, method, arg);
}

bool Registry::HasMethod(const Object* obj, std::string_view method) {
    const TypeInfo* t = TypeOf(obj);
    return t && t->HasMethod(method);
}

} // namespace engine
