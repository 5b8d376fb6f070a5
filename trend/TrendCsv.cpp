/*
 * Builds the reading log's header columns, cells and status text from trend samples. There is one
 * column per channel, named CH1, CH2 and so on, with the unit of its input type.
 */
#include "TrendCsv.h"

#include "protocol/DisplayText.h"
#include "protocol/FrameCodec.h"
#include "protocol/ModuleSchema.h"

namespace velt {

std::vector<csv::Column> trendColumns(const std::array<int, kTrendChannels>& inputTypes)
{
    std::vector<csv::Column> columns;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        columns.push_back({"CH" + std::to_string(ch + 1), schema::unitOfInputType(inputTypes[static_cast<std::size_t>(ch)])});
    }
    return columns;
}

std::vector<std::string> trendCells(const TrendSample& sample)
{
    std::vector<std::string> cells(kTrendChannels);
    // A failed read leaves every cell empty; the status column carries the reason.
    if (!sample.ok()) return cells;
    for (int ch = 0; ch < kTrendChannels; ++ch) {
        cells[static_cast<std::size_t>(ch)] =
            sample.errorMark(ch) ? "error" : tenthsText(sample.tenths[static_cast<std::size_t>(ch)]);
    }
    return cells;
}

std::string trendStatus(const TrendSample& sample)
{
    switch (sample.outcome) {
    case ReadOutcome::Ok: return csv::kOk;
    case ReadOutcome::NoReply: return "no reply";
    // The module's exception code in two hex digits through Hex2, as in "exception 02".
    case ReadOutcome::Exception: return "exception " + Hex2(sample.exceptionCode);
    case ReadOutcome::BadReply: return "bad reply";
    case ReadOutcome::PortLost: return "port lost";
    }
    return "";
}

} // namespace velt
