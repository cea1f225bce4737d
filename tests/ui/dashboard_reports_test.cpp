// The dashboard's tiles, colours and lists after sample data, the "and {n} more" line at 8
// and 9 records, the grid's columns by width; the reports: alignment, bold totals, printing,
// the CSV export and the charts above two of them.

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "lab/order_figures.h"
#include "store/record.h"
#include "transfer/csv_export.h"
#include "ui/pages/tile_grid.h"
#include "ui/reports/report_chart.h"
#include "ui/reports/report_screens.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

class DashboardReports : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
        app().loadSampleData();
        settle();
    }
    QString tileValue(int index) const {
        auto* card = find(QString("tile_%1").arg(index));
        return card ? card->findChild<QLabel*>("tileValue")->text().mid(1) : QString();
    }
    QString tileColour(int index) const {
        return find(QString("tile_%1").arg(index))->findChild<QLabel*>("tileValue")->styleSheet();
    }
    // Adds pending orders until the pending list holds `n`.
    void pendingOrders(size_t n) {
        std::vector<RecordPtr> pending;
        for (const RecordPtr& r : app().store().recordsOf("orders"))
            if (isPendingStatus(textOf(*r, "status"))) pending.push_back(r);
        ASSERT_FALSE(pending.empty());
        std::vector<RecordPtr> more;
        for (size_t i = pending.size(); i < n; ++i) {
            auto copy = editableCopy(*pending.front());
            copy->id = app().store().newRecordId() + std::to_string(i);
            copy->values.set("number", Value("LAB-9" + std::to_string(100 + i)));
            more.push_back(copy);
        }
        std::vector<std::string> gone;
        for (size_t i = n; i < pending.size(); ++i) gone.push_back(pending[i]->id);
        app().putRecords(more);
        app().change([&](RecordStore& store) { store.removeRecords("orders", gone); });
        settle();
    }
};

TEST_F(DashboardReports, TilesShowTheirFiguresInTheirColours) {
    EXPECT_EQ(tileValue(0), "1") << "Orders today";
    EXPECT_EQ(tileValue(3), "Rs 2,250") << "Unpaid bills";
    EXPECT_TRUE(tileColour(0).contains(root->theme().text.name())) << "no colour: the text colour";
    EXPECT_TRUE(tileColour(1).contains("#ff9800", Qt::CaseInsensitive));
    EXPECT_TRUE(tileColour(2).contains("#4caf50", Qt::CaseInsensitive));
    EXPECT_TRUE(tileColour(3).contains("#f44336", Qt::CaseInsensitive));
    auto* grid = find<TileGrid>("dashboardTiles");
    EXPECT_EQ(grid->columnsFor(701), 4);
    EXPECT_EQ(grid->columnsFor(700), 2);
}

TEST_F(DashboardReports, AListShowsEightRowsThenSaysHowManyMore) {
    const struct {
        size_t records;
        int rows;
        const char* more;
    } cases[] = {{8, 8, nullptr}, {9, 8, "and 1 more"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        pendingOrders(c.records);
        auto* list = find("dashboardList_0");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->findChild<QListView*>()->model()->rowCount(), c.rows);
        auto* more = list->findChild<QLabel*>("andMore");
        EXPECT_EQ(more ? more->text() : QString(), c.more ? QString(c.more) : QString());
    }
    pendingOrders(0);
    ASSERT_NE(find<QLabel>("dashboardListEmpty_0"), nullptr);
    EXPECT_EQ(find<QLabel>("dashboardListEmpty_0")->text(), "All reports are done.");
}

