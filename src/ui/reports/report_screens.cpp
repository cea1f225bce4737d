/*
 * Lists the reports as cards and shows one report as a table, with an optional chart, printing and
 * CSV export. A report screen opens in a waiting state while a background job computes the table
 * from a copy of the store and finds the rows worth measuring for the column widths. The finished
 * table then replaces the busy indicator and is shared by the screen and the table's model. ready_
 * and the build counter guard this path: a late or outdated result is dropped, and printing and
 * exporting do nothing before the table is there.
 */
#include "ui/reports/report_screens.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "documents/report_printout.h"
#include "l10n/bidi.h"
#include "l10n/translate.h"
#include "platform/scheduler.h"
#include "transfer/csv_export.h"
#include "ui/common/app_bar.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/widgets.h"
#include "ui/reports/report_chart.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// A card that opens its report when pressed or when Enter or Space is pressed on it.
class ReportCard : public QFrame {
public:
    // Set by the owner after construction. While it is empty, a mouse release does nothing and the
    // keys go to the base class.
    std::function<void()> onOpen;
    explicit ReportCard(QWidget* parent) : QFrame(parent) {
        // A plain frame takes no focus, and without focus the key handler below would not be
        // reached.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override {
        if (onOpen) onOpen();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && onOpen)
            onOpen();
        else
            QFrame::keyPressEvent(event);
    }
};

}  // namespace

ReportsScreen::ReportsScreen(AppContext& context, QWidget* parent)
    : Page(context, "reportsPage", parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // fill adds to this page's layout, so the layout has to exist first.
    fill();
}

// Texts are translated and chevrons chosen while the cards are built, so a new language means
// building them all again.
void ReportsScreen::retranslate() {
    fill();
}

void ReportsScreen::fill() {
    // Deleted once control is back in the event loop, so a card is not destroyed while its own
    // handler may still be running.
    if (cards_) cards_->deleteLater();
    const Theme& theme = context().theme();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cards_ = scroll;
    // Needs no parent here, as setWidget below hands it to the scroll area.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const auto& reports = context().controller().definition().reports;
    for (size_t i = 0; i < reports.size(); ++i) {
        auto* card = new ReportCard(inner);
        card->setProperty("card", true);
        card->setObjectName(QString("reportCard_%1").arg(i));
        // Captures the index and not the report; openReport looks it up again and checks its
        // range.
        card->onOpen = [this, i] { openReport(i); };
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 12, 12);
        auto* icon = new QLabel(card);
        icon->setPixmap(themedIcon("chart", theme.primary, 28).pixmap(28, 28));
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(translated(reports[i].title), card);
        title->setProperty("role", "appName");
        auto* about = new QLabel(translated(reports[i].description), card);
        about->setProperty("role", "secondary");
        about->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(about);
        auto* chevron = new QLabel(card);
        chevron->setPixmap(
            themedIcon(layoutDirection() == Qt::RightToLeft ? "chevron-left" : "chevron-right",
                       theme.secondaryText, 24)
                .pixmap(24, 24));
        row->addWidget(icon);
        row->addLayout(texts, 1);
        row->addWidget(chevron);
        column->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay together at the top.
    column->addStretch(1);
    scroll->setWidget(inner);
    layout()->addWidget(scroll);
}

void ReportsScreen::openReport(size_t index) {
    const auto& reports = context().controller().definition().reports;
    if (index < reports.size())
        context().navigation().pushPage(new ReportScreen(context(), reports[index]));
}

