/*
 * Turns the samples of a time span into a TrendPlot. samplesIn selects the samples with from ≤
 * epochMs ≤ to. At most two samples per bucket are drawn one by one; otherwise the samples are
 * folded into buckets keyed by absolute time. Each bucket keeps, per channel, the lowest and
 * highest value with their times and the first missing value, plus its first failed read.
 * emitBucket replays each bucket through a PlotBuilder, which breaks runs at gaps, collapses error
 * stretches into one mark and tracks min and max. PlotThinner keeps its buckets between calls and
 * folds in only samples newer than the last one folded.
 */
#include "PlotThinning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velt::readings {
namespace {

class PlotBuilder {
public:
    // last_ starts as NaN, so an error mark placed before any drawn value carries NaN as its v.
    PlotBuilder(std::bitset<protocol::schema::kChannels> visible) : visible_(visible)
    {
        last_.fill(std::numeric_limits<double>::quiet_NaN());
    }

    // A point after a gap opens a new run, ends the channel's error stretch so that the next error
    // gets its own mark, and widens the plot's single min/max, which spans every channel drawn.
    void point(int ch, double t, double v)
    {
        auto& runs = plot_.channels[static_cast<std::size_t>(ch)].runs;
        if (!open_[static_cast<std::size_t>(ch)]) {
            runs.emplace_back();
            open_[static_cast<std::size_t>(ch)] = true;
        }
        runs.back().push_back({t, v});
        last_[static_cast<std::size_t>(ch)] = v;
        inError_[static_cast<std::size_t>(ch)] = false;
        if (!plot_.hasRange) {
            plot_.min = plot_.max = v;
            plot_.hasRange = true;
        }
        plot_.min = std::min(plot_.min, v);
        plot_.max = std::max(plot_.max, v);
    }
    // Closes the channel's run; the next point starts a new one.
    void gap(int ch) { open_[static_cast<std::size_t>(ch)] = false; }
    // One mark where a stretch of error marks begins; the gap shows how
    // long it lasts.
    void errorMark(int ch, double t)
    {
        // Marks after the first are dropped until a value ends the stretch.
        if (inError_[static_cast<std::size_t>(ch)]) return;
        inError_[static_cast<std::size_t>(ch)] = true;
        plot_.channels[static_cast<std::size_t>(ch)].errorMarks.push_back({t, last_[static_cast<std::size_t>(ch)]});
    }
    void failedRead(double t) { plot_.failedReads.push_back(t); }
    bool visible(int ch) const { return visible_.test(static_cast<std::size_t>(ch)); }
    TrendPlot take() { return std::move(plot_); }

private:
    std::bitset<protocol::schema::kChannels> visible_;
    TrendPlot plot_;
    std::array<bool, protocol::schema::kChannels> open_{};
    std::array<bool, protocol::schema::kChannels> inError_{};
    std::array<double, protocol::schema::kChannels> last_;
};

// Lowest and highest value of one channel within one bucket.
struct Extremes {
    int count = 0;
    double minT = 0, minV = 0, maxT = 0, maxV = 0;
    bool errorMark = false;
    double errorT = 0;

    void add(double t, double v)
    {
        // The first value sets both extremes; after that the comparisons are strict, so on a tie
        // the earlier time is kept.
        if (count++ == 0 || v < minV) minT = t, minV = v;
        if (count == 1 || v > maxV) maxT = t, maxV = v;
    }
};

std::int64_t bucketWidth(std::int64_t from, std::int64_t to, int buckets)
{
    // Ceiling division, at least 1 ms: 0..999 in 4 buckets gives width 250.
    return std::max<std::int64_t>(1, (to - from + buckets - 1) / buckets);
}

std::int64_t bucketKey(std::int64_t t, std::int64_t width)
{
    // Floor division, so negative times do not share key 0 with small positive ones: -1 at width
    // 250 gives key -1.
    return t >= 0 ? t / width : (t - width + 1) / width;
}

} // namespace

struct PlotThinner::Bucket {
    std::int64_t key = 0;
    std::array<Extremes, protocol::schema::kChannels> channels{};
    bool failed = false;
    double failedT = 0;

    void add(const TrendSample& s)
    {
        const auto t = static_cast<double>(s.epochMs);
        // A failed read records only its first time and adds no values or error marks.
        if (!s.ok()) {
            if (!failed) failedT = t;
            failed = true;
            return;
        }
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
            auto& e = channels[static_cast<std::size_t>(ch)];
            if (s.hasValue(ch)) {
                e.add(t, s.value(ch));
            } else if (!e.errorMark) {
                e.errorMark = true;
                e.errorT = t;
            }
        }
    }
};

