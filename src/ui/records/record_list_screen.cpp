/*
 * Shows one table's records as a searchable, filterable list and starts creating, opening,
 * importing and exporting them. Typing or picking a filter runs requery, which works out the rows
 * in the background over a copy of the store and hands them to the model; showRows then picks the
 * list or the empty panel. A store change comes in through apply, which drops the cached searches
 * and texts and either patches the model or queries again. Two counters, one for queries and one
 * for store changes, decide whether a background result still counts when it comes back.
 */
#include "ui/records/record_list_screen.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "app/record_rows.h"
#include "base/errors.h"
#include "l10n/text_case.h"
#include "l10n/translate.h"
#include "platform/file_dialogs.h"
#include "platform/scheduler.h"
#include "transfer/csv_export.h"
#include "transfer/import_error.h"
#include "transfer/import_rows.h"
#include "ui/common/flow_layout.h"
#include "ui/common/widgets.h"
#include "ui/form/record_form.h"
#include "ui/records/record_row_delegate.h"
#include "ui/records/record_rows_view.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// How long an import runs before its progress bar appears; one that finishes sooner cancels the
// timer and shows no bar.
constexpr std::chrono::milliseconds kProgressAfter{500};

}  // namespace

// Builds the widgets without their texts, which retranslate fills in at the end. The first requery
// comes last, when the model, the view and the empty panel's holder exist for its result to land
// in.
RecordListScreen::RecordListScreen(AppContext& context, std::string tableKey, QWidget* parent)
    : Page(context, "recordListScreen", parent), tableKey_(std::move(tableKey)) {
    // Keyed by the table, so another table's page never passes for this one.
    setObjectName(QString::fromStdString("tablePage_" + tableKey_));
    const Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(12);

    auto* toolbar = new QWidget(this);
    auto* flow = new FlowLayout(toolbar, 12, 8);
    search_ = new QLineEdit(toolbar);
    search_->setObjectName("searchBox");
    search_->setFixedWidth(280);
    search_->setClearButtonEnabled(true);
    search_->addAction(themedIcon("search", theme.secondaryText, 20), QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { requery(); });
    flow->addWidget(search_);
    if (const FieldDef* field = filterFieldOf(table())) {
        filter_ = new QComboBox(toolbar);
        filter_->setObjectName("filterBox");
        filter_->setMaximumWidth(200);
        // Item 0 stands for "no filter": its data is empty, and an empty filter keeps all records.
        // The options follow from index 1 with the stored value as data.
        filter_->addItem(QString(), QString());
        for (const std::string& option : field->options)
            filter_->addItem(QString(), QString::fromStdString(option));
        // Connected after the items are added: the first item added to an empty combo box moves
        // the current index from -1 to 0, which would otherwise start a query in the middle of
        // construction.
        connect(filter_, &QComboBox::currentIndexChanged, this, [this] { requery(); });
        flow->addWidget(filter_);
    }
    newButton_ = filledButton(QString(), theme, "plus", toolbar);
    newButton_->setObjectName("newRecordButton");
    connect(newButton_, &QPushButton::clicked, this, [this] { openNew(); });
    flow->addWidget(newButton_);
    more_ = new QToolButton(toolbar);
    more_->setObjectName("moreButton");
    more_->setIcon(themedIcon("more", theme.text));
    more_->setIconSize({24, 24});
    more_->setPopupMode(QToolButton::InstantPopup);
    moreMenu_ = new QMenu(more_);
    moreMenu_->setObjectName("moreMenu");
    // Import goes in before export, and retranslate finds the two actions by that position, so a
    // new entry must go after them or the indices there must change too.
    QAction* import = moreMenu_->addAction(themedIcon("import", theme.text), QString());
    import->setObjectName("importAction");
    connect(import, &QAction::triggered, this, [this] { importFile(); });
    QAction* exportAction = moreMenu_->addAction(themedIcon("export", theme.text), QString());
    exportAction->setObjectName("exportAction");
    connect(exportAction, &QAction::triggered, this, [this] { exportCsv(); });
    more_->setMenu(moreMenu_);
    flow->addWidget(more_);
    column->addWidget(toolbar);

    body_ = new QStackedWidget(this);
    view_ = new QListView(body_);
    view_->setObjectName("recordList");
    // Rows of one size spare the view from measuring every row. Together with per-pixel scrolling
    // it lets apply turn a row number into a scroll position by multiplying with the row height.
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setMouseTracking(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model belongs to the view but keeps references to the definition and the table, so the
    // controller's definition has to outlive this screen.
    model_ = new RecordListModel(context.controller().definition(), table(), view_);
    view_->setModel(model_);
    view_->setItemDelegate(new RecordRowDelegate(theme, table().icon, view_));
    connect(view_, &QListView::activated, this,
            [this](const QModelIndex& index) { openRow(index.row()); });
    body_->addWidget(view_);
    emptyHolder_ = new QWidget(body_);
    new QVBoxLayout(emptyHolder_);
    body_->addWidget(emptyHolder_);
    column->addWidget(body_, 1);

    // Window-wide: a page pushed on top hides this one, and a hidden page's keys are off.
    const auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { openNew(); });

    retranslate();
    requery();
}

