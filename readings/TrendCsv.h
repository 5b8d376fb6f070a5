#pragma once
// The trend's samples in the reading log's terms: one column per channel,
// named with the user's tag, with the unit of its physical value; a value in its shortest decimal form,
// "error" for the error mark, empty cells and the reason when the read
// failed or the module refused.

#include "TrendSample.h"
#include "csvlog/CsvFormat.h"
#include "protocol/ChannelLabel.h"

#include <array>
#include <string>
#include <vector>

namespace velt::readings {

// The broken-sensor mark, as the command's table and JSON spell it too.
inline constexpr const char* kErrorMark = "error";

// "CH3 进口压力" in bar: °C for temperature inputs, the user's unit (or
// none) for analog ones, whose values are scaled between the limits.
std::vector<csv::Column> trendColumns(const std::array<int, protocol::schema::kChannels>& inputTypes, const protocol::ChannelLabels& labels);
// A refused channel's cell is empty.
std::vector<std::string> trendCells(const TrendSample& sample);
// "ok", "no reply", "exception 02" (also when some channels were refused),
// "bad reply" or "port lost"; "ok" and "exception 02" followed by
// " retried" when a request needed more than one try and " late" when the
// reading came later than its interval.
std::string trendStatus(const TrendSample& sample);

} // namespace velt::readings
