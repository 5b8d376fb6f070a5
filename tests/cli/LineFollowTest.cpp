/*
 * Checks followWrite, which takes the line options from before a write and the setting written,
 * and gives the options the module answers on afterwards, or nothing when the setting moves
 * neither the station nor the line; describeStation then words such a result.
 */
#include "cli/LineFollow.h"

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(LineFollow, TheModuleIsFollowedToItsNewStationAndLine)
{
    LineOptions before;
    before.port = "/dev/ttyUSB0";
    struct Row {
        protocol::schema::SettingValue written;
        int address, baud, stopBits;
        const char* parity;
    };
    // Each row is a write and the station, rate, stop bits and parity expected after it. A row
    // that leaves a field alone expects 1, 9600, 1 stop bit and no parity, so a default
    // LineOptions must hold those. Baud word 6 gives 19200 and word 11 gives 115200, while
    // stop-bits words 2 and 1 both expect 2.
    const Row table[] = {
        {{"address", 0, 254}, 254, 9600, 1, "none"},
        {{"baud", 0, 6}, 1, 19200, 1, "none"},
        {{"baud", 0, 11}, 1, 115200, 1, "none"},
        {{"parity", 0, 1}, 1, 9600, 1, "odd"},
        {{"parity", 0, 2}, 1, 9600, 1, "even"},
        {{"stop-bits", 0, 2}, 1, 9600, 2, "none"},
        {{"stop-bits", 0, 1}, 1, 9600, 2, "none"}, // 1.5: a port at 2 hears it
        {{"stop-bits", 0, 0}, 1, 9600, 1, "none"},
    };
    for (const auto& row : table) {
        const auto after = followWrite(before, row.written);
        ASSERT_TRUE(after) << row.written.key;
        EXPECT_EQ(after->address, row.address) << row.written.key;
        EXPECT_EQ(after->baud, row.baud) << row.written.key;
        EXPECT_EQ(after->stopBits, row.stopBits) << row.written.key << " " << row.written.word;
        EXPECT_EQ(after->parity, row.parity) << row.written.key;
        // Whatever is written, the port stays the one the options named.
        EXPECT_EQ(after->port, before.port);
    }
    EXPECT_FALSE(followWrite(before, {"record-interval", 0, 10}));
    EXPECT_FALSE(followWrite(before, {"baud", 0, 0})); // 不支持 names no rate
    EXPECT_EQ(describeStation(*followWrite(before, {"parity", 0, 2})),
              "station 1 on /dev/ttyUSB0 (9600 bit/s, even parity, 1 stop bit)");
}

} // namespace
} // namespace velt::cli
