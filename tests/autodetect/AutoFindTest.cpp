// The window's pure pieces of Auto-find: probe, monitor lines, found entries.

#include "autodetect/AutoFind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velt;
using namespace velt::autofind;
using namespace velt::autofind;

namespace {

// The window's line baud-rate list.
const std::vector<std::string> kCombtEntries{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                             "19200", "38400", "43000", "56000", "57600", "115200"};

} // namespace

// ProbeFrame is compared whole against the eight fixed bytes, so any change to its contents or its
// checksum shows up here.
TEST(AutoFind, ProbeIsReadFiveHoldingRegistersOfStation0WithItsCrc)
{
    EXPECT_EQ(ProbeFrame(), (protocol::Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
}

TEST(AutoFind, MonitorLinesOfTheFourEvents)
{
    // The port number follows "COM-" with no padding and the rate is written in decimal;
    // EndDetectLine's bool picks which of the two endings shown on the next lines is appended.
    EXPECT_EQ(StartDetectLine(3, 9600), "开始检测: COM-3, 波特率 = 9600");
    EXPECT_EQ(EndDetectLine(3, 9600, false), "完成检测: COM-3, 波特率 = 9600, 通讯超时");
    EXPECT_EQ(EndDetectLine(16, 115200, true), "完成检测: COM-16, 波特率 = 115200, 通讯正常");
    // Each byte is written as two uppercase hex digits, separated by single spaces, after a line
    // break and a four-space indent; an empty frame still gives the header and the indent.
    EXPECT_EQ(RecvDataLine({0x00, 0x03, 0x0A, 0xFF}), "收到: \r\n    00 03 0A FF");
    EXPECT_EQ(RecvDataLine({}), "收到: \r\n    ");
    EXPECT_EQ(AllOKLine(), "检测完成!");
}

TEST(AutoFind, FoundPortIsTheEntryNamedByItsNumber)
{
    // The listed entries have gaps and are not numbered by position, so a port is matched by name:
    // COM3 gives index 1, and ports 1, 0 and 17 have no entry.
    const std::vector<std::string> listed{"COM2", "COM3", "COM12"};
    struct Case {
        std::int32_t port;
        std::optional<int> entry;
    };
    const Case cases[] = {{3, 1}, {2, 0}, {12, 2}, {1, std::nullopt}, {0, std::nullopt}, {17, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(FoundPortEntry(listed, c.port), c.entry) << "COM" << c.port;
    EXPECT_EQ(FoundPortEntry({}, 1), std::nullopt);
}

// The first entry whose number equals the rate wins, so a later entry with the same number is
// never chosen.
TEST(AutoFind, FoundRateIsTheFirstEntryWithThatNumber)
{
    struct Case {
        std::int32_t rate;
        std::optional<int> entry;
    };
    // Indices count every entry in kCombtEntries, including "43000" at 8, so 56000 is 9 and 57600
    // is 10; rates with no entry give nullopt.
    const Case cases[] = {{300, 0}, {9600, 5}, {56000, 9}, {57600, 10}, {115200, 11}, {0, std::nullopt}, {14400, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(FoundBaudEntry(kCombtEntries, c.rate), c.entry) << c.rate;
    // Entries are read as numbers; one that is none never matches, not even 0.
    EXPECT_EQ(FoundBaudEntry({"不支持", " 9600", "9600"}, 9600), 1);
    EXPECT_EQ(FoundBaudEntry({"不支持", ""}, 0), std::nullopt);
}
