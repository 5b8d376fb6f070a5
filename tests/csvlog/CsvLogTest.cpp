#include "csvlog/CsvFormat.h"
#include "csvlog/CsvRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace velt::csv {
namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CsvFormatTest, HeaderAndRowsAreExact)
{
    EXPECT_EQ(headerLine({{"CH1", "°C"}, {"CH2", "mA"}, {"temperature", ""}}),
              "time,CH1 (°C),CH2 (mA),temperature,status\n");
    EXPECT_EQ(rowLine("2026-01-02T03:04:05.006+08:00", {"25.5", "", "error"}, "ok"),
              "2026-01-02T03:04:05.006+08:00,25.5,,error,ok\n");
    EXPECT_EQ(rowLine("t", {"a,b", "say \"hi\""}, "x"), "t,\"a,b\",\"say \"\"hi\"\"\",x\n");
}

TEST(CsvFormatTest, LocalTimeCarriesMillisecondsAndItsOffset)
{
    const struct {
        std::int64_t epochMs;
        int offset;
        const char* text;
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00.000+00:00"},
        {1'796'086'800'123, 8 * 3600, "2026-12-01T09:00:00.123+08:00"},  // 01:00:00 UTC
        {1'796'086'800'123, -(3 * 3600 + 1800), "2026-11-30T21:30:00.123-03:30"},
        {951'782'400'999, 0, "2000-02-29T00:00:00.999+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(isoLocalTime(c.epochMs, c.offset), c.text) << c.epochMs;
}

class RecorderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path = dir.filePath("log.csv").toStdString();
    std::vector<Column> columns{{"CH1", "°C"}, {"CH2", "V"}};
    std::string error;
};

TEST_F(RecorderTest, EachRowIsInTheFileWhenAppendRowReturns)
{
    auto rec = Recorder::open(path, columns, error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (V),status\n");
    EXPECT_EQ(rec->appendRow("T1", {"1", "2"}, "ok"), "");
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\n");
    EXPECT_EQ(rec->appendRow("T2", {"", ""}, "no reply"), "");
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\nT2,,,no reply\n");
}

TEST_F(RecorderTest, RecordingAgainAppendsAndRepeatsTheHeaderOnlyWhenUnitsChanged)
{
    Recorder::open(path, columns, error)->appendRow("T1", {"1", "2"}, "ok");
    Recorder::open(path, columns, error)->appendRow("T2", {"3", "4"}, "ok");
    columns[1].unit = "mA";
    Recorder::open(path, columns, error)->appendRow("T3", {"5", "6"}, "ok");
    columns[1].unit = "V";
    Recorder::open(path, columns, error)->appendRow("T4", {"7", "8"}, "ok");
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\nT2,3,4,ok\n"
                              "time,CH1 (°C),CH2 (mA),status\nT3,5,6,ok\n"
                              "time,CH1 (°C),CH2 (V),status\nT4,7,8,ok\n");
}

TEST_F(RecorderTest, AFileCutMidLineGetsItsLineEndedFirst)
{
    std::ofstream(path) << "time,CH1 (°C),CH2 (V),status\nT1,1,2,o";
    Recorder::open(path, columns, error)->appendRow("T2", {"3", "4"}, "ok");
    EXPECT_EQ(contents(path), "time,CH1 (°C),CH2 (V),status\nT1,1,2,o\nT2,3,4,ok\n");
}

TEST_F(RecorderTest, UnwritablePlacesAreErrorsNotCrashes)
{
    EXPECT_FALSE(Recorder::open(dir.filePath("missing/log.csv").toStdString(), columns, error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(Recorder::open(dir.path().toStdString(), columns, error));  // a folder
    EXPECT_FALSE(error.empty());
}

TEST_F(RecorderTest, ANamedPipeTakesTheRowsAsTheyCome)
{
    const std::string fifo = dir.filePath("pipe").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto rec = Recorder::open(fifo, columns, error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->appendRow("T1", {"1", "2"}, "ok"), "");
    char buf[256] = {};
    const auto n = ::read(reader, buf, sizeof buf - 1);
    ::close(reader);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\n");
}

TEST_F(RecorderTest, AFullDiskStopsTheRecorder)
{
    auto rec = Recorder::open("/dev/full", columns, error);
    if (!rec) {
        // The header itself could not be written: reported at open.
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_NE(rec->appendRow("T1", {"1", "2"}, "ok"), "");
    EXPECT_TRUE(rec->failed());
    EXPECT_NE(rec->appendRow("T2", {"1", "2"}, "ok"), "");
}

} // namespace
} // namespace velt::csv
