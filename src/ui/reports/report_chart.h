#pragma once
// The bar chart a report may show above its table (Qt Charts), drawn from the table the report
// screen already built: no store is read here. Coloured from the theme, light or dark; in a
// right-to-left language the bars run from the right and the value axis stands on the right.

#include <QString>
#include <QWidget>
#include <vector>

#include "model/definition.h"

namespace medora::ui {

struct Theme;

struct ChartBar {
    QString label;
    double value = 0;
};

// The bars of `chart` over `table`, in the order they are drawn from the start; rows whose
// value cell holds no number are left out.
std::vector<ChartBar> chartBars(const ReportTable& table, const ReportChart& chart);

// Labels longer than this many characters do not fit under an upright bar.
inline constexpr qsizetype kUprightLabelLength = 12;

// Whether the bars lie sideways, names at the start and bars growing towards the end, so
// that long names are read whole; short names such as days stand under upright bars.
bool chartLiesSideways(const std::vector<ChartBar>& bars);

// The chart as a widget ("reportChart"); its heading is the value column's, translated.
QWidget* makeReportChart(const ReportTable& table, const ReportChart& chart, const Theme& theme,
                         Qt::LayoutDirection direction, QWidget* parent);

}  // namespace medora::ui
