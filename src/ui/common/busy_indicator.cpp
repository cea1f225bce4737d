/*
 * Draws a turning arc: a timer that runs between the show and hide events advances angle_ and
 * requests the repaint that reads it.
 */
#include "ui/common/busy_indicator.h"

#include <QPainter>

namespace medora::ui {

BusyIndicator::BusyIndicator(const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFixedSize(sizeHint());
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 6) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, 4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles anticlockwise in sixteenths of a degree, so the minus sign makes the
    // arc turn clockwise.
    p.drawArc(rect().adjusted(4, 4, -4, -4), -angle_ * 16, 270 * 16);
}

}  // namespace medora::ui
