#include "ui/desktop/window_placement.h"

#include <QSettings>
#include <QWidget>

namespace medora::ui {

namespace {

constexpr char kKey[] = "window/geometry";

}  // namespace

bool restoreWindowPlacement(QWidget& window, QSettings& settings) {
    const QByteArray stored = settings.value(kKey).toByteArray();
    // Qt puts a window that would land off every screen back onto one.
    return !stored.isEmpty() && window.restoreGeometry(stored);
}

void saveWindowPlacement(const QWidget& window, QSettings& settings) {
    settings.setValue(kKey, window.saveGeometry());
    settings.sync();
}

}  // namespace medora::ui
