#pragma once
// What the chart draws for a time span: per channel the unbroken runs of
// values, the error marks and the failed reads. Long spans are thinned to
// the lowest and highest value per time bucket, so a day of one-second
// samples costs a few thousand points per channel, and a spike still shows.
// Buckets are aligned to absolute time, so points do not wobble as the
// span moves on.

#include "TrendSample.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

namespace velt::readings {

struct PlotPoint {
    double t;  // ms since the epoch
    double v;
    bool operator==(const PlotPoint&) const = default;
};

struct ChannelPlot {
    std::vector<std::vector<PlotPoint>> runs;
    // Where a stretch of error marks begins; v is the last value drawn
    // before it, or NaN when there is none in the span.
    std::vector<PlotPoint> errorMarks;
};

struct TrendPlot {
    std::array<ChannelPlot, protocol::schema::kChannels> channels;
    std::vector<double> failedReads;  // times of reads that got no values
    bool hasRange = false;            // min and max over the drawn values
    double min = 0;
    double max = 0;
};

// samples oldest first; buckets: how many time slots the span is cut into
// when it holds more than two samples per slot.
TrendPlot thinForPlot(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to, int buckets,
                      std::bitset<protocol::schema::kChannels> visible);

// The same, remembering the buckets between calls, so that a redraw after
// one more sample costs the buckets in view rather than every sample.
// Equal to thinForPlot when from falls on a bucket boundary; otherwise the
// first bucket may also hold samples just before from.
class PlotThinner {
public:
    PlotThinner();
    ~PlotThinner();
    TrendPlot plot(const std::deque<TrendSample>& samples, std::int64_t from, std::int64_t to, int buckets,
                   std::bitset<protocol::schema::kChannels> visible);

    struct Bucket;

private:
    std::int64_t width_ = 0;
    std::int64_t firstKey_ = 0;
    std::int64_t lastFolded_ = 0;
    std::vector<Bucket> buckets_;
};

} // namespace velt::readings