TEST_F(DashboardReports, AReportAlignsNumbersToTheEndBoldensTotalsPrintsAndExports) {
    root->shell()->select(int(app().definition().tables.size()));  // Reports, before Settings
    settle();
    auto* reports = find<ReportsScreen>("reportsPage");
    ASSERT_NE(reports, nullptr);
    // The first report with a totals row.
    ReportScreen* screen = nullptr;
    for (size_t i = 0; i < app().definition().reports.size() && !screen; ++i) {
        reports->openReport(i);
        settle();
        screen = find<ReportScreen>("reportScreen");
        ASSERT_NE(screen, nullptr);
        if (!screen->table().totals || screen->table().rows.empty()) {
            root->popPage(screen);
            settle();
            screen = nullptr;
        }
    }
    ASSERT_NE(screen, nullptr);
    auto* view = find<QTableView>("reportTable");
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* model = view->model();
    const ReportTable& table = screen->table();
    ASSERT_TRUE(table.totals.has_value());
    const int totals = model->rowCount() - 1;
    for (int c = 0; c < model->columnCount(); ++c) {
        bool number = false;
        for (const auto& row : table.rows)
            if (auto* v = std::get_if<Value>(&row[size_t(c)]); v && v->isNumber()) number = true;
        SCOPED_TRACE(c);
        EXPECT_EQ(model->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                  number ? int(Qt::AlignTrailing) : int(Qt::AlignLeading));
        EXPECT_TRUE(model->index(totals, c).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(model->index(0, c).data(Qt::FontRole).value<QFont>().bold());
    }
    screen->exportCsv();
    EXPECT_EQ(dialogs->savedName,
              reportCsvFileName(find<QLabel>("reportTitle")->text().toStdString()));
    screen->print();
    settle();
    EXPECT_NE(find("printPreview"), nullptr);
}

TEST(ReportChartBars, TheLatestDaysRunOldestFirstAndTheLargestTallestFirst) {
    ReportTable table;
    table.columns = {"Name", "Amount"};
    const auto day = [](int d) { return Computed(Date{2025, 3, d}); };
    // Rows newest first, as a daily report lists them; one row without a number is left out.
    table.rows = {{day(9), Value(30)},
                  {day(8), Value(50)},
                  {day(7), Value()},
                  {day(6), Value(10)},
                  {day(5), Value(40)}};
    struct Case {
        ReportChart::Bars bars;
        size_t max;
        std::vector<double> values;
        QStringList labels;
    };
    const Case cases[] = {
        {ReportChart::Bars::Rows, 2, {30, 50}, {"09 Mar", "08 Mar"}},
        {ReportChart::Bars::Latest, 3, {10, 50, 30}, {"06 Mar", "08 Mar", "09 Mar"}},
        {ReportChart::Bars::Largest, 3, {50, 40, 30}, {"08 Mar", "05 Mar", "09 Mar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bars));
        const auto bars = chartBars(
            table, {.labelColumn = 0, .valueColumn = 1, .bars = c.bars, .maxBars = c.max});
        std::vector<double> values;
        QStringList labels;
        for (const ChartBar& b : bars) values.push_back(b.value), labels << b.label;
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(DashboardReports, DailyCollectionAndRevenueByTestShowTheirChartAboveTheTable) {
    root->shell()->select(int(app().definition().tables.size()));
    settle();
    auto* reports = find<ReportsScreen>("reportsPage");
    const auto& defs = app().definition().reports;
    for (size_t i = 0; i < defs.size(); ++i) {
        SCOPED_TRACE(defs[i].title);
        reports->openReport(i);
        settle();
        auto* screen = find<ReportScreen>("reportScreen");
        ASSERT_NE(screen, nullptr);
        const bool charted =
            defs[i].title == "Daily collection" || defs[i].title == "Revenue by test";
        EXPECT_EQ(defs[i].chart.has_value(), charted);
        auto* chart = screen->findChild<QChartView*>("reportChart");
        EXPECT_EQ(chart != nullptr, charted && !screen->table().rows.empty());
        if (chart) {
            auto* series = static_cast<QBarSeries*>(chart->chart()->series().at(0));
            EXPECT_EQ(size_t(series->barSets().at(0)->count()),
                      chartBars(screen->table(), *defs[i].chart).size());
            EXPECT_GT(series->barSets().at(0)->count(), 0);
            EXPECT_LT(chart->y(), find<QTableView>("reportTable")->y());
        }
        root->popPage(screen);
        settle();
    }
}

}  // namespace
}  // namespace medora::ui::testing
