/*
 * Shows one record as a page, with its fields, figures, actions, documents and child records, and
 * starts what the user does with it. The screen keeps only the table's key and the record's id;
 * handlers fetch the record again through stored(), so a change or deletion made meanwhile is
 * noticed. A change reaches apply(), and refresh() then replaces the whole body with a new one
 * from buildBody(), keeping scroll position and focus. Buttons and shortcuts lead to the same
 * methods.
 */
#include "ui/records/record_detail_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "app/record_rows.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/url_opener.h"
#include "store/record.h"
#include "sync/client/sync_run.h"
#include "ui/common/app_bar.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui/records/record_actions.h"
#include "ui/records/record_rows_view.h"
#include "ui/records/status_chip.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// The sentence for a record whose running number sync changed or found on another device.
QString numberNote(const Record& record, const TableDef& table) {
    if (!table.numberPrefix) return {};
    // Checked before the shared number, so a record that carries both marks gets only the note
    // about its new number.
    const Value& from = record.values.get(kRenumberedFromKey);
    if (from.isText())
        return translated(kRenumberedMessage, {{"number", std::string(from.asText())},
                                               {"what", translateLowered(table.singularLabel)},
                                               {"new", textOf(record, "number")}});
    const Value& shared = record.values.get(kSharedNumberKey);
    // The note lasts only while the record still has the shared number: with "A-7" stored as
    // shared, it goes once the number becomes "A-8".
    if (shared.isText() && textOf(record, "number") == shared.asText())
        return translated(kSharedNumberMessage, {{"number", std::string(shared.asText())}});
    return {};
}

constexpr const char* kChatBase = "https://wa.me/";
// One width for all tiles, so that they line up in columns when the flow layout wraps them.
constexpr int kTileWidth = 250;

// A label and its value (an em dash when empty), the value bold in the tone when there is one.
QWidget* fieldTile(const QString& label, const QString& value, std::optional<Tone> tone,
                   QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setFixedWidth(kTileWidth);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, tile);
    caption->setProperty("role", "help");
    caption->setWordWrap(true);
    auto* text = new QLabel(value.isEmpty() ? QString::fromUtf8("\u2014") : isolated(value), tile);
    text->setObjectName("tileValue");
    text->setWordWrap(true);
    // Values are the user's own text: "<b>" must appear as typed and not be read as formatting.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (tone)
        text->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;")
                                .arg(QColor::fromRgb(QRgb(toneRgb(*tone))).name()));
    column->addWidget(caption);
    column->addWidget(text);
    return tile;
}

QString percentEncoded(const std::string& text) {
    // Makes text fit for a query: "5 & up" becomes "5%20%26%20up", where a bare "&" would end the
    // parameter. The result is plain ASCII, hence fromLatin1.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text)));
}

}  // namespace

// Keeps only the digits of the phone number, so "+1 (555) 010-0199" becomes "15550100199". With
// fewer than seven there is no link, which also keeps the reminder button off the page.
std::optional<std::string> chatLink(const PhoneMessage& message) {
    std::string digits;
    for (char c : message.phone)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.size() < 7) return std::nullopt;
    return std::string(kChatBase) + digits +
           "?text=" + percentEncoded(message.message).toStdString();
}

// Builds what stays for the life of the page: the bar, the scroll area and the shortcuts. Button
// texts, title and body come from refresh(), called last because it uses all of these.
RecordDetailScreen::RecordDetailScreen(AppContext& context, std::string tableKey, std::string id,
                                       QWidget* parent)
    : Page(context, "recordDetailScreen", parent),
      tableKey_(std::move(tableKey)),
      id_(std::move(id)) {
    // Lets the page itself hold the focus, which showEvent() and the deleted state in refresh()
    // depend on.
    setFocusPolicy(Qt::StrongFocus);
    const Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto [bar, row, back] = makePageAppBar(this, theme, "back", "backButton");
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    title_ = new QLabel(bar);
    title_->setObjectName("detailTitle");
    title_->setProperty("role", "title");
    title_->setTextFormat(Qt::PlainText);
    // An explicit minimum lets a long title be squeezed; otherwise the label would claim the width
    // of its whole text and crowd the buttons.
    title_->setMinimumWidth(80);
    editButton_ = outlinedButton(QString(), theme, "pencil", bar);
    editButton_->setObjectName("editButton");
    connect(editButton_, &QPushButton::clicked, this, [this] { edit(); });
    deleteButton_ = outlinedButton(QString(), theme, "bin", bar);
    deleteButton_->setObjectName("deleteButton");
    connect(deleteButton_, &QPushButton::clicked, this, [this] { askDelete(); });
    row->addWidget(title_, 1);
    row->addWidget(editButton_);
    row->addWidget(deleteButton_);
    column->addWidget(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);

    const auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        // The keys work only while the focus is inside this page, so Esc or Delete pressed in
        // another window is not taken as meant for this record.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { edit(); });
    shortcut(QKeySequence(Qt::Key_Delete), [this] { askDelete(); });
    // Prints the first document; printDocument() ignores the index when the table has none.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { printDocument(0); });
    refresh();
}

