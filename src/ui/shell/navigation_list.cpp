/*
 * Shows the destinations as a list that can change between its three forms while it is in use.
 * setForm() switches the delegate, view mode, grid and width together, and setEntries() runs it
 * again because the size hints and alignment belong to items it has just replaced. The compact
 * rail paints its own cells, using the same static helpers for measuring and for breaking labels.
 * A click or a key reports a choice through onChosen, whereas setSelected() only moves the mark.
 */
#include "ui/shell/navigation_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

constexpr int kIndicatorWidth = 56;
constexpr int kIndicatorHeight = 32;
// 40 pixels from the top of the cell: a gap of 4, the pill of 32, and another gap of 4.
constexpr int kLabelTop = 4 + kIndicatorHeight + 4;

// The compact rail's entry: the icon in a pill that is filled when selected, the label in up
// to two centred lines under it.
class CompactRailDelegate : public QStyledItemDelegate {
public:
    CompactRailDelegate(const Theme& theme, QObject* parent)
        : QStyledItemDelegate(parent), theme_(theme) {}

    // Always leaves room for two label lines: with a line height of 15 the cell is 40 + 30 + 8 =
    // 78 high. The index is not used, so setForm() can ask with an empty one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics metrics(NavigationList::compactLabelFont(option.font));
        return {Theme::kRailCompactWidth - 8, kLabelTop + 2 * metrics.height() + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const QRect pill(r.center().x() - kIndicatorWidth / 2, r.top() + 4, kIndicatorWidth,
                         kIndicatorHeight);
        const bool selected = option.state & QStyle::State_Selected;
        // Hovering gives the same pill at half strength; a selected entry keeps the full colour
        // under the mouse.
        if (selected || option.state & QStyle::State_MouseOver) {
            QColor fill = theme_.selection;
            if (!selected) fill.setAlphaF(0.5f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(pill, kIndicatorHeight / 2.0, kIndicatorHeight / 2.0);
        }
        // The pen is 2 wide and centred on its path, so the path is moved in by 1 to keep the ring
        // within the pill, and the radius drops from 16 to 15.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(theme_.primary, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(pill.adjusted(1, 1, -1, -1), kIndicatorHeight / 2.0 - 1,
                                     kIndicatorHeight / 2.0 - 1);
        }
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // QRect::center() rounds down, hence 11 and not 12: in a pill 32 high the centre is 15, so
        // the icon covers 4 to 27, with 4 pixels free on both sides.
        icon.paint(painter, QRect(pill.center().x() - 11, pill.center().y() - 11, 24, 24));
        QFont font = NavigationList::compactLabelFont(option.font);
        // Set before the label is broken into lines, because the heavier letters are wider and may
        // need a different break.
        if (selected) font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(theme_.text);
        const QFontMetrics metrics(font);
        int y = r.top() + kLabelTop;
        const int width = NavigationList::kCompactLabelWidth;
        for (const QString& line : NavigationList::compactLabelLines(
                 index.data(Qt::DisplayRole).toString(), font, width)) {
            painter->drawText(QRect(r.center().x() - width / 2, y, width, metrics.height()),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, line);
            y += metrics.height();
        }
        painter->restore();
    }

private:
    // Refers to the list's own theme, which setEntries() overwrites in place, so new colours
    // arrive without a new delegate.
    const Theme& theme_;
};

}  // namespace

