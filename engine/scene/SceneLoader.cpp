/*
 * Turns object descriptions, from scene files, prefabs or live objects, into game objects. A
 * Builder works in two passes: Build creates the tree and attaches components while queueing their
 * field values, then ApplyFields reads the queue through JsonReader, so a reference may name an
 * object described later. Both passes run between BeginBatch and EndBatch. Clone first goes the
 * other way: CloneWriter describes a live subtree as JSON, with side tables for outside objects
 * and assets, and the same Builder reads it back. An entry that cannot be used is skipped while
 * the rest is built.
 */
#include "engine/scene/SceneLoader.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

#include "engine/core/JsonDocument.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Prefab.h"
#include "engine/scene/detail/World.h"

namespace engine {

using nlohmann::json;

namespace {

// Limits prefabs nested in prefabs along one branch. The outermost description has depth 0, so 16
// references may follow one another and the 17th is refused. This is what ends a prefab that
// contains itself.
constexpr int kMaxPrefabDepth = 16;
// Levels start at 0, so levels 0 to 127 are built and an object at level 128 is refused, which
// bounds the recursion of Build. A prefab's root has the level of the entry that names it.
constexpr int kMaxChildDepth = 128;
constexpr std::size_t kScannedChildren = 16;

// Where references of one part of a file resolve: the roots of the scene, or one root object
// (a prefab instance or a copy). Copies also carry tables of outside objects and assets.
struct Context {
    // Read for lookups when rooted is false: the first part of a path then names a root of this
    // scene.
    std::uint32_t scene = 0;
    bool rooted = false;
    // Null until Build has made the first object of this part; a rooted lookup before that finds
    // nothing.
    GameObject* root = nullptr;
    std::vector<std::shared_ptr<ObjectControl>>* externals = nullptr;
    std::vector<std::shared_ptr<const void>>* assets = nullptr;
    // A copy of live objects (Instantiate of an object), which carries runtime fields.
    bool copy = false;
};

// Climbs from the component's own type through its bases, so a reference that names a base type
// also finds a derived component.
bool HasType(const Component* c, std::string_view type) {
    for (const TypeInfo* t = Registry::TypeOf(c); t; t = t->base())
        if (t->name() == type) return true;
    return false;
}

Component* FindComponent(GameObject* go, std::string_view type) {
    for (const auto& c : go->components())
        if (!c->IsDestroyRequested() && HasType(c.get(), type)) return c.get();
    return nullptr;
}

// Checked before narrowing to float. NaN fails both comparisons and 1e39 fails the upper one; a
// tiny value such as 1e-50 passes and becomes 0.
bool FitsFloat(const JsonValue& v) {
    if (!v.IsNumber()) return false;
    double d = v.Double();
    return d >= -static_cast<double>(std::numeric_limits<float>::max()) && d <= static_cast<double>(std::numeric_limits<float>::max());
}

// As a float, converted from the number's own kind.
float AsFloat(const JsonValue& v) {
    // Going through Double first could round a large 64-bit integer twice.
    switch (v.kind()) {
    case JsonValue::Kind::Integer: return static_cast<float>(v.Int());
    case JsonValue::Kind::Unsigned: return static_cast<float>(v.Unsigned());
    default: return static_cast<float>(v.Double());
    }
}

// Where an object sits in the file, for log lines: built into text only when a line is written.
struct PathNode {
    // Nodes link upwards only, so recording an object's place costs one node and no joined string.
    // The name is a view whose text must outlive the node.
    const PathNode* parent;
    std::string_view name;
};
using ObjectPath = const PathNode*;

// Recurses to the topmost node and joins the names on the way back: Gun under Arm under Robot
// gives "Robot/Arm/Gun".
std::string PathText(ObjectPath p) {
    if (!p) return {};
    std::string above = PathText(p->parent);
    return above.empty() ? std::string(p->name) : above + "/" + std::string(p->name);
}

// Holds what one load needs until its last field is read: contexts, path nodes, queued fields,
// assets and the name index. Build must be done before ApplyFields, because references resolve
// against the finished tree. The documents given to it must outlive it, since it keeps views and
// pointers into them.
class Builder {
public:
    Builder(std::string label, std::uint32_t scene) : m_label(std::move(label)), m_scene(scene) {}

    // Counts the problem and writes one warning, without the object or field part when that is
    // empty. It does not stop the load; the caller decides what to skip.
    void Report(ObjectPath object, const std::string& field, const std::string& what) {
        ++m_problems;
        std::string line = "scene file \"" + m_label + "\"";
        const std::string objectPath = PathText(object);
        if (!objectPath.empty()) line += ", object \"" + objectPath + "\"";
        if (!field.empty()) line += ", field \"" + field + "\"";
        Log::Warning(line + ": " + what);
    }

    // Splits at the last colon: "Level/Door:Collider" is the Collider on the object Level/Door,
    // while "Level/Door" is the GameObject itself. On failure it returns null and fills error,
    // leaving the logging to the caller.
    Object* Resolve(const Context& ctx, std::string_view ref, std::string& error) {
        std::string_view path = ref, type;
        if (auto colon = ref.rfind(':'); colon != std::string_view::npos) {
            path = ref.substr(0, colon);
            type = ref.substr(colon + 1);
        }
        GameObject* go = FindObject(ctx, path);
        if (!go) {
            error = "dangling reference \"" + std::string(ref) + "\": no object at that path";
            return nullptr;
        }
        if (type.empty()) return go;
        if (Component* c = FindComponent(go, type)) return c;
        error = "dangling reference \"" + std::string(ref) + "\": the object has no " + std::string(type);
        return nullptr;
    }

