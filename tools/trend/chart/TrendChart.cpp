/*
 * Draws the trend plot on Qt Charts. Each of the eight channels keeps two pools of line series,
 * one for the runs before the tail's start and one for the tail, plus a scatter series of error
 * marks; one shared scatter series holds failed reads. show() cuts each channel's runs at the tail
 * time and fills the pool series by index, creating them on demand and emptying the surplus
 * instead of deleting it. It replaces only points that changed. Titles and visibility are stored
 * per channel so that series created later pick them up, and the time axis is a category axis
 * relabelled from the stored tick times and format.
 */
#include "TrendChart.h"

#include "tools/trend/ChannelColours.h"

#include <QChart>
#include <QDateTime>
#include <QCategoryAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <span>

namespace velt::trend {
namespace {

// Beyond this many runs in view, the rest of a channel's runs share the
// last series (gaps there are bridged; the failed-read marks still show).
constexpr std::size_t kMaxRunsPerChannel = 64;

QList<QPointF> toPoints(std::span<const readings::PlotPoint> run)
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(run.size()));
    for (const auto& p : run) points.append(QPointF(p.t, p.v));
    return points;
}

} // namespace

// Creates both axes before any series, because attach() ties each new series to both. Then gives
// each channel its first segment, which carries the legend entry, and its error-mark series, so
// segments_[ch] is never empty from here on; timeAt() relies on segments_[0].
TrendChart::TrendChart(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName("TrendChart");
    setRenderHint(QPainter::Antialiasing, false);
    // Without tracking, move events arrive only while a button is held, and cursorMoved would not
    // follow a free mouse.
    setMouseTracking(true);
    // Must be filled before segment() runs below, since newLine() copies each channel's visibility
    // into the series it makes.
    visible_.fill(true);

    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignBottom);
    xAxis_ = new QCategoryAxis;
    xAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    yAxis_ = new QValueAxis;
    yAxis_->setLabelFormat("%.1f");
    c->addAxis(xAxis_, Qt::AlignBottom);
    c->addAxis(yAxis_, Qt::AlignLeft);

    for (int ch = 0; ch < 8; ++ch) {
        titles_[static_cast<std::size_t>(ch)] = QString("CH%1").arg(ch + 1);
        segment(ch, 0);
        auto* marks = new QScatterSeries;
        marks->setName(QStringLiteral("CH%1 错误").arg(ch + 1));
        marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        marks->setMarkerSize(9);
        marks->setColor(channelColour(ch));
        marks->setBorderColor(channelColour(ch).darker());
        errorMarks_[static_cast<std::size_t>(ch)] = marks;
        // Error marks stay out of the legend; only the failed-read series below gets an entry.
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
    // The chart must own the series before its legend markers exist, so the axes and marker
    // visibility are set after addSeries.
    chart()->addSeries(series);
    series->attachAxis(xAxis_);
    series->attachAxis(yAxis_);
    for (QLegendMarker* m : chart()->legend()->markers(series)) m->setVisible(inLegend);
}

QLineSeries* TrendChart::newLine(int ch, bool inLegend)
{
    auto* s = new QLineSeries;
    // A one-pixel cosmetic pen takes the raster engine's fast line path;
    // wider pens are stroked as outlines, several times slower.
    QPen pen(channelColour(ch));
    pen.setWidth(1);
    pen.setCosmetic(true);
    s->setPen(pen);
    s->setName(titles_[static_cast<std::size_t>(ch)]);
    s->setVisible(visible_[static_cast<std::size_t>(ch)]);
    attach(s, inLegend);
    return s;
}

// Grows the channel's pool up to index, so asking an empty pool for index 3 creates four series.
// Only the series created into an empty pool (index 0) gets a legend entry, so a channel shows one
// entry however many runs it has.
QLineSeries* TrendChart::segment(int ch, std::size_t index)
{
    auto& list = segments_[static_cast<std::size_t>(ch)];
    while (list.size() <= index) list.push_back(newLine(ch, list.empty()));
    return list[index];
}

QLineSeries* TrendChart::tailSegment(int ch, std::size_t index)
{
    auto& list = tails_[static_cast<std::size_t>(ch)];
    while (list.size() <= index) list.push_back(newLine(ch, false));
    return list[index];
}