const TableDef& RecordListScreen::table() const {
    return context().controller().definition().tableByKey(tableKey_);
}

// Also run by the constructor, before any rows exist; showRows then returns early because the
// model has no snapshot yet.
void RecordListScreen::retranslate() {
    const TableDef& t = table();
    search_->setPlaceholderText(
        translated(translatable("Search {what}"), {{"what", translateLowered(t.pluralLabel)}}));
    if (filter_) {
        filter_->setItemText(0, translated(translatable("All")));
        // Starts at 1 to leave "All" alone. The visible text is translated from the item's data,
        // which stays as stored, so the filter in a query is the same in every language and no new
        // query is needed.
        for (int i = 1; i < filter_->count(); ++i)
            filter_->setItemText(i, translated(filter_->itemData(i).toString().toStdString()));
    }
    newButton_->setText(
        translated(translatable("New {what}"), {{"what", translateLowered(t.singularLabel)}}));
    more_->setToolTip(translated(translatable("More")));
    moreMenu_->actions()[0]->setText(translated(translatable("Import from CSV or Excel")));
    moreMenu_->actions()[1]->setText(translated(translatable("Export CSV")));
    empty_ = nullptr;  // its texts are chosen again
    showRows();
    // The records are unchanged, but badge labels are translated when the view asks for them, so
    // it is made to ask again.
    if (model_->rowCount() > 0)
        emit model_->dataChanged(model_->index(0), model_->index(model_->rowCount() - 1));
}

namespace {

// Runs on a background thread and reads nothing but its arguments. The map is keyed by record
// address and does not keep the records alive, so it is good only for the store it was read from.
std::shared_ptr<const std::unordered_map<const Record*, std::string>> buildSearchTexts(
    const AppDefinition& def, const RecordStore& store, const TableDef& table) {
    auto texts = std::make_shared<std::unordered_map<const Record*, std::string>>();
    for (const RecordPtr& r : store.recordsOf(table.key)) {
        std::string text = lowerCaseText(recordTitle(def, store, r.get()));
        // The line break between fields keeps a search from matching the end of one field joined
        // to the start of the next: "ann" and "lee" do not answer to "nl".
        for (const FieldDef& field : table.fields)
            text += "\n" + lowerCaseText(formatFieldValue(def, store, *r, field.key));
        texts->emplace(r.get(), std::move(text));
    }
    return texts;
}

}  // namespace

void RecordListScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    prepareSearchTexts();
}

