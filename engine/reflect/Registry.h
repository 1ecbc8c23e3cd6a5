#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/reflect/BoundField.h"
#include "engine/scene/Object.h"

// Registry of component types, plain structs and enums: their fields and callable methods
// by name. Registration sits next to the class, in its .cpp:
//
//   ENGINE_COMPONENT(Foo) {
//       type.Base<Behaviour>()
//           .Field("speed", &Foo::speed)
//           .Field("target", &Foo::target)     // Ref<GameObject>, Ref<T>, T* of an Object type
//           .Field("levels", &Foo::levels)     // std::vector of any supported type
//           .Runtime("timer", &Foo::timer)     // runtime state: files may not set it
//           .Method("OnClickPlay", &Foo::OnClickPlay);
//   }
//   ENGINE_STRUCT(Foo::Level) { type.Field("name", &Foo::Level::name); }
//   ENGINE_ENUM(Foo::Mode) { type.Value("Easy", Foo::Mode::Easy).Value("Hard", Foo::Mode::Hard); }
//
// Field types: bool, integers, float, double, std::string, enums (a name from the ENGINE_ENUM
// table or an integer), Vector2, Vector3, Quaternion (Euler degrees in files), Color,
// Ref<T> and T* of Object types, std::shared_ptr<T> of a resource type (a resource path in
// files), std::vector of these, and structs registered with ENGINE_STRUCT.
// A type's name is the macro argument as written ("Foo"); use the macro inside the class's
// namespace, or ENGINE_COMPONENT_NAMED(ns::Foo, "Foo").

namespace engine {

class Component;
class GameObject;

// Argument of an invoked method: none, int, float, bool, string or an object.
using MethodArg = std::variant<std::monostate, int, float, bool, std::string, Object*>;

// Source of one value (a scene-file value). Read* return false when the value has another type.
// Fail reports a problem with this value (the reader knows the file, object and field) and
// returns false.
class ValueReader {
public:
    virtual ~ValueReader() = default;
    virtual bool IsNull() const = 0;
    virtual bool ReadBool(bool& out) = 0;
    virtual bool ReadInt(long long& out) = 0;
    virtual bool ReadDouble(double& out) = 0;
    virtual bool ReadString(std::string& out) = 0;
    // n numbers: an array [a, b, ...] (n long) or an object with the given single-letter keys
    // (keys left out keep the value already in `out`).
    virtual bool ReadFloats(float* out, int n, const char* keys) = 0;
    // -1 when the value is not an array.
    virtual int ArraySize() const = 0;
    virtual std::unique_ptr<ValueReader> Element(int index) = 0;
    // False when the value is not an object; visits each member in sorted key order (a repeated key: its last value).
    virtual bool ForEachMember(const std::function<void(const std::string& key, ValueReader& value)>& fn) = 0;
    // A reference to a scene object (path) or a component ("path:Type"); null value gives null.
    virtual bool ReadObject(Object*& out) = 0;
    // A resource path loaded as the given resource type; null value gives an empty pointer.
    virtual bool ReadAsset(std::type_index type, std::shared_ptr<void>& out) = 0;
    virtual bool Fail(const std::string& what) = 0;
    // Copies of live objects carry runtime fields along; files may not set them.
    virtual bool ReadsRuntime() const { return false; }
};

// Sink of one value, the mirror of ValueReader.
class ValueWriter {
public:
    virtual ~ValueWriter() = default;
    virtual void WriteNull() = 0;
    virtual void WriteBool(bool v) = 0;
    virtual void WriteInt(long long v) = 0;
    virtual void WriteDouble(double v) = 0;
    virtual void WriteString(const std::string& v) = 0;
    virtual void WriteFloats(const float* v, int n) = 0;
    virtual void WriteObject(const Object* o) = 0;
    virtual void WriteAsset(std::shared_ptr<const void> asset) = 0;
    // Turns this value into an (empty) array; AppendElement adds to it.
    virtual void BeginArray() = 0;
    virtual ValueWriter& AppendElement() = 0;
    // Turns this value into an object (an empty one if nothing is added) and adds a member.
    virtual void BeginObject() = 0;
    virtual ValueWriter& Member(const std::string& key) = 0;
};

enum class FieldKind { Bool, Int, Float, Double, String, Enum, Vector2, Vector3, Quaternion, Color, Reference, Asset, Struct, List };

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Float;
    std::type_index valueType = typeid(void);
    // State the component keeps while it runs (a timer, a counter): written and copied, never
    // read from a scene or prefab file.
    bool runtime = false;
    // `instance` points to the class that declared the field.
    std::function<bool(void* instance, ValueReader& in)> read;
    std::function<void(const void* instance, ValueWriter& out)> write;
    // Numeric access for animation; `part` picks x/y/z/w of a vector or r/g/b/a of a colour
    // (-1 for a scalar). False when the field or part is not numeric.
    std::function<bool(const void* instance, int part, float& out)> getFloat;
    std::function<bool(void* instance, int part, float value)> setFloat;
};

