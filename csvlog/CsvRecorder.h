#pragma once
// Appends the reading log to a file, each row pushed to the disk before
// appendRow returns, so that a crash or a power cut loses nothing already
// recorded. A row goes in whole or not at all: a write cut short (a full
// disk) is taken back. Failures are values with the system's reason: the
// caller shows them and stops.

#include "CsvFormat.h"

#include <QFile>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::csv {

class Recorder {
public:
    // Opens the file for appending. A new or empty file gets the header;
    // an existing file whose last header differs gets the new header
    // before the new rows, so a change of units stays visible. Only the
    // file's end is read to find its last header. No columns: the header
    // waits for the first setColumns. The path "-" is standard output,
    // written through as it stands (a file the shell opened goes on where
    // the shell is), its header first.
    // On failure: nullptr and the reason in error.
    static std::unique_ptr<Recorder> open(const std::string& path, const std::vector<Column>& columns,
                                          std::string& error);

    // The rows from now on are under these columns: a header line when
    // they differ from the current ones, or always when a new section
    // starts (another module). "" on success, else the reason.
    std::string setColumns(const std::vector<Column>& columns, bool newSection = false);

    // The empty string on success, else the reason; after a failure the
    // recorder writes nothing more.
    std::string appendRow(const std::string& timestamp, const std::vector<std::string>& cells,
                          const std::string& status);

    const std::string& path() const { return path_; }
    bool failed() const { return failed_; }

private:
    Recorder(const std::string& path) : path_(path), file_(QString::fromStdString(path)) {}
    std::string write(const std::string& text);
    // The named file, for appending; its last header read first.
    bool openFile();

    std::string path_;
    QFile file_;
    std::string header_;
    bool failed_ = false;
    bool standardOutput_ = false;
};

} // namespace velt::csv
