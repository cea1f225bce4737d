/*
 * Runs a full-page form from opening to closing. The constructor builds one editor per field over
 * a shared set of working values, and saving passes through the editors twice: once to check them,
 * once to collect what was entered for the save operation. Success and discarding both end in the
 * same closing step, which tells the opener and then pops the page. Two openers use it: one edits
 * a stored record and merges with changes made elsewhere, the other asks for loose values on
 * behalf of an action.
 */
#include "ui/form/record_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "store/record.h"
#include "ui/common/app_bar.h"
#include "ui/common/app_context.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

// The initial values are copied into state_ before the body runs, because each editor reads its
// starting value from there as it is built. The editors keep a reference to state_, so it must
// live as long as they do.
RecordForm::RecordForm(AppContext& context, QString title, const std::string& saveLabel,
                       std::vector<FieldDef> fields, const ValueMap& initial, SaveOperation save,
                       QWidget* parent)
    : QWidget(parent),
      context_(context),
      fields_(std::move(fields)),
      state_{context.controller(), context.theme(), initial},
      saveOperation_(std::move(save)) {
    setObjectName("recordForm");
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto [bar, row, closeButton] = makePageAppBar(this, context.theme(), "close", "closeButton");
    closeButton->setToolTip(QString::fromStdString(translate("Close")));
    connect(closeButton, &QToolButton::clicked, this, [this] { requestClose(); });
    auto* heading = new QLabel(title, bar);
    heading->setObjectName("formTitle");
    heading->setProperty("role", "title");
    QPushButton* saveButton = filledButton(translated(saveLabel), context.theme(), nullptr, bar);
    saveButton->setObjectName("saveButton");
    connect(saveButton, &QPushButton::clicked, this, [this] { this->save(); });
    row->addWidget(heading, 1);
    row->addWidget(saveButton);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(20, 12, 20, 24);
    bodyColumn->setSpacing(16);
    error_ = new ErrorNotice(context.theme(), body_);
    error_->hide();
    bodyColumn->addWidget(error_);
    auto* flowHolder = new QWidget(body_);
    auto* flow = new FlowLayout(flowHolder, 16, 12);
    for (const FieldDef& field : fields_) {
        FieldEditor* editor = makeFieldEditor(field, state_, flowHolder);
        flow->addWidget(editor);
        editors_.push_back(editor);
    }
    bodyColumn->addWidget(flowHolder);
    bodyColumn->addStretch(1);
    scroll->setWidget(body_);
    column->addWidget(scroll, 1);

    // Tab follows the fields, then the save button.
    QWidget* previous = nullptr;
    // setTabOrder links two widgets at a time, so the chain is built pair by pair in field order.
    for (FieldEditor* editor : editors_) {
        if (previous) setTabOrder(previous, editor->input());
        previous = editor->input();
    }
    if (previous) setTabOrder(previous, saveButton);

    const auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        // The keys work only while the focus is in this form or a child of it, so they don't fire
        // for other pages in the window.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { this->save(); });
    // Return is the main key and Enter the one on the number pad; Qt treats them as two keys.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { this->save(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { this->save(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { requestClose(); });
}

void RecordForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutEditors();
}

void RecordForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutEditors();
    // The first field takes the focus only on the first show; when the page is shown again, the
    // focus isn't moved.
    if (focused_ || editors_.empty()) return;
    focused_ = true;
    editors_.front()->input()->setFocus(Qt::TabFocusReason);
}

// Widths follow the window, not the form. A 600 wide window gives editors of 560, the 40 being the
// body's side margins of 20 each. From kTwoColumnWidth on, a multiline editor takes 736: two
// editors of 360 and the 16 given to the flow layout.
void RecordForm::layoutEditors() {
    const int windowWidth = window()->width();
    for (FieldEditor* editor : editors_) {
        int w = windowWidth - 40;
        if (windowWidth >= kTwoColumnWidth)
            w = editor->field().type == FieldType::Multiline ? 736 : 360;
        editor->setFixedWidth(w);
    }
}

bool RecordForm::changed() const {
    for (const FieldEditor* editor : editors_)
        if (editor->changed()) return true;
    return false;
}

bool RecordForm::fieldChanged(std::string_view key) const {
    for (const FieldEditor* editor : editors_)
        if (editor->field().key == key) return editor->changed();
    // A key that no editor has counts as unchanged.
    return false;
}

void RecordForm::save() {
    if (closed_) return;
    bool ok = true;
    // check() stands before ok so that it runs for every editor; the other way round, the first
    // failure would stop the rest from showing their messages.
    for (FieldEditor* editor : editors_) ok = editor->check() && ok;
    if (!ok) return;
    ValueMap entered;
    for (const FieldEditor* editor : editors_) entered.set(editor->field().key, editor->entered());
    // Only a UserError is shown and keeps the form open. Any other exception leaves save() and the
    // form isn't closed.
    try {
        saveOperation_(entered);
    } catch (const UserError& e) {
        error_->setText(translated(e.what()));
        error_->show();
        return;
    }
    close(true, entered);
}

