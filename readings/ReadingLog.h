#pragma once
// The reading log: one row per sample, under a header whose units follow
// the channels' input types as they are read. The trend window's 记录到CSV
// and the command's read --csv both log through it (docs/csv-format.md).

#include "TrendSample.h"
#include "csvlog/CsvRecorder.h"
#include "protocol/ChannelLabel.h"

#include <array>
#include <memory>
#include <string>

namespace velt::readings {

using InputTypes = std::array<int, protocol::schema::kChannels>; // codes; -1 unknown

class ReadingLog {
public:
    // Appends to path ("-": standard output) under the header of these input types and labels;
    // nullptr and the reason in error when it cannot. While no type is
    // known yet the header waits for the types or the first row, so that
    // a log started before the module was read gets one header, with units.
    static std::unique_ptr<ReadingLog> open(const std::string& path, const InputTypes& inputTypes,
                                            const protocol::ChannelLabels& labels, std::string& error);

    // The rows from now on are of channels of these types: a new header
    // when a unit changed (written at once, without reading the file). A
    // type not known this time (-1) keeps the one known before.
    // "" on success, else the reason; after a failure the log is dead.
    std::string setInputTypes(const InputTypes& inputTypes);
    // The same with the user's names and units of the module's channels.
    std::string setChannels(const InputTypes& inputTypes, const protocol::ChannelLabels& labels);
    // The rows from now on are another module's: its header starts a new
    // section even when it reads as the last one.
    std::string startModule(const InputTypes& inputTypes, const protocol::ChannelLabels& labels);
    // The sample's row, whole or not at all. "" or the reason.
    std::string append(const TrendSample& sample);

    const std::string& path() const { return recorder_->path(); }

private:
    ReadingLog(std::unique_ptr<csv::Recorder> recorder, const InputTypes& types, const protocol::ChannelLabels& labels,
               bool headerDue)
        : recorder_(std::move(recorder)), types_(types), labels_(labels), headerDue_(headerDue)
    {
    }
    std::string writeHeader(bool newSection);

    std::unique_ptr<csv::Recorder> recorder_;
    InputTypes types_;
    protocol::ChannelLabels labels_;
    bool headerDue_; // nothing written yet, the header waits
};

} // namespace velt::readings
