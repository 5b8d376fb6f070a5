// 打印报告: rows onto pages, and the PDF as poppler sees it: its page count,
// every page inked, the table's head and "第 n 页 / 共 m 页" on each, the
// Chinese text there as text.

#include "tools/commission/BatchReport.h"
#include "tools/commission/ReportPages.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velt::batchwindow {
namespace {

// One paging case: the row heights, the height of the totals block, and the page spans paginate is
// expected to return.
struct PagingCase {
    const char* name;
    std::vector<double> heights;
    double totals;
    std::vector<PageSpan> pages;
};

TEST(ReportPages, RowsAndTotalsOntoPages)
{
    // First page room 10, later pages 20.
    const std::vector<PagingCase> cases{
        {"no rows: one page with the totals", {}, 2, {{0, 0, true}}},
        {"all fit with the totals", {3, 3, 3}, 1, {{0, 3, true}}},
        {"totals alone on the next page", {3, 3, 3}, 2, {{0, 3, false}, {3, 0, true}}},
        {"rows run on", {4, 4, 4, 4, 4, 4}, 1, {{0, 2, false}, {2, 4, true}}},
        {"a row taller than a page still gets one", {3, 25, 1}, 1, {{0, 1, false}, {1, 1, false}, {2, 1, true}}},
    };
    // Trace of "rows run on" with room 10, then 20: two rows of 4 use 8 on page 1, since a third
    // would make 12; the other four use 16 on page 2, and totals of 1 make 17, within 20. In
    // "totals alone" the rows use 9 of 10, so totals of 2 go to a page of their own.
    for (const PagingCase& c : cases) {
        const auto pages = paginate(c.heights, 10, 20, c.totals);
        ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].first, c.pages[p].first) << c.name << ", page " << p + 1;
            EXPECT_EQ(pages[p].count, c.pages[p].count) << c.name << ", page " << p + 1;
            EXPECT_EQ(pages[p].totals, c.pages[p].totals) << c.name << ", page " << p + 1;
        }
    }
}

// Sixty rows: indexes 5, 18, 31, 44 and 57 (i % 13 == 5) are mismatches with a detail long enough
// to wrap, index 40 is skipped with nothing written, and the other 54 are verified, the counts
// that the last page's totals line is checked against.
ReportContent sixtyModules()
{
    ReportContent content;
    content.printedAt = "2026-12-14 10:45";
    content.batch = "5f0c3a52-8d1e-4c7b-9a55-2f1d7e0c9b11";
    content.profileName = "泵站进口压力.json";
    content.profileSha256 = "9f2c4e1b7a3d5f6e8c0b1a2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f";
    content.port = "COM5";
    content.line = "9600 8N1";
    for (int i = 0; i < 60; ++i) {
        record::ModuleRow row;
        // Seconds are written as a 0 followed by the single digit i % 10, so they always take two
        // characters.
        row.time = "2026-12-14T10:" + std::to_string(10 + i / 4 % 50) + ":0" + std::to_string(i % 10) + "+08:00";
        row.moduleId = static_cast<std::uint16_t>(6300 + i);
        row.stationBefore = 1;
        row.stationAfter = 17 + i;
        row.written = 66;
        row.seconds = 3.2;
        row.result = record::ModuleResult::Verified;
        if (i % 13 == 5) {
            row.result = record::ModuleResult::Mismatch;
            row.detail = "channels.CH3.upper-limit: wanted 250.0, found 100.0; channels.CH4.upper-limit: wanted "
                         "250.0, found 100.0 (a reason long enough to wrap in its column)";
        } else if (i == 40) {
            row.result = record::ModuleResult::Skipped;
            row.written = 0;
        }
        content.rows.push_back(row);
    }
    return content;
}

// Runs a tool to completion within 60 s and returns its stdout; failures are recorded with EXPECT,
// so the caller goes on with whatever output there was.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Share of the page that is not white.
double inked(const QImage& page)
{
    // A pixel counts as ink only when its gray level is below 200 of 255, so near-white pixels are
    // not counted.
    qsizetype dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200) ++dark;
    return static_cast<double>(dark) / (static_cast<double>(page.width()) * page.height());
}

TEST(BatchReport, SixtyModulesOnNumberedPagesWithTheirHeads)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("batch.pdf"));
    ASSERT_TRUE(writeBatchReport(sixtyModules(), pdf).has_value());

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto pagesLine = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pagesLine.hasMatch()) << info.toStdString();
    const int pages = pagesLine.captured(1).toInt();
    EXPECT_GE(pages, 2); // sixty rows do not fit one A4 page
    EXPECT_TRUE(info.contains(QStringLiteral("A4"))) << info.toStdString();

    // Renders every page at 60 dpi into files whose names start with page, one per page, which the
    // count check below relies on.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pngs.size(), pages);
    for (const QString& png : pngs) {
        const QImage image(dir.filePath(png));
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        // Each page must have more than 1% of its pixels inked, so an empty page fails.
        EXPECT_GT(inked(image), 0.01) << png.toStdString() << " is blank";
    }

    for (int p = 1; p <= pages; ++p) {
        // -f p -l p limit pdftotext to page p; -raw keeps the text in content-stream order, and -
        // sends it to stdout.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                               QString::number(p), QStringLiteral("-raw"), pdf,
                                                               QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(p).arg(pages))) << "page " << p;
        // The table's head has to repeat on every page, not only on the first.
        EXPECT_TRUE(text.contains(QStringLiteral("写入/失败"))) << "page " << p << " lacks the table's head";
        if (p == 1) {
            EXPECT_TRUE(text.contains(QStringLiteral("批量配置报告")));
            EXPECT_TRUE(text.contains(QStringLiteral("泵站进口压力.json")));
            EXPECT_TRUE(text.contains(QStringLiteral("9f2c4e1b7a3d5f6e8c0b1a2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f")));
        }
        if (p == pages) {
            // 54 verified, 5 mismatched and 1 skipped, as sixtyModules builds them.
            EXPECT_TRUE(text.contains(QStringLiteral("合计: 完成 54，失败 5，跳过 1，共 60 个模块"))) << text.toStdString();
        }
    }
    // Every module once, in order, across the pages.
    const QString all = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    qsizetype at = 0;
    // Each search starts where the previous id was found, so the ids 6300 to 6359 must appear in
    // that order; an id printed only before its predecessor fails.
    for (int i = 0; i < 60; ++i) {
        const qsizetype found = all.indexOf(QString::number(6300 + i), at);
        ASSERT_GE(found, 0) << "module " << 6300 + i;
        at = found;
    }
}

TEST(BatchReport, AFolderThatCannotBeWrittenIsSaid)
{
    // The folder does not exist at the filesystem root, so writing fails, and the error text must
    // name the path it tried.
    const auto written = writeBatchReport(sixtyModules(), QStringLiteral("/nonexistent-folder/batch.pdf"));
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().find("/nonexistent-folder/batch.pdf"), std::string::npos);
}

} // namespace
} // namespace velt::batchwindow
