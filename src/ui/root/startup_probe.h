#pragma once
// For the start-up benchmark only ($MEDORA_STARTUP_PROBE=<seconds>): prints "shell-painted"
// on stderr when the shell first paints, then watches the GUI thread with a 5 ms timer for
// that many seconds, prints the longest gap between two ticks as "longest-stall-ms N", and
// quits. Without the variable it does nothing.

class QWidget;

namespace medora::ui {

void watchStartup(QWidget* shell);

}  // namespace medora::ui
