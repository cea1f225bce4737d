#pragma once
// The pill that shows a table's badge: at most 130 wide, the tone at 12 % inside and 40 % on
// the outline, the translated label centred in the tone, 12 px semibold, at most two lines.
// Rows paint it (paintStatusChip); the detail screen shows it as a widget.

#include <QWidget>

#include "model/definition.h"

class QPainter;

namespace medora::ui {

inline constexpr int kStatusChipMaxWidth = 130;

// The chip's size for `label` (already translated).
QSize statusChipSize(const QString& label, const QFont& base);
// Paints the chip in `rect`, as sized by statusChipSize.
void paintStatusChip(QPainter& painter, const QRect& rect, const QString& label, Tone tone,
                     const QFont& base);

class StatusChip : public QWidget {
public:
    StatusChip(QString label, Tone tone, QWidget* parent = nullptr);
    QString label() const { return label_; }
    Tone tone() const { return tone_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    Tone tone_;
};

}  // namespace medora::ui