struct MethodInfo {
    std::string name;
    // Takes the argument converted to the method's parameter (extra arguments are dropped,
    // a missing one is zero, false, empty or null). False when the argument cannot convert.
    std::function<bool(void* instance, const MethodArg& arg)> call;
};

class TypeInfo {
public:
    const std::string& name() const { return m_name; }
    std::type_index type() const { return m_type; }
    bool isComponent() const { return m_isComponent; }
    // The registered base (Base<B>()), or null.
    const TypeInfo* base() const;
    const std::vector<FieldInfo>& fields() const { return m_fields; }
    const std::vector<MethodInfo>& methods() const { return m_methods; }

    // Finds a field here or in a base; instance is this type's pointer and comes back adjusted
    // to the declaring class. A name may end in ".x"/".y"/".z"/".w" or ".r"/".g"/".b"/".a".
    BoundField BindField(void* instance, std::string_view name) const;
    const FieldInfo* FindField(std::string_view name, const TypeInfo** declaring = nullptr) const;
    // False when no such method exists here or in a base, or the argument does not fit.
    bool Invoke(void* instance, std::string_view method, const MethodArg& arg = {}) const;
    bool HasMethod(std::string_view method) const;

    // Components: a new default-constructed instance (null if not default-constructible).
    std::unique_ptr<Component> Create() const { return m_create ? m_create() : nullptr; }
    // Components: the object seen as this type (null when it is not one).
    void* FromObject(Object* o) const { return m_fromObject ? m_fromObject(o) : nullptr; }

    // Reads every member of `in` into the instance: unknown fields and bad values are
    // reported through the reader and skipped. Returns false when `in` is not an object.
    bool ReadFields(void* instance, ValueReader& in) const;
    // Writes every field (bases first) as members of `out`.
    void WriteFields(const void* instance, ValueWriter& out) const;

private:
    friend class Registry;
    template <typename C> friend class TypeBuilder;
    std::string m_name;
    std::type_index m_type = typeid(void);
    bool m_isComponent = false;
    std::type_index m_baseType = typeid(void);
    void* (*m_upcast)(void*) = nullptr;
    std::unique_ptr<Component> (*m_create)() = nullptr;
    void* (*m_fromObject)(Object*) = nullptr;
    std::vector<FieldInfo> m_fields;
    std::vector<MethodInfo> m_methods;
};

namespace reflect_detail {
template <typename T> struct IsRef : std::false_type {};
template <typename T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <typename T> struct IsVector : std::false_type {};
template <typename T, typename A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T> struct IsShared : std::false_type {};
template <typename T> struct IsShared<std::shared_ptr<T>> : std::true_type {};

// Converts a resolved reference to T: a GameObject for a component reference gives its first
// component of the wanted type; a component for a GameObject reference gives its object.
Object* Convert(Object* o, bool wantGameObject, bool (*isT)(const Object*));
bool ReadStruct(std::type_index t, void* instance, ValueReader& in);
void WriteStruct(std::type_index t, const void* instance, ValueWriter& out);
bool EnumFromName(std::type_index t, const std::string& name, long long& out);
const char* EnumName(std::type_index t, long long value);
} // namespace reflect_detail

