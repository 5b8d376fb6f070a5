#pragma once
// The chart of the trend window: eight channels over time on Qt Charts.
// A channel's line is a few series, one per unbroken run, because a line
// series cannot hold a gap; the legend shows the first of each channel.
// Error marks sit on the line where the value was lost; failed reads sit
// on the bottom edge.

#include "tools/trend/TrendPlotView.h"

#include <QChartView>

#include <array>
#include <vector>

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace velt::trend {

class TrendChart : public QChartView, public TrendPlotView {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void setChannelTitle(int ch, const QString& title) override;
    void setChannelVisible(int ch, bool visible) override;
    // The points a new sample changes go to series of their own, so that
    // the lines before them (most of the points) are laid out again only
    // when they change.
    void show(const readings::TrendPlot& plot, double fromMs, double toMs, double tailFromMs, double minY, double maxY,
              int valueTicks) override;
    void setBanner(const QString& text) override;
    void setValueTitle(const QString& unit) override;
    void setTimeFormat(const QString& format) override;
    void setTimeTicks(const std::vector<std::int64_t>& atMs) override;
    double plotWidth() const override;
    void onCursorMoved(std::function<void(double)> handler) override;

    QValueAxis* valueAxis() const { return yAxis_; }
    QCategoryAxis* timeAxis() const { return xAxis_; }
    // How many line series are drawing points (for tests and figures).
    int drawnSeriesCount() const;

    // Time (ms since the epoch) under a point of the widget.
    double timeAt(const QPoint& widgetPos) const;

signals:
    void cursorMoved(double epochMs);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLineSeries* segment(int ch, std::size_t index);
    QLineSeries* tailSegment(int ch, std::size_t index);
    QLineSeries* newLine(int ch, bool inLegend);
    void attach(QAbstractSeries* series, bool inLegend);
    void labelTimeTicks();

    // A category axis with its labels on the category ends: labels at
    // times of our choosing (round steps), which a date-time axis cannot do.
    QCategoryAxis* xAxis_;
    QString timeFormat_ = QStringLiteral("HH:mm:ss");
    std::vector<std::int64_t> timeTicks_;
    QValueAxis* yAxis_;
    std::array<std::vector<QLineSeries*>, 8> segments_;
    std::array<std::vector<QLineSeries*>, 8> tails_;
    std::array<QScatterSeries*, 8> errorMarks_{};
    QScatterSeries* failedReads_;
    std::array<QString, 8> titles_;
    std::array<bool, 8> visible_;
};

} // namespace velt::trend
