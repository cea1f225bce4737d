#pragma once
// The editors that choose: a choice from the field's options (shown translated, stored in
// English; an empty entry first only when the field starts empty), a reference to another record
// ("None" first when optional; a help line when the other table is empty), and the on/off switch.
// Each writes the working value at once.

#include "ui/form/field_editor.h"

class QCheckBox;
class QComboBox;

namespace medora::ui {

class RefBox;
class RefPickerPopup;

class ChoiceFieldEditor : public FieldEditor {
public:
    ChoiceFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;

protected:
    QString problem() const override;
    QComboBox* box_;
};

// The box shows the chosen record's title; the list is a searchable popup (ref_picker.h) whose
// entries are built the first time it opens.
class RefFieldEditor : public FieldEditor {
public:
    RefFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;
    // Opens the list with `search` typed into it.
    void openPicker(const QString& search = {});
    RefPickerPopup* picker() const { return picker_; }

protected:
    QString problem() const override;

private:
    void showChosen();
    RecordPtr chosen() const;
    const TableDef* target_ = nullptr;
    RefBox* box_;
    RefPickerPopup* picker_;
};

class ToggleFieldEditor : public FieldEditor {
public:
    ToggleFieldEditor(const FieldDef& field, FormState& state, QWidget* parent);
    QWidget* input() const override;

private:
    QCheckBox* box_;
};

}  // namespace medora::ui
