/*
 * Tells, per channel, whether a good sample holds the error value or a real one; a failed sample
 * has neither.
 */
#include "TrendSample.h"

#include "protocol/RegisterMap.h"

namespace velt {

bool TrendSample::errorMark(int ch) const
{
    return ok() && tenths[static_cast<std::size_t>(ch)] == reg::kPhysicalValueError;
}

bool TrendSample::hasValue(int ch) const
{
    return ok() && tenths[static_cast<std::size_t>(ch)] != reg::kPhysicalValueError;
}

} // namespace velt
