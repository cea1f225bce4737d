#include "ui/reports/report_screens.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "documents/report_printout.h"
#include "l10n/bidi.h"
#include "l10n/translate.h"
#include "transfer/csv_export.h"
#include "ui/common/app_bar.h"
#include "ui/common/widgets.h"
#include "ui/reports/report_chart.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

// A card that opens its report when pressed or when Enter or Space is pressed on it.
class ReportCard : public QFrame {
public:
    std::function<void()> onOpen;
    explicit ReportCard(QWidget* parent) : QFrame(parent) {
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
    fill();
}

void ReportsScreen::retranslate() {
    fill();
}

void ReportsScreen::fill() {
    if (cards_) cards_->deleteLater();
    const Theme& theme = context().theme();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cards_ = scroll;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const auto& reports = context().controller().definition().reports;
    for (size_t i = 0; i < reports.size(); ++i) {
        auto* card = new ReportCard(inner);
        card->setProperty("card", true);
        card->setObjectName(QString("reportCard_%1").arg(i));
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
    column->addStretch(1);
    scroll->setWidget(inner);
    layout()->addWidget(scroll);
}

void ReportsScreen::openReport(size_t index) {
    const auto& reports = context().controller().definition().reports;
    if (index < reports.size())
        context().navigation().pushPage(new ReportScreen(context(), reports[index]));
}

ReportTableModel::ReportTableModel(ReportTable table, MoneyFormat money, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), money_(std::move(money)) {
    numeric_.assign(table_.columns.size(), false);
    for (const auto& row : table_.rows)
        for (size_t i = 0; i < row.size() && i < numeric_.size(); ++i)
            if (const Value* v = std::get_if<Value>(&row[i]); v && v->isNumber())
                numeric_[i] = true;
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_.rows.size() + (table_.totals ? 1 : 0));
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_.columns.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const size_t r = size_t(index.row()), c = size_t(index.column());
    const bool totals = r >= table_.rows.size();
    const std::vector<Computed>& row = totals ? *table_.totals : table_.rows[r];
    switch (role) {
        case Qt::DisplayRole:
            return c < row.size() ? QString::fromStdString(isolateValue(formatComputedValue(
                                        row[c], table_.moneyColumns.count(c) > 0, money_)))
                                  : QString();
        case Qt::TextAlignmentRole:
            return int((numeric_[c] ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        case Qt::FontRole:
            if (totals) {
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
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= table_.columns.size())
        return {};
    if (role == Qt::DisplayRole) return translated(table_.columns[size_t(section)]);
    if (role == Qt::TextAlignmentRole)
        return int((numeric_[size_t(section)] ? Qt::AlignTrailing : Qt::AlignLeading) |
                   Qt::AlignVCenter);
    return {};
}

ReportTableView::ReportTableView(ReportTable table, MoneyFormat money, QWidget* parent)
    : QTableView(parent) {
    setObjectName("reportTable");
    setModel(new ReportTableModel(std::move(table), std::move(money), this));
    verticalHeader()->hide();
    // One height for every row, and column widths measured on the first rows only: a report of
    // thousands of rows opens without measuring each.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setResizeContentsPrecision(200);
    QFont bold = horizontalHeader()->font();
    bold.setWeight(QFont::Bold);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setMinimumHeight(std::min(520, (model()->rowCount() + 1) * 34 + 8));
}

ReportScreen::ReportScreen(AppContext& context, const ReportDef& report, QWidget* parent)
    : Page(context, "reportScreen", parent),
      report_(report),
      table_(report.build ? report.build(context.controller().store()) : ReportTable{}) {
    const Theme& theme = context.theme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto [bar, row, back] = makePageAppBar(this, theme, "back", "backButton");
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    auto* title = new QLabel(translated(report.title), bar);
    title->setObjectName("reportTitle");
    title->setProperty("role", "title");
    QPushButton* print =
        outlinedButton(translated(translatable("Print or save PDF")), theme, "print", bar);
    print->setObjectName("printReportButton");
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    QPushButton* csv = outlinedButton(translated(translatable("Export CSV")), theme, "export", bar);
    csv->setObjectName("exportReportButton");
    connect(csv, &QPushButton::clicked, this, [this] { exportCsv(); });
    row->addWidget(title, 1);
    row->addWidget(print);
    row->addWidget(csv);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(16, 8, 16, 16);
    inner->setSpacing(12);
    auto* about = new QLabel(translated(report.description), body);
    about->setProperty("role", "secondary");
    about->setWordWrap(true);
    inner->addWidget(about);
    if (table_.rows.empty()) {
        auto* nothing = new QLabel(translated(translatable("Nothing to show yet.")), body);
        nothing->setObjectName("reportEmpty");
        nothing->setProperty("role", "secondary");
        inner->addWidget(nothing);
        inner->addStretch(1);
    } else {
        auto* tableView = new ReportTableView(table_, context.controller().moneyFormat(), body);
        if (report.chart) {
            inner->addWidget(
                makeReportChart(table_, *report.chart, theme, layoutDirection(), body));
            // The chart takes the top; the table scrolls below it.
            tableView->setMinimumHeight(std::min(tableView->minimumHeight(), 200));
        }
        inner->addWidget(tableView, 1);
    }
    column->addWidget(body, 1);

    const auto shortcut = [this](QKeySequence keys, std::function<void()> fn) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(fn));
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { this->print(); });
    setFocusPolicy(Qt::StrongFocus);
}

void ReportScreen::print() {
    AppController& app = context().controller();
    Navigation* navigation = &context().navigation();
    // Printed headings stay in English; the failure's sentence arrives translated.
    app.printDocument(reportPrintout(report_.title, table_, app.moneyFormat(), app.store().today()),
                      [navigation](const std::string& message) {
                          navigation->showText(QString::fromStdString(message));
                      });
}

void ReportScreen::exportCsv() {
    FileDialogs* dialogs = context().fileDialogs();
    if (!dialogs) return;
    try {
        saveExportFile(*dialogs, reportCsvFileName(report_.title), reportCsv(table_));
    } catch (const std::exception& e) {
        context().navigation().showText(translated(e.what()));
    }
}

void ReportScreen::close() {
    context().navigation().popPage(this);
}

}  // namespace medora::ui
