/*
 * Turns resource paths into files and files into shared, cached assets. Loaders are registered per
 * type; a load looks in the cache, checks the path, searches the assets dir and then the generated
 * dir, and runs the type's loader on the file found. The cache, the loaders, the reverse map from
 * asset to path and the unload listeners share one Store. Unloading empties the maps first and
 * then tells the listeners.
 */
#include "engine/resources/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "engine/core/Log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

struct LoaderEntry {
    std::string typeName;
    std::vector<std::string> extensions;
    std::function<std::shared_ptr<void>(const std::string&)> load;
};

struct Store {
    std::string root = VORLEN_ASSETS_DIR;
    std::string generated = VORLEN_GENERATED_DIR;
    std::unordered_map<std::type_index, LoaderEntry> loaders;
    // Keyed by type as well as path, so one path can be loaded as two types side by side.
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache;
    // Keyed by the asset's address, so an entry must go when its asset leaves the cache; otherwise
    // a later object at that address would be given the old path.
    std::unordered_map<const void*, std::string> paths;
    std::vector<std::pair<int, Resources::UnloadListener>> unloadListeners;
    int nextListener = 1;
};

// Built on first use, because loaders register during static initialisation, when a plain global
// might not exist yet.
Store& S() {
    static Store s;
    return s;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The full path of `rel` in `dir`, or empty when it is no regular file, cannot be resolved or
// really lies elsewhere. An empty `dir` holds nothing.
std::string FileIn(const std::string& dir, std::string_view rel) {
    if (dir.empty()) return {};
    fs::path p = fs::path(dir) / fs::path(std::string(rel));
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return {};
    // A link inside the folder must not lead out of it.
    fs::path base = fs::canonical(dir, ec);
    if (ec) return {};
    fs::path real = fs::canonical(p, ec);
    if (ec) return {};
    // Compares whole path components, so with base /a/b the file /a/bc/x fails at "bc", where a
    // plain text prefix would match. All of base must be used up for the file to be inside.
    auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    if (b != base.end()) return {};
    return p.string();
}

} // namespace

// Leaves the cache alone: paths already loaded keep returning the same asset until they are
// unloaded.
void Resources::SetRoot(const std::string& dir) { S().root = dir.empty() ? std::string(VORLEN_ASSETS_DIR) : dir; }
const std::string& Resources::Root() { return S().root; }
void Resources::SetGeneratedRoot(const std::string& dir) {
    S().generated = dir.empty() ? std::string(VORLEN_GENERATED_DIR) : dir;
}
const std::string& Resources::GeneratedRoot() { return S().generated; }