// Closes at once when nothing changed. Otherwise it opens the question and returns; the answer
// arrives later through finished.
void RecordForm::requestClose() {
    if (closed_) return;
    if (!changed()) {
        close(false);
        return;
    }
    // A second Esc or click on the close control doesn't stack another question.
    if (question_) return;
    question_ = new QMessageBox(
        QMessageBox::Question, QString::fromStdString(translate("Discard changes?")),
        QString::fromStdString(translate("Discard changes?")), QMessageBox::NoButton, this);
    question_->setObjectName("discardQuestion");
    QPushButton* discard = question_->addButton(QString::fromStdString(translate("Discard")),
                                                QMessageBox::DestructiveRole);
    discard->setObjectName("discardButton");
    QPushButton* keep =
        question_->addButton(QString::fromStdString(translate("Cancel")), QMessageBox::RejectRole);
    keep->setObjectName("keepEditingButton");
    // Enter in the question keeps editing, so a quick key press can't throw the changes away.
    question_->setDefaultButton(keep);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    connect(question_, &QMessageBox::finished, this, [this, discard] {
        // Only the discard button leaves; dismissing the question in another way keeps the form
        // open. The button is read before question_ is cleared.
        const bool leave = question_->clickedButton() == discard;
        question_ = nullptr;
        if (leave) close(false);
    });
    question_->open();
}

void RecordForm::close(bool saved, const ValueMap& entered) {
    // Set first, so a save or close request that comes in while the page is going away returns
    // early. The callback runs before the page is popped, while the form is still in place.
    closed_ = true;
    if (onClosed) onClosed(saved, entered);
    context_.navigation().popPage(this);
}

void openRecordForm(AppContext& context, std::shared_ptr<Record> record,
                    std::function<void(bool)> done) {
    AppController& app = context.controller();
    const TableDef& table = app.definition().tableByKey(record->table);
    const std::string what = translateLowered(table.singularLabel);
    const QString title =
        QString::fromStdString(app.isNew(*record) ? translate("New {what}", {{"what", what}})
                                                  : translate("Edit {what}", {{"what", what}}));
    // Built with an empty save operation, since the real one needs the form pointer and can only
    // be set once the form exists.
    auto* form =
        new RecordForm(context, title, translatable("Save"), table.fields, record->values, {});
    // The form owns its save operation, so `form` outlives every call of it.
    form->setSaveOperation([&app, record, form](const ValueMap& entered) {
        const RecordPtr stored = app.store().getRecord(record->table, record->id);
        // With no stored record to merge with, as for a new one, everything entered is saved.
        if (!stored) {
            app.saveRecord(*record, entered);
            return;
        }
        // Built on the record as it is now: a field changed elsewhere since the form opened
        // keeps that change unless it was changed here too.
        ValueMap edited;
        // A value is passed on if the user changed it here or the stored one is still as at
        // opening. Say a city was A at opening and is now B in the store: left alone here, A is
        // skipped and B stays; changed here to C, C is saved. This relies on `record` keeping its
        // opening values while the form is open.
        for (const auto& [key, value] : entered)
            if (form->fieldChanged(key.view()) ||
                stored->values.get(key) == record->values.get(key))
                edited.set(key, value);
        app.saveRecord(*stored, edited);
    });
    form->onClosed = [done = std::move(done)](bool saved, const ValueMap&) {
        if (done) done(saved);
    };
    context.navigation().pushPage(form);
}

// setContext must have been called before, as the context is used without a check. The call
// returns while the form is still open, so what is needed later is moved or copied out of
// `request`.
void FormValuesPrompt::ask(const ValuesRequest& request, std::function<void(const ValueMap&)> save,
                           std::function<void()> cancelled) {
    auto* form = new RecordForm(*context_, translated(request.title), request.saveLabel,
                                request.fields, request.initialValues, std::move(save));
    if (request.markOf)
        for (FieldEditor* editor : form->editors()) {
            // Editors without a line edit named "input" get no mark.
            auto* box = editor->findChild<QLineEdit*>("input");
            if (!box) continue;
            // Shown as typed, so a value out of range is seen before it is saved.
            const auto update = [editor, box, markOf = request.markOf] {
                editor->setMark(markOf(editor->field().key, box->text().toStdString()));
            };
            // Run once by hand, because textChanged doesn't fire for the text already in the box.
            update();
            QObject::connect(box, &QLineEdit::textChanged, editor, update);
        }
    form->onClosed = [cancelled = std::move(cancelled)](bool saved, const ValueMap&) {
        // A successful save has already reached the caller through `save`, so `cancelled` is
        // called only when the form closes without one.
        if (!saved && cancelled) cancelled();
    };
    context_->navigation().pushPage(form);
}

}  // namespace medora::ui