// Builds the texts a search scans before the first key is typed, so that key is a scan too.
void RecordListScreen::prepareSearchTexts() {
    // Nothing to do when the texts are there, possibly left by a search, or when a build for this
    // store change was already started. The marker begins at the largest uint64_t, so the first
    // call, with the count at 0, gets through.
    if (texts_ || textsPreparedFor_ == storeChanges_) return;
    textsPreparedFor_ = storeChanges_;
    // The worker reads its own copy of the store, so the GUI thread can go on changing the live
    // one.
    auto snapshot = std::make_shared<const RecordStore>(context().controller().store());
    auto built = std::make_shared<std::shared_ptr<const SearchTexts>>();
    const AppDefinition* def = &context().controller().definition();
    QPointer<RecordListScreen> self(this);
    const uint64_t changes = storeChanges_;
    context().scheduler().runInBackground(
        [snapshot, built, def, key = tableKey_] {
            *built = buildSearchTexts(*def, *snapshot, def->tableByKey(key));
        },
        [self, built, changes] {
            // Dropped when the screen is gone, when the store changed during the build, or when a
            // search delivered its own texts first.
            if (self && changes == self->storeChanges_ && !self->texts_) self->texts_ = *built;
        });
}

// Starts a query for the current search and filter and returns at once; the old rows stay on
// screen until the result arrives. Everything the worker needs is captured by value or as a
// snapshot, so it does not touch the screen.
void RecordListScreen::requery() {
    ListQuery query{search_->text().toStdString(),
                    filter_ ? filter_->currentData().toString().toStdString() : std::string()};
    const uint64_t number = ++queryNumber_;
    AppController& app = context().controller();
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    auto rows = std::make_shared<std::vector<RecordPtr>>();
    const AppDefinition* def = &app.definition();
    QPointer<RecordListScreen> self(this);
    // The closest earlier search this one narrows (same filter, its text a prefix).
    const std::string lower = lowerCaseText(query.search);
    std::shared_ptr<const std::vector<RecordPtr>> from;
    size_t fromLength = 0;
    // Text that contains the longer search also contains its prefix, so the earlier rows are a
    // complete set to look through. With "a" and "an" remembered, "ann" scans the rows of "an",
    // the longest prefix. An empty search is a prefix of everything, so the plain list serves as a
    // start too.
    for (const Found& f : found_)
        if (f.filter == query.filter && lower.starts_with(f.lowerSearch) &&
            (!from || f.lowerSearch.size() >= fromLength)) {
            from = f.rows;
            fromLength = f.lowerSearch.size();
        }
    // A prefix as long as the search is the search itself, so its rows can be taken as they are.
    const bool same = from && fromLength == lower.size();
    auto built = std::make_shared<std::shared_ptr<const SearchTexts>>();
    const uint64_t changes = storeChanges_;
    // A search over 30,000 orders formats every field of each: off the GUI thread, once per
    // change of the store; each keystroke then scans the texts.
    context().scheduler().runInBackground(
        [snapshot, rows, def, query, lower, from, same, built, texts = texts_, key = tableKey_] {
            const TableDef& table = def->tableByKey(key);
            if (same) {
                *rows = *from;
                return;
            }
            // Without a search there is no text to scan, only the filter to apply. An empty search
            // whose rows are remembered has already been answered by the branch above.
            if (lower.empty()) {
                *rows = listRecords(*def, *snapshot, table, query.search, query.filter);
                return;
            }
            // The texts as they were when the query was asked. If they were not ready, this worker
            // builds them and hands them back through `built` for later searches.
            std::shared_ptr<const SearchTexts> scan = texts;
            if (!scan) {
                scan = buildSearchTexts(*def, *snapshot, table);
                *built = scan;
            }
            // Remembered rows already passed the same filter, so the table is listed only when
            // there are none to start from.
            const std::vector<RecordPtr> all =
                from ? std::vector<RecordPtr>()
                     : listRecords(*def, *snapshot, table, "", query.filter);
            for (const RecordPtr& r : from ? *from : all) {
                // A record without a prepared text is matched field by field instead of being left
                // out.
                auto it = scan->find(r.get());
                if (it != scan->end() ? it->second.find(lower) != std::string::npos
                                      : matchesSearch(*def, *snapshot, table, *r, lower))
                    rows->push_back(r);
            }
        },
        [self, number, snapshot, rows, query, lower, built, changes] {
            if (!self) return;
            // The texts stay while the store they were read from does.
            if (*built && changes == self->storeChanges_) self->texts_ = *built;
            // Checked after the texts are kept: a result overtaken by a newer keystroke has
            // useless rows, but its texts still serve the next search.
            if (number != self->queryNumber_) return;
            self->shownQuery_ = number;
            // At most 32 searches are remembered; the oldest goes first.
            if (self->found_.size() >= 32) self->found_.erase(self->found_.begin());
            // Copies the rows for the cache, so it has to come before setRows, which moves them
            // away.
            self->found_.push_back(
                {lower, query.filter, std::make_shared<const std::vector<RecordPtr>>(*rows)});
            self->model_->setRows(snapshot, query, std::move(*rows));
            self->showRows();
        });
}

