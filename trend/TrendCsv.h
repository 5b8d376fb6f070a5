#pragma once
// The trend's samples in the reading log's terms: one column per channel
// with the unit of its input type; a value in its shortest decimal form,
// "error" for the error mark, empty cells and the reason when the read
// failed or the module refused.

#include "TrendSample.h"
#include "csvlog/CsvFormat.h"

#include <array>
#include <string>
#include <vector>

namespace velt {

// The broken-sensor mark, as the command's table and JSON spell it too.
inline constexpr const char* kErrorMark = "error";

std::vector<csv::Column> trendColumns(const std::array<int, kTrendChannels>& inputTypes);
// A refused channel's cell is empty.
std::vector<std::string> trendCells(const TrendSample& sample);
// "ok", "no reply", "exception 02" (also when some channels were refused),
// "bad reply" or "port lost"; "ok" and "exception 02" followed by
// " retried" when a request needed more than one try and " late" when the
// reading came later than its interval.
std::string trendStatus(const TrendSample& sample);

} // namespace velt
