/*
 * Gives the form's editors their common frame: a label row, the input, and one line below that
 * shows either an error or the help text. A subclass builds its input and hands it over for
 * placing; the form then calls the check, which asks the subclass for a problem and shows the
 * answer. Values are read from the working values shared by the form, and a change is judged
 * against the copy taken at construction. A factory picks the subclass from the field's type.
 */
#include "ui/form/field_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "l10n/translate.h"
#include "ui/form/choice_editors.h"
#include "ui/form/date_editor.h"
#include "ui/form/text_editors.h"
#include "ui/records/status_chip.h"

namespace medora::ui {

FieldEditor::FieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : QWidget(parent), field_(field), state_(state), initial_(state.working.get(field.key)) {
    setObjectName(QString::fromStdString("field_" + field.key));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // A toggle gets no label row, so header_ stays null and setMark shows no chip for it.
    if (field.type != FieldType::Toggle) {
        auto* label = new QLabel(
            QString::fromStdString(translate(field.label) + (field.required ? " *" : "")), this);
        label->setObjectName("fieldLabel");
        header_ = new QHBoxLayout;
        header_->setContentsMargins(0, 0, 0, 0);
        header_->addWidget(label, 1);
        column->addLayout(header_);
    }
    message_ = new QLabel(this);
    message_->setObjectName("fieldMessage");
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);
}

void FieldEditor::setInput(QWidget* input) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The message line is always last, so the input goes just before it: index 1 of 2 under a
    // label, index 0 of 1 for a toggle.
    column->insertWidget(column->count() - 1, input);
}

void FieldEditor::setHelp(const QString& help) {
    help_ = help;
    // Clearing the message brings the new help text into view, and removes an error that was
    // showing.
    setMessage({});
}

// An error replaces the help text, and an empty message brings it back. This calls input(), which
// is pure virtual here, so the base constructor must not call it.
void FieldEditor::setMessage(const QString& message) {
    const bool error = !message.isEmpty();
    message_->setText(error ? message : help_);
    message_->setProperty("role", error ? "fieldError" : "help");
    message_->setVisible(!message_->text().isEmpty());
    // A style sheet isn't applied again when a property changes; unpolish and polish make the new
    // role take effect.
    message_->style()->unpolish(message_);
    message_->style()->polish(message_);
    if (QWidget* in = input()) {
        in->setProperty("invalid", error);
        in->style()->unpolish(in);
        in->style()->polish(in);
    }
}

void FieldEditor::setMark(const std::optional<StatusBadge>& mark) {
    const auto same = [](const std::optional<StatusBadge>& a, const std::optional<StatusBadge>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (a->label == b->label && a->tone == b->tone));
    };
    // An unchanged mark returns early, so typing that stays within the same meaning doesn't
    // rebuild the chip.
    if (same(mark, shownMark_)) return;
    shownMark_ = mark;
    delete mark_;
    mark_ = nullptr;
    if (!mark) return;
    // Beside the label, so the box keeps its width and the text its place.
    if (!header_) return;
    auto* chip = new StatusChip(QString::fromStdString(translate(mark->label)), mark->tone, this);
    chip->setObjectName("fieldMark");
    mark_ = chip;
    header_->addWidget(chip);
}

QString FieldEditor::message() const {
    // The role tells an error from a help text in the same label; a help text is reported as no
    // message.
    return message_->property("role") == "fieldError" ? message_->text() : QString();
}

bool FieldEditor::check() {
    const QString found = problem();
    setMessage(found);
    return found.isEmpty();
}

QString FieldEditor::problem() const {
    // An off switch is a valid answer, so a toggle never fails as required.
    if (field_.type == FieldType::Toggle) return {};
    return emptyForRequired(state_.working.get(field_.key).toText().empty())
               ? QString::fromStdString(translate("Required"))
               : QString();
}

Value FieldEditor::entered() const {
    return state_.working.get(field_.key);
}

bool FieldEditor::changed() const {
    // Compares values rather than noting edits: a field set back to its first value counts as
    // unchanged.
    return !(state_.working.get(field_.key) == initial_);
}

FieldEditor* makeFieldEditor(const FieldDef& field, FormState& state, QWidget* parent) {
    switch (field.type) {
        case FieldType::Multiline:
            return new MultilineFieldEditor(field, state, parent);
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::Percent:
            return new NumberFieldEditor(field, state, parent);
        case FieldType::Date:
            return new DateFieldEditor(field, state, parent);
        case FieldType::Choice:
            return new ChoiceFieldEditor(field, state, parent);
        case FieldType::Ref:
            return new RefFieldEditor(field, state, parent);
        case FieldType::Toggle:
            return new ToggleFieldEditor(field, state, parent);
        default:
            return new TextFieldEditor(field, state, parent);
    }
}

}  // namespace medora::ui
