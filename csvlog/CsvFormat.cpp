/*
 * Builds the text of the reading log's CSV lines. The header and each row go through one joining
 * routine, which puts the time cell first and the status cell last and quotes only the cells that
 * need it. Time stamps are ISO 8601 local time, made from epoch milliseconds and a UTC offset;
 * when no offset is given, it comes from Qt's time zone at that instant.
 */
#include "CsvFormat.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace velt::csv {
namespace {

std::string quoted(const std::string& cell)
{
    // A cell is wrapped in quotes only when it holds a comma, quote or line break, and each quote
    // inside is doubled, so a"b becomes "a""b".
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string joined(const std::string& first, const std::vector<std::string>& middle, const std::string& last)
{
    std::string line = quoted(first);
    for (const auto& cell : middle) line += ',' + quoted(cell);
    return line + ',' + quoted(last) + '\n';
}

} // namespace

std::string headerLine(const std::vector<Column>& columns)
{
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const auto& c : columns) names.push_back(c.unit.empty() ? c.name : c.name + " (" + c.unit + ")");
    return joined("time", names, "status");
}

std::string rowLine(const std::string& timestamp, const std::vector<std::string>& cells, const std::string& status)
{
    return joined(timestamp, cells, status);
}

std::string isoLocalTime(std::int64_t epochMs, int utcOffsetSeconds)
{
    using namespace std::chrono;
    // The offset is added before the instant is split into day and time of day, so both the date
    // and the clock are local: epoch 0 with 28800 s gives 1970-01-01T08:00:00.000+08:00.
    const std::int64_t localMs = epochMs + std::int64_t{utcOffsetSeconds} * 1000;
    const auto localTime = sys_time<milliseconds>(milliseconds(localMs));
    const auto day = floor<days>(localTime);
    const year_month_day date(day);
    const hh_mm_ss time(localTime - day);
    // The sign is printed apart from the digits, and the hours and minutes come from the absolute
    // offset, so -5400 s prints as -01:30.
    const int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()), int(time.subseconds().count()),
                  utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string isoLocalTime(std::int64_t epochMs)
{
    return isoLocalTime(epochMs, QDateTime::fromMSecsSinceEpoch(epochMs).offsetFromUtc());
}

} // namespace velt::csv
