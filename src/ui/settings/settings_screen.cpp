/*
 * Builds the settings page from a draft and writes that draft to the store on request. The
 * constructor fills the draft once from the store, and build() can then be run any number of
 * times, since it reads its fields from the draft and its handlers write edits straight back to
 * it. save() works on a copy, so a refused value leaves the draft as it was. The texts are matched
 * to settingsFields() by position alone, so both must keep the same order and length.
 */
#include "ui/settings/settings_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/settings_fields.h"
#include "base/errors.h"
#include "l10n/language.h"
#include "l10n/localization.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/settings/data_actions.h"
#include "ui/settings/sync_card.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

constexpr int kMaxContentWidth = 640;

// The text is translated once, when the label is made, so a change of language needs new labels
// and not just a repaint.
QLabel* heading(const char* english, QWidget* parent) {
    auto* label = new QLabel(translated(english), parent);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

QLabel* sentence(const char* english, QWidget* parent) {
    auto* label = new QLabel(translated(english), parent);
    label->setProperty("role", "secondary");
    label->setWordWrap(true);
    return label;
}

// The colour is written into the style sheet as a fixed value, so a line keeps the theme it was
// built with until the next build().
QFrame* divider(const Theme& theme, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(theme.outlineVariant.name()));
    return line;
}

}  // namespace

SettingsScreen::SettingsScreen(AppContext& context, QWidget* parent)
    : Page(context, "settingsPage", parent) {
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground);
    AppController& app = context.controller();
    draft_.working = app.store().settings();
    const MoneyFormat money = app.moneyFormat();
    // Pushed in field order, so texts[i] belongs to fields[i]. Both build() and save() index the
    // two lists together.
    for (const SettingsField& field : settingsFields())
        draft_.texts.push_back(settingsFieldText(draft_.working, field, money));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Comes after the outer layout is in place, because build() adds the new body through
    // layout().
    build();
}

void SettingsScreen::retranslate() {
    // What was typed but not saved survives, because the edit handlers have already put it in the
    // draft. Scroll position and keyboard focus belong to the old widgets and go with them.
    build();
}

