#include "ui/form/choice_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <algorithm>

#include "app/app_controller.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"

namespace medora::ui {

namespace {

// The open list is at most 420 logical pixels tall and scrolls.
constexpr int kMaxListHeight = 420;

}  // namespace

ChoiceFieldEditor::ChoiceFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QComboBox(this);
    box_->setObjectName("input");
    box_->setMaxVisibleItems(kMaxListHeight / 36);
    setInput(box_);
    if (field.type != FieldType::Choice) return;
    // A choice that starts unchosen (gender) can be left or put back that way.
    if (!field.required && field.defaultValue && field.defaultValue->empty())
        box_->addItem(QString(), QString());
    for (const std::string& option : field.options)
        box_->addItem(QString::fromStdString(translate(option)), QString::fromStdString(option));
    box_->setCurrentIndex(
        box_->findData(QString::fromStdString(state.working.get(field.key).toText())));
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
    : ChoiceFieldEditor(field, state, parent) {
    const AppController& app = state.app;
    const TableDef* target = field.refTable ? app.definition().findTable(*field.refTable) : nullptr;
    std::vector<std::pair<std::string, std::string>> entries;  // lower-cased title, id
    std::vector<std::string> titles;
    if (target)
        for (const RecordPtr& r : app.store().recordsOf(target->key)) {
            titles.push_back(app.recordTitle(r.get()));
            entries.emplace_back(lowerCaseText(titles.back()), std::to_string(titles.size() - 1));
        }
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].first < entries[b].first; });
    if (!field.required) box_->addItem(QString::fromStdString(translate("None")), QString());
    if (target) {
        const auto records = app.store().recordsOf(target->key);
        for (size_t i : order)
            box_->addItem(QString::fromStdString(titles[i]),
                          QString::fromStdString(records[i]->id));
    }
    const std::string current = state.working.get(field.key).toText();
    box_->setCurrentIndex(current.empty() ? -1 : box_->findData(QString::fromStdString(current)));
    if (target && app.store().recordsOf(target->key).empty())
        setHelp(QString::fromStdString(
            translate("Add {what} first.", {{"what", translateLowered(target->pluralLabel)}})));
    connect(box_, &QComboBox::activated, this, [this](int index) {
        const QString id = box_->itemData(index).toString();
        state_.working.set(field_.key, id.isEmpty() ? Value() : Value(id.toStdString()));
    });
}

ToggleFieldEditor::ToggleFieldEditor(const FieldDef& field, FormState& state, QWidget* parent)
    : FieldEditor(field, state, parent) {
    box_ = new QCheckBox(QString::fromStdString(translate(field.label)), this);
    box_->setObjectName("input");
    const Value v = state.working.get(field.key);
    box_->setChecked(v.isBool() && v.asBool());
    connect(box_, &QCheckBox::toggled, this,
            [this](bool on) { state_.working.set(field_.key, Value(on)); });
    setInput(box_);
}

QWidget* ToggleFieldEditor::input() const {
    return box_;
}

}  // namespace medora::ui