    GameObject* FindObject(const Context& ctx, std::string_view path) {
        if (path.empty()) return nullptr;
        if (ctx.rooted) {
            if (!ctx.root) return nullptr;
            if (path == ".") return ctx.root;
            // "./Gun" and "Gun" mean the same object below the root.
            if (path.substr(0, 2) == "./") path.remove_prefix(2);
            Transform* t = FindBelow(ctx.root->transform(), path);
            return t ? t->gameObject() : nullptr;
        }
        std::size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        const detail::SceneData* s = detail::FindScene(ctx.scene);
        if (!s) return nullptr;
        for (GameObject* root : s->roots) {
            // Roots may share a name, so one that lacks the rest of the path does not end the
            // search: with two roots named Level, "Level/Door" finds the Door of the second when
            // the first has none.
            if (root->name != first || root->IsDestroyRequested()) continue;
            if (slash == std::string_view::npos) return root;
            if (Transform* t = FindBelow(root->transform(), path.substr(slash + 1))) return t->gameObject();
        }
        return nullptr;
    }

    // Transform::Find through an index of children by name: a level resolves thousands of
    // references among siblings that number in the thousands.
    Transform* FindBelow(Transform* from, std::string_view path) {
        if (path.empty()) return nullptr;
        // The index holds raw Transform pointers. Freeing or moving an object changes the version,
        // so dropping the index on a mismatch keeps a lookup from following pointers to objects
        // that are gone.
        if (m_indexVersion != Object::structureVersion()) {
            m_childIndex.clear();
            m_indexVersion = Object::structureVersion();
        }
        Transform* t = from;
        while (!path.empty()) {
            std::size_t slash = path.find('/');
            std::string_view seg = path.substr(0, slash);
            // Empty parts are refused: "/A" and "A//B" stop here, and "A/" stops at the check
            // after its slash is removed.
            if (seg.empty()) return nullptr;
            Transform* next = FirstChildNamed(t, seg);
            if (!next) return nullptr;
            t = next;
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
            if (path.empty()) return nullptr;
        }
        return t;
    }

    // The first live child named seg, as Transform::Find picks it.
    Transform* FirstChildNamed(Transform* parent, std::string_view seg) {
        // A few children are read faster than an index of them is made.
        if (parent->children().size() <= kScannedChildren) {
            for (Transform* k : parent->children())
                if (k->gameObject()->name == seg && !k->IsDestroyRequested()) return k;
            return nullptr;
        }
        auto [it, made] = m_childIndex.try_emplace(parent);
        ChildNames& names = it->second;
        // Filled once per parent, in sibling order. try_emplace keeps the first entry for a name,
        // so among siblings with equal names the first live one wins, as in the plain scan above.
        if (made)
            for (Transform* c : parent->children())
                if (!c->IsDestroyRequested()) names.try_emplace(c->gameObject()->name, c);
        auto hit = names.find(seg);
        if (hit == names.end()) return nullptr;
        Transform* c = hit->second;
        // An object's name is a plain public field, so a rename leaves structureVersion as it was;
        // the hit is therefore compared with the name the object has now.
        if (c->gameObject()->name == seg && !c->IsDestroyRequested()) return c;
        // Changed since the index was made: ask the hierarchy itself.
        for (Transform* k : parent->children())
            if (k->gameObject()->name == seg && !k->IsDestroyRequested()) return k;
        return nullptr;
    }

    // The key pairs type and path, so one path read as two types has two entries. Null means this
    // builder has not loaded it.
    std::shared_ptr<void> LoadedAsset(std::type_index type, std::string_view path) const {
        auto it = m_assets.find(AssetKey{type, path});
        return it == m_assets.end() ? nullptr : it->second;
    }
    // As Resources::LoadUntyped (without its log lines); `path` must outlive the builder.
    std::shared_ptr<void> LoadAsset(std::type_index type, std::string_view path) {
        // Only successes are remembered; a path that failed is asked of Resources again at its
        // next use.
        if (auto known = LoadedAsset(type, path)) return known;
        std::shared_ptr<void> asset = Resources::LoadUntyped(type, path, false);
        if (asset) m_assets.emplace(AssetKey{type, path}, asset);
        return asset;
    }

    // Returns a pointer because Build fills in the root later, and fields already queued with this
    // context must see it.
    Context* NewContext(const Context& c) {
        m_contexts.push_back(c);
        return &m_contexts.back();
    }

    GameObject* Build(const JsonValue& desc, Transform* parent, Context* ctx, ObjectPath parentPath, int depth, int level = 0);
    void ApplyFields();

    int problems() const { return m_problems; }
    const std::string& label() const { return m_label; }

private:
    // The field values of one component, waiting for ApplyFields. The control record tells whether
    // the component still exists, and fields points into a document that must stay loaded until
    // then.
    struct PendingFields {
        std::shared_ptr<ObjectControl> control;
        Component* component;
        const JsonValue* fields;
        const Context* ctx;
        ObjectPath objectPath;
        // True for an entry of a components list, where "type" names the component type. In an
        // override the type is part of the key, so "type" there is read as a field.
        bool skipType;
    };