namespace reflect_detail {
// Nearest integer of f (halves away from zero); false for NaN or outside T's range.
template <typename T> bool RoundTo(float f, T& out) {
    double d = static_cast<double>(f);
    d = d < 0 ? d - 0.5 : d + 0.5;
    if (!(d > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 && d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0))
        return false;
    out = static_cast<T>(d);
    return true;
}
} // namespace reflect_detail

// Reading, writing and numeric access of one value type.
template <typename T, typename Enable = void>
struct ValueOps {
    static_assert(std::is_class_v<T>, "field type is not supported by the registry");
    static constexpr FieldKind kind = FieldKind::Struct;
    static bool Read(T& v, ValueReader& in) { return reflect_detail::ReadStruct(typeid(T), &v, in); }
    static void Write(const T& v, ValueWriter& out) { reflect_detail::WriteStruct(typeid(T), &v, out); }
    static bool GetFloat(const T&, int, float&) { return false; }
    static bool SetFloat(T&, int, float) { return false; }
};

template <> struct ValueOps<bool> {
    static constexpr FieldKind kind = FieldKind::Bool;
    static bool Read(bool& v, ValueReader& in) {
        if (in.ReadBool(v)) return true;
        long long i;
        if (in.ReadInt(i) && (i == 0 || i == 1)) { v = i == 1; return true; }
        return in.Fail("expected true or false");
    }
    static void Write(const bool& v, ValueWriter& out) { out.WriteBool(v); }
    static bool GetFloat(const bool& v, int part, float& f) { if (part >= 0) return false; f = v ? 1.0f : 0.0f; return true; }
    static bool SetFloat(bool& v, int part, float f) { if (part >= 0) return false; v = f > 0.5f; return true; }
};

template <typename T>
struct ValueOps<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr FieldKind kind = FieldKind::Int;
    static bool Read(T& v, ValueReader& in) {
        long long i;
        if (!in.ReadInt(i)) return in.Fail("expected an integer");
        if (i < static_cast<long long>(std::numeric_limits<T>::min()) ||
            (i > 0 && static_cast<unsigned long long>(i) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
            return in.Fail("integer out of range");
        v = static_cast<T>(i);
        return true;
    }
    static void Write(const T& v, ValueWriter& out) { out.WriteInt(static_cast<long long>(v)); }
    static bool GetFloat(const T& v, int part, float& f) { if (part >= 0) return false; f = static_cast<float>(v); return true; }
    static bool SetFloat(T& v, int part, float f) { return part < 0 && reflect_detail::RoundTo<T>(f, v); }
};

template <typename T>
struct ValueOps<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr FieldKind kind = std::is_same_v<T, float> ? FieldKind::Float : FieldKind::Double;
    static bool Read(T& v, ValueReader& in) {
        double d;
        if (!in.ReadDouble(d)) return in.Fail("expected a number");
        if (!(d >= -static_cast<double>(std::numeric_limits<T>::max()) && d <= static_cast<double>(std::numeric_limits<T>::max())))
            return in.Fail("number out of range");
        v = static_cast<T>(d);
        return true;
    }
    static void Write(const T& v, ValueWriter& out) { out.WriteDouble(static_cast<double>(v)); }
    static bool GetFloat(const T& v, int part, float& f) { if (part >= 0) return false; f = static_cast<float>(v); return true; }
    static bool SetFloat(T& v, int part, float f) { if (part >= 0) return false; v = static_cast<T>(f); return true; }
};

