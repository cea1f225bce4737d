/*
 * Measures how long the GUI thread is blocked after the shell's first paint. An event filter sees
 * that paint and starts a repeating timer, whose late ticks reveal the stalls. When the time is
 * up, the longest gap is printed and the application quits.
 */
#include "ui/root/startup_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace medora::ui {

namespace {

class Probe : public QObject {
public:
    Probe(QWidget* shell, int seconds) : QObject(shell), seconds_(seconds) {
        shell->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            std::fprintf(stderr, "shell-painted\n");
            std::fflush(stderr);
            // The filter runs before the shell handles the paint event, so the zero timer puts the
            // start of the clocks off until control returns to the event loop.
            QTimer::singleShot(0, this, [this] { watch(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watch() {
        total_.start();
        last_.start();
        auto* tick = new QTimer(this);
        tick->setInterval(5);
        connect(tick, &QTimer::timeout, this, [this] {
            // restart() gives the milliseconds since the previous tick and begins the next gap: a
            // 200 ms block shows up as a gap of about 200 instead of 5.
            longest_ = std::max(longest_, last_.restart());
            if (total_.elapsed() < seconds_ * 1000) return;
            std::fprintf(stderr, "longest-stall-ms %lld\n", static_cast<long long>(longest_));
            std::fflush(stderr);
            QCoreApplication::quit();
        });
        tick->start();
    }

    int seconds_;
    bool painted_ = false;
    QElapsedTimer total_;
    QElapsedTimer last_;
    qint64 longest_ = 0;
};

}  // namespace

void watchStartup(QWidget* shell) {
    const int seconds = qEnvironmentVariableIntValue("MEDORA_STARTUP_PROBE");
    if (seconds > 0) new Probe(shell, seconds);
}

}  // namespace medora::ui
