/*
 * Turns a finished report table into a bar chart in two stages. chartBars picks label and number
 * pairs from the rows, then orders and cuts them as the chart's definition says, in reading order.
 * makeReportChart chooses upright or sideways bars from the label lengths, turns the order round
 * where Qt Charts needs it, and builds the series, axes and view.
 */
#include "ui/reports/report_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <algorithm>

#include "app/formatting.h"
#include "l10n/translate.h"
#include "ui/common/widgets.h"
#include "ui/theme/theme.h"

namespace medora::ui {

namespace {

QString barLabel(const Computed& cell) {
    // A day needs no year under a fortnight's bars.
    if (const Date* d = std::get_if<Date>(&cell)) {
        const QString text = QString::fromStdString(formatDate(*d));
        // Cuts at the last space. Without one, lastIndexOf gives -1 and left(-1) keeps the whole
        // text.
        return text.left(text.lastIndexOf(' '));
    }
    return QString::fromStdString(formatComputedValue(cell, false, {}));
}

}  // namespace

std::vector<ChartBar> chartBars(const ReportTable& table, const ReportChart& chart) {
    std::vector<ChartBar> bars;
    for (const auto& row : table.rows) {
        // A row too short for either column is skipped, not treated as an error.
        if (chart.valueColumn >= row.size() || chart.labelColumn >= row.size()) continue;
        const Value* v = std::get_if<Value>(&row[chart.valueColumn]);
        // Skipped here, before the cut below, so maxBars counts bars that can be drawn and not
        // table rows.
        if (!v || !v->isNumber()) continue;
        bars.push_back({barLabel(row[chart.labelColumn]), v->asNumber()});
    }
    switch (chart.bars) {
        case ReportChart::Bars::Rows:
            if (bars.size() > chart.maxBars) bars.resize(chart.maxBars);
            break;
        // Takes the front of the table and then turns it round, which relies on the newest rows
        // coming first: days 5, 4, 3, 2 with maxBars 3 become 3, 4, 5.
        case ReportChart::Bars::Latest:
            if (bars.size() > chart.maxBars) bars.resize(chart.maxBars);
            std::reverse(bars.begin(), bars.end());
            break;
        case ReportChart::Bars::Largest:
            // Stable, so equal values keep the table's order and the cut is predictable: 5, 9, 5
            // with maxBars 2 leaves 9 and the first 5.
            std::stable_sort(bars.begin(), bars.end(), [](const ChartBar& a, const ChartBar& b) {
                return a.value > b.value;
            });
            if (bars.size() > chart.maxBars) bars.resize(chart.maxBars);
            break;
    }
    return bars;
}

// One long label is enough to turn the whole chart: 12 characters still stand upright, 13 do not.
// No bars at all count as upright.
bool chartLiesSideways(const std::vector<ChartBar>& bars) {
    for (const ChartBar& bar : bars)
        if (bar.label.size() > kUprightLabelLength) return true;
    return false;
}

QWidget* makeReportChart(const ReportTable& table, const ReportChart& chart, const Theme& theme,
                         Qt::LayoutDirection direction, QWidget* parent) {
    std::vector<ChartBar> bars = chartBars(table, chart);
    const bool rtl = direction == Qt::RightToLeft;
    // Names too long for the room under a bar stand whole beside bars laid sideways.
    const bool sideways = chartLiesSideways(bars);
    // Qt Charts does not mirror: upright, the first bar is put at the right by hand. Sideways
    // the first category is drawn at the bottom, and the first bar belongs at the top.
    if (rtl || sideways) std::reverse(bars.begin(), bars.end());
    // A value column past the table's columns gives an empty heading instead of a read past the
    // end.
    const QString heading = chart.valueColumn < table.columns.size()
                                ? translated(table.columns[chart.valueColumn])
                                : QString();
    auto* set = new QBarSet(heading);
    set->setColor(theme.primary);
    set->setBorderColor(theme.primary);
    QStringList labels;
    double top = 0;
    for (const ChartBar& bar : bars) {
        *set << bar.value;
        labels << bar.label;
        top = std::max(top, bar.value);
    }
    QAbstractBarSeries* series =
        sideways ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
    series->append(set);
    series->setBarWidth(0.6);

    auto* view = new QChartView(parent);
    view->setObjectName("reportChart");
    view->setLayoutDirection(direction);
    QChart* c = view->chart();
    c->addSeries(series);
    // There is a single bar set, and the title already names it.
    c->legend()->hide();
    c->setTitle(heading);
    c->setTitleBrush(theme.text);
    QFont titleFont = view->font();
    titleFont.setWeight(QFont::DemiBold);
    c->setTitleFont(titleFont);
    c->setBackgroundBrush(theme.surface);
    c->setBackgroundRoundness(Theme::kCardRadius);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(8, 8, 8, 8));
    c->setAnimationOptions(QChart::NoAnimation);

    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    categories->setLabelsColor(theme.secondaryText);
    categories->setLabelsFont(view->font());
    categories->setGridLineVisible(false);
    categories->setLinePenColor(theme.outline);
    auto* values = new QValueAxis;
    // A tallest bar of 200 gives a range up to 210, so it does not touch the top. Without a value
    // above 0 the range is 0 to 1, never of zero length. Range and tick count come before
    // applyNiceNumbers, which works from both and may change them.
    values->setRange(0, top > 0 ? top * 1.05 : 1);
    values->setTickCount(5);
    // Round steps (0, 500, 1000 ...), not fifths of the tallest bar.
    values->applyNiceNumbers();
    values->setLabelFormat("%.0f");
    values->setLabelsColor(theme.secondaryText);
    values->setLabelsFont(view->font());
    values->setGridLineColor(theme.outlineVariant);
    values->setLinePenColor(theme.outlineVariant);
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    if (sideways) {
        // The names at the start edge; in right-to-left the bars grow leftwards from them.
        values->setReverse(rtl);
        c->addAxis(categories, start);
        c->addAxis(values, Qt::AlignBottom);
    } else {
        c->addAxis(categories, Qt::AlignBottom);
        c->addAxis(values, start);
    }
    // The series and both axes must already belong to the chart when they are attached.
    series->attachAxis(categories);
    series->attachAxis(values);

    view->setRenderHint(QPainter::Antialiasing);
    view->setBackgroundBrush(theme.background);
    view->setFrameShape(QFrame::NoFrame);
    // Sideways every bar needs a line's height for its name.
    view->setMinimumHeight(
        sideways ? std::max(260, int(bars.size()) * (view->fontMetrics().height() + 6) + 80) : 260);
    // Keeps the chart out of the Tab order.
    view->setFocusPolicy(Qt::NoFocus);
    return view;
}

}  // namespace medora::ui
