// medora: the program a user starts. It creates the Qt application and the main window,
// creates the platform services, loads the application library from data/ beside itself and
// hands both to its entry point. A missing or broken library ends the program with one line
// on stderr and exit code 1 before any window exists: before the library is mapped, its size
// and SHA-256 are compared with those the build recorded beside it, since a truncated file
// would otherwise end in a bus error inside the loader.

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLibrary>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/app_library.h"
#include "platform/curl/curl_http_client.h"
#include "platform/platform_services.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_print_service.h"
#include "platform/qt/qt_scheduler.h"
#include "platform/qt/qt_system_locales.h"
#include "platform/qt/qt_url_opener.h"
#if defined(__linux__)
#include "platform/linux/secret_service/libsecret_store.h"
#endif
#if defined(_WIN32)
#include "host/windows/windows_host.h"
#include "platform/windows/credential_store.h"
#endif

namespace {

using Entry = int (*)(const medora::PlatformServices&, QWidget*, int, char**);

// Why the library at `path` must not be loaded, or nothing. A missing library is left to the
// loader, whose sentence says so.
QString libraryProblem(const QString& path) {
    QFile library(path);
    if (!library.exists()) return {};
    QFile record(medora::appLibraryDigestPath(path));
    if (!record.open(QIODevice::ReadOnly))
        return QStringLiteral("its checksum file %1 cannot be read").arg(record.fileName());
    const QList<QByteArray> parts = record.read(256).trimmed().split(' ');
    bool numeric = false;
    const qint64 size = parts.size() == 2 ? parts[0].toLongLong(&numeric) : -1;
    if (!numeric || parts[1].size() != 64)
        return QStringLiteral("its checksum file %1 is damaged").arg(record.fileName());
    if (library.size() != size)
        return QStringLiteral("it has %1 bytes where the build made %2; it is damaged")
            .arg(library.size())
            .arg(size);
    if (!library.open(QIODevice::ReadOnly)) return QStringLiteral("it cannot be read");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&library)) return QStringLiteral("it cannot be read");
    if (hash.result().toHex() != parts[1].toLower())
        return QStringLiteral("its SHA-256 differs from the build's; it is damaged");
    return {};
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    medora::windows::prepareProcess();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName("Medora");
    QApplication::setOrganizationName("tessory");

    const QString path = medora::appLibraryPath(QCoreApplication::applicationDirPath());
    if (const QString problem = libraryProblem(path); !problem.isEmpty()) {
        std::fprintf(stderr, "medora: cannot load %s: %s\n", qPrintable(path), qPrintable(problem));
        return 1;
    }
    QLibrary library(path);
    // Every symbol is bound at load, so a broken library fails here, not halfway through.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        std::fprintf(stderr, "medora: cannot load %s: %s\n", qPrintable(path),
                     qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<Entry>(library.resolve(medora::kAppEntryPoint));
    if (!entry) {
        std::fprintf(stderr, "medora: %s has no entry point %s\n", qPrintable(path),
                     medora::kAppEntryPoint);
        return 1;
    }

    auto scheduler = std::make_shared<medora::QtScheduler>();
    int code = 0;
    {
        QWidget window;
        window.setWindowTitle("Medora");
        window.setWindowIcon(QIcon(medora::assetsFolder(QCoreApplication::applicationDirPath()) +
                                   "/icons/medora.svg"));
        window.resize(1280, 720);
        window.move(10, 10);

        medora::PlatformServices services;
        services.scheduler = scheduler;
        // Dialogs belong to the window in front: the main one, or a print preview.
        auto dialogParent = [&window]() -> QWidget* {
            QWidget* active = QApplication::activeWindow();
            return active ? active : &window;
        };
        services.fileDialogs = std::make_shared<medora::QtFileDialogs>(dialogParent);
        services.printService = std::make_shared<medora::QtPrintService>(scheduler, dialogParent);
        services.urlOpener = std::make_shared<medora::QtUrlOpener>();
        services.http = std::make_shared<medora::CurlHttpClient>();
        services.systemLocales = std::make_shared<medora::QtSystemLocales>();
#if defined(__linux__)
        services.secureStore = std::make_shared<medora::LibsecretStore>();
#elif defined(_WIN32)
        services.secureStore = std::make_shared<medora::CredentialStore>();
#endif
#if defined(_WIN32)
        // Qt reads the UTF-16 command line itself; the application gets it as UTF-8, never in
        // the ANSI code page that argv holds.
        std::vector<std::string> arguments = medora::windows::commandLineArguments();
        std::vector<char*> utf8Argv{argv[0]};
        for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
        utf8Argv.push_back(nullptr);
        const int started =
            entry(services, &window, static_cast<int>(utf8Argv.size() - 1), utf8Argv.data());
#else
        const int started = entry(services, &window, argc, argv);
#endif
        if (started == medora::kAppHandedOver) return 0;
        if (started != 0) return 1;
        // The entry point built the first page; the window shows with it in place.
        window.show();
#if defined(_WIN32)
        medora::windows::applyTitleBarTheme(reinterpret_cast<void*>(window.winId()));
#endif
        code = app.exec();
        // Background work refers to the window's objects; it ends before they go.
        scheduler->waitForBackgroundWork();
    }
#if defined(_WIN32)
    medora::windows::finishProcess();
#endif
    return code;
}