const TableDef& RecordDetailScreen::table() const {
    return context().controller().definition().tableByKey(tableKey_);
}

// Null once the record is deleted. Callers test for that instead of keeping a pointer from an
// earlier call.
RecordPtr RecordDetailScreen::stored() const {
    return context().controller().store().getRecord(tableKey_, id_);
}

void RecordDetailScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Takes the focus on the first show only; when the page is shown again, the focus is left as
    // it is.
    if (focused_) return;
    focused_ = true;
    setFocus(Qt::OtherFocusReason);
}

// The change set is not searched for this record: figures, badge and child lists can depend on
// other records too, so the page is rebuilt for any change.
void RecordDetailScreen::apply(const ChangeSet&) {
    refresh();
}

void RecordDetailScreen::refresh() {
    const RecordPtr record = stored();
    // Set here and not in the constructor, so a refresh also renews the words in the current
    // language.
    editButton_->setText(translated(translatable("Edit")));
    deleteButton_->setText(translated(translatable("Delete")));
    editButton_->setVisible(record != nullptr);
    deleteButton_->setVisible(record != nullptr);
    // The same place in the page and the same button focused after a change. Only the focus
    // the page holds now: under a form, its last focused button is not where the user types.
    const int scrolled = scroll_->verticalScrollBar()->value();
    // The window's focus, kept while another application is active.
    QWidget* focused = window()->focusWidget();
    const bool holdsFocus = focused && isAncestorOf(focused);
    // Remembered by name because the widget itself is about to be replaced. Names in the body are
    // made from keys and untranslated labels, so the new body's button has the same one.
    const QString focusName =
        holdsFocus && scroll_->widget() && scroll_->widget()->isAncestorOf(focused)
            ? focused->objectName()
            : QString();
    // Deleted later, not now: the refresh may come from a click on a button in this very body,
    // whose handler is still running.
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
    if (!record) {
        title_->clear();
        scroll_->setWidget(new EmptyPanel(table().icon, translated(translatable("Deleted")),
                                          QString(), context().theme()));
        scroll_->widget()->setObjectName("deletedPanel");
        // The focused widget may have gone with the old body; with the focus on the page, Esc
        // still closes it.
        if (holdsFocus) setFocus();
        return;
    }
    AppController& app = context().controller();
    title_->setText(translated(table().singularLabel) + QStringLiteral(" \u00b7 ") +
                    isolated(QString::fromStdString(app.recordTitle(record.get()))));
    scroll_->setWidget(buildBody(*record));
    // Gives the new body its size first, so the scroll bar has its range before the old position
    // is set. A position beyond a shorter body is clamped by the bar.
    scroll_->widget()->adjustSize();
    scroll_->verticalScrollBar()->setValue(scrolled);
    // The button may be absent now, for instance when an action is no longer visible; the focus is
    // then not moved.
    if (!focusName.isEmpty())
        if (auto* again = scroll_->widget()->findChild<QWidget*>(focusName)) again->setFocus();
}

