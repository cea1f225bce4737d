#include "ui/shell/navigation_list.h"

#include <QKeyEvent>

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

NavigationList::NavigationList(QWidget* parent) : QListWidget(parent) {
    setProperty("navigation", true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setUniformItemSizes(true);
    setIconSize({24, 24});
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (onChosen) onChosen(row(item));
    });
}

void NavigationList::setEntries(const std::vector<NavigationEntry>& entries, const Theme& theme) {
    const int selected = currentRow();
    clear();
    for (const NavigationEntry& e : entries) {
        auto* item = new QListWidgetItem(themedIcon(e.icon, theme.text), e.label, this);
        item->setToolTip(e.label);
    }
    setForm(form_);
    if (selected >= 0 && selected < count()) setCurrentRow(selected);
}

void NavigationList::setForm(Form form) {
    form_ = form;
    if (form == Form::CompactRail) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setMovement(QListView::Static);
        // Room for a label of two lines under the icon: every label is shown whole.
        setGridSize({Theme::kRailCompactWidth - 8, 84});
        setWordWrap(true);
        setTextElideMode(Qt::ElideNone);
        setFixedWidth(Theme::kRailCompactWidth);
    } else {
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setGridSize({});
        setWordWrap(false);
        setTextElideMode(Qt::ElideRight);
        setSpacing(2);
        if (form == Form::ExtendedRail)
            setFixedWidth(Theme::kRailExtendedWidth);
        else
            setMinimumWidth(0), setMaximumWidth(QWIDGETSIZE_MAX);
    }
    for (int i = 0; i < count(); ++i) {
        // A fixed cell in the compact rail lets the delegate wrap a long label instead of
        // cutting it.
        item(i)->setSizeHint(form == Form::CompactRail ? gridSize() - QSize(4, 4) : QSize());
        item(i)->setTextAlignment(form == Form::CompactRail ? Qt::AlignHCenter | Qt::AlignTop
                                                            : Qt::AlignLeading | Qt::AlignVCenter);
    }
}

void NavigationList::setSelected(int index) {
    if (index >= 0 && index < count()) setCurrentRow(index);
}

void NavigationList::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
         event->key() == Qt::Key_Space) &&
        currentRow() >= 0) {
        if (onChosen) onChosen(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace medora::ui
