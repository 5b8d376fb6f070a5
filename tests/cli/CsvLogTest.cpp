/*
 * Checks CsvLog against the exact text it leaves in a file. It writes one header per file and
 * writes a fresh header when a row's units differ from the last header's. A value holding a comma
 * is quoted. When the path cannot be opened, append returns an error string instead of
 * std::nullopt.
 */
#include "cli/CsvLog.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

CsvRow row(const std::string& time, const std::string& unit, const std::string& value)
{
    // Columns are name and unit pairs, and the header spells each one as "CH1 (°C)". Only CH1's
    // unit and value vary between rows.
    return {time, {{"CH1", unit}, {"temperature", "°C"}}, {value, "25.3"}, "ok"};
}

TEST(CsvLog, HeaderOnceThenRowsAndANewHeaderWhenUnitsChange)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("log.csv").toStdString();
    {
        CsvLog log(path);
        EXPECT_EQ(log.append(row("2026-12-13T10:00:00.000+01:00", "°C", "21.5")), std::nullopt);
        EXPECT_EQ(log.append(row("2026-12-13T10:00:01.000+01:00", "°C", "1,5")), std::nullopt);
    }
    CsvLog later(path); // appending to an existing file: no second header
    EXPECT_EQ(later.append(row("2026-12-13T10:00:02.000+01:00", "°C", "21.7")), std::nullopt);
    EXPECT_EQ(later.append(row("2026-12-13T10:00:03.000+01:00", "mA", "4.000")), std::nullopt);
    EXPECT_EQ(contents(path), "time,CH1 (°C),temperature (°C),status\n"
                              "2026-12-13T10:00:00.000+01:00,21.5,25.3,ok\n"
                              "2026-12-13T10:00:01.000+01:00,\"1,5\",25.3,ok\n"
                              "2026-12-13T10:00:02.000+01:00,21.7,25.3,ok\n"
                              "time,CH1 (mA),temperature (°C),status\n"
                              "2026-12-13T10:00:03.000+01:00,4.000,25.3,ok\n");
}

TEST(CsvLog, AnUnwritableFileIsAnError)
{
    CsvLog log("/nonexistent-dir/log.csv");
    const auto error = log.append(row("t", "°C", "1"));
    ASSERT_TRUE(error);
    // rfind from position 0 can only match at the start, so this checks the message's prefix and
    // lets the reason after it vary.
    EXPECT_EQ(error->rfind("cannot write /nonexistent-dir/log.csv: ", 0), 0u);
}

} // namespace
} // namespace velt::cli
