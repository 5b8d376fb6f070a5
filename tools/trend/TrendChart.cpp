/*
 * Draws eight channels of trend samples on a Qt chart with a time x axis and a value y axis. Each
 * channel keeps a growing list of line series, one per unbroken run, so gaps between runs stay
 * blank, and only the first series of each channel has a legend entry. show() replaces all points
 * at once from a TrendPlot, clears unused series instead of deleting them, and places error marks
 * and failed-read marks on the plot. Mouse moves over the plot area are turned into a time and
 * emitted as cursorMoved.
 */
#include "TrendChart.h"

#include "ChannelColours.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>

namespace velt {
namespace {

// Beyond this many runs in view, the rest of a channel's runs share the
// last series (gaps there are bridged; the failed-read marks still show).
constexpr std::size_t kMaxRunsPerChannel = 64;

// Appends to the list passed in, so runs can be chained: one run of 3 points added to a list of 5
// gives 8 points.
QList<QPointF> toPoints(const std::vector<PlotPoint>& run, QList<QPointF> into = {})
{
    into.reserve(into.size() + static_cast<qsizetype>(run.size()));
    for (const auto& p : run) into.append(QPointF(p.t, p.v));
    return into;
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName("TrendChart");
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    // All channels start visible before segment() reads visible_.
    visible_.fill(true);

    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignBottom);
    xAxis_ = new QDateTimeAxis;
    xAxis_->setFormat("HH:mm:ss");
    xAxis_->setTickCount(7);
    yAxis_ = new QValueAxis;
    yAxis_->setLabelFormat("%.1f");
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignLeft);

    for (int ch = 0; ch < 8; ++ch) {
        titles_[static_cast<std::size_t>(ch)] = QString("CH%1").arg(ch + 1);
        // Each channel gets series 0 here, so segments_[ch].front() always exists, which
        // setChannelVisible and timeAt rely on.
        segment(ch, 0);
        auto* marks = new QScatterSeries;
        marks->setName(QStringLiteral("CH%1 错误").arg(ch + 1));
        marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        marks->setMarkerSize(9);
        marks->setColor(channelColour(ch));
        marks->setBorderColor(channelColour(ch).darker());
        errorMarks_[static_cast<std::size_t>(ch)] = marks;
        // Error marks are kept out of the legend.
        attach(marks, false);
    }
    failedReads_ = new QScatterSeries;
    failedReads_->setName(QStringLiteral("无应答"));
    failedReads_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    failedReads_->setMarkerSize(7);
    failedReads_->setColor(Qt::darkGray);
    failedReads_->setBorderColor(Qt::black);
    attach(failedReads_, true);
}

void TrendChart::attach(QAbstractSeries* series, bool inLegend)
{
    chart()->addSeries(series);
    series->attachAxis(xAxis_);
    series->attachAxis(yAxis_);
    for (QLegendMarker* m : chart()->legend()->markers(series)) m->setVisible(inLegend);
}

QLineSeries* TrendChart::segment(int ch, std::size_t index)
{
    auto& list = segments_[static_cast<std::size_t>(ch)];
    // Creates every missing series up to index: asking for index 3 on a list of 1 adds series 1, 2
    // and 3. Only the first series created gets a legend entry.
    while (list.size() <= index) {
        auto* s = new QLineSeries;
        QPen pen(channelColour(ch));
        pen.setWidthF(1.5);
        s->setPen(pen);
        s->setName(titles_[static_cast<std::size_t>(ch)]);
        s->setVisible(visible_[static_cast<std::size_t>(ch)]);
        // New series take the channel's current title and visibility.
        attach(s, list.empty());
        list.push_back(s);
    }
    return list[index];
}

void TrendChart::setChannelTitle(int ch, const QString& title)
{
    titles_[static_cast<std::size_t>(ch)] = title;
    for (QLineSeries* s : segments_[static_cast<std::size_t>(ch)]) s->setName(title);
}

void TrendChart::setChannelVisible(int ch, bool visible)
{
    visible_[static_cast<std::size_t>(ch)] = visible;
    for (QLineSeries* s : segments_[static_cast<std::size_t>(ch)]) s->setVisible(visible);
    errorMarks_[static_cast<std::size_t>(ch)]->setVisible(visible);
    // Hidden series drop their legend entry; keep it, greyed by Qt.
    for (QLegendMarker* m : chart()->legend()->markers(segments_[static_cast<std::size_t>(ch)].front())) {
        m->setVisible(true);
    }
    for (QLegendMarker* m : chart()->legend()->markers(errorMarks_[static_cast<std::size_t>(ch)])) m->setVisible(false);
}

void TrendChart::show(const TrendPlot& plot, double fromMs, double toMs, double minY, double maxY)
{
    for (int ch = 0; ch < 8; ++ch) {
        const auto& runs = plot.channels[static_cast<std::size_t>(ch)].runs;
        const std::size_t used = std::min(runs.size(), kMaxRunsPerChannel);
        for (std::size_t i = 0; i < used; ++i) {
            QList<QPointF> points = toPoints(runs[i]);
            // The last allowed series takes every remaining run. With 70 runs, series 0 to 62 get
            // one run each and series 63 gets runs 63 to 69, bridging their gaps.
            if (i + 1 == kMaxRunsPerChannel) {
                for (std::size_t j = i + 1; j < runs.size(); ++j) points = toPoints(runs[j], std::move(points));
            }
            segment(ch, i)->replace(points);
        }
        // Leftover series are emptied but kept for reuse. The count check skips clearing series
        // that are already empty.
        for (std::size_t i = used; i < segments_[static_cast<std::size_t>(ch)].size(); ++i) {
            QLineSeries* s = segments_[static_cast<std::size_t>(ch)][i];
            if (s->count() > 0) s->clear();
        }
        QList<QPointF> marks;
        for (const auto& m : plot.channels[static_cast<std::size_t>(ch)].errorMarks) {
            // Marks without a value sit on the bottom edge; the others are clamped into the
            // visible y range.
            marks.append(QPointF(m.t, std::isnan(m.v) ? minY : std::clamp(m.v, minY, maxY)));
        }
        errorMarks_[static_cast<std::size_t>(ch)]->replace(marks);
    }
    QList<QPointF> failed;
    failed.reserve(static_cast<qsizetype>(plot.failedReads.size()));
    // Failed reads are drawn along the bottom edge.
    for (double t : plot.failedReads) failed.append(QPointF(t, minY));
    failedReads_->replace(failed);

    // Times are milliseconds since the epoch, truncated to whole milliseconds for the date axis.
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(fromMs)),
                     QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(toMs)));
    yAxis_->setRange(minY, maxY);
}

void TrendChart::setBanner(const QString& text)
{
    chart()->setTitle(text);
}

int TrendChart::drawnSeriesCount() const
{
    int n = 0;
    for (const auto& list : segments_) {
        // Counts only series that currently hold points.
        for (const QLineSeries* s : list) n += s->count() > 0 ? 1 : 0;
    }
    return n;
}

double TrendChart::timeAt(const QPoint& widgetPos) const
{
    const QPointF scene = mapToScene(widgetPos);
    // Maps widget to scene to chart to value, using channel 1's first series to pick the axes.
    return chart()->mapToValue(chart()->mapFromScene(scene), segments_[0].front()).x();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event)
{
    // Emits only inside the plot area; the base class gets the event either way.
    if (chart()->plotArea().contains(chart()->mapFromScene(mapToScene(event->position().toPoint())))) {
        emit cursorMoved(timeAt(event->position().toPoint()));
    }
    QChartView::mouseMoveEvent(event);
}

} // namespace velt
