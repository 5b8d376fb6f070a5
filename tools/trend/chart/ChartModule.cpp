// The module's one entry point: the program looks it up by name and asks it
// for each trend window's chart.

#include "tools/trend/chart/TrendChart.h"

extern "C" Q_DECL_EXPORT velt::trend::TrendPlotView* velt_trend_chart_v1(QWidget* parent)
{
    return new velt::trend::TrendChart(parent);
}
