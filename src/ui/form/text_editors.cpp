/*
 * Builds the form's one-line, numeric and multiline editors on Qt's text boxes. Each box is filled
 * from initial_ through editorText and handed to setInput. The box is then the one place the typed
 * text lives: problem() and entered() read it afresh and pass it to the typed-text rules, while
 * changed() compares it with the text it started from.
 */
#include "ui/form/text_editors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/app_controller.h"
#include "app/typed_text.h"
#include "l10n/translate.h"

namespace medora::ui {

namespace {

QString hintOf(const FieldDef& field) {
    return field.hint ? QString::fromStdString(translate(*field.hint)) : QString();
}

QString problemOf(const FieldDef& field, const QString& text) {
    // An empty C string means the text is acceptable and comes back as an empty QString. The
    // pointer is dereferenced at once, so it must never be null.
    const char* problem = typedProblemText(typedTextProblem(field, text.toStdString()));
    return *problem ? QString::fromStdString(translate(problem)) : QString();
}

}  // namespace

TextFieldEditor::TextFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QLineEdit(QString::fromStdString(editorText(initial_)), this);
    box_->setObjectName("input");
    box_->setPlaceholderText(hintOf(field));
    // Set on the box itself, so that these fields don't take over a right-to-left direction from
    // the form around them.
    if (field.type == FieldType::Email || field.type == FieldType::Phone)
        box_->setLayoutDirection(Qt::LeftToRight);
    setInput(box_);
}

QWidget* TextFieldEditor::input() const {
    return box_;
}

QString TextFieldEditor::problem() const {
    return problemOf(field_, box_->text());
}

Value TextFieldEditor::entered() const {
    return typedTextValue(field_, box_->text().toStdString());
}

bool TextFieldEditor::changed() const {
    // Compares text, not values: a box that opened with "5" and now reads "5.0" counts as changed,
    // while typing something and deleting it again does not.
    return box_->text() != QString::fromStdString(editorText(initial_));
}

NumberFieldEditor::NumberFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : TextFieldEditor(field, state, parent) {
    // A hint for on-screen keyboards; it filters nothing, so letters can still be typed and
    // problem() has to deal with them.
    box_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits read left to right in every language; the affixes follow the box.
    box_->setLayoutDirection(Qt::LeftToRight);
    QString prefix, suffix;
    if (field.type == FieldType::Money)
        prefix = QString::fromStdString(state.app.moneyFormat().symbol) + " ";
    if (field.type == FieldType::Percent) suffix = "%";
    // With no affix, the bare box that the base constructor passed to setInput stays in use.
    if (prefix.isEmpty() && suffix.isEmpty()) return;
    auto* wrap = new QWidget(this);
    auto* row = new QHBoxLayout(wrap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!prefix.isEmpty()) {
        auto* p = new QLabel(prefix, wrap);
        p->setObjectName("prefix");
        row->addWidget(p);
    }
    // Adding the box to this layout makes wrap its parent. The stretch of 1 gives it the width the
    // labels leave over.
    row->addWidget(box_, 1);
    if (!suffix.isEmpty()) {
        auto* s = new QLabel(suffix, wrap);
        s->setObjectName("suffix");
        row->addWidget(s);
    }
    // input() still returns box_, not this wrapper.
    setInput(wrap);
}

MultilineFieldEditor::MultilineFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QPlainTextEdit(QString::fromStdString(editorText(initial_)), this);
    box_->setObjectName("input");
    box_->setPlaceholderText(hintOf(field));
    box_->setTabChangesFocus(true);
    // Four text lines and 24 pixels: a line spacing of 17 gives 92.
    box_->setFixedHeight(box_->fontMetrics().lineSpacing() * 4 + 24);
    setInput(box_);
}

QWidget* MultilineFieldEditor::input() const {
    return box_;
}

QString MultilineFieldEditor::problem() const {
    return problemOf(field_, box_->toPlainText());
}

Value MultilineFieldEditor::entered() const {
    return typedTextValue(field_, box_->toPlainText().toStdString());
}

bool MultilineFieldEditor::changed() const {
    return box_->toPlainText() != QString::fromStdString(editorText(initial_));
}

}  // namespace medora::ui
