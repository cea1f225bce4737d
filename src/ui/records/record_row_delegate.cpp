/*
 * Draws one list row by hand, from the background up to the text. Positions are worked out as if
 * the row ran left to right, and one helper places them for the row's direction, so the same
 * numbers serve both. The chip or chevron comes before the text because its width decides how much
 * room the title and summary get. Colours are read from the theme at each paint through a
 * reference, so the theme must outlive the delegate.
 */
#include "ui/records/record_row_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include "ui/records/record_list_model.h"
#include "ui/records/status_chip.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

// The height does not depend on the text, so a view can work out its own height as rows times
// kRowHeight; paint has to fit its text into that.
QSize RecordRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {320, kRowHeight};
}

void RecordRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect;
    // A rectangle given as if left to right, placed for the row's direction.
    const auto place = [&](int x, int y, int w, int h) {
        // In a row 400 wide starting at 0, the circle at x 16 and 36 wide lands at 348 in
        // right-to-left: 400 - 16 - 36.
        return QStyle::visualRect(option.direction, r, QRect(r.left() + x, r.top() + y, w, h));
    };
    // Only one of the two fills is drawn: a selected row under the mouse keeps the plain selection
    // colour.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(r, theme_.selection);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = theme_.selection;
        hover.setAlphaF(0.45f);
        painter->fillRect(r, hover);
    }
    // With the flag off, row 3 of 5 still gets its line (4 < 5) and row 4 does not (5 < 5 fails).
    if (dividerUnderLast_ || index.row() + 1 < index.model()->rowCount(index.parent())) {
        painter->setPen(theme_.outlineVariant);
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }

    painter->setRenderHint(QPainter::Antialiasing);
    const QRect circle = place(16, (r.height() - 36) / 2, 36, 36);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme_.primaryContainer);
    painter->drawEllipse(circle);
    // Taking 9 off each side of the 36 circle leaves the 18 asked of the icon.
    themedIcon(icon_, theme_.primary, 18)
        .paint(painter, circle.adjusted(9, 9, -9, -9), Qt::AlignCenter);

    // The end: the chip, or a chevron pointing to the end side.
    const QString badge = index.data(RecordListModel::kBadgeLabelRole).toString();
    int endWidth = 24;
    if (!badge.isEmpty()) {
        // Measured with the same label and font as the painting below, so the text fits the
        // rectangle it is given.
        const QSize chip = statusChipSize(badge, option.font);
        endWidth = chip.width();
        paintStatusChip(*painter,
                        place(r.width() - 16 - chip.width(), (r.height() - chip.height()) / 2,
                              chip.width(), chip.height()),
                        badge, Tone(index.data(RecordListModel::kBadgeToneRole).toInt()),
                        option.font);
    } else {
        // place moves the rectangle but does not flip the drawing in it, so the icon itself is
        // chosen by direction.
        themedIcon(rtl ? "chevron-left" : "chevron-right", theme_.secondaryText, 24)
            .paint(painter, place(r.width() - 16 - 24, (r.height() - 24) / 2, 24, 24));
    }

    const int textStart = 16 + 36 + 16;
    // A row 400 wide with a chevron leaves 400 - 68 - 16 - 24 - 12 = 280 for the text. The floor
    // of 40 keeps the width positive in a very narrow row.
    const int textWidth = std::max(40, r.width() - textStart - 16 - endWidth - 12);
    const QString title = index.data(RecordListModel::kTitleRole).toString();
    const QString summary = index.data(RecordListModel::kSummaryRole).toString();
    QFont titleFont = option.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Medium);
    QFont summaryFont = option.font;
    summaryFont.setPixelSize(13);
    const QFontMetrics tm(titleFont), sm(summaryFont);
    // Arabic letters reach further below the line than the Latin metrics the rows are measured
    // by: they may draw past their line's box rather than be cut.
    const int align = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextDontClip;
    const int summaryLines =
        summary.isEmpty() ? 0 : (sm.horizontalAdvance(summary) > textWidth ? 2 : 1);
    const int block = tm.height() + summaryLines * sm.height();
    int y = (r.height() - block) / 2;
    painter->setFont(titleFont);
    painter->setPen(theme_.text);
    painter->drawText(place(textStart, y, textWidth, tm.height()), align,
                      tm.elidedText(title, Qt::ElideRight, textWidth));
    y += tm.height();
    if (summaryLines > 0) {
        painter->setFont(summaryFont);
        painter->setPen(theme_.secondaryText);
        QString text = summary;
        if (summaryLines == 2) {
            // Two lines at most: whatever does not fit the second ends in an ellipsis.
            QTextLayout layout(summary, summaryFont);
            // Only the first line is laid out, to learn where it breaks; elidedText deals with the
            // rest.
            layout.beginLayout();
            QTextLine first = layout.createLine();
            first.setLineWidth(textWidth);
            layout.endLayout();
            // This count includes the space at the break, hence the trimming of both parts.
            const int cut = first.textLength();
            text = summary.left(cut).trimmed() + "\n" +
                   sm.elidedText(summary.mid(cut).trimmed(), Qt::ElideRight, textWidth);
        }
        painter->drawText(place(textStart, y, textWidth, summaryLines * sm.height()),
                          Qt::AlignLeading | Qt::AlignTop | Qt::TextDontClip, text);
    }
    painter->restore();
}

}  // namespace medora::ui
