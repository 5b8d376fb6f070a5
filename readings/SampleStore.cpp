/*
 * Appends a sample, then drops front samples older than it by more than the retention.
 */
#include "SampleStore.h"

namespace velt::readings {

void SampleStore::add(const TrendSample& sample)
{
    samples_.push_back(sample);
    const std::int64_t oldest = sample.epochMs - retainMs_;
    while (!samples_.empty() && samples_.front().epochMs < oldest) samples_.pop_front();
}

} // namespace velt::readings
