/*
 * Wraps a CSV recorder whose columns come from the channels' input types. It keeps the types last
 * known so that a partial update can fill in the rest.
 */
#include "ReadingLog.h"

#include "TrendCsv.h"

namespace velt {

std::unique_ptr<ReadingLog> ReadingLog::open(const std::string& path, const InputTypes& inputTypes, std::string& error)
{
    auto recorder = csv::Recorder::open(path, trendColumns(inputTypes), error);
    if (!recorder) return nullptr;
    return std::unique_ptr<ReadingLog>(new ReadingLog(std::move(recorder), inputTypes));
}

std::string ReadingLog::setInputTypes(const InputTypes& inputTypes)
{
    for (std::size_t ch = 0; ch < types_.size(); ++ch) {
        // An entry of -1 leaves the earlier code in place.
        if (inputTypes[ch] >= 0) types_[ch] = inputTypes[ch];
    }
    return recorder_->setColumns(trendColumns(types_));
}

std::string ReadingLog::append(const TrendSample& sample)
{
    return recorder_->appendRow(csv::isoLocalTime(sample.epochMs), trendCells(sample), trendStatus(sample));
}

} // namespace velt