template <> struct ValueOps<std::string> {
    static constexpr FieldKind kind = FieldKind::String;
    static bool Read(std::string& v, ValueReader& in) { return in.ReadString(v) || in.Fail("expected a string"); }
    static void Write(const std::string& v, ValueWriter& out) { out.WriteString(v); }
    static bool GetFloat(const std::string&, int, float&) { return false; }
    static bool SetFloat(std::string&, int, float) { return false; }
};

template <typename T>
struct ValueOps<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr FieldKind kind = FieldKind::Enum;
    static bool Read(T& v, ValueReader& in) {
        long long i;
        std::string s;
        if (in.ReadInt(i)) { v = static_cast<T>(i); return true; }
        if (in.ReadString(s)) {
            if (reflect_detail::EnumFromName(typeid(T), s, i)) { v = static_cast<T>(i); return true; }
            return in.Fail("unknown value \"" + s + "\"");
        }
        return in.Fail("expected an enum name or integer");
    }
    static void Write(const T& v, ValueWriter& out) {
        auto i = static_cast<long long>(v);
        if (const char* n = reflect_detail::EnumName(typeid(T), i)) out.WriteString(n);
        else out.WriteInt(i);
    }
    static bool GetFloat(const T& v, int part, float& f) { if (part >= 0) return false; f = static_cast<float>(v); return true; }
    static bool SetFloat(T& v, int part, float f) {
        std::underlying_type_t<T> i{};
        if (part >= 0 || !reflect_detail::RoundTo(f, i)) return false;
        v = static_cast<T>(i);
        return true;
    }
};


template <> struct ValueOps<Vector2> {
    static constexpr FieldKind kind = FieldKind::Vector2;
    static bool Read(Vector2& v, ValueReader& in) {
        float f[2] = {v.x, v.y};
        if (!in.ReadFloats(f, 2, "xy")) return in.Fail("expected 2 numbers [x, y]");
        v = {f[0], f[1]};
        return true;
    }
    static void Write(const Vector2& v, ValueWriter& out) { float f[2] = {v.x, v.y}; out.WriteFloats(f, 2); }
    static bool GetFloat(const Vector2& v, int part, float& f) {
        if (part == 0) f = v.x; else if (part == 1) f = v.y; else return false;
        return true;
    }
    static bool SetFloat(Vector2& v, int part, float f) {
        if (part == 0) v.x = f; else if (part == 1) v.y = f; else return false;
        return true;
    }
};

template <> struct ValueOps<Vector3> {
    static constexpr FieldKind kind = FieldKind::Vector3;
    static bool Read(Vector3& v, ValueReader& in) {
        float f[3] = {v.x, v.y, v.z};
        if (!in.ReadFloats(f, 3, "xyz")) return in.Fail("expected 3 numbers [x, y, z]");
        v = {f[0], f[1], f[2]};
        return true;
    }
    static void Write(const Vector3& v, ValueWriter& out) { float f[3] = {v.x, v.y, v.z}; out.WriteFloats(f, 3); }
    static bool GetFloat(const Vector3& v, int part, float& f) {
        if (part < 0 || part > 2) return false;
        f = part == 0 ? v.x : (part == 1 ? v.y : v.z);
        return true;
    }
    static bool SetFloat(Vector3& v, int part, float f) {
        if (part < 0 || part > 2) return false;
        (part == 0 ? v.x : (part == 1 ? v.y : v.z)) = f;
        return true;
    }
};

