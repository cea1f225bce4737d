/*
 * Measures and paints the badge pill, for list rows and for the widget alike. statusChipSize
 * decides between one and two lines, and paintStatusChip then breaks the label again from the
 * width of the rectangle it gets. Both must therefore be given the same label and base font, as
 * StatusChip does with its own.
 */
#include "ui/records/status_chip.h"

#include <QPainter>
#include <QTextOption>

namespace medora::ui {

namespace {

QFont chipFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

constexpr int kPadX = 10;
constexpr int kPadY = 4;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

}  // namespace

QSize statusChipSize(const QString& label, const QFont& base) {
    const QFontMetrics metrics(chipFont(base));
    // Leaves 130 - 2 * 10 = 110 for text: a label 80 wide makes a chip of 100, one of 111 makes a
    // chip of 130 with two lines.
    const int inner = kStatusChipMaxWidth - 2 * kPadX;
    const int textWidth = metrics.horizontalAdvance(label);
    if (textWidth <= inner) return {textWidth + 2 * kPadX, metrics.height() + 2 * kPadY};
    return {kStatusChipMaxWidth, 2 * metrics.height() + 2 * kPadY};
}

void paintStatusChip(QPainter& painter, const QRect& rect, const QString& label, Tone tone,
                     const QFont& base) {
    const QColor colour = QColor::fromRgb(QRgb(toneRgb(tone)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(colour, 0.40), 1));
    painter.setBrush(withAlpha(colour, 0.12));
    // Half a pixel in on each side puts the 1-wide outline on pixel centres and inside the
    // rectangle.
    const QRectF pill = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side gives fully round ends.
    const qreal radius = std::min(pill.height(), pill.width()) / 2;
    painter.drawRoundedRect(pill, radius, radius);
    const QFont font = chipFont(base);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect inner = rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QFontMetrics metrics(font);
    QString text = label;
    if (metrics.horizontalAdvance(text) > inner.width()) {
        // Two lines at most: the second one ends in an ellipsis when the label is longer.
        const int cut = int(text.size());
        QString first = text;
        // Walks back from the end to the last space whose left part fits, so the first line takes
        // as many whole words as it can.
        for (int i = cut; i > 0; --i) {
            if (text[i - 1] != ' ') continue;
            if (metrics.horizontalAdvance(text.left(i - 1)) <= inner.width()) {
                first = text.left(i - 1);
                break;
            }
        }
        if (metrics.horizontalAdvance(first) > inner.width())
            first = metrics.elidedText(first, Qt::ElideRight, inner.width());
        const QString rest = text.mid(first.size()).trimmed();
        text = first + "\n" + metrics.elidedText(rest, Qt::ElideRight, inner.width());
    }
    painter.drawText(inner, Qt::AlignCenter | Qt::TextDontClip, text);
    painter.restore();
}

StatusChip::StatusChip(QString label, Tone tone, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), tone_(tone) {
    setObjectName("statusChip");
    // Fixed in both directions, so a layout keeps the widget at the size the label was measured
    // for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const {
    return statusChipSize(label_, font());
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintStatusChip(painter, rect(), label_, tone_, font());
}

}  // namespace medora::ui
