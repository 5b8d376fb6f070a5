// Linked into a program, the chart serves its trend windows directly,
// without the module.

#include "tools/trend/TrendChartSource.h"
#include "tools/trend/chart/TrendChart.h"

namespace velt::trend {
namespace {

TrendPlotView* makeLinkedChart(QWidget* parent)
{
    return new TrendChart(parent);
}

const bool linked = (linkTrendChart(&makeLinkedChart), true);

} // namespace
} // namespace velt::trend
