/*
 * Checks the CSV text helpers (header line, quoted row line, local ISO time) and the Recorder that
 * appends rows to a log file. Each fixture test gets its own temporary folder, a log path inside
 * it and two columns. Recorder::open reports problems through the error string it is handed and
 * returns a false value on failure. appendRow returns an empty string on success and the system's
 * reason otherwise; once failed() is set, later rows are refused. Every check reads the file back
 * from disk, so it sees only what was really written.
 */
#include "csvlog/CsvFormat.h"
#include "csvlog/CsvRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace velt::csv {
namespace {

// Reads the whole file as raw bytes, so comparisons see exact line endings and the two-byte UTF-8
// degree sign.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CsvFormatTest, HeaderAndRowsAreExact)
{
    // A column with a unit becomes "name (unit)" and one with an empty unit is its bare name;
    // "time" always leads and "status" always ends the line.
    EXPECT_EQ(headerLine({{"CH1", "°C"}, {"CH2", "mA"}, {"temperature", ""}}),
              "time,CH1 (°C),CH2 (mA),temperature,status\n");
    EXPECT_EQ(rowLine("2026-01-02T03:04:05.006+08:00", {"25.5", "", "error"}, "ok"),
              "2026-01-02T03:04:05.006+08:00,25.5,,error,ok\n");
    // Fields holding a comma or a quote are wrapped in quotes, with inner quotes doubled: say "hi"
    // becomes "say ""hi""".
    EXPECT_EQ(rowLine("t", {"a,b", "say \"hi\""}, "x"), "t,\"a,b\",\"say \"\"hi\"\"\",x\n");
}

TEST(CsvFormatTest, LocalTimeCarriesMillisecondsAndItsOffset)
{
    // Offsets are in seconds east of UTC. 1'796'086'800'123 ms is 01:00:00.123 UTC, so +8 h gives
    // 09:00 the same day and -3:30 gives 21:30 the day before, which checks the date rollback and
    // a half-hour offset.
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
    // Relies on dir being declared, and so built, before path.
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
    // Each Recorder lives only for its one row, so every open must compare its columns against the
    // last header already in the file.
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
    // The file ends without a newline, as if a write was cut off part way.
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
    // The reader opens first, non-blocking, because opening a FIFO for writing blocks or fails
    // while no reader has it open.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto rec = Recorder::open(fifo, columns, error);
    ASSERT_TRUE(rec) << error;
    EXPECT_EQ(rec->appendRow("T1", {"1", "2"}, "ok"), "");
    char buf[256] = {};
    const auto n = ::read(reader, buf, sizeof buf - 1);
    ::close(reader);
    // read returns -1 when nothing is waiting, so the length is clamped to 0.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\n");
}

TEST_F(RecorderTest, AFullDiskIsNamedAndLeavesNoHalfRow)
{
    // Nothing goes into /dev/full: the header fails at open, for its reason.
    EXPECT_FALSE(Recorder::open("/dev/full", columns, error));
    EXPECT_EQ(error, "No space left on device");

    // A file that takes only part of a row (its size limit is reached): the
    // part is taken back, the reason is the system's, and nothing follows.
    auto rec = Recorder::open(path, columns, error);
    ASSERT_TRUE(rec) << error;
    ASSERT_EQ(rec->appendRow("T1", {"1", "2"}, "ok"), "");
    const std::string before = contents(path);
    // Without ignoring SIGXFSZ, writing past RLIMIT_FSIZE would kill the test process; ignored,
    // the write fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // "T2,3,4,ok\n" is 10 bytes and only 4 fit, so a partial row is written and must be taken back
    // out of the file.
    tight.rlim_cur = static_cast<rlim_t>(before.size() + 4);
    setrlimit(RLIMIT_FSIZE, &tight);
    const std::string failed = rec->appendRow("T2", {"3", "4"}, "ok");
    // The limit and handler are restored before any expectation runs, so a failing check cannot
    // leave them tight.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failed, "File too large");
    EXPECT_EQ(contents(path), before);
    EXPECT_TRUE(rec->failed());
    EXPECT_NE(rec->appendRow("T3", {"5", "6"}, "ok"), "");
    EXPECT_EQ(contents(path), before);
}

// A long log is opened by reading back from its end to its last header,
// wherever that header falls against the chunks it is read in.
TEST_F(RecorderTest, TheLastHeaderIsFoundFromTheEnd)
{
    const std::string header = headerLine(columns);
    const std::string other = headerLine({{"CH1", "mV"}, {"CH2", "V"}});
    const std::string row = "2026-01-02T03:04:05.006+08:00,1,2,ok\n";
    // Each value sets how many bytes follow the header, which places the header before, across or
    // well behind a 65536-byte boundary counted from the end of the file.
    for (std::size_t after : {0, 65536 - 30, 65536 - 10, 65536, 65536 + 17, 3 * 65536}) {
        std::string text = other;
        // 3000 rows of 37 bytes each add 111000 bytes, so the file spans several 65536-byte
        // chunks.
        for (int i = 0; i < 3000; ++i) text += row;
        text += header;
        text += std::string(after, 'x') + "\n";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ASSERT_TRUE(Recorder::open(path, columns, error)) << error;
        EXPECT_EQ(contents(path).size(), text.size()) << "no new header; " << after;
        ASSERT_TRUE(Recorder::open(path, {{"CH1", "mV"}, {"CH2", "V"}}, error)) << error;
        // Different columns do add a header; the next pass truncates the file and starts over.
        EXPECT_EQ(contents(path), text + other) << after;
    }
}

TEST_F(RecorderTest, AChangeOfColumnsIsAHeaderInTheOpenFile)
{
    auto rec = Recorder::open(path, columns, error);
    ASSERT_TRUE(rec) << error;
    rec->appendRow("T1", {"1", "2"}, "ok");
    // Written through the open file, whatever is at the path now.
    ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
    EXPECT_EQ(rec->setColumns({{"CH1", "mV"}, {"CH2", "V"}}), "");
    // Setting the same columns again adds no header, as the single second header in the expected
    // text shows.
    EXPECT_EQ(rec->setColumns({{"CH1", "mV"}, {"CH2", "V"}}), "");
    rec->appendRow("T2", {"3", "4"}, "ok");
    EXPECT_EQ(contents(path + ".moved"),
              "time,CH1 (°C),CH2 (V),status\nT1,1,2,ok\ntime,CH1 (mV),CH2 (V),status\nT2,3,4,ok\n");
}

} // namespace
} // namespace velt::csv
