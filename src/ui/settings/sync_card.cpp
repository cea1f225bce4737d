/*
 * Draws the sync card on the settings page and runs the password dialog that its buttons open. The
 * card stores no sync state: a change reported by the controller leads to rebuild(), which drops
 * the old body and lays out a new one from the controller and its engine. In the dialog, confirm()
 * checks the form, a new password then passes through a second page, and start() closes the dialog
 * and gives the setup to enableSync(). The result comes back in a callback that must not touch the
 * dialog, which is due for deletion by then.
 */
#include "ui/settings/sync_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/translate.h"
#include "sync/client/sync_controller.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// These texts stay untranslated here and go through translated() where they are shown, so a card
// built again after a language change gets the new wording.
const char* const kMemoryOnly = translatable(
    "The sync keys are kept only until Medora closes: this computer has no secure "
    "store for them. Turn sync on again after a restart.");
const char* const kUnreadable = translatable("{n} items from the sync service could not be read.");
const char* const kNotTheSame = translatable("The two passwords are not the same.");
const char* const kNoAccount = translatable("Enter the account key of your sync service first.");

// The name becomes the object name, and a null role leaves the property unset. Wrapping makes a
// label's height depend on its width, which is why the dialog needs fitToText().
QLabel* line(const QString& text, const char* name, const char* role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (role) label->setProperty("role", role);
    return label;
}

// The tone is copied from the theme into the label's own style sheet, so it changes only when the
// label is built again.
QLabel* errorLine(const QString& text, const char* name, const Theme& theme, QWidget* parent) {
    QLabel* label = line(text, name, nullptr, parent);
    label->setStyleSheet(QString("color: %1;").arg(theme.errorTone.name()));
    return label;
}

// A button drawn as text in the primary colour.
QPushButton* textButton(const QString& label, const Theme& theme, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QString("QPushButton { background: transparent; border: none; color: %1; padding: 0 8px; "
                "font-weight: 600; }")
            .arg(theme.primary.name()));
    return button;
}

}  // namespace

SyncCard::SyncCard(AppContext& context, SyncController& sync, QWidget* parent)
    : QFrame(parent), context_(context), sync_(sync) {
    setObjectName("syncCard");
    setProperty("card", true);
    // rebuild() finds this layout through layout(), so it must exist before the first call below.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    // The callback captures this card, so the returned id is kept for the destructor to take the
    // callback back.
    listener_ = sync_.addListener([this] { rebuild(); });
    rebuild();
}

// Without this, the controller could still call rebuild() on a destroyed card. The controller is
// held by reference and so has to outlive the card.
SyncCard::~SyncCard() {
    sync_.removeListener(listener_);
}

