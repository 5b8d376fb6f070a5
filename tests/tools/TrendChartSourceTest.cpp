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
    const trend::TrendChartModule module = trend::loadTrendChartModule(QStringLiteral(VELT_TRENDCHART_MODULE));
    ASSERT_NE(module.make, nullptr) << module.why.toStdString();
    QWidget parent;
    trend::TrendPlotView* chart = module.make(&parent);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->widget()->parent(), &parent);
    EXPECT_EQ(chart->widget()->objectName(), QStringLiteral("TrendChart"));
}

TEST(TrendChartSource, AMissingOrBrokenModuleSaysWhy)
{
    const trend::TrendChartModule missing = trend::loadTrendChartModule(QStringLiteral("/nonexistent/velt4630-trendchart.so"));
    EXPECT_EQ(missing.make, nullptr);
    EXPECT_EQ(missing.why, QStringLiteral("找不到 /nonexistent/velt4630-trendchart.so"));

    QTemporaryDir dir;
    QFile junk(dir.filePath("velt4630-trendchart.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    const trend::TrendChartModule broken = trend::loadTrendChartModule(junk.fileName());
    EXPECT_EQ(broken.make, nullptr);
    EXPECT_FALSE(broken.why.isEmpty());
}

TEST(TrendChartSource, InstalledUnderLibBesideBin)
{
    EXPECT_EQ(trend::trendChartModulePath(QStringLiteral("/usr/bin")), QStringLiteral("/usr/lib/velt4630/plugins/velt4630-trendchart.so"));
}

} // namespace
} // namespace velt
