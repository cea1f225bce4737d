#pragma once
// The message bar at the bottom of the window: one sentence for 4 seconds; a newer sentence
// replaces the one shown and starts its 4 seconds anew.

#include <QLabel>
#include <chrono>
#include <optional>

#include "platform/scheduler.h"

namespace medora::ui {

class MessageBar : public QLabel {
public:
    static constexpr std::chrono::milliseconds kDuration{4000};
    MessageBar(Scheduler& scheduler, QWidget* parent);
    ~MessageBar() override;
    void showText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    Scheduler& scheduler_;
    std::optional<Scheduler::TimerId> timer_;
};

}  // namespace medora::ui
