#pragma once
// "Update available": the new version and this one, "Later" and "Download update", which
// hands the installer's address to the default browser. Opened without a nested event loop.

#include <string>

class QWidget;

namespace medora::ui {

class AppContext;

// The dialog is deleted when closed; returns it for tests to drive.
QWidget* showUpdateDialog(AppContext& host, const std::string& version, QWidget* parent);

}  // namespace medora::ui
