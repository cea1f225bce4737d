#include "documents/pdf/rendering_application.h"

#include <QGuiApplication>

namespace medora {

RenderingApplication::RenderingApplication(int& argc, char** argv) {
    if (QCoreApplication::instance()) return;
#ifndef Q_OS_WIN
    const bool display =
        qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

RenderingApplication::~RenderingApplication() = default;

}  // namespace medora
