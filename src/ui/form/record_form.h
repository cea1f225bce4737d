#pragma once
// The one form of the system, as a full-window page over the shell: a close control, the
// title and the save button in its bar; an error notice and one editor per field in a
// wrapping flow below (360 wide, multiline 736, one per line below 820). Save runs the checks,
// builds the entered values and hands them to the save operation; a UserError keeps the form
// open with its sentence at the top.
//
// Keys: Tab follows the fields, Ctrl+S and Ctrl+Enter save, Esc closes (asking first when
// something was changed).

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "base/value.h"
#include "model/definition.h"
#include "ui/common/app_context.h"
#include "ui/form/field_editor.h"

class QMessageBox;
class QPushButton;

namespace medora::ui {

class ErrorNotice;
class FlowLayout;
class AppContext;

class RecordForm : public QWidget {
public:
    using SaveOperation = std::function<void(const ValueMap&)>;
    static constexpr int kTwoColumnWidth = 820;

    // `title` is shown as given; `saveLabel` is English and translated here.
    RecordForm(AppContext& context, QString title, const std::string& saveLabel,
               std::vector<FieldDef> fields, const ValueMap& initial, SaveOperation save,
               QWidget* parent = nullptr);
    // Called once when the page closes: true after a successful save.
    std::function<void(bool saved, const ValueMap& entered)> onClosed;

    void save();
    // Esc and the close control: closes, or asks first when something changed.
    void requestClose();
    bool changed() const;
    // Whether the user changed the field with this key since the form opened.
    bool fieldChanged(std::string_view key) const;
    // Replaces the save operation (one that needs to ask the form what was changed).
    void setSaveOperation(SaveOperation save) { saveOperation_ = std::move(save); }
    const std::vector<FieldEditor*>& editors() const { return editors_; }
    QMessageBox* discardQuestion() const { return question_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void close(bool saved, const ValueMap& entered = {});
    void layoutEditors();

    AppContext& context_;
    std::vector<FieldDef> fields_;
    FormState state_;
    SaveOperation saveOperation_;
    std::vector<FieldEditor*> editors_;
    ErrorNotice* error_;
    QWidget* body_;
    QMessageBox* question_ = nullptr;
    bool closed_ = false;
    bool focused_ = false;
};

// Opens the form for a record of a table: "New {what}" or "Edit {what}", saved through the
// controller. `done` (optional) hears whether it was saved. A record that changed elsewhere
// while the form was open (a sync run, another page) keeps those changes in every field this
// form left as it found it; what the user changed here wins.
void openRecordForm(AppContext& context, std::shared_ptr<Record> record,
                    std::function<void(bool)> done = {});

// The values dialog that record actions use: the form with the request's fields over the
// window. It returns at once; the form calls `save` with what was entered, and stays open with
// the sentence of a UserError that `save` throws.
class FormValuesPrompt : public ValuesPrompt {
public:
    void setContext(AppContext& context) { context_ = &context; }
    void ask(const ValuesRequest& request, std::function<void(const ValueMap&)> save,
             std::function<void()> cancelled = {}) override;

private:
    AppContext* context_ = nullptr;
};

}  // namespace medora::ui
