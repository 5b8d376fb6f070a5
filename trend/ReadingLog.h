#pragma once
// The reading log: one row per sample, under a header whose units follow
// the channels' input types as they are read. The trend window's 记录到CSV
// and the command's read --csv both log through it (docs/csv-format.md).

#include "TrendSample.h"
#include "csvlog/CsvRecorder.h"

#include <array>
#include <memory>
#include <string>

namespace velt {

using InputTypes = std::array<int, kTrendChannels>; // codes; -1 unknown

class ReadingLog {
public:
    // Appends to path under the header of these input types; nullptr and
    // the reason in error when it cannot.
    static std::unique_ptr<ReadingLog> open(const std::string& path, const InputTypes& inputTypes, std::string& error);

    // The rows from now on are of channels of these types: a new header
    // when a unit changed (written at once, without reading the file). A
    // type not known this time (-1) keeps the one known before.
    // "" on success, else the reason; after a failure the log is dead.
    std::string setInputTypes(const InputTypes& inputTypes);
    // The sample's row, whole or not at all. "" or the reason.
    std::string append(const TrendSample& sample);

    const std::string& path() const { return recorder_->path(); }

private:
    ReadingLog(std::unique_ptr<csv::Recorder> recorder, const InputTypes& types)
        : recorder_(std::move(recorder)), types_(types)
    {
    }
    std::unique_ptr<csv::Recorder> recorder_;
    InputTypes types_;
};

} // namespace velt
