#pragma once
// The circular progress indicator of the waiting page: an arc turning while it is shown.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace medora::ui {

class BusyIndicator : public QWidget {
public:
    BusyIndicator(const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace medora::ui
