/*
 * Builds the bar with its icon button first in the row, and leaves connecting the button to the
 * caller.
 */
#include "ui/common/app_bar.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

PageAppBar makePageAppBar(QWidget* page, const Theme& theme, const char* icon,
                          const char* buttonName) {
    auto* bar = new QWidget(page);
    bar->setObjectName("formAppBar");
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto* leading = new QToolButton(bar);
    leading->setObjectName(buttonName);
    leading->setIcon(themedIcon(icon, theme.text));
    leading->setIconSize({24, 24});
    row->addWidget(leading);
    // Qt's parent chain owns all three through the page, so the caller deletes none of them.
    return {bar, row, leading};
}

}  // namespace medora::ui
