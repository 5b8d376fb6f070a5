/*
 * Expands a channel plan into numbered test points and turns one point's readings into statistics
 * and a verdict. testPoints looks up the input kind to decide what the calibrator sources: the
 * nominal itself for thermocouples, otherwise the same percent of the kind's own low..high range.
 * evaluate fills the tolerance in physical units and, when readings exist, the mean, spread and
 * error, and it decides Pass or OutOfTolerance only for points still NotTested.
 */
#include "accuracy/Points.h"

#include "accuracy/InputKinds.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velt::accuracy {

std::vector<TestPoint> testPoints(const ChannelPlan& channel, Direction direction)
{
    const InputKind* kind = findInputKind(channel.inputType);
    std::vector<TestPoint> out;
    // An input type with no known kind gives no points at all.
    if (!kind) return out;
    const bool thermocouple = kind->quantity == calibrator::Quantity::Thermocouple;
    const auto point = [&](double percent, bool falling) {
        TestPoint p;
        p.channel = channel.channel;
        // The number follows the push order, so falling points keep counting: percents 0, 50, 100
        // rising and falling give 1, 2, 3 for the rise and 4, 5, 6 for 100, 50, 0.
        p.number = static_cast<int>(out.size()) + 1;
        p.falling = falling;
        p.percent = percent;
        p.nominal = channel.lower + channel.span() * percent / 100.0;
        p.setpoint.quantity = kind->quantity;
        // For example, at 25% with a kind range of 4..20 the calibrator sources 4 + 16 × 0.25 = 8,
        // while the nominal follows the plan's lower..upper.
        p.setpoint.value = thermocouple ? p.nominal : kind->low + (kind->high - kind->low) * percent / 100.0;
        p.setpoint.thermocouple = std::string(kind->thermocouple);
        p.setpoint.coldJunction = channel.coldJunction;
        p.setpoint.channel = channel.channel;
        out.push_back(p);
    };
    for (const double percent : channel.percents) point(percent, false);
    if (direction == Direction::RisingFalling)
        for (auto it = channel.percents.rbegin(); it != channel.percents.rend(); ++it) point(*it, true);
    return out;
}

bool moduleFailed(Verdict verdict)
{
    // Pass, CalibratorFailed and NotTested count as no module failing.
    return verdict == Verdict::OutOfTolerance || verdict == Verdict::NoReading || verdict == Verdict::ErrorMark;
}

void evaluate(PointResult& r, const ChannelPlan& channel)
{
    // For example, 0.1% of a span of 20 allows 0.02.
    r.allowed
        = channel.tolerance.percentOfSpan ? channel.tolerance.value * channel.span() / 100.0 : channel.tolerance.value;
    if (!r.values.empty()) {
        const auto n = static_cast<double>(r.values.size());
        r.mean = std::accumulate(r.values.begin(), r.values.end(), 0.0) / n;
        const auto [low, high] = std::minmax_element(r.values.begin(), r.values.end());
        r.spread = *high - *low;
        r.error = r.mean - r.point.nominal;
        r.errorPercent = r.error / channel.span() * 100.0;
    }
    if (!r.ad.empty()) r.adMean = std::accumulate(r.ad.begin(), r.ad.end(), 0.0) / static_cast<double>(r.ad.size());
    // An earlier verdict such as NoReading is kept, and a point with no values keeps NotTested.
    if (r.verdict != Verdict::NotTested || r.values.empty()) return;
    // Readings come in tenths: a mean that rounds onto the limit is on it.
    r.verdict = std::abs(r.error) <= r.allowed + 1e-9 ? Verdict::Pass : Verdict::OutOfTolerance;
}

} // namespace velt::accuracy
