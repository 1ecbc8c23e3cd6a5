#include <memory>
#include <string>
#include <vector>

#include "engine/app/AppMain.h"
#include "platform/Platform.h"
#include "platform/desktop/DesktopLocalization.h"

namespace {

struct DesktopPlatform {
    std::unique_ptr<DesktopLocalization> localization;
};

DesktopPlatform g_platform;

std::string Install(const engine::AppOptions& o) {
    g_platform.localization =
        std::make_unique<DesktopLocalization>(std::string(VORLEN_ASSETS_DIR) + "/localization", o.dataDir);
    Platform::localization = g_platform.localization.get();
    return {};
}

void Uninstall() {
    Platform::localization = nullptr;
    g_platform = {};
}

} // namespace

int main(int argc, char** argv) {
    engine::AppSetup setup;
    setup.installPlatform = Install;
    setup.uninstallPlatform = Uninstall;
    return engine::RunApp(std::vector<std::string>(argv + 1, argv + argc), setup);
}
