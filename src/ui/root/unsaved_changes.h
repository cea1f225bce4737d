#pragma once
// Changes that are in memory but not on disk, as the window shows them. A save that failed in
// the background (a full disk, a permission taken away) leaves UnsavedNotice above every page
// ("Your last changes are not on disk yet." with "Try again") until a later save succeeds;
// CloseGuard keeps the window open while such changes exist and asks what to do with them:
// try again, save everything to a backup file through the save dialog, or quit and lose them.
// The question is a window-modal box that answers through its signal; the window's close
// event is ignored until it is answered. A close while writes are still under way waits for
// them to report, then decides.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/app_controller.h"

class QMessageBox;

namespace medora {
class FileDialogs;
}

namespace medora::ui {

class DesktopBackend;
class ErrorNotice;
struct Theme;

class UnsavedNotice : public QWidget {
public:
    UnsavedNotice(AppController& app, const Theme& theme, QWidget* parent = nullptr);
    ~UnsavedNotice() override;
    void retranslate();

private:
    AppController& app_;
    ErrorNotice* notice_;
    QWidget* retry_;
    AppController::ListenerId failed_ = 0;
    AppController::ListenerId savedAgain_ = 0;
};

class CloseGuard : public QObject {
public:
    // Watches `window`'s close events; the guard lives as long as the window's root does.
    CloseGuard(AppController& app, DesktopBackend& backend, Scheduler& scheduler,
               std::shared_ptr<FileDialogs> dialogs, QWidget* window, QObject* parent);
    // Called when something needs saying in the message bar (an English sentence, filled).
    std::function<void(const std::string&)> onMessage;
    // The question while it is open.
    QMessageBox* question() const { return question_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The writer has reported everything: a close that waited for it goes on.
    void writesDone();
    void ask();
    void saveBackupThenQuit();
    void quit();

    AppController& app_;
    DesktopBackend& backend_;
    Scheduler& scheduler_;
    std::shared_ptr<FileDialogs> dialogs_;
    QPointer<QWidget> window_;
    QPointer<QMessageBox> question_;
    bool closeWhenWritten_ = false;
    bool quitting_ = false;
    bool backingUp_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace medora::ui
