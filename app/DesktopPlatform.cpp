/*
 * Builds the desktop services, publishes them to the game through the static Platform slots and
 * takes them down again. One global struct owns the objects while the slots hold plain pointers to
 * them, so the slots are usable only between Install and Uninstall. An end-of-frame hook drives
 * the services that need regular work, among them the prefs and the cloud store.
 * AddDesktopPlatform starts nothing itself: it puts callbacks into the app description, and the
 * game options are read when the install callback runs.
 */
#include "app/DesktopPlatform.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/DesktopBackend.h"
#include "engine/core/Time.h"
#include "engine/render/RenderTexture.h"
#include "game/replay/ReplayKeeper.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopAudioPlayer.h"
#include "platform/desktop/DesktopCurvedWorld.h"
#include "platform/desktop/DesktopLocalization.h"
#include "platform/desktop/DesktopGameService.h"
#include "platform/desktop/DesktopShareSheet.h"
#include "platform/desktop/DesktopWebLinks.h"
#include "platform/storage/AnalyticsLog.h"
#include "platform/storage/NotificationSchedule.h"
#include "platform/storage/RedisCloudStore.h"
#include "platform/storage/SqliteCloudStore.h"
#include "platform/storage/SqlitePrefs.h"

#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/GlTargetDevice.h"
#include "engine/render/gl/OffscreenRenderer.h"
#endif

