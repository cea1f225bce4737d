#pragma once
// The Reports destination as far as the frame needs it: the reports the definition offers.
// The full screen builds on it.

#include "ui/common/page.h"

namespace medora::ui {

class ReportsPage : public Page {
public:
    explicit ReportsPage(AppContext& context, QWidget* parent = nullptr);
};

}  // namespace medora::ui
