// The application library's entry point: the host hands over its services and the hidden main
// window; the library fills the window with the interface and starts loading the records.

#include <QApplication>
#include <QSettings>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>
#include <string>

#include "l10n/language.h"
#include "l10n/localization.h"
#include "lab/lab_definition.h"
#include "platform/platform_services.h"
#include "platform/process.h"
#include "platform/system_clock.h"
#include "ui/desktop/single_instance.h"
#include "ui/desktop/window_placement.h"
#include "ui/root/app_root.h"
#include "ui/theme/theme.h"

#if defined(_WIN32)
#define MEDORA_EXPORT __declspec(dllexport)
#else
#define MEDORA_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// --data-dir DIR and --lang CODE, as the command line tool reads them; others are ignored.
std::optional<medora::ui::AppRootOptions> readArguments(int argc, char** argv) {
    medora::ui::AppRootOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string flag = name;
            if (arg == flag && i + 1 < argc) return std::string(argv[++i]);
            if (arg.rfind(flag + "=", 0) == 0) return arg.substr(flag.size() + 1);
            return std::nullopt;
        };
        if (auto dir = value("--data-dir")) {
            options.dataDir = *dir;
        } else if (auto code = value("--lang")) {
            if (!medora::findLanguage(*code)) {
                std::fprintf(stderr, "medora: unknown language \"%s\"\n", code->c_str());
                return std::nullopt;
            }
            options.language = *code;
        } else if (arg == "--data-dir" || arg == "--lang") {
            std::fprintf(stderr, "medora: %s needs a value\n", arg.c_str());
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

extern "C" MEDORA_EXPORT int medoraAppStart(const medora::PlatformServices& services,
                                            QWidget* window, int argc, char** argv) {
    std::optional<medora::ui::AppRootOptions> options = readArguments(argc, argv);
    if (!options) return 1;
    // The one place that decides which application this window is.
    options->definition =
        std::make_shared<const medora::AppDefinition>(medora::laboratoryDefinition());
    // A second start on the same data folder brings the first window forward and ends.
    auto* instance = new medora::ui::SingleInstance(
        medora::ui::dataFolderOf(options->dataDir, options->definition->id), window);
    if (instance->handOver()) {
        delete instance;
        return medora::kAppHandedOver;
    }
    instance->listen([window] { medora::ui::bringForward(*window); });
    // The window opens where it was left; it is put away when the program ends.
    QSettings placement;
    medora::ui::restoreWindowPlacement(*window, placement);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [window] {
        QSettings settings;
        medora::ui::saveWindowPlacement(*window, settings);
    });
    std::shared_ptr<medora::FileSystem> files = medora::nativeFileSystem();
    if (auto assets = medora::Localization::findAssetsDir(*files))
        medora::localization().useAssets(*assets, files);
    static const medora::SystemClock clock;
    options->dark = medora::ui::desktopPrefersDark();
    const medora::ui::Theme theme = medora::ui::Theme::forMode(options->dark);
    auto* root = new medora::ui::AppRoot(services, files, clock, std::move(*options), window);
    // The records load in the background while the fonts and the first page are prepared.
    root->start();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        medora::ui::applyTheme(*app, theme);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    return 0;
}
