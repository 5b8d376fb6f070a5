/*
 * Draws a ReportContent as an A4 PDF. Report measures its fonts against the writer, places the
 * columns by their shares of the page width, and sizes each row by its wrapped reason text.
 * paginate then splits the rows over pages, with different room on the first page and later ones.
 * draw paints each page's heading, the table head, its rows, the totals where paginate marks them,
 * and the page footer. writeBatchReport sets up the writer and returns a failure text if the
 * painter cannot begin or end.
 */
#include "BatchReport.h"

#include "base/QtText.h"
#include "tools/commission/ReportPages.h"
#include "tools/commission/RowTexts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>

namespace velt::batchwindow {
namespace {

// The writer's width, height and font metrics come in these device dots, so every coordinate below
// is in dots at 300 per inch.
constexpr int kDpi = 300;
constexpr int kColumns = 8;
// Shares of the width; the reason takes what is left.
constexpr std::array<double, kColumns> kShares{0.05, 0.10, 0.08, 0.10, 0.10, 0.10, 0.08, 0.39};
const std::array<const char*, kColumns> kHeads{"#", "时间", "模块ID", "站地址", "结果", "写入/失败", "用时(秒)", "原因"};

QFont reportFont(double points, bool bold = false)
{
    QFont font;
    // A list of families so CJK glyphs can fall back when the first family lacks them.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

class Report {
public:
    // The metrics are built against the writer so their heights are in its dots. They need the
    // fonts already built, which the declaration order of the members below ensures.
    Report(const ReportContent& content, QPdfWriter& writer)
        : content_(content), width_(writer.width()), height_(writer.height()), body_(reportFont(8)),
          head_(reportFont(8, true)), title_(reportFont(16, true)), info_(reportFont(9)),
          bodyMetrics_(body_, &writer), infoMetrics_(info_, &writer), titleMetrics_(title_, &writer)
    {
        // Padding is 30% of the text height on each side, so a plain row is 1.6 text heights tall.
        pad_ = bodyMetrics_.height() * 0.3;
        lineHeight_ = bodyMetrics_.height() + 2 * pad_;
        double x = 0;
        // Example: with width_ 2000 the lefts come out as 0, 100, 300, 460, 660, 860, 1060, 1220.
        for (int c = 0; c < kColumns; ++c) {
            left_[c] = x;
            x += kShares[c] * width_;
        }
        // The footer gets two info lines: one for the page number and one as a gap.
        footer_ = infoMetrics_.height() * 2;
    }

    void draw(QPainter& painter, QPdfWriter& writer)
    {
        std::vector<double> heights;
        // Heights are measured once so that pagination and drawing use the same values.
        for (const record::ModuleRow& row : content_.rows) heights.push_back(rowHeight(row));
        // The room the totals line needs, passed to paginate with the rows.
        const double totals = infoMetrics_.height() * 3;
        // The page room left for rows after the footer, the heading and one line for the table
        // head.
        const double firstRoom = height_ - footer_ - headingHeight(true) - lineHeight_;
        const double laterRoom = height_ - footer_ - headingHeight(false) - lineHeight_;
        const auto pages = paginate(heights, firstRoom, laterRoom, totals);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // The writer already has the first page, so a new page is added only from the second
            // on.
            if (p > 0) writer.newPage();
            double y = heading(painter, p == 0);
            y = tableHead(painter, y);
            for (std::size_t i = pages[p].first; i < pages[p].first + pages[p].count; ++i)
                y = tableRow(painter, y, i, heights[i]);
            // The totals start 0.6 info lines below the last row on the page paginate marks.
            if (pages[p].totals) drawTotals(painter, y + infoMetrics_.height() * 0.6);
            // Page numbers count from 1.
            footer(painter, p + 1, pages.size());
        }
    }

private:
    double headingHeight(bool first) const
    {
        // The first heading is 1.6 title lines plus 5.6 info lines, enough for the five info lines
        // at 1.1 spacing (5.5). Later pages need two info lines.
        return first ? titleMetrics_.height() * 1.6 + infoMetrics_.height() * 5.6 : infoMetrics_.height() * 2;
    }

    double heading(QPainter& painter, bool first)
    {
        painter.setPen(Qt::black);
        if (!first) {
            painter.setFont(info_);
            painter.drawText(QRectF(0, 0, width_, infoMetrics_.height()), Qt::AlignLeft,
                             QStringLiteral("批量配置报告（续） %1").arg(qs(content_.profileName)));
            // Returns the reserved height rather than where the text ended, so drawing matches
            // what paginate allowed for.
            return headingHeight(false);
        }
        painter.setFont(title_);
        painter.drawText(QRectF(0, 0, width_, titleMetrics_.height()), Qt::AlignLeft, QStringLiteral("批量配置报告"));
        painter.setFont(info_);
        double y = titleMetrics_.height() * 1.6;
        const QStringList lines{
            QStringLiteral("日期: %1").arg(qs(content_.printedAt)),
            QStringLiteral("配置: %1").arg(qs(content_.profileName)),
            QStringLiteral("SHA-256: %1").arg(qs(content_.profileSha256)),
            QStringLiteral("串口: %1  %2").arg(qs(content_.port), qs(content_.line)),
            QStringLiteral("批次: %1").arg(qs(content_.batch)),
        };
        for (const QString& line : lines) {
            painter.drawText(QRectF(0, y, width_, infoMetrics_.height()), Qt::AlignLeft, line);
            y += infoMetrics_.height() * 1.1;
        }
        return headingHeight(true);
    }

    QRectF cell(int column, double y, double height) const
    {
        // The last column runs to the page width, so rounding in the shares leaves no gap.
        const double right = column + 1 < kColumns ? left_[column + 1] : width_;
        // The rectangle is inset by pad_ on every side.
        return QRectF(left_[column] + pad_, y + pad_, right - left_[column] - 2 * pad_, height - 2 * pad_);
    }

    double rowHeight(const record::ModuleRow& row) const
    {
        // The very tall box means only the reason column's width limits wrapping. The other
        // columns are not measured and count as one line.
        const QRectF room = cell(kColumns - 1, 0, 1e9);
        const QRectF needed = bodyMetrics_.boundingRect(room, Qt::TextWordWrap, qs(row.detail));
        // A row is never shorter than one padded line.
        return std::max(lineHeight_, needed.height() + 2 * pad_);
    }

    double tableHead(QPainter& painter, double y)
    {
        painter.fillRect(QRectF(0, y, width_, lineHeight_), QColor(0xdd, 0xe3, 0xea));
        painter.setFont(head_);
        painter.setPen(Qt::black);
        for (int c = 0; c < kColumns; ++c)
            painter.drawText(cell(c, y, lineHeight_), Qt::AlignLeft | Qt::AlignVCenter, qs(kHeads[c]));
        return y + lineHeight_;
    }

    double tableRow(QPainter& painter, double y, std::size_t index, double height)
    {
        const record::ModuleRow& row = content_.rows[index];
        // Every second row (index 1, 3, ...) gets a grey band.
        if (index % 2 == 1) painter.fillRect(QRectF(0, y, width_, height), QColor(0xf3, 0xf3, 0xf3));
        const std::array<std::string, kColumns> texts{
            std::to_string(index + 1), clockOf(row.time), idText(row), stationsText(row),
            resultText(row.result), countsText(row), secondsText(row.seconds), row.detail};
        painter.setFont(body_);
        for (int c = 0; c < kColumns; ++c) {
            // Only the result column of a failed row is drawn in red.
            const bool failedResult = c == 4 && isFailure(row.result);
            painter.setPen(failedResult ? QColor(0xb0, 0x00, 0x20) : QColor(Qt::black));
            painter.drawText(cell(c, y, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             qs(texts[static_cast<std::size_t>(c)]));
        }
        painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1));
        painter.drawLine(QPointF(0, y + height), QPointF(width_, y + height));
        return y + height;
    }

