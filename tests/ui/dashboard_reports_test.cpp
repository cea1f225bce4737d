// The dashboard's tiles, colours and lists after sample data, the "and {n} more" line at 8
// and 9 records, the grid's columns by width; the reports: alignment, bold totals, printing,
// the CSV export and the charts above two of them; a report built off the window's thread (busy
// until it arrives, a result overtaken by a change or by leaving dropped); the table's cells and
// column widths on a large hand-made table.

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

#include "base/errors.h"
#include "lab/order_figures.h"
#include "store/record.h"
#include "transfer/csv_export.h"
#include "ui/common/message_bar.h"
#include "ui/pages/tile_grid.h"
#include "ui/reports/report_chart.h"
#include "ui/reports/report_screens.h"
#include "ui/theme/theme.h"
#include "ui_fixture.h"

namespace medora::ui::testing {
namespace {

class DashboardReports : public UiTest {
protected:
    // The base fixture comes first, then the loaded app, then the sample data; settle() runs last,
    // before a test reads the widgets.
    void SetUp() override {
        UiTest::SetUp();
        startLoaded();
        app().loadSampleData();
        settle();
    }
    // Drops the first character of the label before comparing. A missing tile gives an empty
    // string, so the test fails on the comparison and does not crash.
    QString tileValue(int index) const {
        auto* card = find(QString("tile_%1").arg(index));
        return card ? card->findChild<QLabel*>("tileValue")->text().mid(1) : QString();
    }
    // Returns the whole style sheet, in which a test looks for a colour code. The tile has to
    // exist, as there is no null check here.
    QString tileColour(int index) const {
        return find(QString("tile_%1").arg(index))->findChild<QLabel*>("tileValue")->styleSheet();
    }
    // Adds pending orders until the pending list holds `n`.
    void pendingOrders(size_t n) {
        std::vector<RecordPtr> pending;
        for (const RecordPtr& r : app().store().recordsOf("orders"))
            if (isPendingStatus(textOf(*r, "status"))) pending.push_back(r);
        // New orders are copies of a pending one, so at least one must be there. A fatal assertion
        // leaves just this helper, not the test that called it.
        ASSERT_FALSE(pending.empty());
        std::vector<RecordPtr> more;
        // Runs only when there are too few. With 3 pending and n = 8, i goes from 3 to 7 and adds
        // five copies, numbered LAB-9103 to LAB-9107.
        for (size_t i = pending.size(); i < n; ++i) {
            auto copy = editableCopy(*pending.front());
            copy->id = app().store().newRecordId() + std::to_string(i);
            copy->values.set("number", Value("LAB-9" + std::to_string(100 + i)));
            more.push_back(copy);
        }
        std::vector<std::string> gone;
        // The opposite case: everything past the first n is removed. At most one of the two loops
        // does anything, so the other call below gets an empty list.
        for (size_t i = n; i < pending.size(); ++i) gone.push_back(pending[i]->id);
        app().putRecords(more);
        app().change([&](RecordStore& store) { store.removeRecords("orders", gone); });
        settle();
    }
};

TEST_F(DashboardReports, TilesShowTheirFiguresInTheirColours) {
    EXPECT_EQ(tileValue(0), "1") << "Orders today";
    EXPECT_EQ(tileValue(3), "Rs 2,250") << "Unpaid bills";
    // No colour: the text colour of the theme shown, also after switching without a rebuild.
    for (bool dark : {false, true, false}) {
        root->setDark(dark);
        // Lets the window handle the events of the theme switch before the label's palette is
        // read.
        QCoreApplication::processEvents();
        auto* value = find("tile_0")->findChild<QLabel*>("tileValue");
        // Reads the colour from the palette by the label's own foreground role, since this tile is
        // expected to follow the theme and not a fixed colour.
        EXPECT_EQ(value->palette().color(value->foregroundRole()), root->theme().text) << dark;
    }
    // Compared without regard to case, so a style sheet may write the hex digits either way.
    EXPECT_TRUE(tileColour(1).contains("#ff9800", Qt::CaseInsensitive));
    EXPECT_TRUE(tileColour(2).contains("#4caf50", Qt::CaseInsensitive));
    EXPECT_TRUE(tileColour(3).contains("#f44336", Qt::CaseInsensitive));
    auto* grid = find<TileGrid>("dashboardTiles");
    // The two widths stand on either side of the switch: 701 still gives four columns, 700 gives
    // two.
    EXPECT_EQ(grid->columnsFor(701), 4);
    EXPECT_EQ(grid->columnsFor(700), 2);
}

TEST_F(DashboardReports, AListShowsEightRowsThenSaysHowManyMore) {
    const struct {
        size_t records;
        int rows;
        const char* more;
    } cases[] = {{8, 8, nullptr}, {9, 8, "and 1 more"}};
    // The step from 8 to 9 is the one that matters: the row count stays at 8 and only the label
    // appears. At exactly 8 there must be no label, not one that says 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        pendingOrders(c.records);
        auto* list = find("dashboardList_0");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->findChild<QListView*>()->model()->rowCount(), c.rows);
        auto* more = list->findChild<QLabel*>("andMore");
        EXPECT_EQ(more ? more->text() : QString(), c.more ? QString(c.more) : QString());
    }
    // This comes last because pendingOrders() copies an existing pending order, and after this
    // call there is none left.
    pendingOrders(0);
    ASSERT_NE(find<QLabel>("dashboardListEmpty_0"), nullptr);
    EXPECT_EQ(find<QLabel>("dashboardListEmpty_0")->text(), "All reports are done.");
}