    void ApplyObjectProps(GameObject* go, const JsonValue& desc, const Context& ctx, ObjectPath path, bool fromInstance,
                          bool inOverride = false);
    void AddComponents(GameObject* go, const JsonValue& list, Context* ctx, ObjectPath path);
    void RecordOverrides(GameObject* instance, const JsonValue& overrides, Context* outer, ObjectPath path);

    // `name` must outlive the builder (a view into a document, or a literal).
    ObjectPath Node(ObjectPath parent, std::string_view name) { return &m_nodes.emplace_back(PathNode{parent, name}); }
    // For a name that may change later (an instance's, set from the file over its prefab's).
    ObjectPath NodeCopying(ObjectPath parent, const std::string& name) { return Node(parent, m_names.emplace_back(name)); }

    // is_transparent lets the map be searched with a string_view, without building a std::string
    // for each lookup. The standard gives equal text the same hash in both forms.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using ChildNames = std::unordered_map<std::string, Transform*, NameHash, std::equal_to<>>;

    std::string m_label;
    std::uint32_t m_scene;
    std::unordered_map<const Transform*, ChildNames> m_childIndex;
    // Starts at the largest value, so the first lookup sees a mismatch and starts from an empty
    // index.
    std::uint64_t m_indexVersion = ~std::uint64_t{0};
    int m_problems = 0;
    // Deques here and below, because appending to one leaves existing elements in place, and
    // pointers or views to contexts, nodes and names are handed out while more are added.
    std::deque<Context> m_contexts;
    std::deque<PathNode> m_nodes;
    std::deque<std::string> m_names;
    std::deque<PendingFields> m_pending; // one a component: a big level does not copy them as it grows
    // Resources this file names, each asked of Resources once: a level names the same few
    // thousands of times. The prefabs among them are read until the end. The paths are views
    // into the documents being built.
    struct AssetKey {
        std::type_index type;
        std::string_view path;
        bool operator==(const AssetKey& o) const { return type == o.type && path == o.path; }
    };
    struct AssetHash {
        std::size_t operator()(const AssetKey& k) const {
            return std::hash<std::string_view>{}(k.path) ^ std::hash<const void*>{}(k.type.name());
        }
    };
    std::unordered_map<AssetKey, std::shared_ptr<void>, AssetHash> m_assets;

    friend class JsonReader;
};

// Reads one JSON value for the reflection code. A child reader points to its parent to build field
// names for log lines, so the parent must outlive it. The plain reads return false without
// logging; ReadObject and ReadAsset log the reason through Fail.
class JsonReader final : public ValueReader {
public:
    // `field` names the value in log lines (it must outlive the reader); a reader below another
    // names its place in it.
    JsonReader(const JsonValue& v, Builder& b, const Context& ctx, ObjectPath objectPath, std::string_view field)
        : m_v(v), m_b(b), m_ctx(ctx), m_objectPath(objectPath), m_field(field) {}
    JsonReader(const JsonValue& v, const JsonReader& parent, std::string_view key, int index)
        : m_v(v), m_b(parent.m_b), m_ctx(parent.m_ctx), m_objectPath(parent.m_objectPath), m_parent(&parent), m_key(key),
          m_index(index) {}