bool Resources::IsSafeRelativePath(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string_view::npos ||
        rel.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The bound includes rel.size() so that a trailing slash is caught: for "a/", start becomes 2,
    // the segment is empty and the path is refused. "a/b" passes through "a" and "b" and leaves at
    // the break.
    while (start <= rel.size()) {
        std::size_t slash = rel.find('/', start);
        std::string_view seg = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string Resources::ResolveFile(std::string_view rel) {
    if (!IsSafeRelativePath(rel)) return {};
    std::string f = FileIn(S().root, rel);
    if (f.empty()) f = FileIn(S().generated, rel);
    return f;
}

std::string Resources::RelativePathOf(const std::string& file) {
    std::error_code ec;
    // Links and ".." are resolved on both sides before comparing, so the same file is recognised
    // however its path was written.
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return {};
    for (const std::string* dir : {&S().root, &S().generated}) {
        if (dir->empty()) continue;
        const fs::path base = fs::weakly_canonical(*dir, ec);
        if (ec) continue;
        auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
        // `r` at the end means the file is the folder itself, which has no relative path.
        if (b != base.end() || r == real.end()) continue;
        const std::string rel = real.lexically_relative(base).generic_string();
        // The result is returned only if ResolveFile finds a file for it again.
        if (IsSafeRelativePath(rel) && !ResolveFile(rel).empty()) return rel;
    }
    return {};
}

// Leaves `out` untouched on failure.
bool Resources::ReadFile(const std::string& filePath, std::string& out) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

void Resources::RegisterUntyped(std::type_index type, const char* typeName, std::vector<std::string> extensions,
                                std::function<std::shared_ptr<void>(const std::string&)> loader) {
    // Registering a type again replaces its loader; assets already cached stay.
    auto& e = S().loaders[type];
    e.typeName = typeName;
    e.extensions = std::move(extensions);
    e.load = std::move(loader);
}

bool Resources::HasLoader(std::type_index type) { return S().loaders.count(type) != 0; }

std::shared_ptr<void> Resources::LoadUntyped(std::type_index type, std::string_view path, bool logMissing) {
    Store& s = S();
    // The path is used as the caller wrote it, so "notes" and "notes.txt" are cached as separate
    // entries even when they lead to one file.
    auto key = std::make_pair(type, std::string(path));
    if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
    auto lit = s.loaders.find(type);
    if (lit == s.loaders.end()) {
        if (logMissing) Log::Error("Resources: no loader for the type of \"" + std::string(path) + "\"");
        return nullptr;
    }
    const LoaderEntry& loader = lit->second;
    if (!IsSafeRelativePath(path)) {
        if (logMissing) Log::Error("Resources: refused path \"" + std::string(path) + "\" (not a relative path inside the assets)");
        return nullptr;
    }
    std::string file;
    // A path that already ends in one of the loader's extensions is tried as it stands first; if
    // no such file exists, the search below still appends extensions to it.
    for (const auto& ext : loader.extensions)
        if (EndsWith(path, ext)) {
            file = ResolveFile(path);
            break;
        }
    // The folder outranks the extension: with .txt before .json, an x.json in the assets dir wins
    // over an x.txt in the generated dir.
    for (const std::string* dir : {&s.root, &s.generated}) {
        if (!file.empty()) break;
        for (const auto& ext : loader.extensions) {
            file = FileIn(*dir, std::string(path) + ext);
            if (!file.empty()) break;
        }
    }
    if (file.empty()) {
        if (logMissing) Log::Error("Resources: missing resource \"" + std::string(path) + "\"");
        return nullptr;
    }
    std::shared_ptr<void> asset = loader.load(file);
    // Failures are not cached, so the next request tries the file again.
    if (!asset) return nullptr;
    s.cache[key] = asset;
    s.paths[asset.get()] = std::string(path);
    return asset;
}

void Resources::Unload(std::string_view path) {
    Store& s = S();
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        if (it->first.second == path) {
            // Goes before the cache entry, which supplies the address to look up.
            s.paths.erase(it->second.get());
            it = s.cache.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, listener] : s.unloadListeners) listener(path);
}

void Resources::UnloadAll() {
    S().cache.clear();
    S().paths.clear();
    for (const auto& [id, listener] : S().unloadListeners) listener({});
}

// Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
int Resources::AddUnloadListener(UnloadListener listener) {
    const int id = S().nextListener++;
    S().unloadListeners.emplace_back(id, std::move(listener));
    return id;
}

void Resources::RemoveUnloadListener(int id) {
    auto& l = S().unloadListeners;
    std::erase_if(l, [id](const auto& entry) { return entry.first == id; });
}

std::string Resources::PathOf(const void* asset) {
    auto& p = S().paths;
    auto it = p.find(asset);
    return it == p.end() ? std::string() : it->second;
}

namespace {
// The initialiser registers the text loader at program start; the comma expression only gives the
// constant a value. For a path without an extension the order counts, .txt being tried first.
const bool kTextLoader = (Resources::RegisterLoader<TextAsset>({".txt", ".json", ".chart", ".csv", ".md"},
                                                               [](const std::string& file) -> std::shared_ptr<TextAsset> {
                                                                   auto t = std::make_shared<TextAsset>();
                                                                   if (!Resources::ReadFile(file, t->text)) {
                                                                       Log::Error("Resources: cannot read \"" + file + "\"");
                                                                       return nullptr;
                                                                   }
                                                                   return t;
                                                               }),
                          true);
} // namespace

} // namespace engine
