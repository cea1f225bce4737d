#pragma once
// The main window's size, position and maximised state, kept in the device's settings (the
// per-user Qt settings: ~/.config/tessory/Medora.conf, the registry on Windows), never in the
// records, so a backup or a synced device does not carry one screen's layout to another.

class QSettings;
class QWidget;

namespace medora::ui {

// Puts the window where it was when the program last ended. False when nothing usable is
// stored (first start, another Qt's data): the window keeps the size it has.
bool restoreWindowPlacement(QWidget& window, QSettings& settings);
void saveWindowPlacement(const QWidget& window, QSettings& settings);

}  // namespace medora::ui
