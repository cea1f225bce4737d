/*
 * Shows that a save has failed and keeps the window from closing over changes that would be lost.
 * The notice follows the controller's failure and saved-again listeners, while the guard filters
 * the window's close events. A close first waits for running writes, then passes if the last save
 * succeeded, and otherwise opens the question. Waiting and quitting both end in another window
 * close, which runs through the same filter again, so the flags closeWhenWritten_, backingUp_ and
 * quitting_ decide what that pass does.
 */
#include "ui/root/unsaved_changes.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/backup_restore.h"
#include "l10n/translate.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/scheduler.h"
#include "store/backup_format.h"
#include "ui/common/widgets.h"
#include "ui/root/desktop_backend.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

const char* const kNotOnDisk = translatable("Your last changes are not on disk yet.");
const char* const kIfYouQuit = translatable(
    "If you quit now, they are lost. You can try again, or save everything to a backup file "
    "first.");
const char* const kBackupFailed = translatable("The backup could not be saved ({reason}).");

}  // namespace

UnsavedNotice::UnsavedNotice(AppController& app, const Theme& theme, QWidget* parent)
    : QWidget(parent), app_(app) {
    setObjectName("unsavedNotice");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    notice_ = new ErrorNotice(theme, this);
    // Its own name, so that it is never taken for the notice of a page.
    if (auto* text = notice_->findChild<QLabel*>("errorNoticeText"))
        text->setObjectName("unsavedNoticeText");
    QPushButton* retry = outlinedButton({}, theme, nullptr, notice_);
    retry->setObjectName("retrySaveButton");
    retry_ = retry;
    notice_->addTrailing(retry);
    row->addWidget(notice_);
    connect(retry, &QPushButton::clicked, this, [this] { app_.retrySave(); });
    retranslate();
    // A save may have failed before this widget existed, and the listeners below only hear of
    // later ones, so the first state is asked for.
    setVisible(!app_.lastSaveSucceeded());
    failed_ = app_.addSaveFailureListener([this](const SaveFailure& failure) {
        // The system's reason, for whoever looks closer.
        notice_->setToolTip(QString::fromStdString(failure.detail));
        show();
    });
    savedAgain_ = app_.addSavedAgainListener([this] { hide(); });
}

UnsavedNotice::~UnsavedNotice() {
    // Both listeners capture this, so they must be gone before the widget is.
    app_.removeListener(failed_);
    app_.removeListener(savedAgain_);
}

void UnsavedNotice::retranslate() {
    notice_->setText(translated(kNotOnDisk));
    // The cast holds because the constructor stores a QPushButton in retry_. That button is made
    // without text and gets its first label here.
    static_cast<QPushButton*>(retry_)->setText(translated(translatable("Try again")));
}

CloseGuard::CloseGuard(AppController& app, DesktopBackend& backend, Scheduler& scheduler,
                       std::shared_ptr<FileDialogs> dialogs, QWidget* window, QObject* parent)
    : QObject(parent),
      app_(app),
      backend_(backend),
      scheduler_(scheduler),
      dialogs_(std::move(dialogs)),
      window_(window) {
    window->installEventFilter(this);
    // onIdle holds a single callable: setting it elsewhere would replace this one, and a close
    // that waits for the writer would never go on.
    backend_.onIdle = [this] { writesDone(); };
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    // Once quitting_ is set the close passes unasked, which is how quit() gets past this filter.
    if (watched != window_ || event->type() != QEvent::Close || quitting_)
        return QObject::eventFilter(watched, event);
    // Writes under way report first: closing now would hide a failure among them.
    if (backend_.writing()) {
        closeWhenWritten_ = true;
        event->ignore();
        return true;
    }
    if (app_.lastSaveSucceeded()) return QObject::eventFilter(watched, event);
    event->ignore();
    ask();
    return true;
}

void CloseGuard::writesDone() {
    if (!closeWhenWritten_ || !window_) return;
    // Cleared before close(), which sends the close event at once: the filter may set the flag
    // again for a new wait, and clearing it afterwards would lose that.
    closeWhenWritten_ = false;
    window_->close();
}

void CloseGuard::ask() {
    // A second close while the box is open or a backup is being written is still ignored by the
    // filter, but it opens no second question.
    if (question_ || backingUp_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, translated(kNotOnDisk),
                                translated(kNotOnDisk), QMessageBox::NoButton, window_);
    question_ = box;
    box->setObjectName("unsavedQuestion");
    box->setInformativeText(translated(kIfYouQuit));
    QPushButton* retry =
        box->addButton(translated(translatable("Try again")), QMessageBox::AcceptRole);
    retry->setObjectName("retryBeforeQuitButton");
    QPushButton* backup =
        box->addButton(translated(translatable("Save backup")), QMessageBox::ActionRole);
    backup->setObjectName("backupBeforeQuitButton");
    QPushButton* lose = box->addButton(translated(translatable("Quit and lose them")),
                                       QMessageBox::DestructiveRole);
    lose->setObjectName("quitAndLoseButton");
    QPushButton* stay = box->addButton(translated(translatable("Cancel")), QMessageBox::RejectRole);
    stay->setObjectName("keepWindowButton");
    // A message box sizes its buttons by their text alone; the theme's padding needs room too.
    for (QAbstractButton* button : box->buttons())
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                                Theme::kButtonMinSize);
    box->setDefaultButton(retry);
    box->setEscapeButton(stay);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, retry, backup, lose] {
        QAbstractButton* chosen = box->clickedButton();
        // The box may outlive this handler, since it is deleted on its own after closing. Without
        // the reset, a branch that leads back to ask() would find question_ still set and return
        // without asking.
        question_ = nullptr;
        if (chosen == retry) {
            // The window closes once the retry reports; should it fail, the question returns.
            closeWhenWritten_ = true;
            app_.retrySave();
            // If the retry left nothing with the writer, no onIdle will follow, so the waiting
            // close is repeated here. The filter then either lets it pass or asks again.
            if (!backend_.writing()) writesDone();
        } else if (chosen == backup) {
            saveBackupThenQuit();
        } else if (chosen == lose) {
            quit();
        }
    });
    box->open();
}

void CloseGuard::saveBackupThenQuit() {
    std::optional<SaveTarget> target = dialogs_ ? dialogs_->chooseSaveTarget(backupFileName(
                                                      app_.definition(), app_.clock().localToday()))
                                                : std::nullopt;
    // Cancelling the save dialog, or having no dialogs at all, leads back to the question, so
    // backing out of the backup never quits.
    if (!target) return ask();
    backingUp_ = true;
    // Built and written off the GUI thread, from a snapshot of what is in memory.
    auto snapshot = std::make_shared<const RecordStore>(app_.store());
    // Only a pointer goes to the background job, so the definition must outlive it, unlike the
    // records, which are copied.
    const AppDefinition* definition = &app_.definition();
    std::weak_ptr<int> alive = alive_;
    scheduler_.runInBackground(
        [snapshot, definition, target = *target] {
            target.write(buildBackupJson(*definition, *snapshot));
        },
        [this, alive] {
            // The guard may be gone when the job ends, so the token is tested before any member is
            // touched.
            if (!alive.lock()) return;
            backingUp_ = false;
            quit();
        },
        [this, alive](const std::string& reason) {
            if (!alive.lock()) return;
            backingUp_ = false;
            if (onMessage) onMessage(translate(kBackupFailed, {{"reason", reason}}));
            ask();
        });
}

void CloseGuard::quit() {
    // Set before close(), or the filter would meet the same unsaved changes and open the question
    // once more.
    quitting_ = true;
    if (window_) window_->close();
}

}  // namespace medora::ui
