#include "TrendChartSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace velt::trend {
namespace {

TrendChartMaker& linkedMaker()
{
    static TrendChartMaker maker = nullptr;
    return maker;
}

const TrendChartModule& module()
{
    static const TrendChartModule loaded =
        loadTrendChartModule(trendChartModulePath(QCoreApplication::applicationDirPath()));
    return loaded;
}

} // namespace

TrendChartModule loadTrendChartModule(const QString& path)
{
    TrendChartModule result;
    if (!QFileInfo::exists(path)) {
        result.why = QStringLiteral("找不到 %1").arg(path);
        return result;
    }
    // The library stays loaded when this object ends: charts made from it
    // live until their windows close.
    QLibrary library(path);
    result.make = reinterpret_cast<TrendChartMaker>(library.resolve(kTrendChartEntry));
    if (!result.make) result.why = library.errorString();
    return result;
}

void linkTrendChart(TrendChartMaker make)
{
    linkedMaker() = make;
}

QString trendChartModulePath(const QString& programDir)
{
    // Installed under lib/ beside bin/; the build tree mirrors it.
    return QDir::cleanPath(programDir + QStringLiteral("/../lib/velt4630/plugins/") + QLatin1String(kTrendChartModule));
}

bool trendChartAvailable(QString* why)
{
    if (linkedMaker() || module().make) return true;
    if (why) *why = module().why;
    return false;
}

TrendPlotView* makeTrendChart(QWidget* parent)
{
    if (TrendChartMaker make = linkedMaker()) return make(parent);
    return module().make ? module().make(parent) : nullptr;
}

} // namespace velt::trend