namespace {

// Sole owner of the services; Platform and RenderTexture get raw pointers from get(). Members are
// null until Install reaches them, so an install that stops early leaves the later ones null.
struct DesktopServices {
    std::unique_ptr<SqlitePrefs> prefs;
    std::unique_ptr<ICloudStore> cloud;
    std::unique_ptr<DesktopLocalization> localization;
    std::unique_ptr<DesktopAudioPlayer> audio;
    std::unique_ptr<NotificationSchedule> notifications;
    std::unique_ptr<AnalyticsLog> analytics;
    std::unique_ptr<DesktopGameService> gameService;
    std::unique_ptr<DesktopWebLinks> webLinks;
    std::unique_ptr<DesktopCurvedWorld> curvedWorld;
    std::unique_ptr<DesktopShareSheet> shareSheet;
    // Share pictures and screenshots draw with the window's renderer, else offscreen.
    std::unique_ptr<engine::IRenderTargetDevice> renderTargets;
};

// Global because the end-of-frame hook captures nothing and Uninstall takes no arguments; both
// find the services here.
DesktopServices g_platform;

// A local key: the window belongs to this machine, not to the player's other devices.
const char* const kWindowStateKey = "desktop_windowState";

// Headless runs (tests, servers, scripted play) never start a browser.
bool RefuseToSpawn(const std::vector<std::string>&, std::string* why) {
    if (why) *why = "not opened in a headless run";
    return false;
}

// Returns an empty string at the end, or Parse's reason when the cloud address is refused. The
// address is parsed before any Platform slot is filled, so a refusal leaves the slots as they
// were. The prefs object already exists by then, which is why Uninstall tests each store before
// using it.
std::string Install(const engine::AppOptions& o, const GameOptions& g) {
    DesktopServices& p = g_platform;
    p.prefs = std::make_unique<SqlitePrefs>(o.dataDir);
    if (g.cloudUrl.empty()) {
        p.cloud = std::make_unique<SqliteCloudStore>(o.dataDir, g.cloudDir);
    } else {
        std::string why;
        auto address = RedisAddress::Parse(g.cloudUrl, &why);
        if (!address) return why;
        p.cloud = std::make_unique<RedisCloudStore>(o.dataDir, *address);
    }
    p.localization = std::make_unique<DesktopLocalization>(std::string(VORLEN_ASSETS_DIR) + "/localization", o.dataDir);
    p.audio = std::make_unique<DesktopAudioPlayer>();
    // A broken sound table is logged by the player; the game runs on without those sounds.
    p.audio->LoadTable(DesktopAudioPlayer::DefaultTablePath());
    p.notifications = std::make_unique<NotificationSchedule>(o.dataDir);
    p.analytics = std::make_unique<AnalyticsLog>(o.dataDir);
    p.gameService = std::make_unique<DesktopGameService>(o.dataDir);
    p.webLinks = std::make_unique<DesktopWebLinks>(
        o.dataDir, engine::Application::isHeadless() ? DesktopWebLinks::Spawner(RefuseToSpawn) : nullptr);

    Platform::prefs = p.prefs.get();
    Platform::cloud = p.cloud.get();
    Platform::localization = p.localization.get();
    Platform::audio = p.audio.get();
    Platform::notifications = p.notifications.get();
    Platform::analytics = p.analytics.get();
    Platform::gameService = p.gameService.get();
    p.curvedWorld = std::make_unique<DesktopCurvedWorld>();
    Platform::webLinks = p.webLinks.get();
    Platform::curvedWorld = p.curvedWorld.get();

    // The cast gives null for any other backend, and the share sheet then gets no clipboard
    // function. A window may also have no renderer, so the choice of render device below tests
    // both.
    auto* window = dynamic_cast<engine::DesktopBackend*>(engine::Application::backend());
    p.shareSheet = std::make_unique<DesktopShareSheet>(
        g.shareDir, window ? DesktopShareSheet::Clipboard(&engine::DesktopBackend::SetClipboardText) : nullptr);
    Platform::shareSheet = p.shareSheet.get();
#ifdef VORLEN_HAVE_GL_RENDERER
    if (window && window->renderer()) p.renderTargets = std::make_unique<engine::gl::GlTargetDevice>(window->renderer());
    else p.renderTargets = std::make_unique<engine::gl::GlTargetDevice>();
    engine::RenderTexture::SetDevice(p.renderTargets.get());
#endif

    // The hook uses the services without null checks, so no frame may end through it once
    // Uninstall has emptied g_platform.
    engine::Application::AddEndFrameHook([] {
        g_platform.prefs->EndFrame();
        g_platform.cloud->Poll();
        g_platform.cloud->EndFrame();
        // Notifications are polled with calendar time, the game service with the length of the
        // last frame, unaffected by time scaling.
        g_platform.notifications->Poll(static_cast<std::int64_t>(std::time(nullptr)));
        g_platform.gameService->Poll(engine::Time::unscaledDeltaTime);
        g_platform.curvedWorld->Apply();
    });
    ReplayKeeper::InstallFor(o, g);
    return {};
}

// Copes with an Install that stopped at the cloud address: the stores are tested first, and
// clearing a slot that is already null does no harm.
void Uninstall() {
    ReplayKeeper::Uninstall();
    DesktopServices& p = g_platform;
    if (p.prefs) p.prefs->Save();
    if (p.cloud) p.cloud->Synchronize();
    // The slots and the render device are cleared before the objects behind them are destroyed, so
    // neither is left pointing at freed memory.
    Platform::prefs = nullptr;
    Platform::cloud = nullptr;
    Platform::localization = nullptr;
    Platform::audio = nullptr;
    Platform::notifications = nullptr;
    Platform::analytics = nullptr;
    Platform::gameService = nullptr;
    Platform::webLinks = nullptr;
    Platform::curvedWorld = nullptr;
    Platform::shareSheet = nullptr;
    engine::RenderTexture::SetDevice(nullptr);
    // Move assignment from an empty struct destroys the services in member order, prefs first and
    // render targets last, the reverse of what a destructor would do.
    g_platform = {};
}

} // namespace

void AddDesktopPlatform(engine::AppDescription& app, const GameOptions& options) {
    app.installPlatform = [&options](const engine::AppOptions& o) { return Install(o, options); };
    app.uninstallPlatform = Uninstall;
#ifdef VORLEN_HAVE_GL_RENDERER
    // Headless pictures come from an offscreen EGL context of their own.
    app.pictures = [](std::string* why) -> std::unique_ptr<engine::FrameRenderer> {
        // The reason is collected locally because the caller may pass a null `why`; a null result
        // is the sign of failure either way.
        std::string reason;
        std::unique_ptr<engine::FrameRenderer> r = engine::gl::OffscreenRenderer::Create(&reason);
        if (!r && why) *why = "no offscreen OpenGL context: " + reason;
        return r;
    };
#endif
    // Both window state callbacks check the slot, since it is null outside Install and Uninstall:
    // loading then yields an empty string and saving drops the state.
    app.loadWindowState = [] { return Platform::prefs ? Platform::prefs->GetString(kWindowStateKey) : std::string(); };
    app.saveWindowState = [](const std::string& state) {
        if (Platform::prefs) Platform::prefs->SetString(kWindowStateKey, state);
    };
}
