#include "ui/form/text_editors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "l10n/translate.h"

namespace medora::ui {

namespace {

QString hintOf(const FieldDef& field) {
    return field.hint ? QString::fromStdString(translate(*field.hint)) : QString();
}

QString required() {
    return QString::fromStdString(translate("Required"));
}

}  // namespace

TextFieldEditor::TextFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QLineEdit(editorText(initial_), this);
    box_->setObjectName("input");
    box_->setPlaceholderText(hintOf(field));
    if (field.type == FieldType::Email || field.type == FieldType::Phone)
        box_->setLayoutDirection(Qt::LeftToRight);
    setInput(box_);
}

QWidget* TextFieldEditor::input() const {
    return box_;
}

QString TextFieldEditor::trimmed() const {
    return box_->text().trimmed();
}

QString TextFieldEditor::problem() const {
    return emptyForRequired(trimmed().isEmpty()) ? required() : QString();
}

Value TextFieldEditor::entered() const {
    return Value(trimmed().toStdString());
}

bool TextFieldEditor::changed() const {
    return box_->text() != editorText(initial_);
}

NumberFieldEditor::NumberFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : TextFieldEditor(field, state, parent) {
    box_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits read left to right in every language; the affixes follow the box.
    box_->setLayoutDirection(Qt::LeftToRight);
    QString prefix, suffix;
    if (field.type == FieldType::Money)
        prefix = QString::fromStdString(state.app.moneyFormat().symbol) + " ";
    if (field.type == FieldType::Percent) suffix = "%";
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
    row->addWidget(box_, 1);
    if (!suffix.isEmpty()) {
        auto* s = new QLabel(suffix, wrap);
        s->setObjectName("suffix");
        row->addWidget(s);
    }
    setInput(wrap);
}

QString NumberFieldEditor::problem() const {
    if (QString r = TextFieldEditor::problem(); !r.isEmpty()) return r;
    const QString text = trimmed();
    if (!text.isEmpty() && std::isnan(parseLenientNumber(text.toStdString())))
        return QString::fromStdString(translate("Enter a number"));
    return {};
}

Value NumberFieldEditor::entered() const {
    const double v = parseLenientNumber(trimmed().toStdString());
    return std::isnan(v) ? Value(0) : Value(v);
}

MultilineFieldEditor::MultilineFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QPlainTextEdit(editorText(initial_), this);
    box_->setObjectName("input");
    box_->setPlaceholderText(hintOf(field));
    box_->setTabChangesFocus(true);
    box_->setFixedHeight(box_->fontMetrics().lineSpacing() * 4 + 24);
    setInput(box_);
}

QWidget* MultilineFieldEditor::input() const {
    return box_;
}

QString MultilineFieldEditor::problem() const {
    return emptyForRequired(box_->toPlainText().trimmed().isEmpty()) ? required() : QString();
}

Value MultilineFieldEditor::entered() const {
    return Value(box_->toPlainText().trimmed().toStdString());
}

bool MultilineFieldEditor::changed() const {
    return box_->toPlainText() != editorText(initial_);
}

}  // namespace medora::ui
