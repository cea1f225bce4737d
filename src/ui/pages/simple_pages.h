#pragma once
// The Reports and Settings destinations as far as the frame needs them: the reports the
// definition offers, and the settings' heading. Their full screens build on these.

#include <QWidget>

namespace medora::ui {

class PageHost;

class ReportsPage : public QWidget {
public:
    explicit ReportsPage(PageHost& host, QWidget* parent = nullptr);
};

class SettingsPage : public QWidget {
public:
    explicit SettingsPage(PageHost& host, QWidget* parent = nullptr);
};

}  // namespace medora::ui