// Written as Euler degrees [x, y, z]; numeric access is by Euler angle too.
template <> struct ValueOps<Quaternion> {
    static constexpr FieldKind kind = FieldKind::Quaternion;
    static bool Read(Quaternion& v, ValueReader& in) {
        float f[3] = {0, 0, 0};
        if (!in.ReadFloats(f, 3, "xyz")) return in.Fail("expected 3 Euler angles [x, y, z]");
        v = Quaternion::Euler(f[0], f[1], f[2]);
        return true;
    }
    static void Write(const Quaternion& v, ValueWriter& out) {
        Vector3 e = v.eulerAngles();
        float f[3] = {e.x, e.y, e.z};
        out.WriteFloats(f, 3);
    }
    static bool GetFloat(const Quaternion& v, int part, float& f) { return ValueOps<Vector3>::GetFloat(v.eulerAngles(), part, f); }
    static bool SetFloat(Quaternion& v, int part, float f) {
        Vector3 e = v.eulerAngles();
        if (!ValueOps<Vector3>::SetFloat(e, part, f)) return false;
        v = Quaternion::Euler(e);
        return true;
    }
};

// [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <> struct ValueOps<Color> {
    static constexpr FieldKind kind = FieldKind::Color;
    static bool Read(Color& v, ValueReader& in);
    static void Write(const Color& v, ValueWriter& out) { float f[4] = {v.r, v.g, v.b, v.a}; out.WriteFloats(f, 4); }
    static bool GetFloat(const Color& v, int part, float& f) {
        if (part < 0 || part > 3) return false;
        f = part == 0 ? v.r : part == 1 ? v.g : part == 2 ? v.b : v.a;
        return true;
    }
    static bool SetFloat(Color& v, int part, float f) {
        if (part < 0 || part > 3) return false;
        (part == 0 ? v.r : part == 1 ? v.g : part == 2 ? v.b : v.a) = f;
        return true;
    }
};

namespace reflect_detail {
template <typename T> bool IsA(const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }
template <typename T> constexpr bool kWantsGameObject = std::is_same_v<std::remove_cv_t<T>, GameObject>;

template <typename T> bool ReadObjectAs(T*& v, ValueReader& in) {
    Object* o = nullptr;
    if (!in.ReadObject(o)) return false;
    if (!o) { v = nullptr; return true; }
    Object* c = Convert(o, kWantsGameObject<T>, &IsA<T>);
    if (!c) return in.Fail(std::string("referenced object has no ") + typeid(T).name());
    v = dynamic_cast<T*>(c);
    return v != nullptr || in.Fail("referenced object has the wrong type");
}
} // namespace reflect_detail

template <typename T>
struct ValueOps<Ref<T>> {
    static constexpr FieldKind kind = FieldKind::Reference;
    static bool Read(Ref<T>& v, ValueReader& in) {
        T* p = nullptr;
        if (!reflect_detail::ReadObjectAs<T>(p, in)) return false;
        v.Reset(p);
        return true;
    }
    static void Write(const Ref<T>& v, ValueWriter& out) { out.WriteObject(v.get()); }
    static bool GetFloat(const Ref<T>&, int, float&) { return false; }
    static bool SetFloat(Ref<T>&, int, float) { return false; }
};

template <typename T>
struct ValueOps<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr FieldKind kind = FieldKind::Reference;
    static bool Read(T*& v, ValueReader& in) { return reflect_detail::ReadObjectAs<T>(v, in); }
    static void Write(T* const& v, ValueWriter& out) { out.WriteObject(v); }
    static bool GetFloat(T* const&, int, float&) { return false; }
    static bool SetFloat(T*&, int, float) { return false; }
};

template <typename T>
struct ValueOps<std::shared_ptr<T>> {
    static constexpr FieldKind kind = FieldKind::Asset;
    static bool Read(std::shared_ptr<T>& v, ValueReader& in) {
        std::shared_ptr<void> p;
        if (!in.ReadAsset(typeid(std::remove_cv_t<T>), p)) return false;
        v = std::static_pointer_cast<T>(p);
        return true;
    }
    static void Write(const std::shared_ptr<T>& v, ValueWriter& out) { out.WriteAsset(std::shared_ptr<const void>(v)); }
    static bool GetFloat(const std::shared_ptr<T>&, int, float&) { return false; }
    static bool SetFloat(std::shared_ptr<T>&, int, float) { return false; }
};

