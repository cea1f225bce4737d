/*
 * Connects three kinds of input box to one field of the form's working record. Each constructor
 * shows the value found in state.working, and later user actions write straight back to it under
 * the field's key. Choices are stored as their untranslated option and references as a record id,
 * so what is shown is looked up from what is stored. The reference editor also fills its popup
 * list in the background and may be destroyed before that ends.
 */
#include "ui/form/choice_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>

#include "app/app_controller.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "platform/scheduler.h"
#include "store/record_store.h"
#include "ui/form/ref_picker.h"

namespace medora::ui {

namespace {

// The open list is at most 420 logical pixels tall and scrolls.
constexpr int kMaxListHeight = 420;

}  // namespace

ChoiceFieldEditor::ChoiceFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QComboBox(this);
    box_->setObjectName("input");
    // Whole rows of 36 fit 11 times into 420.
    box_->setMaxVisibleItems(kMaxListHeight / 36);
    setInput(box_);
    // Other field types get a box with no options and no connection to the working record.
    if (field.type != FieldType::Choice) return;
    // A choice that starts unchosen (gender) can be left or put back that way.
    if (!field.required && field.defaultValue && field.defaultValue->empty())
        box_->addItem(QString(), QString());
    // The translation is only displayed; the item data keeps the option as defined, so the stored
    // value does not depend on the language.
    for (const std::string& option : field.options)
        box_->addItem(QString::fromStdString(translate(option)), QString::fromStdString(option));
    // A stored value that matches no option gives index -1, which leaves the box unselected;
    // problem() counts that as empty.
    box_->setCurrentIndex(
        box_->findData(QString::fromStdString(state.working.get(field.key).toText())));
    // Qt emits activated only for a choice by the user, so setting the index in code never writes
    // to the record.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        state_.working.set(field_.key, Value(box_->itemData(index).toString().toStdString()));
    });
}

QWidget* ChoiceFieldEditor::input() const {
    return box_;
}

QString ChoiceFieldEditor::problem() const {
    return emptyForRequired(box_->currentIndex() < 0 ||
                            box_->currentData().toString().trimmed().isEmpty())
               ? QString::fromStdString(translate("Required"))
               : QString();
}

RefFieldEditor::RefFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    const AppController& app = state.app;
    // Stays null when the field names no table or the definition has none by that key; the list is
    // then not loaded and chosen() finds nothing.
    target_ = field.refTable ? app.definition().findTable(*field.refTable) : nullptr;
    box_ = new RefBox(state.theme, this);
    box_->setObjectName("input");
    // Typing on the box opens the list with that text as the search; a click passes none.
    box_->onOpen = [this](const QString& typed) { openPicker(typed); };
    connect(box_, &QPushButton::clicked, this, [this] { openPicker(); });
    setInput(box_);
    picker_ = new RefPickerPopup(state.theme, this);
    if (target_)
        picker_->searchBox()->setPlaceholderText(QString::fromStdString(
            translate("Search {what}", {{"what", translateLowered(target_->pluralLabel)}})));
    picker_->noneText = field.required ? QString() : QString::fromStdString(translate("None"));
    picker_->setEntries({});
    if (target_) {
        // 20,000 patients take a while to list: off the window's thread, on a snapshot, ready
        // by the time the list is opened.
        auto snapshot = std::make_shared<const RecordStore>(app.store());
        auto entries = std::make_shared<std::vector<RefEntry>>();
        // The job captures these plain pointers instead of this, so the editor may close while it
        // runs, but the definition must outlive it.
        const AppDefinition* def = &app.definition();
        const TableDef* target = target_;
        QPointer<RefPickerPopup> picker(picker_);
        state.app.scheduler().runInBackground(
            [snapshot, entries, def, target] { *entries = refEntries(*def, *snapshot, *target); },
            [picker, entries] {
                // The guarded pointer is null once the popup is destroyed, and a late result is
                // then dropped.
                if (picker) picker->setEntries(entries);
            });
    }
    picker_->onChosen = [this](const QString& id) {
        // The working value is set first because showChosen() reads it back; an empty id clears
        // the field.
        state_.working.set(field_.key, id.isEmpty() ? Value() : Value(id.toStdString()));
        showChosen();
        box_->setFocus(Qt::OtherFocusReason);
    };
    showChosen();
    if (target_ && app.store().recordsOf(target_->key).empty())
        setHelp(QString::fromStdString(
            translate("Add {what} first.", {{"what", translateLowered(target_->pluralLabel)}})));
}

QWidget* RefFieldEditor::input() const {
    return box_;
}

void RefFieldEditor::openPicker(const QString& search) {
    picker_->open(box_, search, QString::fromStdString(state_.working.get(field_.key).toText()));
}

// Null means no target table, no id, or an id whose record is gone.
RecordPtr RefFieldEditor::chosen() const {
    const std::string id = state_.working.get(field_.key).toText();
    if (!target_ || id.empty()) return nullptr;
    return state_.app.store().getRecord(target_->key, id);
}

void RefFieldEditor::showChosen() {
    // A value pointing at a record that is gone shows no selection (and keeps the value).
    RecordPtr record = chosen();
    box_->setText(record ? QString::fromStdString(state_.app.recordTitle(record.get()))
                         : QString());
}

QString RefFieldEditor::problem() const {
    // An id whose record is gone counts as empty here, so a required field asks for a new choice
    // although the old value is still stored.
    return emptyForRequired(chosen() == nullptr) ? QString::fromStdString(translate("Required"))
                                                 : QString();
}

ToggleFieldEditor::ToggleFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QCheckBox(QString::fromStdString(translate(field.label)), this);
    box_->setObjectName("input");
    const Value v = state.working.get(field.key);
    // A value that is not a boolean, such as one not yet set, shows as unchecked.
    box_->setChecked(v.isBool() && v.asBool());
    // Connected after setChecked(), so showing the initial state writes nothing and an unset value
    // stays unset until the user toggles the box.
    connect(box_, &QCheckBox::toggled, this,
            [this](bool on) { state_.working.set(field_.key, Value(on)); });
    setInput(box_);
}

QWidget* ToggleFieldEditor::input() const {
    return box_;
}

}  // namespace medora::ui
