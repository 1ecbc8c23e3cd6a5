#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "engine/core/Log.h"
#include "game/persistence/CloudManager.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

// Stored values: the first byte picks what the rest is. 0: a stored long's decimal text.
// 1: a whole prefs.db image. 2: a whole cloud.db image. Each store opens the damaged image,
// reads every value, writes one and saves; it must never crash, and it always ends up with a
// file it can write (moved aside and started afresh when the image is damaged).
namespace {

// A folder of this process, removed again when it exits.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
        path = std::filesystem::temp_directory_path() / ("vorlen-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path Scratch() {
    static const ScratchDir dir;
    return dir.path;
}

void Reset(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
}

void WriteImage(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path dir = Scratch();
    switch (data[0] % 3) {
    case 0: {
        const auto v = CloudManager::ParseLong(rest);
        if (v && CloudManager::ParseLong(std::to_string(*v)) != v) __builtin_trap();
        break;
    }
    case 1: {
        Reset(dir / "data");
        WriteImage(dir / "data" / SqlitePrefs::fileName, rest);
        SqlitePrefs prefs(dir / "data");
        for (const std::string& key : prefs.Keys()) {
            (void)prefs.GetInt(key);
            (void)prefs.GetFloat(key);
            (void)prefs.GetString(key);
        }
        prefs.SetInt("fuzz", 1);
        if (!prefs.Save() || prefs.GetInt("fuzz") != 1) __builtin_trap();
        break;
    }
    default: {
        Reset(dir / "cloud");
        Reset(dir / "device");
        WriteImage(dir / "cloud" / SqliteCloudStore::fileName, rest);
        SqliteCloudStore cloud(dir / "device", dir / "cloud");
        for (const std::string& key : cloud.Keys()) {
            (void)cloud.GetDouble(key);
            (void)cloud.GetLong(key);
            (void)cloud.GetBool(key);
            (void)cloud.GetString(key);
        }
        cloud.SetLong("fuzz", 1);
        if (!cloud.Synchronize() || cloud.GetLong("fuzz") != 1) __builtin_trap();
        break;
    }
    }
    return 0;
}
