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

const Result<TrendChartMaker, QString>& module()
{
    static const Result<TrendChartMaker, QString> loaded =
        loadTrendChartModule(trendChartModulePath(QCoreApplication::applicationDirPath()));
    return loaded;
}

} // namespace

Result<TrendChartMaker, QString> loadTrendChartModule(const QString& path)
{
    if (!QFileInfo::exists(path)) return Unexpected(QStringLiteral("找不到 %1").arg(path));
    // The library stays loaded when this object ends: charts made from it
    // live until their windows close.
    QLibrary library(path);
    const auto make = reinterpret_cast<TrendChartMaker>(library.resolve(kTrendChartEntry));
    if (!make) return Unexpected(library.errorString());
    return make;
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

Result<void, QString> trendChartAvailable()
{
    if (linkedMaker() || module()) return {};
    return Unexpected(module().error());
}

TrendPlotView* makeTrendChart(QWidget* parent)
{
    if (TrendChartMaker make = linkedMaker()) return make(parent);
    return module() ? (*module())(parent) : nullptr;
}

} // namespace velt::trend