void SyncCard::rebuild() {
    const Theme& theme = context_.theme();
    // A rebuild may start inside a click on a button of the old body, so that body is hidden and
    // detached at once but deleted only when control is back in the event loop.
    if (body_) {
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title =
        line(translated(translatable("Sync between your devices")), "syncTitle", nullptr, body_);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(line(
        translated(translatable("Keep this business the same in your browser, on your Windows PC "
                                "and on your Android phone. Records are encrypted on the device "
                                "before they are sent.")),
        "syncIntro", "secondary", body_));
    // Until the controller is ready the card ends after its title and introduction; the engine is
    // first asked for its state below this check.
    if (!sync_.ready()) return;

    const SyncState& state = sync_.engine().state();
    // While sync is being turned on, the early return leaves out the buttons, so the card offers
    // no way to start a second exchange.
    if (sync_.enabling()) {
        auto* row = new QHBoxLayout;
        auto* busy = new BusyIndicator(theme.primary, body_);
        busy->setObjectName("syncBusy");
        busy->setFixedSize(24, 24);
        row->addWidget(busy);
        row->addWidget(
            line(translated(translatable("Turning on sync…")), "syncStatus", nullptr, body_), 1);
        column->addLayout(row);
        return;
    }
    // Either branch below fills this row, but it joins the column last, so the buttons stay under
    // the status lines.
    auto* buttons = new QWidget(body_);
    auto* flow = new FlowLayout(buttons, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    if (sync_.isOn()) {
        const QString status = QString::fromStdString(sync_.statusText());
        // An error from an earlier run loses its error tone as soon as a new run is under way; the
        // text then appears as a plain status.
        if (state.error && !sync_.syncing())
            column->addWidget(errorLine(status, "syncStatus", theme, body_));
        else
            column->addWidget(line(status, "syncStatus", nullptr, body_));
        // The count replaces {n} in the text: 3 gives "3 items from the sync service could not be
        // read."
        if (state.unreadable > 0)
            column->addWidget(
                line(translated(kUnreadable, {{"n", std::to_string(state.unreadable)}}),
                     "syncUnreadable", "secondary", body_));
        if (sync_.lastNotice())
            column->addWidget(line(QString::fromStdString(*sync_.lastNotice()), "syncNotice",
                                   "secondary", body_));
        // The callback is optional, so it is tested before it is called; when unset, no warning
        // appears.
        if (sync_.keptForThisRunOnly && sync_.keptForThisRunOnly())
            column->addWidget(errorLine(translated(kMemoryOnly), "syncMemoryOnly", theme, body_));
        QPushButton* now =
            outlinedButton(translated(translatable("Sync now")), theme, "sync", buttons);
        now->setObjectName("syncNowButton");
        // The button is disabled during a run and comes back with the rebuild that follows the
        // controller's next report.
        now->setEnabled(!sync_.syncing());
        connect(now, &QPushButton::clicked, this, [this] { sync_.syncNow(); });
        QPushButton* off = outlinedButton(translated(translatable("Turn off on this device")),
                                          theme, nullptr, buttons);
        off->setObjectName("turnOffSyncButton");
        // This acts straight away, with no question asked first.
        connect(off, &QPushButton::clicked, this, [this] { sync_.turnOffSync(); });
        QPushButton* again = textButton(
            translated(translatable("Forgot the password? Set a new one")), theme, buttons);
        again->setObjectName("newSyncPasswordButton");
        connect(again, &QPushButton::clicked, this, [this] { openDialog(true); });
        flow->addWidget(now);
        flow->addWidget(off);
        flow->addWidget(again);
    } else {
        // With sync off there is no status line, so the stored error gets a line of its own above
        // the button.
        if (state.error)
            column->addWidget(errorLine(translated(*state.error), "syncError", theme, body_));
        QPushButton* on =
            filledButton(translated(translatable("Turn on sync")), theme, "sync", buttons);
        on->setObjectName("turnOnSyncButton");
        connect(on, &QPushButton::clicked, this, [this] { openDialog(false); });
        flow->addWidget(on);
    }
    column->addWidget(buttons);
}

// The parent is the top-level window, not the card's body, so a rebuild while the dialog is open
// leaves the dialog alone.
void SyncCard::openDialog(bool newPassword) {
    auto* dialog = new SyncPasswordDialog(context_, sync_, newPassword, window());
    // Nobody keeps a pointer to the dialog, so it has to delete itself, whether it is accepted or
    // rejected.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal without an event loop of its own: open() returns at once.
    dialog->open();
}

// Builds both pages at once, whichever mode is asked for. Their order matters: the form is index 0
// and the confirmation is index 1, the number confirm() switches to.
SyncPasswordDialog::SyncPasswordDialog(AppContext& context, SyncController& sync, bool newPassword,
                                       QWidget* parent)
    : QDialog(parent), context_(context), sync_(sync), newPassword_(newPassword) {
    const Theme& theme = context.theme();
    setObjectName("syncDialog");
    setWindowTitle(newPassword ? translated(translatable("Set a new sync password"))
                               : translated(translatable("Turn on sync")));
    setMinimumWidth(460);
    auto* outer = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // The form.
    auto* form = new QWidget(pages_);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    // Reuses the window title, which therefore has to be set before this point.
    auto* title = line(windowTitle(), "syncDialogTitle", "title", form);
    column->addWidget(title);
    column->addWidget(line(
        newPassword ? translated(translatable(
                          "The copy in the cloud is replaced with the records on this device. "
                          "Your other devices will ask for the new password."))
                    : translated(translatable(
                          "On your first device, choose a sync password. On your other devices, "
                          "enter the same password. Your records are encrypted with it, so "
                          "nobody else can read them, not even tessory.")),
        "syncDialogExplanation", "secondary", form));
    // Hidden widgets take no room in a layout, so the form starts without a gap here; confirm()
    // fills and shows the notice.
    error_ = new ErrorNotice(theme, form);
    error_->setObjectName("syncDialogError");
    error_->hide();
    column->addWidget(error_);
    // Adds a caption with its box below it to the form and returns the box, so the order of the
    // calls is the order on screen.
    auto field = [&](const char* label, const char* name, bool masked) {
        auto* caption = line(translated(label), "", "help", form);
        auto* box = new QLineEdit(form);
        box->setObjectName(name);
        if (masked) {
            box->setEchoMode(QLineEdit::Password);
            box->setStyleSheet("lineedit-password-character: 8226;");
        }
        caption->setBuddy(box);
        column->addWidget(caption);
        column->addWidget(box);
        return box;
    };
    password_ = field(translatable("Sync password"), "syncPassword", true);
    again_ = field(translatable("Sync password again"), "syncPasswordAgain", true);
    column->addWidget(line(
        translated(translatable("At least 8 characters. Write it down: it cannot be recovered.")),
        "syncPasswordHint", "help", form));
    server_ = field(translatable("Sync server"), "syncServer", false);
    // The server and the account key start from what the engine already has. Both can be edited,
    // and start() reads the boxes, not the engine.
    server_->setText(QString::fromStdString(sync.engine().client().baseUrl()));
    account_ = field(translatable("Account key"), "syncAccountKey", false);
    account_->setText(QString::fromStdString(sync.engine().knownAccountKey()));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = outlinedButton(translated(translatable("Cancel")), theme, nullptr, form);
    cancel->setObjectName("syncCancelButton");
    QPushButton* go = filledButton(newPassword ? translated(translatable("Set new password"))
                                               : translated(translatable("Turn on")),
                                   theme, nullptr, form);
    go->setObjectName("syncConfirmButton");
    // As the default button it also answers Enter typed in one of the boxes.
    go->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(go);
    column->addLayout(row);
    pages_->addWidget(form);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(go, &QPushButton::clicked, this, [this] { confirm(); });

    // The confirmation before the cloud copy is replaced.
    auto* ask = new QWidget(pages_);
    auto* askColumn = new QVBoxLayout(ask);
    askColumn->setSpacing(12);
    askColumn->addWidget(line(translated(translatable("Replace the copy in the cloud with the "
                                                      "records on this device? Your other "
                                                      "devices will ask for the new password.")),
                              "syncReplaceQuestion", nullptr, ask));
    auto* askRow = new QHBoxLayout;
    askRow->addStretch(1);
    QPushButton* back = outlinedButton(translated(translatable("Cancel")), theme, nullptr, ask);
    back->setObjectName("syncReplaceCancelButton");
    QPushButton* replace =
        filledButton(translated(translatable("Replace the cloud copy")), theme, nullptr, ask);
    replace->setObjectName("syncReplaceButton");
    askRow->addWidget(back);
    askRow->addWidget(replace);
    askColumn->addStretch(1);
    askColumn->addLayout(askRow);
    pages_->addWidget(ask);
    // Cancel here closes the whole dialog; it does not lead back to the form.
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(replace, &QPushButton::clicked, this, [this] { start(); });
}

// Reports only the first rule that fails, in the order length, repetition, account key. An empty
// server box is not checked here.
void SyncPasswordDialog::confirm() {
    const std::string password = password_->text().toStdString();
    const char* problem = nullptr;
    // Counted in UTF-16 code units, as the rule says.
    if (password_->text().size() < 8)
        problem = translatable("Use at least 8 characters.");
    else if (again_->text() != password_->text())
        problem = kNotTheSame;
    else if (account_->text().trimmed().isEmpty())
        problem = kNoAccount;
    if (problem) {
        // What was typed stays, so only the wrong field needs typing again.
        error_->setText(translated(problem));
        error_->show();
        // Must follow show(), because the layout counts the notice only once it is no longer
        // hidden.
        fitToText();
        return;
    }
    // Nothing has been sent yet: the typed values wait in the hidden form until the second page is
    // answered.
    if (newPassword_) {
        pages_->setCurrentIndex(1);
        return;
    }
    start();
}

void SyncPasswordDialog::fitToText() {
    // A word-wrapped label asks for the height of its text at a width of its own choosing, and
    // a window's minimum size ignores that the height depends on the width: a long sentence
    // in Arabic or German got too few lines and was cut. The dialog's width is fixed first,
    // then it takes the height its layout needs at that width.
    QLayout* column = layout();
    // Brings the layout up to date first, so that a notice shown a moment ago is part of the
    // measurement.
    column->activate();
    // The minimum is 460, so a hint of 300 gives 460, one of 500 stays, and one of 700 is cut to
    // 560.
    const int width = std::clamp(sizeHint().width(), minimumWidth(), 560);
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(width)
                                                   : column->totalSizeHint().height();
    setMinimumHeight(height);
    // The dialog grows but does not shrink here: at 400 high and needing 350, it stays at 400.
    resize(width, std::max(height, this->height()));
}

// The constructor sets only a minimum width, so the height is worked out here, each time the
// dialog is shown.
void SyncPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToText();
}

// Reads every box before clearing and closing. The server and the key are trimmed, but the
// password is passed as typed, so spaces at its ends count.
void SyncPasswordDialog::start() {
    SyncSetup setup{password_->text().toStdString(), newPassword_,
                    server_->text().trimmed().toStdString(),
                    account_->text().trimmed().toStdString()};
    // The password lives on only in this call.
    password_->clear();
    again_->clear();
    // Fetched now because the callback may run after the dialog is gone; it captures this pointer
    // instead of the dialog.
    Navigation* navigation = &context_.navigation();
    // Closing only schedules the deletion, so sync_ can still be used on the next line.
    accept();
    sync_.enableSync(std::move(setup), [navigation](std::optional<std::string> error) {
        if (error)
            navigation->showText(QString::fromStdString(*error));
        else
            navigation->showMessage("Sync is on.");
    });
}

}  // namespace medora::ui
