#pragma once
// The trend's samples in the reading log's terms: one column per channel
// with the unit of its input type; a value in its shortest decimal form,
// "error" for the error mark, empty cells and the reason when the read
// failed.

#include "TrendSample.h"
#include "csvlog/CsvFormat.h"

#include <array>
#include <string>
#include <vector>

namespace velt {

std::vector<csv::Column> trendColumns(const std::array<int, kTrendChannels>& inputTypes);
std::vector<std::string> trendCells(const TrendSample& sample);
// "ok", "no reply", "exception 02", "bad reply" or "port lost".
std::string trendStatus(const TrendSample& sample);

} // namespace velt