    bool IsNull() const override { return m_v.IsNull(); }
    bool ReadBool(bool& out) override {
        if (!m_v.IsBool()) return false;
        out = m_v.Bool();
        return true;
    }
    bool ReadInt(long long& out) override {
        if (m_v.IsUnsigned()) {
            auto u = m_v.Unsigned();
            // Checked before the cast, since an unsigned value above the signed maximum has no
            // matching long long.
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
            out = static_cast<long long>(u);
            return true;
        }
        if (m_v.IsWhole()) {
            out = m_v.Int();
            return true;
        }
        if (m_v.IsFloat()) {
            double d = m_v.Double();
            // A float is taken when it is whole: 3.0 reads as 3 and 3.5 is refused. The bound of
            // 9.0e18 lies below 2^63, about 9.22e18, so the cast stays in range.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e18) return false;
            out = static_cast<long long>(d);
            return true;
        }
        return false;
    }
    bool ReadDouble(double& out) override {
        if (!m_v.IsNumber()) return false;
        out = m_v.Double();
        return true;
    }
    bool ReadString(std::string& out) override {
        if (!m_v.IsString()) return false;
        out = m_v.String();
        return true;
    }
    // Takes an array of exactly n numbers, or an object with one-letter keys. Every number is
    // checked before the first write, so a refused value leaves out untouched.
    bool ReadFloats(float* out, int n, const char* keys) override {
        if (m_v.IsArray()) {
            if (static_cast<int>(m_v.size()) != n) return false;
            for (int i = 0; i < n; ++i)
                if (!FitsFloat(m_v[static_cast<std::size_t>(i)])) return false;
            for (int i = 0; i < n; ++i) out[i] = AsFloat(m_v[static_cast<std::size_t>(i)]);
            return true;
        }
        if (m_v.IsObject()) {
            for (std::size_t m = 0; m < m_v.size(); ++m) {
                std::string_view k = m_v.members()[m].key;
                int idx = -1;
                for (int i = 0; i < n && keys[i]; ++i)
                    if (k.size() == 1 && k[0] == keys[i]) idx = i;
                if (idx < 0 || !FitsFloat(m_v.members()[m].value)) return false;
            }
            // Letters missing from the object keep their old value: with keys "xyz", {"y": 2} read
            // over 1, 5, 3 gives 1, 2, 3.
            for (int i = 0; i < n && keys[i]; ++i)
                if (const JsonValue* v = m_v.Find(std::string_view(&keys[i], 1))) out[i] = AsFloat(*v);
            return true;
        }
        return false;
    }
    int ArraySize() const override { return m_v.IsArray() ? static_cast<int>(m_v.size()) : -1; }
    std::unique_ptr<ValueReader> Element(int index) override {
        if (!m_v.IsArray() || index < 0 || index >= static_cast<int>(m_v.size())) return nullptr;
        // The element keeps a pointer to this reader and must not outlive it.
        return std::make_unique<JsonReader>(m_v[static_cast<std::size_t>(index)], *this, std::string_view(), index);
    }
    bool ForEachMember(const std::function<void(const std::string&, ValueReader&)>& fn) override {
        if (!m_v.IsObject()) return false;
        std::string key;
        for (std::size_t m = 0; m < m_v.size(); ++m) {
            const JsonMember& member = m_v.members()[m];
            key.assign(member.key);
            // The child lives on the stack and key is reused, so fn must not keep a reference to
            // either after it returns.
            JsonReader child(member.value, *this, member.key, -1);
            fn(key, child);
        }
        return true;
    }
    bool ReadObject(Object*& out) override {
        if (m_v.IsNull()) {
            out = nullptr;
            return true;
        }
        // Recognised only when a copy is being read; in a scene or prefab file such an object
        // falls through to the error below.
        if (m_ctx.externals && m_v.IsObject() && m_v.Find("$external")) {
            const JsonValue& i = *m_v.Find("$external");
            if (!i.IsUnsigned() || i.Unsigned() >= m_ctx.externals->size()) return Fail("bad outside reference");
            // If the outside object has been destroyed since the description was written, its
            // record holds null, and the field reads as null without an error.
            out = (*m_ctx.externals)[i.Unsigned()]->object;
            return true;
        }
        if (!m_v.IsString()) return Fail("expected a reference path (a string) or null");
        std::string error;
        out = m_b.Resolve(m_ctx, m_v.String(), error);
        return out || Fail(error);
    }
    bool ReadAsset(std::type_index type, std::shared_ptr<void>& out) override {
        if (m_v.IsNull()) {
            out = nullptr;
            return true;
        }
        if (m_ctx.assets && m_v.IsObject() && m_v.Find("$asset")) {
            const JsonValue& i = *m_v.Find("$asset");
            if (!i.IsUnsigned() || i.Unsigned() >= m_ctx.assets->size()) return Fail("bad asset reference");
            // The copy shares the asset of the original, so no path is needed and nothing is
            // loaded. The cast only removes the const that the table added.
            out = std::const_pointer_cast<void>((*m_ctx.assets)[i.Unsigned()]);
            return true;
        }
        if (!m_v.IsString()) return Fail("expected a resource path (a string) or null");
        const std::string_view path = m_v.String();
        if (path.empty()) {
            out = nullptr;
            return true;
        }
        // Asks this builder's own table first, so a resource named many times goes to Resources
        // once.
        if ((out = m_b.LoadedAsset(type, path))) return true;
        if (!Resources::HasLoader(type)) return Fail("no resource loader for the type of this field");
        out = m_b.LoadAsset(type, path);
        return out || Fail("missing or unreadable resource \"" + std::string(path) + "\"");
    }
    bool Fail(const std::string& what) override {
        m_b.Report(m_objectPath, Field(), what);
        return false;
    }
    bool ReadsRuntime() const override { return m_ctx.copy; }

private:
    // Built only for a log line: "Type.list[2].name".
    std::string Field() const {
        // Recurses up to the reader that has no parent, whose field is the start of the name; each
        // level below adds "[index]" for an element or ".key" for a member.
        if (!m_parent) return std::string(m_field);
        std::string base = m_parent->Field();
        if (m_index >= 0) return base + "[" + std::to_string(m_index) + "]";
        return base.empty() ? std::string(m_key) : base + "." + std::string(m_key);
    }