// Down a list card near its end edge, clear of icons and chips, the lines are the card's top
// and bottom outline and one divider between each two rows: never a second line at the bottom.
TEST_F(DashboardReports, AListCardIsClosedByOneLineUnderItsLastRow) {
    for (const Look& mode : kLooks) {
        SCOPED_TRACE(mode.name);
        showLook(mode);
        root->shell()->select(0);
        settle();
        const QColor surface = root->theme().surface;
        int cards = 0;
        for (int i = 0; i < int(app().definition().lists.size()); ++i) {
            QWidget* card = find(QString("dashboardList_%1").arg(i));
            // A list without a card is passed over; the count after the loop makes sure that two
            // cards were really measured.
            if (!card) continue;
            ++cards;
            const int rows = card->findChild<QListView*>()->model()->rowCount();
            const QImage image = card->grab().toImage();
            // One column of pixels, 12 in from the right edge of the image, is followed from top
            // to bottom.
            const int x = image.width() - 12;
            int lines = 0;
            bool inLine = false;
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels from the surface colour. A
                // difference of 8 in each gives 24 and still counts as surface; 9 in each gives 27
                // and counts as a line.
                const int distance = std::abs(c.red() - surface.red()) +
                                     std::abs(c.green() - surface.green()) +
                                     std::abs(c.blue() - surface.blue());
                const bool line = distance > 24;
                // Counts where a line begins, not its pixels, so a line two pixels thick is still
                // one.
                if (line && !inLine) ++lines;
                inLine = line;
            }
            // The top outline, a divider between each two rows and the bottom outline: 8 rows give
            // 1 + 7 + 1 = 9 lines. A divider under the last row as well would make it 10.
            EXPECT_EQ(lines, rows + 1) << "list " << i << " of " << rows << " rows";
        }
        EXPECT_EQ(cards, 2);
    }
}

// A report of a few rows shows them in a box of their height, not one reaching down the page.
TEST_F(DashboardReports, AShortReportTableEndsUnderItsLastRow) {
    root->shell()->select(int(app().definition().tables.size()));
    settle();
    auto* reports = find<ReportsScreen>("reportsPage");
    ASSERT_NE(reports, nullptr);
    int checked = 0;
    for (size_t i = 0; i < app().definition().reports.size(); ++i) {
        reports->openReport(i);
        settle();
        auto* screen = find<ReportScreen>("reportScreen");
        ASSERT_NE(screen, nullptr);
        auto* view = find<QTableView>("reportTable");
        // Reports with a chart are left out, as are those that show no table.
        if (view && !app().definition().reports[i].chart) {
            SCOPED_TRACE(app().definition().reports[i].title);
            ++checked;
            const int rows = view->model()->rowCount();
            // The measurement below means something only for a short table, so a report that grows
            // to 8 rows stops the test here.
            ASSERT_LT(rows, 8);
            // What is left of the view's height after the header and the rows. A view of 200 with
            // a header of 30 and four rows of 30 leaves 50, which is within the limit.
            const int underLastRow = view->height() - view->horizontalHeader()->height() -
                                     rows * view->verticalHeader()->defaultSectionSize();
            EXPECT_LT(underLastRow, 60);
            EXPECT_GT(screen->height() - view->geometry().bottom(), 200);
        }
        // Closed before the next report opens, so that the lookup by name cannot meet the earlier
        // screen.
        root->popPage(screen);
        settle();
    }
    // Without this the test would pass even if the loop had skipped every report.
    EXPECT_GT(checked, 0);
}