// An array; a bad element is reported and skipped, the rest are kept.
template <typename E, typename A>
struct ValueOps<std::vector<E, A>> {
    static constexpr FieldKind kind = FieldKind::List;
    static bool Read(std::vector<E, A>& v, ValueReader& in) {
        int n = in.ArraySize();
        if (n < 0) return in.Fail("expected an array");
        std::vector<E, A> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            auto el = in.Element(i);
            E e{};
            if (el && ValueOps<E>::Read(e, *el)) out.push_back(std::move(e));
        }
        v = std::move(out);
        return true;
    }
    static void Write(const std::vector<E, A>& v, ValueWriter& out) {
        out.BeginArray();
        for (const auto& e : v) ValueOps<E>::Write(e, out.AppendElement());
    }
    static bool GetFloat(const std::vector<E, A>&, int, float&) { return false; }
    static bool SetFloat(std::vector<E, A>&, int, float) { return false; }
};

template <typename C>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& t) : m_t(t) {}

    // Inherits the fields and methods registered for B (in any order of registration).
    template <typename B> TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, C> && !std::is_same_v<B, C>);
        m_t.m_baseType = typeid(B);
        m_t.m_upcast = [](void* p) -> void* { return static_cast<B*>(static_cast<C*>(p)); };
        return *this;
    }

    template <typename V, typename B> TypeBuilder& Field(const char* name, V B::*member) {
        static_assert(std::is_base_of_v<B, C> || std::is_same_v<B, C>);
        using Ops = ValueOps<V>;
        FieldInfo f;
        f.name = name;
        f.kind = Ops::kind;
        f.valueType = typeid(V);
        f.read = [member](void* p, ValueReader& in) { return Ops::Read(static_cast<C*>(p)->*member, in); };
        f.write = [member](const void* p, ValueWriter& out) { Ops::Write(static_cast<const C*>(p)->*member, out); };
        f.getFloat = [member](const void* p, int part, float& v) { return Ops::GetFloat(static_cast<const C*>(p)->*member, part, v); };
        f.setFloat = [member](void* p, int part, float v) { return Ops::SetFloat(static_cast<C*>(p)->*member, part, v); };
        Add(std::move(f));
        return *this;
    }

    // A field of runtime state: animation and copies reach it, files may not set it.
    template <typename V, typename B> TypeBuilder& Runtime(const char* name, V B::*member) {
        Field(name, member);
        for (auto& e : m_t.m_fields)
            if (e.name == name) e.runtime = true;
        return *this;
    }

    // A value reached through a getter and a setter (for example an enabled flag).
    template <typename V, typename B, typename S>
    TypeBuilder& Property(const char* name, V (B::*getter)() const, void (S::*setter)(V)) {
        using T = std::remove_cvref_t<V>;
        using Ops = ValueOps<T>;
        FieldInfo f;
        f.name = name;
        f.kind = Ops::kind;
        f.valueType = typeid(T);
        f.read = [setter](void* p, ValueReader& in) {
            T v{};
            if (!Ops::Read(v, in)) return false;
            (static_cast<C*>(p)->*setter)(v);
            return true;
        };
        f.write = [getter](const void* p, ValueWriter& out) { Ops::Write((static_cast<const C*>(p)->*getter)(), out); };
        f.getFloat = [getter](const void* p, int part, float& v) { return Ops::GetFloat((static_cast<const C*>(p)->*getter)(), part, v); };
        f.setFloat = [getter, setter](void* p, int part, float v) {
            T cur = (static_cast<C*>(p)->*getter)();
            if (!Ops::SetFloat(cur, part, v)) return false;
            (static_cast<C*>(p)->*setter)(cur);
            return true;
        };
        Add(std::move(f));
        return *this;
    }

    template <typename B> TypeBuilder& Method(const char* name, void (B::*m)()) {
        static_assert(std::is_base_of_v<B, C> || std::is_same_v<B, C>);
        AddMethod(name, [m](void* p, const MethodArg&) { (static_cast<C*>(p)->*m)(); return true; });
        return *this;
    }
    template <typename B, typename A> TypeBuilder& Method(const char* name, void (B::*m)(A)) {
        static_assert(std::is_base_of_v<B, C> || std::is_same_v<B, C>);
        AddMethod(name, [m](void* p, const MethodArg& arg) {
            std::remove_cvref_t<A> v{};
            if (!ConvertArg(arg, v)) return false;
            (static_cast<C*>(p)->*m)(v);
            return true;
        });
        return *this;
    }

    template <typename B> TypeBuilder& Method(const char* name, void (B::*m)() const) {
        static_assert(std::is_base_of_v<B, C> || std::is_same_v<B, C>);
        AddMethod(name, [m](void* p, const MethodArg&) { (static_cast<const C*>(p)->*m)(); return true; });
        return *this;
    }
    template <typename B, typename A> TypeBuilder& Method(const char* name, void (B::*m)(A) const) {
        static_assert(std::is_base_of_v<B, C> || std::is_same_v<B, C>);
        AddMethod(name, [m](void* p, const MethodArg& arg) {
            std::remove_cvref_t<A> v{};
            if (!ConvertArg(arg, v)) return false;
            (static_cast<const C*>(p)->*m)(v);
            return true;
        });
        return *this;
    }