// The cached rows and texts describe the store before the change, so they go first. Raising the
// count makes text builds still under way discard their result.
void RecordListScreen::apply(const ChangeSet& changes) {
    found_.clear();
    texts_.reset();
    ++storeChanges_;
    // A hidden page waits for showEvent to build its texts, so several changes in the meantime
    // cost one build.
    if (isVisible()) prepareSearchTexts();
    // Rows still being worked out for an older store are worked out again.
    if (changes.reloaded || shownQuery_ != queryNumber_) {
        requery();
        return;
    }
    // The row at the top stays at the top, also when rows come or go above it.
    const QModelIndex top = view_->indexAt(QPoint(2, 2));
    const std::string topId =
        top.isValid() ? top.data(RecordListModel::kIdRole).toString().toStdString() : "";
    // Zero or negative: a top row scrolled 10 pixels out of sight gives -10, and subtracting it
    // below adds those 10 pixels back.
    const int topOffset = top.isValid() ? view_->visualRect(top).top() : 0;
    model_->apply(std::make_shared<const RecordStore>(context().controller().store()), changes);
    showRows();
    if (!topId.empty()) {
        const int row = model_->rowOf(topId);
        // `top` still holds the row number from before the patch. If the record moved from row 5
        // to 6, the view scrolls to six row heights plus the hidden part; if it left the list,
        // rowOf gives -1 and the position is left alone.
        if (row >= 0 && row != top.row()) {
            // Lays the rows out now so that the scroll bar's range covers the new row count;
            // against the old range the value could be cut off.
            view_->doItemsLayout();
            view_->verticalScrollBar()->setValue(row * RecordRowDelegate::kRowHeight - topOffset);
        }
    }
}

// Until the first result arrives it changes nothing, so an empty panel does not flash up while the
// rows are being worked out.
void RecordListScreen::showRows() {
    if (!model_->ready()) return;
    if (model_->rowCount() > 0) {
        body_->setCurrentWidget(view_);
        return;
    }
    // Counts the whole table, not the rows shown, to tell a table without records from a search or
    // filter that matches none.
    const bool none = context().controller().store().countOf(tableKey_) == 0;
    const QString heading = none ? translated(translatable("No {what} yet"),
                                              {{"what", translateLowered(table().pluralLabel)}})
                                 : translated(translatable("No matches"));
    // The heading is kept as a property on the panel, so further keystrokes without a match leave
    // the panel as it is.
    if (!empty_ || empty_->property("heading").toString() != heading) {
        delete empty_;
        empty_ = new EmptyPanel(
            table().icon, heading,
            none ? translated(translatable("Add your first one with the New button."))
                 : translated(translatable("Try another search.")),
            context().theme(), emptyHolder_);
        empty_->setProperty("heading", heading);
        emptyHolder_->layout()->addWidget(empty_);
    }
    body_->setCurrentWidget(emptyHolder_);
}

