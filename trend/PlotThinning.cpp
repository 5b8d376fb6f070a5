/*
 * Turns the samples between two times into drawable runs per channel. A window of at most twice
 * the bucket count is plotted sample by sample. A longer one is cut into fixed-width time buckets,
 * and each bucket adds at most two points per visible channel, its lowest and its highest, in time
 * order. PlotBuilder collects the points, opens a new run after each gap, records error marks at
 * the channel's last drawn value and tracks the overall value range.
 */
#include "PlotThinning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velt {
namespace {

class PlotBuilder {
public:
    PlotBuilder(std::bitset<kTrendChannels> visible) : visible_(visible)
    {
        // Stays NaN until a channel's first point, so an error mark before any value carries NaN.
        last_.fill(std::numeric_limits<double>::quiet_NaN());
    }

    void point(int ch, double t, double v)
    {
        auto& runs = plot_.channels[static_cast<std::size_t>(ch)].runs;
        if (!open_[static_cast<std::size_t>(ch)]) {
            runs.emplace_back();
            open_[static_cast<std::size_t>(ch)] = true;
        }
        runs.back().push_back({t, v});
        last_[static_cast<std::size_t>(ch)] = v;
        // The first point seeds the range; after that it spans every point of every visible
        // channel.
        if (!plot_.hasRange) {
            plot_.min = plot_.max = v;
            plot_.hasRange = true;
        }
        plot_.min = std::min(plot_.min, v);
        plot_.max = std::max(plot_.max, v);
    }
    void gap(int ch) { open_[static_cast<std::size_t>(ch)] = false; }
    void errorMark(int ch, double t)
    {
        plot_.channels[static_cast<std::size_t>(ch)].errorMarks.push_back({t, last_[static_cast<std::size_t>(ch)]});
    }
    void failedRead(double t) { plot_.failedReads.push_back(t); }
    bool visible(int ch) const { return visible_.test(static_cast<std::size_t>(ch)); }
    TrendPlot take() { return std::move(plot_); }

private:
    std::bitset<kTrendChannels> visible_;
    TrendPlot plot_;
    std::array<bool, kTrendChannels> open_{};
    std::array<double, kTrendChannels> last_;
};

// Lowest and highest value of one channel within one bucket.
struct Extremes {
    int count = 0;
    double minT = 0, minV = 0, maxT = 0, maxV = 0;
    bool errorMark = false;
    double errorT = 0;

    void add(double t, double v)
    {
        // Strict comparisons keep the earliest time among equal values: values 5, 3, 3 give the
        // minT of the first 3.
        if (count++ == 0 || v < minV) minT = t, minV = v;
        if (count == 1 || v > maxV) maxT = t, maxV = v;
    }
};

} // namespace

TrendPlot thinForPlot(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to, int buckets,
                      std::bitset<kTrendChannels> visible)
{
    const auto byTime = [](const TrendSample& s, std::int64_t t) { return s.epochMs < t; };
    // Needs samples ordered by time. The window includes both ends, hence to + 1.
    const auto begin = std::lower_bound(samples.begin(), samples.end(), from, byTime);
    const auto end = std::lower_bound(begin, samples.end(), to + 1, byTime);
    PlotBuilder plot(visible);
    buckets = std::max(buckets, 1);

    if (end - begin <= 2 * static_cast<std::ptrdiff_t>(buckets)) {
        for (auto it = begin; it != end; ++it) {
            const auto t = static_cast<double>(it->epochMs);
            if (!it->ok()) {
                plot.failedRead(t);
                // A failed read breaks every channel's line and adds one failed-read mark.
                for (int ch = 0; ch < kTrendChannels; ++ch) plot.gap(ch);
                continue;
            }
            for (int ch = 0; ch < kTrendChannels; ++ch) {
                if (!plot.visible(ch)) continue;
                if (it->hasValue(ch)) {
                    plot.point(ch, t, it->value(ch));
                } else {
                    plot.gap(ch);
                    plot.errorMark(ch, t);
                }
            }
        }
        return plot.take();
    }

    // Ceiling division: from 0 to 1000 in 300 buckets gives a width of 4.
    const std::int64_t width = std::max<std::int64_t>(1, (to - from + buckets - 1) / buckets);
    std::array<Extremes, kTrendChannels> acc{};
    bool failed = false;
    double failedT = 0;
    auto flush = [&] {
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            auto& e = acc[static_cast<std::size_t>(ch)];
            if (!plot.visible(ch)) continue;
            if (e.count == 0) {
                plot.gap(ch);
            } else if (e.minT == e.maxT) {
                plot.point(ch, e.minT, e.minV);
            } else if (e.minT < e.maxT) {
                plot.point(ch, e.minT, e.minV);
                plot.point(ch, e.maxT, e.maxV);
            } else {
                plot.point(ch, e.maxT, e.maxV);
                plot.point(ch, e.minT, e.minV);
            }
            if (e.errorMark) plot.errorMark(ch, e.errorT);
            e = Extremes{};
        }
        if (failed) plot.failedRead(failedT);
        failed = false;
    };

    std::int64_t bucket = 0;
    for (auto it = begin; it != end; ++it) {
        // Floor division for negative times too: epochMs -1 with width 4 gives key -1, not 0. Keys
        // are absolute time over width, so bucket edges do not shift with from.
        const std::int64_t key = it->epochMs >= 0 ? it->epochMs / width : (it->epochMs - width + 1) / width;
        if (it != begin && key != bucket) flush();
        bucket = key;
        const auto t = static_cast<double>(it->epochMs);
        if (!it->ok()) {
            // Only the first failed read in a bucket is marked.
            if (!failed) failedT = t;
            failed = true;
            continue;
        }
        for (int ch = 0; ch < kTrendChannels; ++ch) {
            auto& e = acc[static_cast<std::size_t>(ch)];
            if (it->hasValue(ch)) {
                e.add(t, it->value(ch));
            } else if (!e.errorMark) {
                e.errorMark = true;
                e.errorT = t;
            }
        }
    }
    if (begin != end) flush();
    return plot.take();
}

} // namespace velt
