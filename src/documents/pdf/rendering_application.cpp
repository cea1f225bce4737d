#include "documents/pdf/rendering_application.h"

#include <QGuiApplication>
#include <cstdio>

namespace medora {

RenderingApplication::RenderingApplication(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
#ifndef Q_OS_WIN
    const bool display =
        qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Nobody reads a windowless program's stderr for Qt's notes (a missing XDG_RUNTIME_DIR, say);
    // the command line keeps it for its own refusals. Qt's errors still show.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        });
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

RenderingApplication::~RenderingApplication() = default;

}  // namespace medora
