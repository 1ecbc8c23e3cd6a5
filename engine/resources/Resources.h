#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

// Assets by resource path: a path relative to the assets dir ("prefabs/Hammer",
// "Sound/Music/Song_01"), with or without its extension. A path is looked up in the assets
// dir first, then in the generated dir (assets made at build time). Loaded assets are cached
// until Unload. Paths that are absolute or climb out with ".." are refused.
class Resources {
public:
    template <typename T> using Loader = std::function<std::shared_ptr<T>(const std::string& filePath)>;

    // Replaces the assets dir (tests); an empty string restores the built-in one.
    static void SetRoot(const std::string& dir);
    static const std::string& Root();
    static void SetGeneratedRoot(const std::string& dir);
    static const std::string& GeneratedRoot();

    // Registers how files with these extensions (".wav") become a T. A loader returns null
    // on a bad file, after logging one line that names the file and what is wrong.
    template <typename T> static void RegisterLoader(std::vector<std::string> extensions, Loader<T> loader) {
        RegisterUntyped(typeid(T), typeid(T).name(), std::move(extensions),
                        [loader = std::move(loader)](const std::string& f) -> std::shared_ptr<void> { return loader(f); });
    }

    // The cached or newly loaded asset; empty (and one log line) when missing or unreadable.
    template <typename T> static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(LoadUntyped(typeid(T), path, true));
    }
    static std::shared_ptr<void> LoadUntyped(std::type_index type, std::string_view path, bool logMissing);
    static bool HasLoader(std::type_index type);

    // Drops the cached assets of this path (every type); holders keep their copies.
    static void Unload(std::string_view path);
    static void UnloadAll();
    // Told the path of each Unload, and an empty path for UnloadAll, so that copies made from an
    // asset elsewhere (a picture on the GPU) can go with it.
    using UnloadListener = std::function<void(std::string_view path)>;
    static int AddUnloadListener(UnloadListener listener);
    static void RemoveUnloadListener(int id);
    // The resource path an asset was loaded from; empty when it did not come from here.
    static std::string PathOf(const void* asset);

    // The full path of an existing file under the assets dir, then the generated dir; empty
    // when neither holds it or the path is not a safe relative path.
    static std::string ResolveFile(std::string_view relativePath);
    static bool IsSafeRelativePath(std::string_view relativePath);
    // The inverse of ResolveFile: the file's path relative to the assets dir or the generated
    // dir (the one that holds it), so that it can be resolved again; empty when neither does.
    static std::string RelativePathOf(const std::string& file);
    // Whole file into `out`; false when it cannot be read.
    static bool ReadFile(const std::string& filePath, std::string& out);

private:
    static void RegisterUntyped(std::type_index type, const char* typeName, std::vector<std::string> extensions,
                                std::function<std::shared_ptr<void>(const std::string&)> loader);
};

// A text file as it is.
class TextAsset {
public:
    std::string text;
};

} // namespace engine
