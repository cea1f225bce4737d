#pragma once
// Paints a RecordRow from a RecordListModel: the table's icon in a small circle of the primary
// container colour, the title on one line, the summary on at most two, and at the end the
// status chip or a chevron towards the end side; a 1-pixel divider below. Used by the table
// lists, the dashboard's lists and the detail screen's child lists; inside a card the last row
// has no divider, as the card's own outline closes the list.

#include <QStyledItemDelegate>
#include <string>

namespace medora::ui {

struct Theme;

class RecordRowDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 68;
    RecordRowDelegate(const Theme& theme, std::string icon, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), theme_(theme), icon_(std::move(icon)) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setDividerUnderLast(bool on) { dividerUnderLast_ = on; }

private:
    const Theme& theme_;
    std::string icon_;
    bool dividerUnderLast_ = true;
};

}  // namespace medora::ui
