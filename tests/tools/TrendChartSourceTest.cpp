// The chart module as the program finds and loads it, and what the user is
// told when it is missing or broken.

#include "tools/trend/TrendChartSource.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace velt {
namespace {

TEST(TrendChartSource, TheModuleMakesAChartWidget)
{
    // VELT_TRENDCHART_MODULE is the path of the built module, given to the test at compile time.
    // The loader returns either a factory or an error text.
    const auto make = trend::loadTrendChartModule(QStringLiteral(VELT_TRENDCHART_MODULE));
    ASSERT_TRUE(make) << make.error().toStdString();
    QWidget parent;
    // The factory builds the chart under the parent it is given, so the chart belongs to that
    // widget.
    trend::TrendPlotView* chart = (*make)(&parent);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->widget()->parent(), &parent);
    EXPECT_EQ(chart->widget()->objectName(), QStringLiteral("TrendChart"));
}

TEST(TrendChartSource, AMissingOrBrokenModuleSaysWhy)
{
    const auto missing = trend::loadTrendChartModule(QStringLiteral("/nonexistent/velt4630-trendchart.so"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), QStringLiteral("找不到 /nonexistent/velt4630-trendchart.so"));

    // A file with the right name but no library inside also has to fail with a reason. Only the
    // wording is left open.
    QTemporaryDir dir;
    QFile junk(dir.filePath("velt4630-trendchart.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    const auto broken = trend::loadTrendChartModule(junk.fileName());
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().isEmpty());
}

TEST(TrendChartSource, InstalledUnderLibBesideBin)
{
    // The module path comes from the binary's folder: the lib folder beside it, then
    // velt4630/plugins.
    EXPECT_EQ(trend::trendChartModulePath(QStringLiteral("/usr/bin")), QStringLiteral("/usr/lib/velt4630/plugins/velt4630-trendchart.so"));
}

} // namespace
} // namespace velt
