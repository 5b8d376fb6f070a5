/*
 * Chooses axis ranges, either automatically on round steps or from the user's bounds, with the
 * tick count limited so that one-decimal labels stay distinct.
 */
#include "NiceRange.h"

#include <algorithm>
#include <cmath>

namespace velt::readings {

NiceRange niceRange(double lo, double hi, int targetTicks)
{
    if (hi < lo) std::swap(lo, hi);
    // A nearly flat range is widened by 0.5 on each side: 3..3 becomes 2.5..3.5.
    if (hi - lo < 0.1) {
        lo -= 0.5;
        hi += 0.5;
    }
    // Worked example: 0..7 with 6 ticks gives rough 1.4 and power 1, so the step is 2; min is 0,
    // max is ceil(3.5)·2 = 8, and there are 5 ticks. The 1e-9 terms keep a bound that already sits
    // on a step from being pushed one step out by rounding.
    const double rough = (hi - lo) / std::max(targetTicks - 1, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (double f : {1.0, 2.0, 2.5, 5.0}) {
        if (f * power >= rough) {
            step = f * power;
            break;
        }
    }
    const double min = std::floor(lo / step + 1e-9) * step;
    const double max = std::ceil(hi / step - 1e-9) * step;
    return {min, max, static_cast<int>(std::lround((max - min) / step)) + 1};
}

ManualRange manualRange(double lo, double hi, int targetTicks)
{
    if (lo == hi) return {niceRange(lo, hi, targetTicks), ManualRange::Fix::Widened};
    const auto fix = hi < lo ? ManualRange::Fix::Swapped : ManualRange::Fix::None;
    if (hi < lo) std::swap(lo, hi);
    // Labels show tenths: ticks closer than a tenth would repeat them.
    const auto tenths = static_cast<long>(std::floor((hi - lo) * 10 + 1e-9));
    const int ticks = static_cast<int>(std::clamp<long>(tenths + 1, 2, std::max(targetTicks, 2)));
    return {{lo, hi, ticks}, fix};
}

} // namespace velt::readings