    const JsonValue& m_v;
    Builder& m_b;
    const Context& m_ctx;
    ObjectPath m_objectPath;
    std::string_view m_field;
    const JsonReader* m_parent = nullptr;
    std::string_view m_key;
    int m_index = -1;
};

// Applies an object's own keys in the order they are listed. A bad value is reported and the
// remaining keys still apply. For a prefab instance this runs after the prefab is built, so the
// values replace the prefab's, and keys that are absent leave them alone.
void Builder::ApplyObjectProps(GameObject* go, const JsonValue& desc, const Context& ctx, ObjectPath path, bool fromInstance,
                               bool inOverride) {
    for (std::size_t m = 0; m < desc.size(); ++m) {
        const std::string_view k = desc.members()[m].key;
        const JsonValue& v = desc.members()[m].value;
        if (inOverride && (k == "components" || k == "children")) continue; // reported by the caller
        if (k == "name") {
            if (v.IsString()) {
                go->name = v.String();
                // The new name may be missing from a parent's index, and a miss there is final, so
                // the index is dropped at once.
                m_childIndex.clear();
            } else {
                Report(path, std::string(k), "expected a string");
            }
        } else if (k == "tag") {
            if (v.IsString()) go->tag = v.String();
            else Report(path, std::string(k), "expected a string");
        } else if (k == "layer") {
            if (v.IsWhole() && v.Int() >= 0 && v.Int() < 32) go->layer = static_cast<int>(v.Int());
            else Report(path, std::string(k), "expected a layer number 0..31");
        } else if (k == "active") {
            if (v.IsBool()) go->SetActive(v.Bool());
            else Report(path, std::string(k), "expected true or false");
        } else if (k == "transform") {
            if (!v.IsObject()) {
                Report(path, std::string(k), "expected an object with position, rotation and scale");
                continue;
            }
            Transform* t = go->transform();
            // Serves as parent for the readers below, so a bad value is logged as
            // "transform.position" and not just "position".
            const JsonReader transformReader(v, *this, ctx, path, "transform");
            for (std::size_t f = 0; f < v.size(); ++f) {
                const std::string_view key = v.members()[f].key;
                JsonReader r(v.members()[f].value, transformReader, key, -1);
                if (key == "position") ValueOps<Vector3>::Read(t->localPosition, r);
                else if (key == "rotation") ValueOps<Quaternion>::Read(t->localRotation, r);
                else if (key == "scale") ValueOps<Vector3>::Read(t->localScale, r);
                else r.Fail("unknown transform key (position, rotation, scale)");
            }
        } else if (k == "components" || k == "children" || (fromInstance && (k == "prefab" || k == "overrides"))) {
            // handled by the caller
        } else {
            Report(path, std::string(k), "unknown key of an object");
        }
    }
}

// Attaches components in list order but only queues their fields, since those may refer to objects
// not built yet. A bad entry is reported and skipped, and the ones after it are still added.
void Builder::AddComponents(GameObject* go, const JsonValue& list, Context* ctx, ObjectPath path) {
    if (!list.IsArray()) {
        Report(path, "components", "expected an array");
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonValue& entry = list[i];
        const JsonValue* typeValue = entry.Find("type");
        if (!typeValue || !typeValue->IsString()) {
            Report(path, "components[" + std::to_string(i) + "]", "expected an object with a \"type\" string");
            continue;
        }
        const std::string_view type = typeValue->String();
        Component* c = nullptr;
        if (type == "Transform") {
            // The object already has its Transform, so this entry adds no component and just
            // supplies fields for it.
            c = go->transform();
        } else {
            const TypeInfo* t = Registry::Find(type);
            if (!t || !t->isComponent()) {
                Report(path, "components[" + std::to_string(i) + "]", "unknown component type \"" + std::string(type) + "\"");
                continue;
            }
            auto made = t->Create();
            if (!made) {
                Report(path, "components[" + std::to_string(i) + "]",
                       "component type \"" + std::string(type) + "\" cannot be created from a file");
                continue;
            }
            c = made.get();
            detail::Internals::Attach(go, std::move(made));
        }
        m_pending.push_back({c->Control(), c, &entry, ctx, path, true});
    }
}

// Applies overrides keyed by "path" or "path:Type" relative to the instance, with "." for its
// root. Object properties change at once, while component fields are queued. The prefab's own
// fields were queued earlier, so the override is read last and wins: a prefab value of 3 is set
// first, then the override's 5.
void Builder::RecordOverrides(GameObject* instance, const JsonValue& overrides, Context* outer, ObjectPath path) {
    if (!overrides.IsObject()) {
        Report(path, "overrides", "expected an object");
        return;
    }
    // Only for finding the targets inside the instance. References in the overriding values
    // resolve in outer, the file that wrote them.
    Context local;
    local.rooted = true;
    local.root = instance;
    for (std::size_t m = 0; m < overrides.size(); ++m) {
        const std::string key(overrides.members()[m].key);
        const JsonValue* it = &overrides.members()[m].value;
        std::string objPath = key, type;
        if (auto colon = key.rfind(':'); colon != std::string::npos) {
            objPath = key.substr(0, colon);
            type = key.substr(colon + 1);
        }
        GameObject* target = FindObject(local, objPath);
        if (!target) {
            Report(path, "overrides." + key, "no object \"" + objPath + "\" in the prefab");
            continue;
        }
        if (!it->IsObject()) {
            Report(path, "overrides." + key, "expected an object");
            continue;
        }
        const std::string_view keyView = overrides.members()[m].key;
        // The node needs text that outlives the builder, so it takes the front part of the key in
        // the document; the local strings end with this loop turn.
        ObjectPath targetPath = objPath == "." ? path : Node(path, keyView.substr(0, objPath.size()));
        if (type.empty()) {
            for (const char* k : {"components", "children"})
                if (it->Find(k)) Report(path, "overrides." + key + "." + k, "cannot be overridden");
            ApplyObjectProps(target, *it, *outer, targetPath, false, true);
            continue;
        }
        Component* c = type == "Transform" ? target->transform() : FindComponent(target, type);
        if (!c) {
            Report(path, "overrides." + key, "the object has no " + type);
            continue;
        }
        m_pending.push_back({c->Control(), c, it, outer, targetPath, false});
    }
}

// Builds one described object and its children, and returns null when the object itself cannot be
// made. depth counts enclosing prefabs and level counts parents. A child that fails is left out,
// and its siblings are still built.
GameObject* Builder::Build(const JsonValue& desc, Transform* parent, Context* ctx, ObjectPath parentPath, int depth, int level) {
    if (!desc.IsObject()) {
        Report(parentPath, "", "expected an object description");
        return nullptr;
    }
    if (level >= kMaxChildDepth) {
        Report(parentPath, "children", "objects nest deeper than " + std::to_string(kMaxChildDepth) + " levels");
        return nullptr;
    }
    std::string_view name = "GameObject";
    if (const JsonValue* n = desc.Find("name"); n && n->IsString()) name = n->String();

    GameObject* go = nullptr;
    ObjectPath path = Node(parentPath, name);
    // Children listed beside a "prefab" key belong to the file that lists them, so their
    // references resolve in its context and not inside the prefab.
    Context* childCtx = ctx;
    if (const JsonValue* p = desc.Find("prefab")) {
        if (!p->IsString()) {
            Report(path, "prefab", "expected a resource path (a string)");
            return nullptr;
        }
        if (depth >= kMaxPrefabDepth) {
            Report(path, "prefab", "prefabs nest too deep (does a prefab contain itself?)");
            return nullptr;
        }
        // m_assets also holds this prefab, which keeps its document alive for queued fields after
        // the local pointer is gone.
        auto prefab = std::static_pointer_cast<Prefab>(LoadAsset(typeid(Prefab), p->String()));
        if (!prefab) {
            Report(path, "prefab", "missing or unreadable prefab \"" + std::string(p->String()) + "\"");
            return nullptr;
        }
        Context inner;
        inner.scene = m_scene;
        inner.rooted = true;
        // A separate context, so paths written in the prefab resolve below its own root wherever
        // the instance is placed.
        Context* innerCtx = NewContext(inner);
        go = Build(prefab->root(), parent, innerCtx, parentPath, depth + 1, level);
        if (!go) return nullptr;
        innerCtx->root = go;
        // Applies when the root description of a prefab or copy is itself an instance: its object
        // then serves as the root of both contexts.
        if (ctx->rooted && !ctx->root) ctx->root = go;
        // The name is copied because applying the properties may change it while logged problems
        // still use this node. A second node is made afterwards with the final name.
        path = NodeCopying(parentPath, go->name);
        ApplyObjectProps(go, desc, *ctx, path, true);
        path = NodeCopying(parentPath, go->name);
        if (const JsonValue* c = desc.Find("components")) AddComponents(go, *c, ctx, path);
        // Runs after the components above are attached, so an override can address them too, but
        // before the children listed here exist.
        if (const JsonValue* o = desc.Find("overrides")) RecordOverrides(go, *o, ctx, path);
    } else {
        go = GameObject::Create(std::string(name), Scene(m_scene));
        if (parent) go->transform()->SetParent(parent, false);
        if (ctx->rooted && !ctx->root) ctx->root = go;
        ApplyObjectProps(go, desc, *ctx, path, false);
        if (const JsonValue* c = desc.Find("components")) AddComponents(go, *c, ctx, path);
    }
    if (const JsonValue* ch = desc.Find("children")) {
        if (!ch->IsArray()) {
            Report(path, "children", "expected an array");
        } else {
            for (const JsonValue& child : *ch) Build(child, go->transform(), childCtx, path, depth, level + 1);
        }
    }
    return go;
}

// Second pass, run once the whole tree stands. The queue is read front to back, and that order
// lets an override replace the value its prefab set.
void Builder::ApplyFields() {
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        PendingFields& p = m_pending[i];
        // The component may have been destroyed since it was queued; the record is checked before
        // the raw pointer is used.
        if (!p.control->object) continue;
        const TypeInfo* t = Registry::TypeOf(p.component);
        if (!t) continue;
        void* instance = t->FromObject(p.component);
        const JsonValue& fields = *p.fields;
        JsonReader r(fields, *this, *p.ctx, p.objectPath, t->name());
        if (!fields.IsObject()) continue;
        for (std::size_t m = 0; m < fields.size(); ++m) {
            const JsonMember& member = fields.members()[m];
            if (p.skipType && member.key == "type") continue;
            JsonReader value(member.value, r, member.key, -1);
            BoundField b = t->BindField(instance, member.key);
            if (!b || b.part >= 0) {
                value.Fail("unknown field of " + t->name());
                continue;
            }
            // A runtime field is accepted only when a live object is being copied; in a scene or
            // prefab file it is reported and left as it was.
            if (b.field->runtime && !value.ReadsRuntime()) {
                value.Fail("runtime state of " + t->name() + ", not read from files");
                continue;
            }
            b.field->read(b.instance, value);
        }
    }
}

} // namespace

