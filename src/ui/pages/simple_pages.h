#pragma once
// The Reports and Settings destinations as far as the frame needs them: the reports the
// definition offers, and the settings' heading. Their full screens build on these.

#include "ui/common/page.h"

namespace medora::ui {

class ReportsPage : public Page {
public:
    explicit ReportsPage(AppContext& context, QWidget* parent = nullptr);
};

class SettingsPage : public Page {
public:
    explicit SettingsPage(AppContext& context, QWidget* parent = nullptr);
};

}  // namespace medora::ui