// One number anywhere in a column's body makes the whole column numeric, and later text or blanks
// do not undo that. The totals row is not looked at, and cells beyond the last heading are
// ignored.
ReportTableModel::ReportTableModel(std::shared_ptr<const ReportTable> table, MoneyFormat money,
                                   QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), money_(std::move(money)) {
    numeric_.assign(table_->columns.size(), false);
    for (const auto& row : table_->rows)
        for (size_t i = 0; i < row.size() && i < numeric_.size(); ++i)
            if (const Value* v = std::get_if<Value>(&row[i]); v && v->isNumber())
                numeric_[i] = true;
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    // The totals count as one more row after the body: 10 rows with totals give 11, the totals at
    // index 10. A valid parent has no children, as the table is flat.
    return parent.isValid() ? 0 : int(table_->rows.size() + (table_->totals ? 1 : 0));
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_->columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const size_t r = size_t(index.row()), c = size_t(index.column());
    // rowCount offers an index past the body only when totals exist, so the optional can be read
    // here without a further check.
    const bool totals = r >= table_->rows.size();
    const std::vector<Computed>& row = totals ? *table_->totals : table_->rows[r];
    switch (role) {
        case Qt::DisplayRole:
            // A row may be shorter than the headings; its missing cells show as empty text.
            return c < row.size() ? QString::fromStdString(isolateValue(formatComputedValue(
                                        row[c], table_->moneyColumns.count(c) > 0, money_)))
                                  : QString();
        case Qt::TextAlignmentRole:
            // Leading and trailing follow the view's direction, so numbers keep to the end side in
            // right-to-left too.
            return int((numeric_[c] ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        case Qt::FontRole:
            if (totals) {
                // Only the weight is set; the item delegate takes the family and size from the
                // view's font.
                QFont bold;
                bold.setWeight(QFont::Bold);
                return bold;
            }
            return {};
        default:
            return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= table_->columns.size())
        return {};
    if (role == Qt::DisplayRole) return translated(table_->columns[size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return int((numeric_[size_t(section)] ? Qt::AlignTrailing : Qt::AlignLeading) |
                   Qt::AlignVCenter);
    return {};
}

// Finds, for each column, the rows with the longest texts, so that the view measures a few
// candidates in pixels and not the whole table. It counts characters, which needs no font or
// widget and so can run in the background job. The longest text is not always the widest on
// screen, which is why several rows per column can be kept.
WidestRows widestRows(const ReportTable& table, const MoneyFormat& money, size_t perColumn) {
    const size_t columns = table.columns.size();
    // Per column a min-heap of (characters, row): the longest texts seen so far.
    using Seen = std::pair<size_t, int>;
    std::vector<std::vector<Seen>> longest(columns);
    const auto consider = [&](const std::vector<Computed>& row, int index) {
        for (size_t c = 0; c < columns && c < row.size(); ++c) {
            const std::string text =
                formatComputedValue(row[c], table.moneyColumns.count(c) > 0, money);
            // Counts characters in UTF-8 by leaving out continuation bytes, those of the form
            // 10xxxxxx: an Arabic letter stored in two bytes counts as one.
            const size_t characters = size_t(std::count_if(
                text.begin(), text.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }));
            std::vector<Seen>& heap = longest[c];
            // std::greater puts the shortest kept text at the front, the one to give up first.
            // With perColumn 2 and lengths 4, 9, 6, the heap fills with 4 and 9, then 6 replaces
            // 4. An equal length replaces nothing, so the earlier row stays.
            if (heap.size() < perColumn) {
                heap.push_back({characters, index});
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            } else if (perColumn > 0 && characters > heap.front().first) {
                // pop_heap moves the shortest entry to the back, where it is overwritten and
                // pushed in again.
                std::pop_heap(heap.begin(), heap.end(), std::greater<>());
                heap.back() = {characters, index};
                std::push_heap(heap.begin(), heap.end(), std::greater<>());
            }
        }
    };
    for (size_t r = 0; r < table.rows.size(); ++r) consider(table.rows[r], int(r));
    // Has an entry for each column even when there are no rows, so an empty result handed to the
    // view means the widths' rows were not worked out beforehand.
    WidestRows widest(columns);
    for (size_t c = 0; c < columns; ++c) {
        for (const Seen& seen : longest[c]) widest[c].push_back(seen.second);
        std::sort(widest[c].begin(), widest[c].end());
        // The totals row is bold: measured whatever its length.
        if (table.totals && !table.rows.empty()) widest[c].push_back(int(table.rows.size()));
    }
    return widest;
}

ReportTableView::ReportTableView(std::shared_ptr<const ReportTable> table, MoneyFormat money,
                                 QWidget* parent, const WidestRows& widest)
    : QTableView(parent) {
    setObjectName("reportTable");
    // Taken before the pointer is moved away. It stays valid because the model now holds the
    // table.
    const ReportTable& shown = *table;
    setModel(new ReportTableModel(std::move(table), money, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows lets the content height below be a plain multiplication.
    verticalHeader()->setDefaultSectionSize(30);
    QFont bold = horizontalHeader()->font();
    bold.setWeight(QFont::Bold);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    // The totals row is included and the 1 is for the heading: 5 rows ask for 6 * 34 + 8 = 212.
    // From 15 rows on the cap of 520 applies, as 16 * 34 + 8 = 552.
    setMinimumHeight(std::min(520, (model()->rowCount() + 1) * 34 + 8));
    fitColumns(shown, widest.empty() ? widestRows(shown, money) : widest);
    // A short table ends under its last row, not in an empty box down the page.
    const int content = horizontalHeader()->sizeHint().height() +
                        model()->rowCount() * verticalHeader()->defaultSectionSize() +
                        2 * frameWidth() + horizontalScrollBar()->sizeHint().height();
    // The minimum wins if the content is lower, so the two limits cannot cross.
    setMaximumHeight(std::max(minimumHeight(), content));
}

// Reads the model's texts and the header's font, so both must be set before the call.
void ReportTableView::fitColumns(const ReportTable& table, const WidestRows& widest) {
    // Each column measured once on its longest texts, not every row laid out by the header.
    QHeaderView* header = horizontalHeader();
    // In this mode the header keeps the widths set below, and the user can still drag them.
    header->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics plain(font());
    QFont boldFont = font();
    boldFont.setWeight(QFont::Bold);
    const QFontMetrics bold(boldFont);
    // The model's index of the totals row, or -1, which matches no row, when there is none.
    const int totalsRow = table.totals ? int(table.rows.size()) : -1;
    // The item's text margins on both sides, and room between columns.
    const int margin =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 24;
    const QFontMetrics heading(header->font());
    for (int c = 0; c < model()->columnCount(); ++c) {
        // A heading gets the same room as the cells, not to be pressed against its neighbour.
        int width = std::max(
            header->sectionSizeHint(c),
            heading.horizontalAdvance(model()->headerData(c, Qt::Horizontal).toString()) + margin);
        if (size_t(c) < widest.size())
            for (int r : widest[size_t(c)]) {
                // The rows may come from the caller, so an index past the model's end is skipped.
                if (r >= model()->rowCount()) continue;
                const QString text = model()->index(r, c).data().toString();
                width = std::max(width,
                                 (r == totalsRow ? bold : plain).horizontalAdvance(text) + margin);
            }
        header->resizeSection(c, width);
    }
}

// Lays out the page in its waiting state and starts the build last, since the result handlers use
// the buttons, the body and the busy indicator made here. The table starts as an empty one, so the
// pointer is not null before the result arrives.
ReportScreen::ReportScreen(AppContext& context, const ReportDef& report, QWidget* parent)
    : Page(context, "reportScreen", parent),
      report_(report),
      table_(std::make_shared<const ReportTable>()) {
    const Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto [bar, row, back] = makePageAppBar(this, theme, "back", "backButton");
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    auto* title = new QLabel(translated(report.title), bar);
    title->setObjectName("reportTitle");
    title->setProperty("role", "title");
    print_ = outlinedButton(translated(translatable("Print or save PDF")), theme, "print", bar);
    print_->setObjectName("printReportButton");
    connect(print_, &QPushButton::clicked, this, [this] { this->print(); });
    export_ = outlinedButton(translated(translatable("Export CSV")), theme, "export", bar);
    export_->setObjectName("exportReportButton");
    connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
    // Nothing to print or export until the table is there.
    print_->setEnabled(false);
    export_->setEnabled(false);
    row->addWidget(title, 1);
    row->addWidget(print_);
    row->addWidget(export_);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(16, 8, 16, 16);
    body_->setSpacing(12);
    auto* about = new QLabel(translated(report.description), body);
    about->setProperty("role", "secondary");
    about->setWordWrap(true);
    body_->addWidget(about);
    busy_ = new BusyIndicator(theme.primary, body);
    busy_->setObjectName("reportBusy");
    body_->addSpacing(24);
    body_->addWidget(busy_, 0, Qt::AlignHCenter);
    body_->addStretch(1);
    column->addWidget(body, 1);

    const auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        // The keys work only while the focus is on this screen or inside it, so another page's
        // shortcuts are not disturbed. For the same reason the screen itself accepts focus below.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { this->print(); });
    setFocusPolicy(Qt::StrongFocus);
    build();
}

void ReportScreen::apply(const ChangeSet& changes) {
    // A result on the store as it was is dropped and built again; a table shown stays.
    if (!ready_ && !changes.empty()) build();
}

void ReportScreen::build() {
    // Each build takes a new number. If a change starts build 2 while build 1 is running, the
    // result of 1 no longer matches the counter and is dropped.
    const uint64_t number = ++building_;
    AppController& app = context().controller();
    // The job reads its own copy, so the store can change meanwhile without touching what the job
    // sees.
    auto snapshot = std::make_shared<const RecordStore>(app.store());
    struct Result {
        std::shared_ptr<ReportTable> table = std::make_shared<ReportTable>();
        WidestRows widest;
    };
    auto result = std::make_shared<Result>();
    const MoneyFormat money = app.moneyFormat();
    const ReportDef* report = &report_;
    // Turns null when the screen is destroyed. The handlers test it before anything else, as the
    // screen can be closed while the job runs.
    QPointer<ReportScreen> self(this);
    context().scheduler().runInBackground(
        [snapshot, result, report, money] {
            // A report without a build function keeps the empty table and ends at the message that
            // there is nothing to show.
            if (report->build) *result->table = report->build(*snapshot);
            result->widest = widestRows(*result->table, money);
        },
        [self, number, result] {
            if (self && number == self->building_ && !self->ready_)
                self->showTable(result->table, result->widest);
        },
        [self, number](const std::string& reason) {
            if (self && number == self->building_ && !self->ready_) self->failed(reason);
        });
}

// Runs once for a screen: ready_ is set here, and the handlers in build turn away results after
// that.
void ReportScreen::showTable(std::shared_ptr<const ReportTable> table, const WidestRows& widest) {
    table_ = std::move(table);
    ready_ = true;
    // Fetched while the busy indicator still exists, as it is the way to the widget that the new
    // parts need as parent.
    QWidget* body = busy_->parentWidget();
    // The busy indicator, its spacing and the stretch make way for the table.
    while (body_->count() > 1) delete body_->takeAt(1);
    // Deleting a layout item leaves its widget alive, so the indicator is hidden and deleted on
    // its own. The pointer is then cleared, as failed tests it.
    busy_->hide();
    busy_->deleteLater();
    busy_ = nullptr;
    print_->setEnabled(true);
    export_->setEnabled(true);
    // Only body rows count: a table with nothing but totals also shows the message.
    if (table_->rows.empty()) {
        auto* nothing = new QLabel(translated(translatable("Nothing to show yet.")), body);
        nothing->setObjectName("reportEmpty");
        nothing->setProperty("role", "secondary");
        body_->addWidget(nothing);
        body_->addStretch(1);
        return;
    }
    const Theme& theme = context().theme();
    auto* tableView =
        new ReportTableView(table_, context().controller().moneyFormat(), body, widest);
    if (report_.chart) {
        body_->addWidget(makeReportChart(*table_, *report_.chart, theme, layoutDirection(), body));
        // The chart takes the top; the table scrolls below it.
        tableView->setMinimumHeight(std::min(tableView->minimumHeight(), 200));
    }
    body_->addWidget(tableView, 1);
    // Below a short table without a chart, the page stays empty.
    if (!report_.chart) body_->addStretch(1);
}

// ready_ stays false, so both buttons stay off and the next change to the store starts another
// build.
void ReportScreen::failed(const std::string& reason) {
    if (busy_) busy_->hide();
    context().navigation().showText(translated(reason));
}

void ReportScreen::print() {
    // The Ctrl+P shortcut calls this directly, past the disabled button, so the state is tested
    // here too.
    if (!ready_) return;
    AppController& app = context().controller();
    // The failure handler holds the navigation and not the screen, so a message can still be shown
    // after the screen is closed.
    Navigation* navigation = &context().navigation();
    // Printed headings stay in English; the failure's sentence arrives translated.
    app.printDocument(
        reportPrintout(report_.title, *table_, app.moneyFormat(), app.store().today()),
        [navigation](const std::string& message) {
            navigation->showText(QString::fromStdString(message));
        });
}

void ReportScreen::exportCsv() {
    FileDialogs* dialogs = context().fileDialogs();
    // Without file dialogs on hand there is nowhere to ask for a file name, so nothing happens.
    if (!dialogs || !ready_) return;
    // Covers making the CSV text as well as saving it; either failure is shown as a message and
    // the screen stays open.
    try {
        saveExportFile(*dialogs, reportCsvFileName(report_.title), reportCsv(*table_));
    } catch (const std::exception& e) {
        context().navigation().showText(translated(e.what()));
    }
}

void ReportScreen::close() {
    context().navigation().popPage(this);
}

}  // namespace medora::ui
