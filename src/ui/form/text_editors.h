#pragma once
// The text-like editors. Their text stays in the box until Save; no check runs while typing.
// The checks and the entered value come from the engine's typed-text rules (app/typed_text.h),
// the same that the command line reads with.

#include "ui/form/field_editor.h"

class QLineEdit;
class QPlainTextEdit;

namespace medora::ui {

// text, phone and email: one line, the hint in the empty box.
class TextFieldEditor : public FieldEditor {
public:
    TextFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;
    Value entered() const override;
    bool changed() const override;

protected:
    QString problem() const override;
    QLineEdit* box_;
};

// number, money (the currency symbol and a blank in front) and percent ("%" behind): read
// leniently on Save; empty text is stored as the integer 0.
class NumberFieldEditor : public TextFieldEditor {
public:
    NumberFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
};

// multiline: four lines tall; Tab moves on to the next field.
class MultilineFieldEditor : public FieldEditor {
public:
    MultilineFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;
    Value entered() const override;
    bool changed() const override;

protected:
    QString problem() const override;

private:
    QPlainTextEdit* box_;
};

}  // namespace medora::ui
