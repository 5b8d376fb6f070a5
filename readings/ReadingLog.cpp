/*
 * Wraps a csv::Recorder together with the current input types and labels, and rewrites its columns
 * through trendColumns whenever they change. While no input type is known the header waits in
 * headerDue_. It is then written by the first setChannels, setInputTypes or startModule call, or
 * just before the first append.
 */
#include "ReadingLog.h"

#include "TrendCsv.h"

#include <algorithm>

namespace velt::readings {

std::unique_ptr<ReadingLog> ReadingLog::open(const std::string& path, const InputTypes& inputTypes,
                                             const protocol::ChannelLabels& labels, std::string& error)
{
    // A single known type (≥ 0) is enough to write the header now; otherwise the recorder opens
    // with no columns and headerDue_ is set.
    const bool typesKnown = std::any_of(inputTypes.begin(), inputTypes.end(), [](int t) { return t >= 0; });
    auto recorder = csv::Recorder::open(path, typesKnown ? trendColumns(inputTypes, labels) : std::vector<csv::Column>{},
                                        error);
    if (!recorder) return nullptr;
    return std::unique_ptr<ReadingLog>(new ReadingLog(std::move(recorder), inputTypes, labels, !typesKnown));
}

std::string ReadingLog::setInputTypes(const InputTypes& inputTypes)
{
    return setChannels(inputTypes, labels_);
}

std::string ReadingLog::setChannels(const InputTypes& inputTypes, const protocol::ChannelLabels& labels)
{
    for (std::size_t ch = 0; ch < types_.size(); ++ch) {
        // Known types replace the old ones, while -1 keeps the type known before.
        if (inputTypes[ch] >= 0) types_[ch] = inputTypes[ch];
    }
    labels_ = labels;
    return writeHeader(false);
}

std::string ReadingLog::startModule(const InputTypes& inputTypes, const protocol::ChannelLabels& labels)
{
    // Another module's types say nothing of this one's.
    types_ = inputTypes;
    labels_ = labels;
    // When the header is still due, nothing has been written yet, so there is no earlier section
    // to start a new one after.
    return writeHeader(!headerDue_);
}

std::string ReadingLog::writeHeader(bool newSection)
{
    // The flag is cleared before writing, so a failed header is not attempted again on the next
    // append.
    headerDue_ = false;
    return recorder_->setColumns(trendColumns(types_, labels_), newSection);
}

std::string ReadingLog::append(const TrendSample& sample)
{
    if (headerDue_) {
        // A failed header stops the row from being written.
        if (std::string error = writeHeader(false); !error.empty()) return error;
    }
    return recorder_->appendRow(csv::isoLocalTime(sample.epochMs), trendCells(sample), trendStatus(sample));
}

} // namespace velt::readings