// Returns a body without a parent; the scroll area takes ownership of it in refresh(). Nothing in
// it is updated in place, so what is shown or left out here holds until the next refresh.
QWidget* RecordDetailScreen::buildBody(const Record& record) {
    AppController& app = context().controller();
    const RecordStore& store = app.store();
    const TableDef& t = table();
    const Theme& theme = context().theme();
    auto* body = new QWidget;
    body->setObjectName("detailBody");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(16);

    // What sync did to the record's running number.
    if (QString note = numberNote(record, t); !note.isEmpty()) {
        auto* notice = new ErrorNotice(theme, body);
        notice->setObjectName("numberNote");
        notice->setText(note);
        column->addWidget(notice);
    }
    if (std::optional<StatusBadge> badge = recordBadge(app.definition(), store, record)) {
        auto* chip = new StatusChip(translated(badge->label), badge->tone, body);
        chip->setObjectName("detailBadge");
        column->addWidget(chip, 0, Qt::AlignLeading);
    }

    auto* fields = new QFrame(body);
    fields->setProperty("card", true);
    fields->setObjectName("fieldCard");
    auto* fieldFlow = new FlowLayout(fields, 16, 12);
    fieldFlow->setContentsMargins(16, 16, 16, 16);
    // Only tables with a number prefix have running numbers, so others get no such tile.
    if (t.numberPrefix)
        fieldFlow->addWidget(fieldTile(translated(translatable("Number")),
                                       QString::fromStdString(textOf(record, "number")),
                                       std::nullopt, fields));
    for (const FieldDef& field : t.fields)
        fieldFlow->addWidget(fieldTile(
            translated(field.label),
            QString::fromStdString(app.formatFieldValue(record, field.key)), std::nullopt, fields));
    column->addWidget(fields);

    if (!t.stats.empty()) {
        auto* stats = new QFrame(body);
        stats->setObjectName("statsCard");
        stats->setProperty("card", "stats");
        auto* statFlow = new FlowLayout(stats, 16, 12);
        statFlow->setContentsMargins(16, 16, 16, 16);
        const MoneyFormat money = app.moneyFormat();
        for (const RecordStat& stat : t.stats) {
            // A figure without a compute function has nothing to show and gets no tile.
            if (!stat.compute) continue;
            const std::string value =
                formatComputedValue(stat.compute(record, store), stat.isMoney, money);
            QWidget* tile = fieldTile(translated(stat.label), QString::fromStdString(value),
                                      stat.tone ? stat.tone(record, store) : std::nullopt, stats);
            tile->setObjectName(QString::fromStdString("stat_" + stat.label));
            statFlow->addWidget(tile);
        }
        column->addWidget(stats);
    }

    auto* buttons = new QWidget(body);
    auto* buttonFlow = new FlowLayout(buttons, 8, 8);
    RecordPtr current = store.getRecord(tableKey_, id_);
    for (const RecordAction& action : t.actions) {
        // An action without a visibility test is always offered. The test is made while building,
        // so a button comes or goes with the next refresh.
        if (action.isVisible && !action.isVisible(record, store)) continue;
        QPushButton* b =
            filledButton(translated(action.label), theme, action.icon.c_str(), buttons);
        b->setProperty("tonal", true);
        b->setObjectName(QString::fromStdString("action_" + action.label));
        // The click reads the record afresh instead of using the one the page was built from. The
        // action is captured by reference into the app definition, which must therefore outlive
        // the button.
        connect(b, &QPushButton::clicked, this,
                [this, &action] { startRecordAction(context(), action, stored()); });
        buttonFlow->addWidget(b);
    }
    for (size_t i = 0; i < t.documents.size(); ++i) {
        QPushButton* b = outlinedButton(translated(t.documents[i].label), theme, "print", buttons);
        b->setObjectName(QString::fromStdString("document_" + t.documents[i].label));
        // Captures the index, which printDocument() checks again against the table's documents.
        connect(b, &QPushButton::clicked, this, [this, i] { printDocument(i); });
        buttonFlow->addWidget(b);
    }
    if (t.message) {
        std::optional<PhoneMessage> message = t.message(record, store, app.moneyFormat());
        // Offered only when there is a message and its phone number yields a link, the same two
        // conditions openReminder() tests on the click.
        if (message && chatLink(*message)) {
            QPushButton* b = outlinedButton(translated(translatable("WhatsApp reminder")), theme,
                                            "chat-bubble", buttons);
            b->setObjectName("reminderButton");
            connect(b, &QPushButton::clicked, this, [this] { openReminder(); });
            buttonFlow->addWidget(b);
        }
    }
    if (buttonFlow->count() > 0) column->addWidget(buttons);

    // One copy of the store, shared by all child lists of this body instead of one copy for each.
    // The next refresh makes a new one along with the new lists.
    auto snapshot = std::make_shared<const RecordStore>(store);
    for (const TableDef* child : childTablesOf(app.definition(), t)) {
        auto* heading = new QHBoxLayout;
        auto* label = new QLabel(translated(child->pluralLabel), body);
        label->setProperty("role", "appName");
        heading->addWidget(label, 1);
        QPushButton* add =
            outlinedButton(translated(translatable("Add {what}"),
                                      {{"what", translateLowered(child->singularLabel)}}),
                           theme, "plus", body);
        add->setObjectName(QString::fromStdString("add_" + child->key));
        connect(add, &QPushButton::clicked, this, [this, child] {
            // The parent may have been deleted since the page was built, and then no form opens.
            // Otherwise the new child starts with its parent field already set to this record's
            // id.
            const RecordPtr parent = stored();
            if (!parent) return;
            AppController& controller = context().controller();
            openRecordForm(context(), controller.newRecord(
                                          *child, {{*child->parentField, Value(parent->id)}}));
        });
        heading->addWidget(add);
        column->addLayout(heading);
        std::vector<RecordPtr> children = childRecords(store, *child, record);
        if (children.empty()) {
            auto* none = new QLabel(translated(translatable("None yet.")), body);
            none->setProperty("role", "secondary");
            column->addWidget(none);
        } else {
            auto* card = new QFrame(body);
            card->setProperty("card", true);
            auto* inner = new QVBoxLayout(card);
            inner->setContentsMargins(4, 4, 4, 4);
            // The list takes over the children here, so the test for an empty one has to come
            // before.
            inner->addWidget(
                new RecordRowsView(context(), *child, snapshot, std::move(children), card));
            column->addWidget(card);
        }
    }
    // Takes up the spare height, so a short record's sections stay together at the top.
    column->addStretch(1);
    return body;
}