QFont NavigationList::compactLabelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QStringList NavigationList::compactLabelLines(const QString& label, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    const QString text = label.simplified();
    // An empty label also returns here, so the text below has at least one character.
    if (metrics.horizontalAdvance(text) <= width) return {text};
    // The first line: as many words as fit; else as much of the first word as fits beside a
    // hyphen, the way a printed page breaks a word.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    int cut = line.textLength();
    // True when the characters on both sides of the break are not spaces, meaning that a word was
    // split.
    const bool insideWord = cut < text.size() && !text[cut - 1].isSpace() && !text[cut].isSpace();
    if (insideWord) {
        // Lays the line out again, narrower by a hyphen. At least one character is kept, so
        // text[cut - 1] below stays valid.
        line.setLineWidth(width - metrics.horizontalAdvance(u'-'));
        cut = std::max(1, line.textLength());
    }
    layout.endLayout();
    QString first = text.left(cut).trimmed();
    // Tested again because the narrower line may now end at a space, where no hyphen belongs.
    if (insideWord && !text[cut - 1].isSpace() && !text[cut].isSpace()) first += u'-';
    // The second line takes the rest; what does not fit ends in an ellipsis.
    const QString rest = text.mid(cut).trimmed();
    return {first, metrics.elidedText(rest, Qt::ElideRight, width)};
}

NavigationList::NavigationList(QWidget* parent) : QListWidget(parent) {
    listDelegate_ = new QStyledItemDelegate(this);
    compactDelegate_ = new CompactRailDelegate(theme_, this);
    setItemDelegate(listDelegate_);
    setProperty("navigation", true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setUniformItemSizes(true);
    setIconSize({24, 24});
    // Covers the mouse only; the keys are handled in keyPressEvent(). Moving the current row does
    // not count as a choice.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (onChosen) onChosen(row(item));
    });
}

void NavigationList::setEntries(const std::vector<NavigationEntry>& entries, const Theme& theme) {
    theme_ = theme;
    // clear() loses the current row, so it is remembered here and set again below if the new list
    // still has it.
    const int selected = currentRow();
    clear();
    for (const NavigationEntry& e : entries) {
        auto* item = new QListWidgetItem(themedIcon(e.icon, theme.text), e.label, this);
        // Gives the full label even where the compact rail shortens it.
        item->setToolTip(e.label);
    }
    setForm(form_);
    if (selected >= 0 && selected < count()) setCurrentRow(selected);
}

void NavigationList::setForm(Form form) {
    form_ = form;
    if (form == Form::CompactRail) {
        // Icon mode brings its own flow, wrapping and movement, so the three calls after it turn
        // the view back into one fixed column.
        setViewMode(QListView::IconMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setMovement(QListView::Static);
        // Room for a label of two lines under the icon, drawn by the compact delegate.
        setItemDelegate(compactDelegate_);
        QStyleOptionViewItem cell;
        cell.font = font();
        setGridSize(compactDelegate_->sizeHint(cell, {}));
        setWordWrap(true);
        setTextElideMode(Qt::ElideNone);
        setFixedWidth(Theme::kRailCompactWidth);
    } else {
        setItemDelegate(listDelegate_);
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        // An empty size switches the grid off; with the compact grid still in force, the spacing
        // set below would be ignored.
        setGridSize({});
        setWordWrap(false);
        setTextElideMode(Qt::ElideRight);
        setSpacing(2);
        // A fixed width sets both the minimum and the maximum, so the drawer has to lift both, or
        // openDrawer() could not give it a width of its own.
        if (form == Form::ExtendedRail)
            setFixedWidth(Theme::kRailExtendedWidth);
        else
            setMinimumWidth(0), setMaximumWidth(QWIDGETSIZE_MAX);
    }
    for (int i = 0; i < count(); ++i) {
        // A fixed cell in the compact rail: every entry has room for two lines.
        item(i)->setSizeHint(form == Form::CompactRail ? gridSize() - QSize(4, 4) : QSize());
        item(i)->setTextAlignment(form == Form::CompactRail ? Qt::AlignHCenter | Qt::AlignTop
                                                            : Qt::AlignLeading | Qt::AlignVCenter);
    }
}

// An index out of range leaves the present selection as it is.
void NavigationList::setSelected(int index) {
    if (index >= 0 && index < count()) setCurrentRow(index);
}

// Enter and Space choose the current row and go no further. Other keys keep the list's behaviour,
// so the arrows move the mark without opening a page.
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
