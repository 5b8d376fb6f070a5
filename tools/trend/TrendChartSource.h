#pragma once
// Where trend windows get their chart: from the chart module installed
// beside the program (loaded once, on first use), or from a chart linked
// into the program itself (tests and figures).

#include "base/Result.h"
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

// Whether charts can be made, or what is missing (in the window's
// language); loads the module on the first call.
Result<void, QString> trendChartAvailable();
// A new chart; nullptr only when none can be made.
TrendPlotView* makeTrendChart(QWidget* parent);

// Where the module is looked for.
QString trendChartModulePath(const QString& programDir);

// The module's entry point, or what went wrong.
Result<TrendChartMaker, QString> loadTrendChartModule(const QString& path);

} // namespace velt::trend
