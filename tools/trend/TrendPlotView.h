#pragma once
// What the trend window asks of its chart. The chart itself lives in a
// module of its own, loaded when the first trend window opens, so that the
// charting library costs nothing to a session that never draws a trend.
// Only virtual calls cross between the program and the module.

#include "readings/PlotThinning.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace velt::trend {

class TrendPlotView {
public:
    virtual ~TrendPlotView() = default;

    // The chart as a widget, owned by whatever layout it is put in.
    virtual QWidget* widget() = 0;

    // Titles of the legend entries: "CH1 (°C)".
    virtual void setChannelTitle(int ch, const QString& title) = 0;
    virtual void setChannelVisible(int ch, bool visible) = 0;
    // Draws the plot over [fromMs, toMs] with the vertical range given and
    // that many ticks. Points from tailFromMs on are the ones a new sample
    // changes.
    virtual void show(const readings::TrendPlot& plot, double fromMs, double toMs, double tailFromMs, double minY, double maxY,
                      int valueTicks) = 0;
    virtual void setBanner(const QString& text) = 0;  // a line above the plot, "" for none
    virtual void setValueTitle(const QString& unit) = 0;
    virtual void setTimeFormat(const QString& format) = 0;
    // The times (ms since the epoch) the time axis labels, in the time format.
    virtual void setTimeTicks(const std::vector<std::int64_t>& atMs) = 0;
    // Width of the plot area in pixels.
    virtual double plotWidth() const = 0;
    // Called with the time (ms since the epoch) under the pointer as it moves over the plot.
    virtual void onCursorMoved(std::function<void(double)> handler) = 0;
};

} // namespace velt::trend