bool RecordListScreen::eventFilter(QObject* watched, QEvent* event) {
    // With no rows the key goes on to the search box as usual. With several, Enter only moves the
    // focus to the list, and a second Enter opens the current row.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            model_->rowCount() > 0) {
            // From the search box to the rows; Enter opens the only match at once.
            if (!view_->currentIndex().isValid()) view_->setCurrentIndex(model_->index(0));
            view_->setFocus(Qt::TabFocusReason);
            if (key != Qt::Key_Down && model_->rowCount() == 1) openRow(0);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void RecordListScreen::openNew() {
    AppController& app = context().controller();
    openRecordForm(context(), app.newRecord(table()));
}

void RecordListScreen::openRow(int row) {
    // recordAt gives null for a row out of range, and then nothing opens.
    if (RecordPtr record = model_->recordAt(row)) openRecordDetail(context(), *record);
}

void RecordListScreen::exportCsv() {
    FileDialogs* dialogs = context().fileDialogs();
    if (!dialogs) return;
    // The search and the filter are not passed on; the export is asked for by table alone.
    const std::string csv = exportTableCsv(context().controller(), table());
    try {
        saveExportFile(*dialogs, tableCsvFileName(table()), csv);
    } catch (const std::exception& e) {
        context().navigation().showText(translated(e.what()));
    }
}

void RecordListScreen::importFile() {
    FileDialogs* dialogs = context().fileDialogs();
    // One import at a time: the flag is set once a file is chosen and cleared when the background
    // work reports back. Cancelling the dialog or failing here returns before it is set.
    if (!dialogs || importing_) return;
    std::optional<ChosenFile> chosen;
    try {
        chosen = dialogs->openFile({"csv", "tsv", "txt", "xlsx"});
        if (!chosen) return;
        // Checked before the content is read, and only when the dialog supplied a size.
        if (chosen->size && *chosen->size > kMaxImportFileBytes)
            throw ImportError("The file is larger than 15 MB.");
    } catch (const std::exception& e) {
        context().navigation().showText(translated(e.what()));
        return;
    }
    importing_ = true;
    // Reading and parsing take their time with a large workbook; the window stays usable and
    // shows a progress bar once half a second has passed.
    auto* progress = new QProgressBar(this);
    progress->setObjectName("importProgress");
    // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setMaximumHeight(4);
    progress->setTextVisible(false);
    progress->hide();
    // Index 1 lies between the toolbar and the body, so this relies on the order in which the
    // constructor fills the column.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, progress);
    QPointer<QProgressBar> bar(progress);
    const Scheduler::TimerId timer = context().scheduler().startTimer(kProgressAfter, false, [bar] {
        if (bar) bar->show();
    });
    auto sheet = std::make_shared<std::optional<ImportSheet>>();
    auto failure = std::make_shared<std::string>();
    QPointer<RecordListScreen> self(this);
    context().scheduler().runInBackground(
        [file = *chosen, sheet, failure] {
            // Exceptions are caught on the worker and carried over as text; a sheet left empty is
            // what tells the callback below that reading failed.
            try {
                *sheet = readImportFile(file.read(), file.name);
            } catch (const std::exception& e) {
                *failure = e.what();
            }
        },
        [self, sheet, failure, timer, bar] {
            // The bar is a child of the screen, so if the screen is gone `bar` is null as well.
            // The timer is then not cancelled, but its callback checks `bar` and does nothing.
            if (bar) bar->deleteLater();
            if (!self) return;
            self->context().scheduler().cancelTimer(timer);
            self->importing_ = false;
            Navigation& navigation = self->context().navigation();
            if (!sheet->has_value()) {
                navigation.showText(translated(*failure));
                return;
            }
            try {
                // Rows are written here, after the background part, because this works on the live
                // controller and not on a snapshot.
                const ImportResult result =
                    importRows(self->context().controller(), self->table(), **sheet);
                navigation.showText(
                    QString::fromStdString(importOutcomeMessage(self->table(), result)));
            } catch (const std::exception& e) {
                navigation.showText(translated(e.what()));
            }
        });
}

}  // namespace medora::ui