// Builds within one batch so that Awake/OnEnable wait for every field.
struct LoadRun {
    // The last scene texts read and their documents: a level that is played again (or
    // reloaded after a retry) skips parsing. The key is the whole text, so an edited
    // file is always parsed anew.
    static constexpr std::size_t kParsedKept = 2;

    // Keeps up to two parsed documents, the latest first. With A and B kept, loading B gives B, A;
    // loading C then gives C, B and drops A. A text that fails to parse is not kept.
    static std::shared_ptr<const JsonDocument> Parse(std::string_view text, JsonError& error) {
        static std::vector<std::shared_ptr<const JsonDocument>> kept; // most recent first
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i]->text() == text) {
                // Rotating just the first i + 1 entries moves the match to the front and keeps the
                // order of the others.
                std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return kept.front();
            }
        auto doc = JsonDocument::Parse(std::string(text), error);
        if (!doc) return nullptr;
        kept.insert(kept.begin(), doc);
        if (kept.size() > kParsedKept) kept.pop_back();
        return doc;
    }

    // Every check that can refuse the text comes before BeginBatch, so an early return does not
    // leave a batch open. The local pointer to the document keeps it alive during the build even
    // if the kept list drops it.
    static bool Text(std::string_view text, const std::string& label, Scene scene) {
        JsonError error;
        std::shared_ptr<const JsonDocument> parsed = Parse(text, error);
        if (!parsed) {
            Log::Error("scene file \"" + label + "\": " + error.Describe());
            return false;
        }
        const JsonValue& doc = parsed->root();
        const JsonValue* objects = doc.Find("objects");
        if (!objects || !objects->IsArray()) {
            Log::Error("scene file \"" + label + "\": expected an object with an \"objects\" array");
            return false;
        }
        if (!detail::FindScene(scene.handle())) {
            Log::Error("scene file \"" + label + "\": the target scene is not loaded");
            return false;
        }
        for (std::size_t m = 0; m < doc.size(); ++m)
            if (doc.members()[m].key != "objects")
                Log::Warning("scene file \"" + label + "\": unknown top-level key \"" + std::string(doc.members()[m].key) + "\"");
        detail::Internals::BeginBatch();
        Builder b(label, scene.handle());
        // Not rooted: paths start at the scene's root objects, which include any that were in the
        // scene before this load.
        Context* ctx = b.NewContext(Context{scene.handle(), false, nullptr, nullptr, nullptr});
        for (const JsonValue& o : *objects) b.Build(o, nullptr, ctx, nullptr, 0);
        b.ApplyFields();
        detail::Internals::EndBatch();
        // True even when some objects or fields were reported and skipped; false means that
        // building did not start.
        return true;
    }
};