TEST_F(DashboardReports, AReportAlignsNumbersToTheEndBoldensTotalsPrintsAndExports) {
    root->shell()->select(int(app().definition().tables.size()));  // Reports, before Settings
    settle();
    auto* reports = find<ReportsScreen>("reportsPage");
    ASSERT_NE(reports, nullptr);
    // The first report with a totals row.
    ReportScreen* screen = nullptr;
    // Opens the reports in turn until one has both totals and rows; that one stays open for the
    // checks below.
    for (size_t i = 0; i < app().definition().reports.size() && !screen; ++i) {
        reports->openReport(i);
        settle();
        screen = find<ReportScreen>("reportScreen");
        ASSERT_NE(screen, nullptr);
        if (!screen->table().totals || screen->table().rows.empty()) {
            root->popPage(screen);
            settle();
            // The reset keeps the loop going and lets the assertion after it fail if no report
            // fits.
            screen = nullptr;
        }
    }
    ASSERT_NE(screen, nullptr);
    auto* view = find<QTableView>("reportTable");
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* model = view->model();
    const ReportTable& table = screen->table();
    ASSERT_TRUE(table.totals.has_value());
    // The totals are the last row of the model, after the rows of the table.
    const int totals = model->rowCount() - 1;
    for (int c = 0; c < model->columnCount(); ++c) {
        bool number = false;
        // One number anywhere in the column is enough to make it a number column. A cell that
        // holds something other than a Value, such as a date, gives a null pointer and is skipped.
        for (const auto& row : table.rows)
            if (auto* v = std::get_if<Value>(&row[size_t(c)]); v && v->isNumber()) number = true;
        SCOPED_TRACE(c);
        // The mask takes out vertical flags, so only the horizontal side is compared.
        EXPECT_EQ(model->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                  number ? int(Qt::AlignTrailing) : int(Qt::AlignLeading));
        EXPECT_TRUE(model->index(totals, c).data(Qt::FontRole).value<QFont>().bold());
        // Row 0 is a row of data and not the totals, because the search above passed over reports
        // without rows.
        EXPECT_FALSE(model->index(0, c).data(Qt::FontRole).value<QFont>().bold());
    }
    screen->exportCsv();
    // The name offered for saving must be the one derived from the title on the screen.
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
    // Rows takes the first two rows as they stand. Latest leaves out the row without a number,
    // takes 30, 50 and 10, and turns them round to 10, 50, 30. Largest sorts all the numbers and
    // keeps 50, 40 and 30, so the last row gets in although it is the oldest.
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
        // The comma keeps both appends in the loop body, so values and labels stay in step.
        for (const ChartBar& b : bars) values.push_back(b.value), labels << b.label;
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(labels, c.labels);
    }
}