private:
    void Add(FieldInfo f) {
        for (auto& e : m_t.m_fields)
            if (e.name == f.name) { e = std::move(f); return; }
        m_t.m_fields.push_back(std::move(f));
    }
    void AddMethod(const char* name, std::function<bool(void*, const MethodArg&)> fn) {
        for (auto& e : m_t.m_methods)
            if (e.name == name) { e.call = std::move(fn); return; }
        m_t.m_methods.push_back({name, std::move(fn)});
    }
    template <typename T> static bool ConvertArg(const MethodArg& a, T& out) {
        if (std::holds_alternative<std::monostate>(a)) return true;
        if constexpr (std::is_same_v<T, std::string>) {
            if (auto* s = std::get_if<std::string>(&a)) { out = *s; return true; }
            return false;
        } else if constexpr (std::is_pointer_v<T>) {
            using P = std::remove_cv_t<std::remove_pointer_t<T>>;
            static_assert(std::is_base_of_v<Object, P>, "method argument is not supported by the registry");
            if (auto* o = std::get_if<Object*>(&a)) {
                if (!*o) { out = nullptr; return true; }
                Object* c = reflect_detail::Convert(*o, reflect_detail::kWantsGameObject<P>, &reflect_detail::IsA<P>);
                out = c ? dynamic_cast<T>(c) : nullptr;
                return out != nullptr;
            }
            return false;
        } else {
            static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "method argument is not supported by the registry");
            if (auto* i = std::get_if<int>(&a)) { out = static_cast<T>(*i); return true; }
            if (auto* f = std::get_if<float>(&a)) {
                if constexpr (std::is_enum_v<T>) {
                    std::underlying_type_t<T> i{};
                    if (!reflect_detail::RoundTo(*f, i)) return false;
                    out = static_cast<T>(i);
                } else if constexpr (std::is_integral_v<T>) {
                    if (!reflect_detail::RoundTo(*f, out)) return false;
                } else {
                    out = static_cast<T>(*f);
                }
                return true;
            }
            if (auto* b = std::get_if<bool>(&a)) { out = static_cast<T>(*b ? 1 : 0); return true; }
            return false;
        }
    }
    TypeInfo& m_t;
};

template <typename E>
class EnumBuilder {
public:
    explicit EnumBuilder(std::vector<std::pair<std::string, long long>>& table) : m_table(table) {}
    EnumBuilder& Value(const char* name, E value) {
        m_table.emplace_back(name, static_cast<long long>(value));
        return *this;
    }

private:
    std::vector<std::pair<std::string, long long>>& m_table;
};

