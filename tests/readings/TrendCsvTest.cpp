#include "readings/TrendCsv.h"

#include "protocol/ModuleSchema.h"
#include "readings/ReadingLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velt {
namespace {

// A physical value is in °C for a temperature input; an analog input's is
// scaled between the channel's limits, so it is in the user's unit or has
// none, never the mV, V or mA of its range.
TEST(TrendCsvTest, ColumnsCarryThePhysicalUnitAndTheUsersNames)
{
    const std::array<int, protocol::schema::kChannels> types{0x10, 0x17, 0x22, 0x27, 0x29, 0x40, 0x42, -1};
    EXPECT_EQ(csv::headerLine(readings::trendColumns(types, {})),
              "time,CH1 (°C),CH2 (°C),CH3,CH4,CH5,CH6,CH7,CH8,status\n");

    protocol::ChannelLabels labels;
    labels[0] = {"炉温", "bar"}; // a temperature stays in °C
    labels[2] = {"", "Pa"};
    labels[5] = {"进口压力", "bar"};
    labels[6] = {"出口流量", ""};
    labels[7] = {"备用", "m"};    // a type not known: no unit yet
    EXPECT_EQ(csv::headerLine(readings::trendColumns(types, labels)),
              "time,CH1 炉温 (°C),CH2 (°C),CH3 (Pa),CH4,CH5,CH6 进口压力 (bar),CH7 出口流量,CH8 备用,status\n");
}

TEST(TrendCsvTest, CellsAndStatusOfEachKindOfSample)
{
    readings::TrendSample ok;
    ok.tenths = {255, -30, -5, 0, protocol::schema::kPhysicalValueError, 32767, -32768, 10};
    EXPECT_EQ(readings::trendCells(ok), (std::vector<std::string>{"25.5", "-3", "-0.5", "0", "error", "3276.7", "-3276.8", "1"}));
    EXPECT_EQ(trendStatus(ok), "ok");

    const struct {
        engine::ErrorKind kind;
        std::uint8_t code;
        const char* status;
    } failures[] = {
        {engine::ErrorKind::Timeout, 0, "no reply"},
        {engine::ErrorKind::Exception, 2, "exception 02"},
        {engine::ErrorKind::BadCrc, 0, "bad reply"},
        {engine::ErrorKind::WrongEcho, 0, "bad reply"},
        {engine::ErrorKind::PortLost, 0, "port lost"},
        {engine::ErrorKind::Cancelled, 0, "port lost"},
    };
    for (const auto& f : failures) {
        readings::TrendSample s;
        s.failure = engine::Failure{f.kind, f.code};
        s.tenths.fill(7);
        EXPECT_EQ(readings::trendCells(s), std::vector<std::string>(8));
        EXPECT_EQ(trendStatus(s), f.status);
    }

    // Channels the module refused: no value (never a 0), the exception as
    // the status; retries and lateness are marked after it.
    readings::TrendSample partly = ok;
    partly.refused = 0b0000'0101;
    partly.refusedWith = 2;
    EXPECT_EQ(readings::trendCells(partly), (std::vector<std::string>{"", "-3", "", "0", "error", "3276.7", "-3276.8", "1"}));
    EXPECT_EQ(trendStatus(partly), "exception 02");
    EXPECT_FALSE(partly.hasValue(0));
    EXPECT_FALSE(partly.errorMark(2));
    const struct {
        bool refused, retried, late;
        const char* status;
    } marks[] = {
        {false, true, false, "ok retried"},
        {false, false, true, "ok late"},
        {true, true, true, "exception 02 retried late"},
    };
    for (const auto& m : marks) {
        readings::TrendSample s = m.refused ? partly : ok;
        s.retried = m.retried;
        s.late = m.late;
        EXPECT_EQ(trendStatus(s), m.status);
    }
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReadingLogTest, TheHeaderFollowsTheInputTypes)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("log.csv").toStdString();
    readings::InputTypes types;
    types.fill(0x10); // K: °C
    std::string error;
    auto log = readings::ReadingLog::open(path, types, {}, error);
    ASSERT_TRUE(log) << error;
    readings::TrendSample s;
    s.epochMs = 0;
    s.tenths.fill(10);
    EXPECT_EQ(log->append(s), "");
    types[1] = 0x42; // CH2 becomes 4~20mA
    EXPECT_EQ(log->setInputTypes(types), "");
    EXPECT_EQ(log->append(s), "");
    EXPECT_EQ(log->setInputTypes(types), ""); // the same again: no header
    EXPECT_EQ(log->append(s), "");
    readings::InputTypes unread;
    unread.fill(-1); // none known this time: still the units known before
    EXPECT_EQ(log->setInputTypes(unread), "");
    EXPECT_EQ(log->append(s), "");

    const std::string row = csv::isoLocalTime(0) + ",1,1,1,1,1,1,1,1,ok\n";
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5 (°C),CH6 (°C),CH7 (°C),CH8 (°C),status\n" + row
                                  + "time,CH1 (°C),CH2,CH3 (°C),CH4 (°C),CH5 (°C),CH6 (°C),CH7 (°C),CH8 (°C),status\n"
                                  + row + row + row);
}

// A log started before the module was read: one header, with units,
// before the first row; another module starts a section of its own, also
// when its header reads the same.
TEST(ReadingLogTest, OneHeaderWithUnitsAndASectionPerModule)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("log.csv").toStdString();
    readings::InputTypes unknown;
    unknown.fill(-1);
    std::string error;
    auto log = readings::ReadingLog::open(path, unknown, {}, error);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(contents(path), "");

    readings::InputTypes types;
    types.fill(0x10);
    types[2] = 0x42;
    protocol::ChannelLabels labels;
    labels[2] = {"进口压力", "bar"};
    EXPECT_EQ(log->setChannels(types, labels), "");
    readings::TrendSample s;
    s.tenths.fill(10);
    EXPECT_EQ(log->append(s), "");
    EXPECT_EQ(log->startModule(types, labels), "");
    EXPECT_EQ(log->append(s), "");

    const std::string header = "time,CH1 (°C),CH2 (°C),CH3 进口压力 (bar),CH4 (°C),CH5 (°C),CH6 (°C),CH7 (°C),CH8 (°C),status\n";
    const std::string row = csv::isoLocalTime(0) + ",1,1,1,1,1,1,1,1,ok\n";
    EXPECT_EQ(contents(path), header + row + header + row);

    // A first row before any type is known gets the header it can have.
    const std::string other = dir.filePath("other.csv").toStdString();
    auto early = readings::ReadingLog::open(other, unknown, {}, error);
    ASSERT_TRUE(early) << error;
    readings::TrendSample silent;
    silent.failure = engine::Failure{engine::ErrorKind::Timeout};
    EXPECT_EQ(early->append(silent), "");
    EXPECT_EQ(contents(other), "time,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,status\n" + csv::isoLocalTime(0) + ",,,,,,,,,no reply\n");
}

} // namespace
} // namespace velt
