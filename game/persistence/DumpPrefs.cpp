/*
 * Turns the local preferences and the cloud values into one JSON object that can be read outside
 * the game. The kind the store reports for a key picks the getter, so a value appears with its
 * stored type. PrintPrefs hands the installed platform's stores to DumpPrefs and prints the
 * result.
 */
#include "game/persistence/DumpPrefs.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/CloudStore.h"
#include "platform/Platform.h"
#include "platform/Prefs.h"

namespace {

// JSON has no NaN or infinity; such values are shown as their text.
nlohmann::json Number(double d) {
    if (std::isfinite(d)) return d;
    // Left as numbers, all three would be dumped as null and could not be told apart.
    return std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf");
}

} // namespace

nlohmann::json DumpPrefs(const IPrefs* prefs, const ICloudStore* cloud) {
    nlohmann::json local = nlohmann::json::object();
    if (prefs) {
        for (const std::string& key : prefs->Keys()) {
            switch (prefs->KindOf(key)) {
            case IPrefs::Kind::integer: local[key] = prefs->GetInt(key, 0); break;
            // The float is widened to double, so a stored 0.1f shows as 0.10000000149011612.
            case IPrefs::Kind::floating: local[key] = Number(prefs->GetFloat(key, 0.0f)); break;
            case IPrefs::Kind::text: local[key] = prefs->GetString(key, ""); break;
            case IPrefs::Kind::none: break;
            }
        }
    }
    nlohmann::json remote = nlohmann::json::object();
    if (cloud) {
        for (const std::string& key : cloud->Keys()) {
            switch (cloud->KindOf(key)) {
            case ICloudStore::Kind::floating: remote[key] = Number(cloud->GetDouble(key)); break;
            case ICloudStore::Kind::integer: remote[key] = cloud->GetLong(key); break;
            case ICloudStore::Kind::flag: remote[key] = cloud->GetBool(key); break;
            case ICloudStore::Kind::text: remote[key] = cloud->GetString(key); break;
            case ICloudStore::Kind::none: break;
            }
        }
    }
    // Each inner pair starts with a string, so the library builds an object here, not an array.
    return {{"local", local}, {"cloud", remote}};
}

int PrintPrefs() {
    // Comes before the dump, which asks the cloud store for its keys.
    if (Platform::cloud) Platform::cloud->Initialize();
    // Texts that are not valid UTF-8 get replacement characters instead of failing the dump.
    const std::string text =
        DumpPrefs(Platform::prefs, Platform::cloud).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return 0;
}
