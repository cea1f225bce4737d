#pragma once
// One editor of the record form: the field's label (with " *" when required), the input, and
// the line under it for the check's message or a help text. Each field type has its own small
// subclass; the form only arranges them, runs their checks and collects their values.

#include <QWidget>
#include <memory>

#include "app/typed_text.h"
#include "base/value.h"
#include "model/definition.h"

class QHBoxLayout;
class QLabel;

namespace medora {
class AppController;
}

namespace medora::ui {

struct Theme;

// What the editors share while the form is open: the working values that the date, choice,
// ref and toggle editors read and write directly.
struct FormState {
    AppController& app;
    const Theme& theme;
    ValueMap working;
};

class FieldEditor : public QWidget {
public:
    FieldEditor(const FieldDef& field, FormState& state, QWidget* parent = nullptr);
    const FieldDef& field() const { return field_; }
    // Runs the checks on Save; shows and returns false on the first rule that fails.
    bool check();
    // The entry for the save operation.
    virtual Value entered() const;
    // Whether the user changed anything since the form opened.
    virtual bool changed() const;
    // The widget that takes the keyboard focus, for the Tab order.
    virtual QWidget* input() const = 0;
    // A message under the editor (a check's, translated), or none.
    void setMessage(const QString& message);
    QString message() const;
    // A chip beside the label that tells what the typed value means (High, Low), or none.
    void setMark(const std::optional<StatusBadge>& mark);

protected:
    // The message of the first failing rule, or empty.
    virtual QString problem() const;
    // Place the input below the label.
    void setInput(QWidget* input);
    void setHelp(const QString& help);
    bool emptyForRequired(bool isEmpty) const { return field_.required && isEmpty; }

    FieldDef field_;
    FormState& state_;
    Value initial_;

private:
    QLabel* message_;
    QHBoxLayout* header_ = nullptr;
    QWidget* mark_ = nullptr;
    std::optional<StatusBadge> shownMark_;
    QString help_;
};

// The editor for a field's type.
FieldEditor* makeFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);

}  // namespace medora::ui
