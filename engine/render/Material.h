#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Vector4.h"

namespace engine {

// Shader program names and the device's shading capability. The backend fills the warm-up.
class Shader {
public:
    // Compiles every known shader variant ahead of use; a no-op until a backend installs itself.
    static void WarmupAllShaders();
    static void SetWarmupHandler(std::function<void()> handler);
    static int warmupCount(); // how often WarmupAllShaders ran (diagnostics and tests)
    static inline int globalMaximumLOD = INT_MAX;

    // Values every material sees when it does not set the property itself (the curved world's
    // pivot, for one). A vector never set reads as zero.
    static void SetGlobalVector(const std::string& property, const Vector4& value);
    static Vector4 GetGlobalVector(const std::string& property);
    static void SetGlobalFloat(const std::string& property, float value);
    static float GetGlobalFloat(const std::string& property);
    static bool HasGlobal(const std::string& property);
    static void ClearGlobals();
};

// Named shader values. A Material is shared by every renderer that holds it; a copy made with
// the copy constructor is an independent instance. Reading a property that was never set
// gives zero (clear for colours, empty for textures).
class Material {
public:
    std::string name;
    // -1 takes the shader's queue (2000, or 3000 for shaders whose name contains "Transparent").
    int renderQueue = -1;

    // The shader table's default shader (ShaderTable::Default).
    Material();
    explicit Material(std::string shaderName);
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    const std::string& shader() const { return m_shader; }
    void SetShader(std::string shaderName);
    int GetRenderQueue() const;

    void SetFloat(const std::string& property, float value);
    float GetFloat(const std::string& property) const;
    void SetInt(const std::string& property, int value) { SetFloat(property, static_cast<float>(value)); }
    int GetInt(const std::string& property) const;
    void SetColor(const std::string& property, const Color& value);
    Color GetColor(const std::string& property) const;
    void SetVector(const std::string& property, const Vector4& value);
    Vector4 GetVector(const std::string& property) const;
    // Textures are named by resource path; the backend resolves them.
    void SetTexture(const std::string& property, const std::string& texture);
    std::string GetTexture(const std::string& property) const;
    bool HasProperty(const std::string& property) const;

    Color color() const { return GetColor("_Color"); }
    void SetColorMain(const Color& c) { SetColor("_Color", c); }

    // Rises on every change, so a backend can tell when to upload again.
    std::uint64_t version() const { return m_version; }
    const std::map<std::string, float>& floats() const { return m_floats; }
    const std::map<std::string, Color>& colors() const { return m_colors; }
    const std::map<std::string, Vector4>& vectors() const { return m_vectors; }
    const std::map<std::string, std::string>& textures() const { return m_textures; }

    // A material file (JSON): {"name", "shader", "renderQueue", "floats": {..}, "colors":
    // {"_Color": [r, g, b, a]}, "vectors": {..}, "textures": {..}}. Null with `error` set
    // (naming the file) when it cannot be read.
    static std::shared_ptr<Material> LoadFromFile(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<Material> FromJsonText(const std::string& text, const std::string& source,
                                                  std::string* error = nullptr);

private:
    std::string m_shader;
    std::map<std::string, float> m_floats;
    std::map<std::string, Color> m_colors;
    std::map<std::string, Vector4> m_vectors;
    std::map<std::string, std::string> m_textures;
    std::uint64_t m_version = 1;
};

// Per-renderer values laid over its materials without copying them (animated properties).
class MaterialPropertyBlock {
public:
    void SetFloat(const std::string& property, float value) { m_floats[property] = value; }
    void SetColor(const std::string& property, const Color& value) { m_colors[property] = value; }
    bool TryGetFloat(const std::string& property, float& out) const;
    bool TryGetColor(const std::string& property, Color& out) const;
    bool isEmpty() const { return m_floats.empty() && m_colors.empty(); }
    void Clear() {
        m_floats.clear();
        m_colors.clear();
    }
    const std::map<std::string, float>& floats() const { return m_floats; }
    const std::map<std::string, Color>& colors() const { return m_colors; }

private:
    std::map<std::string, float> m_floats;
    std::map<std::string, Color> m_colors;
};

} // namespace engine
