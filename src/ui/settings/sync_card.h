#pragma once
// The sync card at the bottom of the settings page, and its password dialog. The card shows
// what the sync controller knows (on or off, a run under way, the last run, the last error)
// and is built again whenever the controller tells of a change. The dialog never blocks: it
// opens, and its answer starts the turn-on exchange in the background while the card shows
// that it is under way.

#include <QDialog>
#include <QFrame>
#include <cstdint>
#include <string>

#include "ui/common/app_context.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace medora::ui {

class ErrorNotice;

class SyncCard : public QFrame {
public:
    SyncCard(AppContext& context, SyncController& sync, QWidget* parent = nullptr);
    ~SyncCard() override;
    // Builds the card again from the controller (also after a new language).
    void rebuild();

private:
    void openDialog(bool newPassword);

    AppContext& context_;
    SyncController& sync_;
    uint64_t listener_ = 0;
    QWidget* body_ = nullptr;
};

// Turning sync on (choosing the password on the first device, or entering it on another) and
// setting a new one, which replaces the cloud copy after a confirmation.
class SyncPasswordDialog : public QDialog {
public:
    SyncPasswordDialog(AppContext& context, SyncController& sync, bool newPassword,
                       QWidget* parent);

private:
    // Checks what was typed; on the first page of a new password, asks for confirmation.
    void confirm();
    void start();
    // As tall as the wrapped sentences need at the dialog's width.
    void fitToText();
    void showEvent(QShowEvent* event) override;

    AppContext& context_;
    SyncController& sync_;
    bool newPassword_;
    QStackedWidget* pages_;
    QLineEdit* password_;
    QLineEdit* again_;
    QLineEdit* server_;
    QLineEdit* account_;
    ErrorNotice* error_;
};

}  // namespace medora::ui