void TrendChart::setChannelTitle(int ch, const QString& title)
{
    titles_[static_cast<std::size_t>(ch)] = title;
    // Renames every series of the channel, tails too. titles_ keeps the name for series created
    // later.
    for (QLineSeries* s : segments_[static_cast<std::size_t>(ch)]) s->setName(title);
    for (QLineSeries* s : tails_[static_cast<std::size_t>(ch)]) s->setName(title);
}

void TrendChart::setChannelVisible(int ch, bool visible)
{
    visible_[static_cast<std::size_t>(ch)] = visible;
    for (QLineSeries* s : segments_[static_cast<std::size_t>(ch)]) s->setVisible(visible);
    for (QLineSeries* s : tails_[static_cast<std::size_t>(ch)]) s->setVisible(visible);
    errorMarks_[static_cast<std::size_t>(ch)]->setVisible(visible);
    // A series shown again shows its legend entry again: only the first
    // segment keeps one (a hidden channel's greyed by Qt).
    const auto inLegend = [this](QAbstractSeries* series, bool shown) {
        for (QLegendMarker* m : chart()->legend()->markers(series)) m->setVisible(shown);
    };
    const auto& segments = segments_[static_cast<std::size_t>(ch)];
    // Applies the rule of segment() again: only index 0 keeps its legend marker.
    for (std::size_t i = 0; i < segments.size(); ++i) inLegend(segments[i], i == 0);
    for (QLineSeries* s : tails_[static_cast<std::size_t>(ch)]) inLegend(s, false);
    inLegend(errorMarks_[static_cast<std::size_t>(ch)], false);
}

namespace {

// Replacing a series lays it out again: only when its points changed.
void setPoints(QXYSeries* series, const QList<QPointF>& points)
{
    // Comparing the counts first skips the point-by-point comparison whenever the sizes already
    // differ.
    if (series->count() != points.size() || series->points() != points) series->replace(points);
}

// The runs of one channel cut at the tail's start: the part before it and
// the part from it on, which starts at the run's last earlier point so
// that the line stays joined.
struct CutRuns {
    std::vector<QList<QPointF>> before;
    std::vector<QList<QPointF>> tail;
};

// Splits each run at its first point with t >= tailFrom. For example, a run at t 1, 2, 3, 4 with
// tailFrom 2.5 gives before 1, 2 and tail 2, 3, 4, repeating point 2 so the two series meet. A run
// wholly before the cut goes only to before; a run starting at or after it goes only to tail, from
// its own first point.
CutRuns cutAt(const std::vector<std::vector<readings::PlotPoint>>& runs, double tailFrom)
{
    CutRuns cut;
    for (const auto& run : runs) {
        const auto split = std::lower_bound(run.begin(), run.end(), tailFrom,
                                            [](const readings::PlotPoint& p, double t) { return p.t < t; });
        if (split != run.begin()) cut.before.push_back(toPoints({run.begin(), split}));
        if (split != run.end()) cut.tail.push_back(toPoints({split == run.begin() ? split : split - 1, run.end()}));
    }
    // Folds surplus runs from the back into the one before until the limit holds. With 66 runs,
    // runs 64, 65 and 66 end up as one series, drawn as a single line across their gaps.
    for (auto* part : {&cut.before, &cut.tail}) {
        while (part->size() > kMaxRunsPerChannel) {
            auto last = std::move(part->back());
            part->pop_back();
            part->back().append(last);
        }
    }
    return cut;
}

} // namespace

