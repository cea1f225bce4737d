// The dashboard's tiles, colours and lists after sample data, the "and {n} more" line at 8
// and 9 records, the grid's columns by width; the reports: alignment, bold totals, printing
// and the CSV export.

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "lab/order_figures.h"
#include "store/record.h"
#include "transfer/csv_export.h"
#include "ui/pages/tile_grid.h"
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

}  // namespace
}  // namespace medora::ui::testing
