/*
 * Breaks a list of owned layout items into rows by their size hints. Measuring and placing share
 * arrange(): heightForWidth() runs it without touching the items, setGeometry() runs it to move
 * them, so the height promised and the rows placed follow the same breaks.
 */
#include "ui/common/flow_layout.h"

#include <QStyle>
#include <QWidget>

namespace medora::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt() returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // Any item may get a row to itself, so the largest single minimum is enough.
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int y = area.y();
    int i = 0;
    while (i < items_.size()) {
        // One row: as many items as fit, at least one.
        int rowWidth = 0, rowHeight = 0, end = i;
        for (; end < items_.size(); ++end) {
            if (items_[end]->isEmpty()) continue;
            const QSize hint = items_[end]->sizeHint();
            const int next = rowWidth + (rowWidth ? hSpacing_ : 0) + hint.width();
            // A row still at width 0 takes its item even when that is too wide, so the outer loop
            // moves on. With width 100, spacing 16 and items of 40, next is 40, 96, then 152, and
            // the third item wraps.
            if (rowWidth && next > area.width()) break;
            rowWidth = next;
            rowHeight = std::max(rowHeight, hint.height());
        }
        if (apply) {
            int x = area.x() + (centred_ ? std::max(0, (area.width() - rowWidth) / 2) : 0);
            for (int k = i; k < end; ++k) {
                if (items_[k]->isEmpty()) continue;
                const QSize hint = items_[k]->sizeHint();
                QRect placed(QPoint(x, y), hint);
                // Mirrors the left-to-right position within the area: in an area from 0 to 99, an
                // item at 0 to 29 moves to 70 to 99.
                if (rtl) placed.moveLeft(area.x() + area.right() - placed.right());
                items_[k]->setGeometry(placed);
                x += hint.width() + hSpacing_;
            }
        }
        y += rowHeight + vSpacing_;
        i = end;
    }
    const QMargins m = contentsMargins();
    // Each row added a spacing below it, so the last one comes off: two rows of 30 give 92 - 16 =
    // 76. An empty list added none, so it is put back.
    return y - vSpacing_ - rect.y() + m.bottom() + (items_.isEmpty() ? vSpacing_ : 0);
}

}  // namespace medora::ui