namespace {

void emitBucket(PlotBuilder& plot, const PlotThinner::Bucket& b)
{
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        const auto& e = b.channels[static_cast<std::size_t>(ch)];
        if (!plot.visible(ch)) continue;
        // The mark goes where the error came: before or after the values.
        const bool markFirst = e.errorMark && (e.count == 0 || e.errorT < std::min(e.minT, e.maxT));
        if (markFirst) plot.errorMark(ch, e.errorT);
        // A bucket without values breaks the channel's line at this point.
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
        if (e.errorMark && !markFirst) plot.errorMark(ch, e.errorT);
    }
    if (b.failed) plot.failedRead(b.failedT);
}

using SampleIt = std::deque<TrendSample>::const_iterator;

SampleIt firstAtOrAfter(const std::deque<TrendSample>& samples, SampleIt from, std::int64_t t)
{
    // lower_bound needs the samples sorted by epochMs, oldest first.
    return std::lower_bound(from, samples.end(), t, [](const TrendSample& s, std::int64_t v) { return s.epochMs < v; });
}

// The samples of from..to.
struct SampleRange {
    SampleIt begin;
    SampleIt end;
};

SampleRange samplesIn(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to)
{
    const auto begin = firstAtOrAfter(samples, samples.begin(), from);
    // Searching for to + 1 makes to inclusive.
    return {begin, firstAtOrAfter(samples, begin, to + 1)};
}

TrendPlot exactPlot(SampleIt begin, SampleIt end, std::bitset<protocol::schema::kChannels> visible)
{
    PlotBuilder plot(visible);
    for (auto it = begin; it != end; ++it) {
        const auto t = static_cast<double>(it->epochMs);
        if (!it->ok()) {
            plot.failedRead(t);
            // A failed read breaks every channel's run but adds no error mark.
            for (int ch = 0; ch < protocol::schema::kChannels; ++ch) plot.gap(ch);
            continue;
        }
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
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

} // namespace

TrendPlot thinForPlot(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to, int buckets,
                      std::bitset<protocol::schema::kChannels> visible)
{
    buckets = std::max(buckets, 1);
    const auto [begin, end] = samplesIn(samples, from, to);
    // So few that each is drawn as it is.
    if (end - begin <= 2 * static_cast<std::ptrdiff_t>(buckets)) return exactPlot(begin, end, visible);

    const std::int64_t width = bucketWidth(from, to, buckets);
    PlotBuilder plot(visible);
    PlotThinner::Bucket bucket;
    // begin is valid here, because more than 2·buckets (at least 3) samples remain.
    bucket.key = bucketKey(begin->epochMs, width);
    for (auto it = begin; it != end; ++it) {
        const std::int64_t key = bucketKey(it->epochMs, width);
        if (key != bucket.key) {
            emitBucket(plot, bucket);
            bucket = PlotThinner::Bucket{};
            bucket.key = key;
        }
        bucket.add(*it);
    }
    emitBucket(plot, bucket);
    return plot.take();
}

PlotThinner::PlotThinner() = default;
PlotThinner::~PlotThinner() = default;

TrendPlot PlotThinner::plot(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to, int buckets,
                            std::bitset<protocol::schema::kChannels> visible)
{
    buckets = std::max(buckets, 1);
    const auto [begin, end] = samplesIn(samples, from, to);
    // So few that each is drawn as it is.
    if (end - begin <= 2 * static_cast<std::ptrdiff_t>(buckets)) return exactPlot(begin, end, visible);

    const std::int64_t width = bucketWidth(from, to, buckets);
    const std::int64_t firstKey = bucketKey(from, width);
    // The cache is rebuilt when the width changes, when from moves back before the cached first
    // key, or when the newest sample is older than the last one folded.
    const bool stale = width != width_ || firstKey < firstKey_ || samples.empty() ||
                       (!buckets_.empty() && samples.back().epochMs < lastFolded_);
    if (stale) {
        width_ = width;
        firstKey_ = firstKey;
        buckets_.clear();
        lastFolded_ = std::numeric_limits<std::int64_t>::min();
    }
    // Fold in what came since the last call; only the newest bucket grows.
    auto it = buckets_.empty() ? begin
                               : std::upper_bound(begin, end, lastFolded_,
                                                  [](std::int64_t v, const TrendSample& s) { return v < s.epochMs; });
    // Folding starts after the last sample already folded, and keys grow with time, so only the
    // newest bucket can grow and new ones are appended.
    for (; it != end; ++it) {
        const std::int64_t key = bucketKey(it->epochMs, width);
        if (buckets_.empty() || buckets_.back().key != key) {
            buckets_.emplace_back();
            buckets_.back().key = key;
        }
        buckets_.back().add(*it);
        lastFolded_ = it->epochMs;
    }
    // Buckets that have fallen before the span's first key are dropped.
    const auto kept = std::find_if(buckets_.begin(), buckets_.end(), [&](const Bucket& b) { return b.key >= firstKey; });
    buckets_.erase(buckets_.begin(), kept);
    firstKey_ = firstKey;

    PlotBuilder plot(visible);
    // Every kept bucket is emitted again on each call, so the cost follows the number of buckets,
    // not the number of samples.
    for (const Bucket& b : buckets_) emitBucket(plot, b);
    return plot.take();
}

} // namespace velt::readings