void TrendChart::show(const readings::TrendPlot& plot, double fromMs, double toMs, double tailFromMs, double minY, double maxY,
                      int valueTicks)
{
    // Each axis setter in show() is guarded by a comparison, so an unchanged frame leaves the axes
    // untouched.
    if (yAxis_->tickCount() != valueTicks) yAxis_->setTickCount(valueTicks);
    for (int ch = 0; ch < 8; ++ch) {
        const CutRuns cut = cutAt(plot.channels[static_cast<std::size_t>(ch)].runs, tailFromMs);
        // make is a member pointer (segment or tailSegment), so the pool grows to parts.size() on
        // demand. Series beyond that are cleared but kept for later frames; pools never shrink.
        auto fill = [&](const std::vector<QList<QPointF>>& parts, std::vector<QLineSeries*>& pool, auto make) {
            for (std::size_t i = 0; i < parts.size(); ++i) setPoints((this->*make)(ch, i), parts[i]);
            for (std::size_t i = parts.size(); i < pool.size(); ++i) {
                if (pool[i]->count() > 0) pool[i]->clear();
            }
        };
        fill(cut.before, segments_[static_cast<std::size_t>(ch)], &TrendChart::segment);
        fill(cut.tail, tails_[static_cast<std::size_t>(ch)], &TrendChart::tailSegment);

        QList<QPointF> marks;
        for (const auto& m : plot.channels[static_cast<std::size_t>(ch)].errorMarks) {
            // A mark carries the channel's last value before the loss, or NaN when it had none
            // yet. NaN goes to the bottom edge; other values are clamped so a mark outside the
            // range still shows on the border.
            marks.append(QPointF(m.t, std::isnan(m.v) ? minY : std::clamp(m.v, minY, maxY)));
        }
        setPoints(errorMarks_[static_cast<std::size_t>(ch)], marks);
    }
    QList<QPointF> failed;
    failed.reserve(static_cast<qsizetype>(plot.failedReads.size()));
    // Failed reads have no value, so they all sit on the bottom edge at minY.
    for (double t : plot.failedReads) failed.append(QPointF(t, minY));
    setPoints(failedReads_, failed);

    if (xAxis_->min() != fromMs || xAxis_->max() != toMs) {
        xAxis_->setRange(fromMs, toMs);
        // The first category starts at fromMs; the labels themselves sit at the end values that
        // labelTimeTicks() appended.
        xAxis_->setStartValue(fromMs);
    }
    if (yAxis_->min() != minY || yAxis_->max() != maxY) yAxis_->setRange(minY, maxY);
}

void TrendChart::setBanner(const QString& text)
{
    if (chart()->title() != text) chart()->setTitle(text);
}

void TrendChart::setValueTitle(const QString& unit)
{
    if (yAxis_->titleText() != unit) yAxis_->setTitleText(unit);
}

void TrendChart::setTimeFormat(const QString& format)
{
    // An unchanged format skips the relabelling.
    if (format == timeFormat_) return;
    timeFormat_ = format;
    labelTimeTicks();
}

void TrendChart::setTimeTicks(const std::vector<std::int64_t>& atMs)
{
    if (atMs == timeTicks_) return;
    timeTicks_ = atMs;
    labelTimeTicks();
}

// Removes every label, then appends one per stored tick: the tick's local time in timeFormat_,
// placed at its millisecond value. Both setters call this, so changing either the format or the
// ticks rebuilds every label.
void TrendChart::labelTimeTicks()
{
    for (const QString& label : xAxis_->categoriesLabels()) xAxis_->remove(label);
    for (const std::int64_t t : timeTicks_) {
        xAxis_->append(QDateTime::fromMSecsSinceEpoch(t).toString(timeFormat_), static_cast<double>(t));
    }
}

double TrendChart::plotWidth() const
{
    return chart()->plotArea().width();
}

void TrendChart::onCursorMoved(std::function<void(double)> handler)
{
    // With this as the context object, the connection ends when the chart is destroyed.
    connect(this, &TrendChart::cursorMoved, this, std::move(handler));
}

int TrendChart::drawnSeriesCount() const
{
    // Counts only non-empty line series from both pools; the scatter series are not included.
    int n = 0;
    for (const auto* pools : {&segments_, &tails_}) {
        for (const auto& list : *pools) {
            for (const QLineSeries* s : list) n += s->count() > 0 ? 1 : 0;
        }
    }
    return n;
}

double TrendChart::timeAt(const QPoint& widgetPos) const
{
    const QPointF scene = mapToScene(widgetPos);
    // Maps from widget to scene to chart coordinates, then to data values through channel 1's
    // first segment, which exists from construction. Every series is attached to the same two
    // axes, so any one of them gives the same time.
    return chart()->mapToValue(chart()->mapFromScene(scene), segments_[0].front()).x();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event)
{
    // Only a cursor over the plot area emits cursorMoved; the event still goes on to QChartView
    // either way.
    if (chart()->plotArea().contains(chart()->mapFromScene(mapToScene(event->position().toPoint())))) {
        emit cursorMoved(timeAt(event->position().toPoint()));
    }
    QChartView::mouseMoveEvent(event);
}

} // namespace velt::trend

