#pragma once
// The samples behind the chart, oldest first, bounded by age: a sample
// older than the newest by more than the retention is dropped. At the
// shortest interval a full day is about 430,000 samples of 32 bytes.

#include "TrendSample.h"

#include <cstdint>
#include <deque>

namespace velt::readings {

class SampleStore {
public:
    static constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

    explicit SampleStore(std::int64_t retainMs = kDayMs) : retainMs_(retainMs) {}

    void add(const TrendSample& sample);
    void clear() { samples_.clear(); }

    const std::deque<TrendSample>& samples() const { return samples_; }
    bool empty() const { return samples_.empty(); }
    std::int64_t retainMs() const { return retainMs_; }

private:
    std::deque<TrendSample> samples_;
    std::int64_t retainMs_;
};

} // namespace velt::readings
