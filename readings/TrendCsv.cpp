/*
 * Turns trend samples into the log's CSV pieces: a header column per channel, the value cells of
 * one sample and its status text.
 */
#include "TrendCsv.h"

#include "protocol/DisplayText.h"
#include "protocol/FrameCodec.h"
#include "protocol/ModuleSchema.h"

namespace velt::readings {

std::vector<csv::Column> trendColumns(const std::array<int, protocol::schema::kChannels>& inputTypes, const protocol::ChannelLabels& labels)
{
    std::vector<csv::Column> columns;
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        const auto& label = labels[static_cast<std::size_t>(ch)];
        columns.push_back({channelName(ch, label), protocol::physicalUnit(inputTypes[static_cast<std::size_t>(ch)], label)});
    }
    return columns;
}

std::vector<std::string> trendCells(const TrendSample& sample)
{
    std::vector<std::string> cells(protocol::schema::kChannels);
    // A failed read leaves every cell empty.
    if (!sample.ok()) return cells;
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        if (sample.refusedChannel(ch)) continue; // no value, never a 0
        // The error mark is written as kErrorMark instead of its raw number.
        cells[static_cast<std::size_t>(ch)] =
            sample.errorMark(ch) ? kErrorMark : protocol::tenthsText(sample.tenths[static_cast<std::size_t>(ch)]);
    }
    return cells;
}

std::string trendStatus(const TrendSample& sample)
{
    std::string status;
    switch (sample.outcome()) {
    // A read that got values but had channels refused still reports the exception code, then the
    // suffixes.
    case ReadOutcome::Ok: status = sample.refused ? "exception " + protocol::Hex2(sample.exceptionCode()) : csv::kOk; break;
    // Failures other than an exception return at once, so they never carry " retried" or " late".
    case ReadOutcome::NoReply: return "no reply";
    case ReadOutcome::Exception: status = "exception " + protocol::Hex2(sample.exceptionCode()); break;
    case ReadOutcome::BadReply: return "bad reply";
    case ReadOutcome::PortLost: return "port lost";
    }
    if (sample.retried) status += " retried";
    if (sample.late) status += " late";
    return status;
}

} // namespace velt::readings