void RecordDetailScreen::edit() {
    // The form gets a copy of its own, so what is typed there does not alter the stored record
    // before it is saved.
    if (RecordPtr record = stored()) openRecordForm(context(), std::make_shared<Record>(*record));
}

// Marks a numbered record as printed, then builds the document and hands it to the controller. The
// index is checked because Ctrl+P asks for document 0 even in a table without any.
void RecordDetailScreen::printDocument(size_t index) {
    const RecordPtr record = stored();
    if (!record || index >= table().documents.size()) return;
    AppController& app = context().controller();
    // Its number may now be on a label: sync renumbers an unprinted record before this one.
    if (table().numberPrefix && !record->values.get(kPrintedKey).isBool()) {
        // The mark is set on a copy, since the stored record is shared and read-only; putRecords()
        // then stores it. A record already marked skips this, so printing again does not write it
        // again.
        auto marked = std::make_shared<Record>(*record);
        marked->values.set(kPrintedKey, true);
        try {
            app.putRecords({marked});
        } catch (const UserError&) {
            // The document prints all the same.
        }
    }
    QPointer<RecordDetailScreen> self(this);
    // The failure can arrive after this page has closed, so the callback holds the window's
    // navigation and not the page.
    Navigation* navigation = &context().navigation();
    // The failure's sentence arrives in the user's language.
    app.printDocument(table().documents[index].build(*record, app.store()),
                      [navigation](const std::string& message) {
                          navigation->showText(QString::fromStdString(message));
                      });
}

void RecordDetailScreen::openReminder() {
    const RecordPtr record = stored();
    if (!record || !table().message) return;
    AppController& app = context().controller();
    // Built anew on the click, so the text follows the record as it is now and not as it was when
    // the button was made. If the phone number has since become too short, nothing opens.
    std::optional<PhoneMessage> message = table().message(*record, app.store(), app.moneyFormat());
    std::optional<std::string> link = message ? chatLink(*message) : std::nullopt;
    if (link && context().urlOpener()) context().urlOpener()->openUrl(*link);
}

void RecordDetailScreen::askDelete() {
    const RecordPtr record = stored();
    // One question at a time: pressing Delete again while it is open does nothing.
    if (!record || question_) return;
    const std::string what = translateLowered(table().singularLabel);
    question_ = new QMessageBox(
        QMessageBox::Question, translated(translatable("Delete this {what}?"), {{"what", what}}),
        translated(translatable("{name} will be removed from this device. This cannot be undone."),
                   {{"name", context().controller().recordTitle(record.get())}}),
        QMessageBox::NoButton, this);
    question_->setObjectName("deleteQuestion");
    QPushButton* cancel =
        question_->addButton(translated(translatable("Cancel")), QMessageBox::RejectRole);
    cancel->setObjectName("cancelDeleteButton");
    QPushButton* confirm =
        question_->addButton(translated(translatable("Delete")), QMessageBox::DestructiveRole);
    confirm->setObjectName("confirmDeleteButton");
    // Enter answers Cancel, so a record is not deleted by a stray key.
    question_->setDefaultButton(cancel);
    question_->setAttribute(Qt::WA_DeleteOnClose);
    // Runs for any way of closing the question; only a click on the Delete button counts as yes.
    // question_ is read first and then cleared, which lets askDelete() ask again.
    connect(question_, &QMessageBox::finished, this, [this, confirm] {
        const bool yes = question_ && question_->clickedButton() == confirm;
        question_ = nullptr;
        if (yes) deleteNow();
    });
    // Returns at once without waiting for the answer, which arrives through finished above.
    question_->open();
}

void RecordDetailScreen::deleteNow() {
    // Read again because the record may have been deleted while the question stood open.
    const RecordPtr record = stored();
    if (!record) return;
    try {
        context().controller().deleteRecord(*record);
    } catch (const UserError& e) {
        // A refused deletion leaves the page open with the record still shown.
        context().navigation().showText(translated(e.what()));
        return;
    }
    close();
}

// The back button, Esc and a completed deletion all leave through here.
void RecordDetailScreen::close() {
    context().navigation().popPage(this);
}

}  // namespace medora::ui
