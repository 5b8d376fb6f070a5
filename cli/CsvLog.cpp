/*
 * Builds CSV headers and rows, quoting cells where needed, and appends one row per call to a log
 * file. CsvLog::append learns the header the file last ended under by reading the file, and after
 * that keeps it in header_. It writes a new header only when the row's columns give a different
 * one, then flushes and syncs each row before returning.
 */
#include "cli/CsvLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace velt::cli {
namespace {

std::string cell(const std::string& text)
{
    // Text without a comma, quote, CR or LF goes out as it is; anything else is quoted with inner
    // quotes doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Scans the whole file and keeps the last line starting with "time,", with its newline added back
// so it compares equal to csvHeader's output; empty when the file is missing or has no such line.
std::string lastHeaderOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line, header;
    while (std::getline(in, line)) {
        if (line.rfind("time,", 0) == 0) header = line + "\n";
    }
    return header;
}

} // namespace

std::string csvHeader(const std::vector<CsvColumn>& columns)
{
    std::string out = "time";
    // The unit is joined to the name before quoting: {CH1, °C} and {Count, ""} give "time,CH1
    // (°C),Count,status".
    for (const auto& c : columns) out += "," + cell(c.unit.empty() ? c.name : c.name + " (" + c.unit + ")");
    return out + ",status\n";
}

std::string csvLine(const CsvRow& row)
{
    std::string out = cell(row.time);
    for (const auto& c : row.cells) out += "," + cell(c);
    return out + "," + cell(row.status) + "\n";
}

std::optional<std::string> CsvLog::append(const CsvRow& row)
{
    const std::string header = csvHeader(row.columns);
    // header_ stays empty until a write succeeds, so the file is read again on each call until
    // then.
    if (header_.empty()) header_ = lastHeaderOf(path_);
    std::FILE* file = std::fopen(path_.c_str(), "a");
    if (!file) return "cannot write " + path_ + ": " + std::strerror(errno);
    // An empty file, or one under other columns, gets the header first.
    std::string text = header_ == header ? "" : header;
    text += csvLine(row);
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0
        && (fsync(fileno(file)) == 0 || errno == EINVAL); // not every target (a pipe) can sync
    std::fclose(file);
    if (!ok) return "cannot write " + path_ + ": " + std::strerror(errno);
    // Updated only after a full, synced write, so a failed append repeats the header check next
    // time.
    header_ = header;
    return std::nullopt;
}

} // namespace velt::cli