bool SceneLoader::LoadText(std::string_view text, const std::string& label, Scene scene) {
    return LoadRun::Text(text, label, scene);
}

bool SceneLoader::LoadFile(const std::string& filePath, Scene scene) {
    std::string text;
    if (!Resources::ReadFile(filePath, text)) {
        Log::Error("scene file \"" + filePath + "\": cannot be read");
        return false;
    }
    return LoadText(text, filePath, scene);
}

namespace {
// Shared by prefab instances and copies. The two tables are null for a prefab; for a copy they
// must live until this returns, since the context points to them.
GameObject* BuildInstance(const JsonValue& root, const std::string& label, Transform* parent, Scene scene,
                          std::vector<std::shared_ptr<ObjectControl>>* externals,
                          std::vector<std::shared_ptr<const void>>* assets) {
    // The parent's scene wins over the one passed in, and a scene that is not loaded gives way to
    // the active one.
    std::uint32_t handle = parent ? parent->gameObject()->scene().handle() : scene.handle();
    if (!detail::FindScene(handle)) handle = detail::ActiveOrDefault().handle;
    detail::Internals::BeginBatch();
    Builder b(label, handle);
    Context c;
    c.scene = handle;
    c.rooted = true;
    c.externals = externals;
    c.assets = assets;
    // Having a table of outside objects marks the source as a live object, which lets runtime
    // fields be read.
    c.copy = externals != nullptr;
    Context* ctx = b.NewContext(c);
    GameObject* go = b.Build(root, parent, ctx, nullptr, 0);
    if (go) b.ApplyFields();
    // Reached on failure as well, so each BeginBatch gets its EndBatch; the error is logged after
    // that.
    detail::Internals::EndBatch();
    if (!go) Log::Error("Instantiate: \"" + label + "\" has no object that can be built");
    return go;
}
} // namespace

GameObject* SceneLoader::Instantiate(const Prefab& prefab, Transform* parent, Scene scene) {
    return BuildInstance(prefab.root(), prefab.label(), parent, scene, nullptr, nullptr);
}

namespace {

// Writes a live subtree as an object description; references into the subtree become paths,
// references to outside objects and assets go through tables.
class CloneWriter final : public ValueWriter {
public:
    // Filled while the description is written and read while the copy is built. An outside object
    // is held by its record, which does not keep it alive; an asset is held by a shared pointer,
    // which does.
    struct Tables {
        const GameObject* root;
        std::vector<std::shared_ptr<ObjectControl>> externals;
        std::vector<std::shared_ptr<const void>> assets;
    };
    CloneWriter(json& v, Tables& t) : m_v(v), m_t(t) {}