class Registry {
public:
    // Runs a registration now and again after every Reset. Always returns true.
    static bool AddRegistration(void (*fn)());
    // Clears every type and re-runs the static registrations (tests register extra types
    // after it with Declare*; those go at the next Reset).
    static void Reset();

    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    // The registered type of an object's dynamic type; null when it is not registered.
    static const TypeInfo* TypeOf(const Object* obj);
    // The registered name of a component's type ("Transform", "GameplayManager"), or "Component".
    static const char* TypeNameOf(const Component* c);
    // A new component of a registered type; null (and one log line) for an unknown name.
    static std::unique_ptr<Component> Create(std::string_view typeName);

    // Field and method access on a live object, through its registered type and bases.
    static BoundField BindField(Object* obj, std::string_view field);
    static bool GetFloat(Object* obj, std::string_view field, float& out);
    static bool SetFloat(Object* obj, std::string_view field, float value);
    static bool Invoke(Object* obj, std::string_view method, const MethodArg& arg = {});
    static bool HasMethod(const Object* obj, std::string_view method);

    template <typename C> static TypeInfo& DeclareComponent(const char* name) {
        static_assert(std::is_base_of_v<Object, C>);
        TypeInfo& t = Declare(name, typeid(C));
        t.m_isComponent = true;
        t.m_fromObject = [](Object* o) -> void* { return dynamic_cast<C*>(o); };
        if constexpr (std::is_default_constructible_v<C> && std::is_base_of_v<Component, C> && !std::is_abstract_v<C>)
            t.m_create = []() -> std::unique_ptr<Component> { return std::unique_ptr<Component>(new C()); };
        return t;
    }
    template <typename S> static TypeInfo& DeclareStruct(const char* name) { return Declare(name, typeid(S)); }
    template <typename E> static std::vector<std::pair<std::string, long long>>& DeclareEnum(const char* name) {
        return EnumTable(name, typeid(E));
    }

private:
    static TypeInfo& Declare(const char* name, std::type_index type);
    static std::vector<std::pair<std::string, long long>>& EnumTable(const char* name, std::type_index type);
};

} // namespace engine

#define ENGINE_REFLECT_CAT2(a, b) a##b
#define ENGINE_REFLECT_CAT(a, b) ENGINE_REFLECT_CAT2(a, b)
#define ENGINE_REFLECT_IMPL(T, NAME, DECLARE, BUILDER, ID)                                                  \
    static void ENGINE_REFLECT_CAT(engine_reflect_body_, ID)(BUILDER & type);                               \
    [[maybe_unused]] static const bool ENGINE_REFLECT_CAT(engine_reflect_reg_, ID) =                        \
        ::engine::Registry::AddRegistration([] {                                                            \
            BUILDER b(::engine::Registry::DECLARE<T>(NAME));                                                \
            ENGINE_REFLECT_CAT(engine_reflect_body_, ID)(b);                                                \
        });                                                                                                 \
    static void ENGINE_REFLECT_CAT(engine_reflect_body_, ID)([[maybe_unused]] BUILDER & type)

#define ENGINE_COMPONENT_NAMED(T, NAME) \
    ENGINE_REFLECT_IMPL(T, NAME, DeclareComponent, ::engine::TypeBuilder<T>, __COUNTER__)
#define ENGINE_COMPONENT(T) ENGINE_COMPONENT_NAMED(T, #T)
#define ENGINE_STRUCT_NAMED(T, NAME) ENGINE_REFLECT_IMPL(T, NAME, DeclareStruct, ::engine::TypeBuilder<T>, __COUNTER__)
#define ENGINE_STRUCT(T) ENGINE_STRUCT_NAMED(T, #T)
#define ENGINE_ENUM_NAMED(T, NAME) ENGINE_REFLECT_IMPL(T, NAME, DeclareEnum, ::engine::EnumBuilder<T>, __COUNTER__)
#define ENGINE_ENUM(T) ENGINE_ENUM_NAMED(T, #T)