    void drawTotals(QPainter& painter, double y)
    {
        // The totals are counted over all rows. The last figure is the row count, whatever the
        // result of each row.
        const BatchTotals totals = totalsOf(content_.rows);
        painter.setPen(Qt::black);
        painter.setFont(reportFont(9, true));
        painter.drawText(QRectF(0, y, width_, infoMetrics_.height() * 1.5), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("合计: 完成 %1，失败 %2，跳过 %3，共 %4 个模块")
                             .arg(totals.done).arg(totals.failed).arg(totals.skipped)
                             .arg(content_.rows.size()));
    }

    void footer(QPainter& painter, std::size_t page, std::size_t pages)
    {
        painter.setFont(info_);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, height_ - infoMetrics_.height(), width_, infoMetrics_.height()), Qt::AlignHCenter,
                         QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages));
    }

    const ReportContent& content_;
    double width_;
    double height_;
    QFont body_, head_, title_, info_;
    QFontMetricsF bodyMetrics_, infoMetrics_, titleMetrics_;
    double pad_ = 0;
    double lineHeight_ = 0;
    double footer_ = 0;
    std::array<double, kColumns> left_{};
};

} // namespace

Result<void, std::string> writeBatchReport(const ReportContent& content, const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(kDpi);
    writer.setTitle(QStringLiteral("批量配置报告"));
    writer.setCreator(QStringLiteral("velt4630"));
    QPainter painter;
    // If begin fails the PDF was not started. A false from end() below means it was not completed.
    if (!painter.begin(&writer)) return Unexpected(std::string("无法写入报告 ") + path.toStdString());
    // The temporary Report holds a reference to content, which outlives the draw call.
    Report(content, writer).draw(painter, writer);
    if (!painter.end()) return Unexpected(std::string("报告未写完 ") + path.toStdString());
    return {};
}

} // namespace velt::batchwindow