    void WriteNull() override { m_v = nullptr; }
    void WriteBool(bool v) override { m_v = v; }
    void WriteInt(long long v) override { m_v = v; }
    void WriteDouble(double v) override { m_v = v; }
    void WriteString(const std::string& v) override { m_v = v; }
    // A float widens to double without loss, so finite values come back the same in the copy.
    void WriteFloats(const float* v, int n) override {
        m_v = json::array();
        for (int i = 0; i < n; ++i) m_v.push_back(v[i]);
    }
    // A target inside the copied subtree is written as a path, so the copy refers to its own
    // counterpart: the Collider on Hand below Arm becomes "Arm/Hand:Collider", and the root object
    // becomes ".". A target outside goes through the table and stays shared. A null or destroyed
    // target becomes null.
    void WriteObject(const Object* o) override {
        if (!o || !o->Control()->object) {
            m_v = nullptr;
            return;
        }
        const GameObject* go = dynamic_cast<const GameObject*>(o);
        const Component* comp = dynamic_cast<const Component*>(o);
        if (comp) go = comp->gameObject();
        if (go && go->transform()->IsChildOf(m_t.root->transform())) {
            std::string path = ".";
            if (go != m_t.root) {
                path.clear();
                // Climbs towards the root and puts each name in front of the path, first "Hand",
                // then "Arm/Hand". The root's own name is left out, as FindObject starts below it.
                for (const Transform* t = go->transform(); t != m_t.root->transform(); t = t->parent())
                    path = path.empty() ? t->gameObject()->name : t->gameObject()->name + "/" + path;
            }
            if (comp) {
                const TypeInfo* ti = Registry::TypeOf(comp);
                if (ti) {
                    m_v = path + ":" + ti->name();
                    return;
                }
            } else {
                m_v = path;
                return;
            }
        }
        // The index is taken after the push, so the first entry is {"$external": 0}. The same
        // object referenced twice gets two entries.
        m_t.externals.push_back(o->Control());
        m_v = json{{"$external", m_t.externals.size() - 1}};
    }
    void WriteAsset(std::shared_ptr<const void> asset) override {
        if (!asset) {
            m_v = nullptr;
            return;
        }
        m_t.assets.push_back(std::move(asset));
        m_v = json{{"$asset", m_t.assets.size() - 1}};
    }
    void BeginArray() override { m_v = json::array(); }
    ValueWriter& AppendElement() override {
        if (!m_v.is_array()) m_v = json::array();
        m_v.push_back(nullptr);
        m_children.push_back(std::make_unique<CloneWriter>(m_v.back(), m_t));
        return *m_children.back();
    }
    void BeginObject() override {
        // Members already present are kept, which lets Member call this each time; BeginArray, by
        // contrast, starts empty.
        if (!m_v.is_object()) m_v = json::object();
    }
    ValueWriter& Member(const std::string& key) override {
        BeginObject();
        m_children.push_back(std::make_unique<CloneWriter>(m_v[key], m_t));
        return *m_children.back();
    }

private:
    json& m_v;
    Tables& m_t;
    // json keeps its elements in place only until the next push; members are written at once.
    std::vector<std::unique_ptr<CloneWriter>> m_children;
};

// Writes an object and its subtree in the format that Build reads, parents before children.
// Objects and components marked for destruction are left out.
json Describe(const GameObject* go, CloneWriter::Tables& t) {
    json d = json::object();
    d["name"] = go->name;
    d["tag"] = go->tag;
    d["layer"] = go->layer;
    // The object's own flag, not the state it gets from its parents, since the copy may be placed
    // under another parent.
    d["active"] = go->activeSelf();
    const Transform* tr = go->transform();
    Vector3 e = tr->localRotation.eulerAngles();
    d["transform"] = {{"position", {tr->localPosition.x, tr->localPosition.y, tr->localPosition.z}},
                      {"rotation", {e.x, e.y, e.z}},
                      {"scale", {tr->localScale.x, tr->localScale.y, tr->localScale.z}}};
    json comps = json::array();
    for (const auto& c : go->components()) {
        // The Transform is covered by the "transform" key above, and each object gets its own from
        // Create.
        if (c.get() == tr || c->IsDestroyRequested()) continue;
        const TypeInfo* ti = Registry::TypeOf(c.get());
        if (!ti || !ti->isComponent()) {
            Log::Warning(std::string("Instantiate: a component of \"") + go->name + "\" is not registered and is not copied");
            continue;
        }
        json entry = json::object();
        {
            CloneWriter w(entry, t);
            ti->WriteFields(ti->FromObject(c.get()), w);
        }
        // Set after the fields, so the type name stands even if a field is also called "type";
        // ApplyFields skips this key.
        entry["type"] = ti->name();
        comps.push_back(std::move(entry));
    }
    d["components"] = std::move(comps);
    json children = json::array();
    for (const Transform* ch : tr->children())
        if (!ch->IsDestroyRequested()) children.push_back(Describe(ch->gameObject(), t));
    d["children"] = std::move(children);
    return d;
}

} // namespace

// Copies a live object by describing it and building the description. The description is complete
// before the first new object is made, so a parent inside the original's own subtree does not make
// the copy include itself.
GameObject* SceneLoader::Clone(const GameObject* original, Transform* parent, Scene scene) {
    if (!original || !original->Control()->object) {
        Log::Error("Instantiate: the original object is null or destroyed");
        return nullptr;
    }
    CloneWriter::Tables t{original, {}, {}};
    const std::string label = "copy of " + original->name;
    // Held until the build returns, because the queued fields point into its document.
    auto desc = Prefab::FromJson(Describe(original, t), label);
    return BuildInstance(desc->root(), label, parent, scene, &t.externals, &t.assets);
}

} // namespace engine