void SettingsScreen::build() {
    const Theme& theme = context().theme();
    const std::vector<SettingsField>& fields = settingsFields();
    // The window may be walking its widgets when it asks for this, so the old ones leave the
    // tree at once and are deleted later.
    if (body_) {
        body_->hide();
        body_->setParent(nullptr);
        // A rebuild can start from a signal of one of these widgets, such as the language box, so
        // they must live until control is back in the event loop.
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    layout()->addWidget(body_);
    auto* outer = new QVBoxLayout(body_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName("settingsScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(20, 20, 20, 20);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(kMaxContentWidth);
    // The content takes the width up to its maximum and the stretches on both sides share the
    // rest: a holder 1000 wide has 960 inside its margins, so 640 go to the content and about 160
    // to each side.
    centre->addStretch(0);
    centre->addWidget(content, 1);
    centre->addStretch(0);
    scroll->setWidget(holder);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Language.
    column->addWidget(heading(translatable("Language"), content));
    auto* language = new QComboBox(content);
    language->setObjectName("languageBox");
    const std::string current = localization().currentLanguage();
    for (const Language& l : languages()) {
        // Name and code are passed with their lengths, so neither needs a terminating null. The
        // code travels as item data, which lets the handler work without knowing the order of the
        // list.
        language->addItem(QString::fromUtf8(l.nativeName.data(), qsizetype(l.nativeName.size())),
                          QString::fromLatin1(l.code.data(), qsizetype(l.code.size())));
        if (l.code == current) language->setCurrentIndex(language->count() - 1);
    }
    // activated is sent only when the user picks an entry, so selecting the current language above
    // does not choose it again.
    connect(language, &QComboBox::activated, this, [this, language](int index) {
        context().language().chooseLanguage(language->itemData(index).toString().toStdString());
    });
    column->addWidget(language);
    column->addWidget(sentence(translatable("Printed documents stay in English so they can be "
                                            "read by customers and banks everywhere."),
                               content));
    column->addWidget(divider(theme, content));

    // Business details and money.
    column->addWidget(heading(translatable("Business details"), content));
    column->addWidget(
        sentence(translatable("Printed at the top of receipts, statements and reports."), content));
    for (size_t i = 0; i < fields.size(); ++i) {
        auto* label = new QLabel(translated(fields[i].label), content);
        label->setProperty("role", "help");
        auto* box = new QLineEdit(QString::fromStdString(draft_.texts[i]), content);
        box->setObjectName(QString("setting_") + fields[i].key);
        // The test reads the hint's first character, so a field without a hint must carry an empty
        // string and not a null pointer.
        if (*fields[i].hint) box->setPlaceholderText(translated(fields[i].hint));
        label->setBuddy(box);
        // Every keystroke goes into the draft unchecked, so half-typed values are allowed here and
        // are judged only in save(). The index is captured by value, as the loop variable is gone
        // by then.
        connect(box, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { draft_.texts[i] = text.toStdString(); });
        column->addWidget(label);
        column->addWidget(box);
    }
    auto* decimals = new QCheckBox(translated(translatable("Show 2 decimal places")), content);
    decimals->setObjectName("decimalsSwitch");
    decimals->setChecked(showsTwoDecimals(draft_.working));
    // Connected after setChecked(), so showing the stored state does not count as an edit. Unlike
    // the texts, the switch changes the working map directly, yet the store sees it only after
    // save().
    connect(decimals, &QCheckBox::toggled, this,
            [this](bool on) { putTwoDecimals(draft_.working, on); });
    column->addWidget(decimals);
    QPushButton* saveButton =
        filledButton(translated(translatable("Save")), theme, nullptr, content);
    saveButton->setObjectName("saveSettingsButton");
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton, 0, Qt::AlignLeading);
    column->addWidget(divider(theme, content));

    // Your data.
    column->addWidget(heading(translatable("Your data"), content));
    column->addWidget(sentence(translatable("Everything stays on this device. Make a backup "
                                            "regularly and keep it somewhere safe."),
                               content));
    auto* buttons = new QWidget(content);
    auto* flow = new FlowLayout(buttons, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    // One row per button, all with the same function signature, so a further action needs only a
    // row here and a matching function.
    const struct {
        const char* name;
        const char* label;
        const char* icon;
        void (*run)(AppContext&);
    } actions[] = {
        {"saveBackupButton", translatable("Save backup"), "save", startSaveBackup},
        {"restoreBackupButton", translatable("Restore backup"), "restore", startRestoreBackup},
        {"sampleDataButton", translatable("Add sample data"), "sparkle", startAddSampleData},
    };
    for (const auto& action : actions) {
        QPushButton* button = outlinedButton(translated(action.label), theme, action.icon, buttons);
        button->setObjectName(action.name);
        connect(button, &QPushButton::clicked, this,
                [&context = context(), run = action.run] { run(context); });
        flow->addWidget(button);
    }
    column->addWidget(buttons);

    // Sync, when this window has it.
    if (SyncController* sync = context().sync()) {
        column->addWidget(divider(theme, content));
        column->addWidget(new SyncCard(context(), *sync, content));
    }
    // Takes up spare height, so the rows stay together at the top of a tall window.
    column->addStretch(1);
}

void SettingsScreen::save() {
    // The fields are put into a copy: if the third one is refused, the first two are dropped with
    // it, and neither the draft's map nor the store has changed. The typed texts stay in their
    // boxes to be corrected.
    ValueMap working = draft_.working;
    const std::vector<SettingsField>& fields = settingsFields();
    AppController& app = context().controller();
    try {
        for (size_t i = 0; i < fields.size(); ++i)
            putSettingsText(working, fields[i], draft_.texts[i]);
        // Stands in the same try block, so a refusal of the settings as a whole is shown the same
        // way as one of a single field.
        app.saveSettings(working);
    } catch (const UserError& e) {
        context().navigation().showText(QString::fromStdString(e.what()));
        return;
    }
    // Taken over only once the controller has accepted the values, so the next save starts from
    // what was last accepted.
    draft_.working = std::move(working);
    // If the controller reports a failed save, the page claims nothing, though the draft already
    // holds the new values.
    if (app.lastSaveSucceeded()) context().navigation().showMessage("Saved.");
}

}  // namespace medora::ui
