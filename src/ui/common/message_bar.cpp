/*
 * Shows a sentence over the parent widget's lower edge and hides it by a scheduler timer. The
 * parent must not be null: its size sets the position, and its resize events arrive through the
 * event filter.
 */
#include "ui/common/message_bar.h"

#include <QEvent>

namespace medora::ui {

MessageBar::MessageBar(Scheduler& scheduler, QWidget* parent)
    : QLabel(parent), scheduler_(scheduler) {
    setObjectName("messageBar");
    setWordWrap(true);
    hide();
    parent->installEventFilter(this);
}

MessageBar::~MessageBar() {
    // The pending callback captures this, so it must not outlive the bar.
    if (timer_) scheduler_.cancelTimer(*timer_);
}

void MessageBar::showText(const QString& text) {
    setText(text);
    place();
    show();
    raise();
    // Otherwise the older sentence's timer would hide the newer one early.
    if (timer_) scheduler_.cancelTimer(*timer_);
    timer_ = scheduler_.startTimer(kDuration, false, [this] {
        // The timer has fired, so its id is dropped and not cancelled later.
        timer_.reset();
        hide();
    });
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
}

void MessageBar::place() {
    const QWidget* p = parentWidget();
    // A parent 400 wide gives 368; one 1000 wide gives 560.
    const int width = std::min(p->width() - 32, 560);
    setFixedWidth(width);
    adjustSize();
    move((p->width() - width) / 2, p->height() - height() - 16);
}

}  // namespace medora::ui
