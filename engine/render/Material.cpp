/*
 * Stores named shader values at three levels: process-wide globals, a material's own properties,
 * and the block laid over a renderer's materials. A material file goes from the registered loader
 * through LoadFromFile to FromJsonText, which checks each value before storing it and gives up at
 * the first bad one. The globals, the warm-up handler and its counter are static state shared by
 * the whole process. Only materials carry a version, so a change to a global or a block has to be
 * noticed some other way.
 */
#include "engine/render/Material.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/render/ShaderTable.h"
#include "engine/resources/Resources.h"

namespace engine {
namespace {

// A function-local static is built on first use, so a handler can be installed even from another
// file's static initialiser. G() below works the same way.
std::function<void()>& WarmupHandler() {
    static std::function<void()> h;
    return h;
}
int g_warmups = 0;

// The two maps are independent: one name can hold a vector and a float at once, and each getter
// looks only in its own map.
struct Globals {
    std::map<std::string, Vector4> vectors;
    std::map<std::string, float> floats;
};
Globals& G() {
    static Globals g;
    return g;
}

// Reads n numbers, or n - 1 with the last slot of `out` left as the caller preset it. With n = 4,
// [1, 0, 0] fills three slots and keeps the fourth. On false, `out` may already be partly
// overwritten.
bool ReadNumbers(const nlohmann::json& v, float* out, int n) {
    if (!v.is_array() || static_cast<int>(v.size()) < n - 1 || static_cast<int>(v.size()) > n) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
        // A valid JSON number such as 1e39 is beyond the range of float and becomes infinity, so
        // the check comes after the conversion.
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// The lambda runs while statics are initialised, which registers the loader without a call from
// elsewhere. The constant exists only to trigger it.
[[maybe_unused]] const bool g_registered = [] {
    Resources::RegisterLoader<Material>({".mat", ".json"}, [](const std::string& file) -> std::shared_ptr<Material> {
        std::string error;
        auto m = Material::LoadFromFile(file, &error);
        if (!m) Log::Error(error);
        return m;
    });
    return true;
}();

} // namespace

// The count rises even when no handler is installed, so it tells how often warm-up was asked for,
// not how often anything was compiled.
void Shader::WarmupAllShaders() {
    ++g_warmups;
    if (WarmupHandler()) WarmupHandler()();
}
void Shader::SetWarmupHandler(std::function<void()> handler) { WarmupHandler() = std::move(handler); }
int Shader::warmupCount() { return g_warmups; }

void Shader::SetGlobalVector(const std::string& p, const Vector4& v) { G().vectors[p] = v; }
Vector4 Shader::GetGlobalVector(const std::string& p) {
    auto it = G().vectors.find(p);
    return it == G().vectors.end() ? Vector4::zero() : it->second;
}
void Shader::SetGlobalFloat(const std::string& p, float v) { G().floats[p] = v; }
float Shader::GetGlobalFloat(const std::string& p) {
    auto it = G().floats.find(p);
    return it == G().floats.end() ? 0.0f : it->second;
}
// The getters return zero for a missing name, so this is the way to tell an unset global from one
// set to zero.
bool Shader::HasGlobal(const std::string& p) { return G().vectors.count(p) || G().floats.count(p); }
void Shader::ClearGlobals() {
    G().vectors.clear();
    G().floats.clear();
}

Material::Material() : m_shader(ShaderTable::Default().name) {}

Material::Material(std::string shaderName) : m_shader(std::move(shaderName)) {}

// The version is deliberately absent from the list: the copy starts at 1 again, whatever the
// source had reached. A material named "Rock" gives "Rock (Instance)", and a copy of that copy
// gets the suffix twice.
Material::Material(const Material& o)
    : name(o.name + " (Instance)"),
      renderQueue(o.renderQueue),
      m_shader(o.m_shader),
      m_floats(o.m_floats),
      m_colors(o.m_colors),
      m_vectors(o.m_vectors),
      m_textures(o.m_textures) {}

void Material::SetShader(std::string shaderName) {
    m_shader = std::move(shaderName);
    ++m_version;
}

// Any negative renderQueue counts as unset, not just -1. The name search is case-sensitive:
// "Unlit/Transparent" gives 3000, "Unlit/transparent" gives 2000.
int Material::GetRenderQueue() const {
    if (renderQueue >= 0) return renderQueue;
    return m_shader.find("Transparent") != std::string::npos ? 3000 : 2000;
}

// Like the other setters, this raises the version even when the value stays the same.
void Material::SetFloat(const std::string& p, float v) {
    m_floats[p] = v;
    ++m_version;
}
float Material::GetFloat(const std::string& p) const {
    auto it = m_floats.find(p);
    return it == m_floats.end() ? 0.0f : it->second;
}
// Integers are stored as floats, so the value is rounded rather than cut off: 2.9999 reads as 3.
// Above 16777216 a float can't hold every integer exactly.
int Material::GetInt(const std::string& p) const { return static_cast<int>(std::lround(GetFloat(p))); }
void Material::SetColor(const std::string& p, const Color& v) {
    m_colors[p] = v;
    ++m_version;
}
Color Material::GetColor(const std::string& p) const {
    auto it = m_colors.find(p);
    return it == m_colors.end() ? Color::clear() : it->second;
}
void Material::SetVector(const std::string& p, const Vector4& v) {
    m_vectors[p] = v;
    ++m_version;
}
Vector4 Material::GetVector(const std::string& p) const {
    auto it = m_vectors.find(p);
    return it == m_vectors.end() ? Vector4::zero() : it->second;
}
void Material::SetTexture(const std::string& p, const std::string& t) {
    m_textures[p] = t;
    ++m_version;
}
std::string Material::GetTexture(const std::string& p) const {
    auto it = m_textures.find(p);
    return it == m_textures.end() ? std::string() : it->second;
}
bool Material::HasProperty(const std::string& p) const {
    return m_floats.count(p) || m_colors.count(p) || m_vectors.count(p) || m_textures.count(p);
}

std::shared_ptr<Material> Material::LoadFromFile(const std::string& path, std::string* error) {
    std::string text;
    if (!Resources::ReadFile(path, text)) {
        if (error) *error = path + ": cannot be read";
        return nullptr;
    }
    return FromJsonText(text, path, error);
}

std::shared_ptr<Material> Material::FromJsonText(const std::string& text, const std::string& source,
                                                 std::string* error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<Material> {
        if (error) *error = source + ": " + what;
        return nullptr;
    };
    // With exceptions turned off, bad text yields a discarded value, which is tested before
    // anything else.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("not valid JSON");
    if (!j.is_object()) return fail("expected an object at the top");
    std::string shader(ShaderTable::Default().name);
    if (j.contains("shader")) {
        if (!j["shader"].is_string() || j["shader"].get<std::string>().empty())
            return fail("\"shader\" must be a non-empty string");
        shader = j["shader"].get<std::string>();
    }
    // From here on a failure drops the half-filled material, so a caller gets a complete one or
    // null.
    auto m = std::make_shared<Material>(shader);
    if (j.contains("name")) {
        if (!j["name"].is_string()) return fail("\"name\" must be a string");
        m->name = j["name"].get<std::string>();
    } else {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
        // string. "materials/Rock.v2.mat" becomes "Rock.v2.mat" and then "Rock", cut at the first
        // dot.
        std::string base = source.substr(source.find_last_of("/\\") + 1);
        m->name = base.substr(0, base.find('.'));
    }
    if (j.contains("renderQueue")) {
        if (!j["renderQueue"].is_number_integer()) return fail("\"renderQueue\" must be an integer");
        m->renderQueue = j["renderQueue"].get<int>();
    }
    for (const char* section : {"floats", "colors", "vectors", "textures"}) {
        if (!j.contains(section)) continue;
        const auto& s = j[section];
        if (!s.is_object()) return fail(std::string("\"") + section + "\" must be an object");
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string where = std::string(section) + " \"" + it.key() + "\"";
            std::string sec = section;
            if (sec == "floats") {
                // The test is made on the float: 1e39 is finite as a double but not once narrowed.
                if (!it->is_number() || !std::isfinite(static_cast<float>(it->get<double>()))) return fail(where + ": expected a number");
                m->SetFloat(it.key(), it->get<float>());
            } else if (sec == "colors") {
                // Alpha is preset to 1, so a colour given as [r, g, b] is opaque. A vector's
                // missing w is 0 instead.
                float c[4] = {0, 0, 0, 1};
                if (!ReadNumbers(*it, c, 4)) return fail(where + ": expected [r, g, b] or [r, g, b, a]");
                m->SetColor(it.key(), {c[0], c[1], c[2], c[3]});
            } else if (sec == "vectors") {
                float v[4] = {0, 0, 0, 0};
                if (!ReadNumbers(*it, v, 4)) return fail(where + ": expected [x, y, z] or [x, y, z, w]");
                m->SetVector(it.key(), {v[0], v[1], v[2], v[3]});
            } else {
                if (!it->is_string()) return fail(where + ": expected a texture path");
                m->SetTexture(it.key(), it->get<std::string>());
            }
        }
    }
    return m;
}

// `out` stays untouched when the property is absent, so a caller can preset it with the material's
// value and let the block replace it.
bool MaterialPropertyBlock::TryGetFloat(const std::string& p, float& out) const {
    auto it = m_floats.find(p);
    if (it == m_floats.end()) return false;
    out = it->second;
    return true;
}
bool MaterialPropertyBlock::TryGetColor(const std::string& p, Color& out) const {
    auto it = m_colors.find(p);
    if (it == m_colors.end()) return false;
    out = it->second;
    return true;
}

} // namespace engine