// Long test names would be cut under upright bars: such bars lie sideways with each name whole
// at the start edge (the right in Arabic), the first bar on top; days keep upright bars.
TEST(ReportChartLayout, LongNamesLieSidewaysWholeAtTheStartEdgeShortOnesStandUpright) {
    const QString longest = "Complete Blood Count with differential";
    struct Case {
        const char* name;
        QStringList names;
        Qt::LayoutDirection direction;
        bool sideways;
        QStringList categories;  // in the axis's order: bottom to top, or left to right
    };
    const QStringList days = {"09 Mar", "08 Mar", "07 Mar"};
    const QStringList tests = {longest, "HbA1c", "Lipid profile (fasting)"};
    // A vertical axis counts from the bottom, so sideways bars need their names in reverse to have
    // the first on top, in both directions. Upright bars are reversed only from right to left,
    // where the first bar belongs at the right.
    const Case cases[] = {
        {"days", days, Qt::LeftToRight, false, days},
        {"days, right to left", days, Qt::RightToLeft, false, {"07 Mar", "08 Mar", "09 Mar"}},
        {"tests", tests, Qt::LeftToRight, true, {"Lipid profile (fasting)", "HbA1c", longest}},
        {"tests, right to left",
         tests,
         Qt::RightToLeft,
         true,
         {"Lipid profile (fasting)", "HbA1c", longest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTable table;
        table.columns = {"Test", "Revenue"};
        // The values fall as 300, 200, 100, so the first name also has the largest bar.
        for (int i = 0; i < c.names.size(); ++i)
            table.rows.push_back({Value(c.names[i].toStdString()), Value(300 - 100 * i)});
        const ReportChart chart{.labelColumn = 0, .valueColumn = 1};
        // Made without a parent, so the pointer here owns the widget and deletes it at the end of
        // each case.
        std::unique_ptr<QWidget> widget(
            makeReportChart(table, chart, Theme::darkTheme(), c.direction, nullptr));
        auto* view = qobject_cast<QChartView*>(widget.get());
        ASSERT_NE(view, nullptr);
        QChart* plot = view->chart();
        auto* series = qobject_cast<QAbstractBarSeries*>(plot->series().at(0));
        ASSERT_NE(series, nullptr);
        // The cast gives null for upright bars, which makes it a test of the bars' direction.
        EXPECT_EQ(qobject_cast<QHorizontalBarSeries*>(series) != nullptr, c.sideways);
        // The names stand on the vertical axis when the bars lie sideways and on the horizontal
        // one otherwise; the values take the other axis.
        const auto categoryAxes = plot->axes(c.sideways ? Qt::Vertical : Qt::Horizontal);
        ASSERT_EQ(categoryAxes.size(), 1);
        auto* categories = qobject_cast<QBarCategoryAxis*>(categoryAxes.at(0));
        ASSERT_NE(categories, nullptr);
        EXPECT_EQ(categories->categories(), c.categories);
        const auto valueAxes = plot->axes(c.sideways ? Qt::Horizontal : Qt::Vertical);
        ASSERT_EQ(valueAxes.size(), 1);
        auto* values = qobject_cast<QValueAxis*>(valueAxes.at(0));
        ASSERT_NE(values, nullptr);
        // Bars grow away from the start edge, where the names (or the value scale) stand.
        const bool rtl = c.direction == Qt::RightToLeft;
        // Only sideways bars read from right to left need a reversed value axis, to grow from the
        // right edge to the left. Upright bars grow upwards in either direction.
        EXPECT_EQ(values->isReverse(), c.sideways && rtl);
        // The axis at the start edge holds the names for sideways bars and the value scale for
        // upright ones.
        QAbstractAxis* atStart = c.sideways ? static_cast<QAbstractAxis*>(categories) : values;
        EXPECT_EQ(atStart->alignment(), rtl ? Qt::AlignRight : Qt::AlignLeft);
        // The rest measures the room for names beside the bars, which upright bars do not have.
        if (!c.sideways) continue;
        // Laid out at a modest width, the plot leaves the longest name its full width.
        view->resize(700, view->minimumHeight());
        view->show();
        QCoreApplication::processEvents();
        // Read only after the view was shown and its events were handled, since the plot area
        // depends on the finished layout.
        const QRectF area = plot->plotArea();
        const int needed = QFontMetrics(categories->labelsFont()).horizontalAdvance(longest);
        // The room for names is what lies between the chart's edge and the plot area: at the left
        // normally, at the right when read from right to left.
        EXPECT_GE(rtl ? plot->size().width() - area.right() : area.left(), needed);
        // The names must not take everything: of the 700 pixels, more than 300 stay for the bars.
        EXPECT_GT(area.width(), 300);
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
        // Exactly these two reports may define a chart; one added to another report fails here.
        EXPECT_EQ(defs[i].chart.has_value(), charted);
        auto* chart = screen->findChild<QChartView*>("reportChart");
        // A report that defines a chart still shows none while its table has no rows.
        EXPECT_EQ(chart != nullptr, charted && !screen->table().rows.empty());
        if (chart) {
            auto* series = qobject_cast<QAbstractBarSeries*>(chart->chart()->series().at(0));
            ASSERT_NE(series, nullptr);
            // The bars drawn must be as many as chartBars() works out from the same table, so the
            // limit on bars and the rows left out apply on screen too.
            EXPECT_EQ(size_t(series->barSets().at(0)->count()),
                      chartBars(screen->table(), *defs[i].chart).size());
            EXPECT_GT(series->barSets().at(0)->count(), 0);
            // A smaller y is higher up, so the chart stands above the table.
            EXPECT_LT(chart->y(), find<QTableView>("reportTable")->y());
        }
        root->popPage(screen);
        settle();
    }
}

// Reports whose build the test writes, opened over the sample data.
class ReportPages : public DashboardReports {
protected:
    // Handles the waiting events once but does not settle, so a test can look at the screen while
    // the report is still being built. Callers that want the table call settle() themselves.
    ReportScreen* open(const ReportDef& report) {
        auto* screen = new ReportScreen(root->context(), report);
        root->pushPage(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // One more order, copied from the first.
    void addOrder() {
        auto copy = editableCopy(*app().store().recordsOf("orders").front());
        copy->id = app().store().newRecordId();
        // The number comes from the current count, so a second call gets another one: with 12
        // orders the copy is LAB-912, then LAB-913.
        copy->values.set("number",
                         Value("LAB-9" + std::to_string(app().store().countOf("orders"))));
        app().putRecords({copy});
    }
    // Gives an empty string while there is no table, so a comparison fails without a crash.
    QString cell(int row, int column) const {
        auto* view = find<QTableView>("reportTable");
        return view ? view->model()->index(row, column).data().toString() : QString();
    }
    // A hidden bar counts as no message, whatever text it still holds.
    QString message() const {
        auto* bar = find<MessageBar>("messageBar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Its single cell is the order count of the store it was given, so the number on screen tells
    // which state of the store the report was built on.
    const ReportDef counted{"Orders counted", "How many orders there are.",
                            [](const RecordStore& store) {
                                ReportTable table;
                                table.columns = {"Orders"};
                                table.rows = {{Value(int64_t(store.countOf("orders")))}};
                                return table;
                            }};
};

TEST_F(ReportPages, ShowsBusyUntilItsTableArrivesBuiltOnTheStoreAsItIsThenKeepsIt) {
    const size_t orders = app().store().countOf("orders");
    ReportScreen* screen = open(counted);
    // Nothing built on the window's thread: busy, nothing to print or export yet.
    EXPECT_TRUE(shown("reportBusy"));
    EXPECT_EQ(find("reportTable"), nullptr);
    EXPECT_FALSE(screen->ready());
    EXPECT_FALSE(find<QPushButton>("printReportButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("exportReportButton")->isEnabled());
    // The count of waiting work is taken before both calls, so any work queued by either would
    // show as a difference.
    const size_t pending = scheduler->pending();
    screen->print();
    screen->exportCsv();
    EXPECT_EQ(scheduler->pending(), pending) << "no printout of a table not yet built";
    EXPECT_TRUE(dialogs->savedName.empty());

    // The store changes while the report is being built: the result read before is dropped.
    addOrder();
    settle();
    ASSERT_TRUE(screen->ready());
    EXPECT_EQ(find("reportBusy"), nullptr);
    // A result from the first read would show the old count. With 12 orders at the start this must
    // be 13; it stays 13 after the next order and becomes 14 once the report is opened again.
    EXPECT_EQ(cell(0, 0), QString::number(orders + 1));
    EXPECT_TRUE(find<QPushButton>("printReportButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("exportReportButton")->isEnabled());

    // Once shown it stays as built; closing and opening again shows the change.
    addOrder();
    settle();
    EXPECT_EQ(cell(0, 0), QString::number(orders + 1));
    root->popPage(screen);
    settle();
    open(counted);
    settle();
    EXPECT_EQ(cell(0, 0), QString::number(orders + 2));
}

TEST_F(ReportPages, AnEmptyAFailedOrALeftReportShowsNoTable) {
    // Has totals but no rows: the totals alone must not bring up a table, and the label for an
    // empty report appears instead.
    const ReportDef empty{"Empty", "", [](const RecordStore&) {
                              ReportTable table;
                              table.columns = {"Name", "Amount"};
                              table.totals = std::vector<Computed>{Value("Total"), Value(0)};
                              return table;
                          }};
    // The return type is written out because a lambda that only throws would otherwise be taken to
    // return nothing.
    const ReportDef failing{"Failing", "", [](const RecordStore&) -> ReportTable {
                                throw UserError("The report could not be built.");
                            }};
    struct Case {
        const char* name;
        // A reference, so the reports must outlive the cases; they are locals of this test and a
        // member of the fixture.
        const ReportDef& report;
        bool leave;
        bool nothingLabel;
        QString message;
    };
    const Case cases[] = {
        {"no rows, with totals", empty, false, true, {}},
        {"a build that fails", failing, false, false, "The report could not be built."},
        {"left before it arrives", counted, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportScreen* screen = open(c.report);
        // Left after open() and before settle(), so the result comes when the screen has already
        // been popped. From here on the pointer is not used for this case.
        if (c.leave) root->popPage(screen);
        settle();
        EXPECT_EQ(find("reportTable"), nullptr);
        EXPECT_FALSE(shown("reportBusy"));
        EXPECT_EQ(shown("reportEmpty"), c.nothingLabel);
        EXPECT_EQ(message(), c.message);
        if (!c.leave) {
            // An empty report is ready, since its table did arrive; a failed one never becomes
            // ready.
            EXPECT_EQ(screen->ready(), c.message.isEmpty());
        }
        if (QWidget* page = find("reportScreen")) root->popPage(page);
        settle();
        // Hides the message so that the next case does not read the one from this case.
        if (auto* bar = find<MessageBar>("messageBar")) bar->hide();
    }
}

TEST(ReportTableViews, CellsFollowTheColumnsAlignmentIgnoresTotalsAndWidthsFitTheLongestText) {
    auto table = std::make_shared<ReportTable>();
    table->columns = {"Name", "Amount", "Note"};
    table->moneyColumns = {1};
    for (int i = 0; i < 600; ++i)
        table->rows.push_back({Value("Patient " + std::to_string(i)), Value(10 + i), Value("ok")});
    // One row has too few cells and the next has too many: the missing ones must read as empty and
    // the extra one must not add a column.
    table->rows[5] = {Value("Short row")};
    table->rows[6] = {Value("Long row"), Value(1), Value("x"), Value("beyond the columns")};
    // The widest texts sit far below the first rows.
    table->rows[480][0] = Value("A patient whose name is much longer than any other one");
    table->rows[590][2] = Value("a note written at length, longer than its heading");
    table->totals = std::vector<Computed>{Value("Total"), Value(987654321.5), Value(3)};
    const MoneyFormat money;
    ReportTableView view(table, money);
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    const QAbstractItemModel* model = view.model();
    ASSERT_EQ(model->columnCount(), 3) << "cells beyond the last column are not shown";
    // 600 rows and the totals.
    ASSERT_EQ(model->rowCount(), 601);
    EXPECT_EQ(model->index(5, 1).data().toString(), QString());
    EXPECT_EQ(model->index(5, 2).data().toString(), QString());
    EXPECT_EQ(model->index(6, 2).data().toString(), "x");
    // The last column holds text in its rows and a number in its totals, so it shows that the
    // totals do not decide the alignment.
    const struct {
        int column;
        int alignment;
    } alignments[] = {
        {0, Qt::AlignLeading}, {1, Qt::AlignTrailing}, {2, Qt::AlignLeading}};  // totals: not
    for (const auto& a : alignments)
        EXPECT_EQ(model->index(0, a.column).data(Qt::TextAlignmentRole).toInt() &
                      Qt::AlignHorizontal_Mask,
                  a.alignment)
            << a.column;
    // The totals are drawn bold and bold text is wider, so their row is measured with its own
    // font.
    QFont boldFont = view.font();
    boldFont.setWeight(QFont::Bold);
    const QFontMetrics plain(view.font()), bold(boldFont);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Starts from the heading in the header's font, so a column of short cells must still fit
        // its name.
        int widest = QFontMetrics(view.horizontalHeader()->font())
                         .horizontalAdvance(model->headerData(c, Qt::Horizontal).toString());
        // Measures each row down to the totals, so widths taken from the first rows alone would
        // fail at rows 480 and 590.
        for (int r = 0; r < model->rowCount(); ++r)
            widest = std::max(
                widest,
                (r == 600 ? bold : plain).horizontalAdvance(model->index(r, c).data().toString()));
        EXPECT_GE(view.horizontalHeader()->sectionSize(c), widest);
    }
    // Wider than its place: it scrolls sideways.
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace medora::ui::testing
