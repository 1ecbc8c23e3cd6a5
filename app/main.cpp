#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/AppActions.h"
#include "engine/app/AppMain.h"
#include "engine/app/Application.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopLocalization.h"
#include "platform/desktop/AudioPlayer.h"
#include "platform/storage/AnalyticsLog.h"
#include "platform/storage/NotificationSchedule.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

namespace {

struct DesktopPlatform {
    std::unique_ptr<SqlitePrefs> prefs;
    std::unique_ptr<SqliteCloudStore> cloud;
    std::unique_ptr<DesktopLocalization> localization;
    std::unique_ptr<DesktopAudioPlayer> audio;
    std::unique_ptr<NotificationSchedule> notifications;
    std::unique_ptr<AnalyticsLog> analytics;
};

DesktopPlatform g_platform;

std::string Install(const engine::AppOptions& o) {
    DesktopPlatform& p = g_platform;
    p.prefs = std::make_unique<SqlitePrefs>(o.dataDir);
    p.cloud = std::make_unique<SqliteCloudStore>(o.dataDir, o.cloudDir);
    p.localization = std::make_unique<DesktopLocalization>(std::string(VORLEN_ASSETS_DIR) + "/localization", o.dataDir);
    p.audio = std::make_unique<DesktopAudioPlayer>();
    // A broken sound table is logged by the player; the game runs on without those sounds.
    p.audio->LoadTable(DesktopAudioPlayer::DefaultTablePath());
    p.notifications = std::make_unique<NotificationSchedule>(o.dataDir);
    p.analytics = std::make_unique<AnalyticsLog>(o.dataDir);
    Platform::prefs = p.prefs.get();
    Platform::cloud = p.cloud.get();
    Platform::localization = p.localization.get();
    Platform::audio = p.audio.get();
    Platform::notifications = p.notifications.get();
    Platform::analytics = p.analytics.get();
    engine::Application::AddEndFrameHook([] {
        g_platform.prefs->EndFrame();
        g_platform.cloud->Poll();
        g_platform.cloud->EndFrame();
        g_platform.notifications->Poll(static_cast<std::int64_t>(std::time(nullptr)));
    });
    return {};
}

void Uninstall() {
    DesktopPlatform& p = g_platform;
    if (p.prefs) p.prefs->Save();
    if (p.cloud) p.cloud->Synchronize();
    Platform::prefs = nullptr;
    Platform::cloud = nullptr;
    Platform::localization = nullptr;
    Platform::audio = nullptr;
    Platform::notifications = nullptr;
    Platform::analytics = nullptr;
    g_platform = {};
}

// Every stored value, local and cloud, as one JSON object on stdout.
std::optional<int> DumpPrefs(const engine::AppOptions&) {
    nlohmann::json local = nlohmann::json::object(), cloud = nlohmann::json::object();
    for (const std::string& k : Platform::prefs->Keys()) {
        switch (Platform::prefs->KindOf(k)) {
        case IPrefs::Kind::integer: local[k] = Platform::prefs->GetInt(k); break;
        case IPrefs::Kind::floating: local[k] = Platform::prefs->GetFloat(k); break;
        case IPrefs::Kind::text: local[k] = Platform::prefs->GetString(k); break;
        case IPrefs::Kind::none: break;
        }
    }
    Platform::cloud->Initialize();
    for (const std::string& k : Platform::cloud->Keys()) {
        switch (Platform::cloud->KindOf(k)) {
        case ICloudStore::Kind::floating: cloud[k] = Platform::cloud->GetDouble(k); break;
        case ICloudStore::Kind::integer: cloud[k] = Platform::cloud->GetLong(k); break;
        case ICloudStore::Kind::flag: cloud[k] = Platform::cloud->GetBool(k); break;
        case ICloudStore::Kind::text: cloud[k] = Platform::cloud->GetString(k); break;
        case ICloudStore::Kind::none: break;
        }
    }
    const nlohmann::json all = {{"prefs", local}, {"cloud", cloud}};
    std::printf("%s\n", all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!engine::AppActions::Has("dump-prefs")) engine::AppActions::Register("dump-prefs", DumpPrefs);
    engine::AppSetup setup;
    setup.installPlatform = Install;
    setup.uninstallPlatform = Uninstall;
    return engine::RunApp(std::vector<std::string>(argv + 1, argv + argc), setup);
}
