#pragma once
// The Settings destination as far as the frame needs it: the settings' heading. The full
// screen builds on it.

#include "ui/common/page.h"

namespace medora::ui {

class SettingsPage : public Page {
public:
    explicit SettingsPage(AppContext& context, QWidget* parent = nullptr);
};

}  // namespace medora::ui
