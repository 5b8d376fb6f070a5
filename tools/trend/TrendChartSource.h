#pragma once
// Where trend windows get their chart: from the chart module installed
// beside the program (loaded once, on first use), or from a chart linked
// into the program itself (tests and figures).

#include "tools/trend/TrendPlotView.h"

#include <QString>

class QWidget;

namespace velt::trend {

using TrendChartMaker = TrendPlotView* (*)(QWidget* parent);

// The module's one entry point; the name carries the interface's version.
inline constexpr char kTrendChartEntry[] = "velt_trend_chart_v1";
inline constexpr char kTrendChartModule[] = "velt4630-trendchart.so";

// A chart linked in: used instead of the module from now on.
void linkTrendChart(TrendChartMaker make);

// Whether charts can be made; loads the module on the first call. why
// (in the window's language) says what is missing.
bool trendChartAvailable(QString* why);
// A new chart; nullptr only when none can be made.
TrendPlotView* makeTrendChart(QWidget* parent);

// Where the module is looked for.
QString trendChartModulePath(const QString& programDir);

struct TrendChartModule {
    TrendChartMaker make = nullptr;
    QString why;  // what went wrong when make is null
};
TrendChartModule loadTrendChartModule(const QString& path);

} // namespace velt::trend
