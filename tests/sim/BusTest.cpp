// Several simulated modules on one line, and block reads of every table.

#include "protocol/FrameCodec.h"
#include "sim/SimOptions.h"
#include "sim/SlaveProtocol.h"

#include <gtest/gtest.h>

#include <set>

using namespace velt;
using namespace velt::sim;

namespace {

// Registers restated here rather than read back from the code under test.
constexpr std::uint16_t kStationAddress = 0x001E;
constexpr std::uint16_t kRandomId = 0x0021;

// Builds one module per station configuration from parsed simulator arguments, so "--address
// 1,5,17" gives three modules and no arguments give one module at station 1.
std::vector<ModuleModel> busOf(const std::vector<std::string>& args)
{
    std::vector<ModuleModel> modules;
    for (const auto& c : StationConfigs(*ParseSimOptions(args).options)) modules.emplace_back(c, LocalTime{}, 0);
    return modules;
}

// Writes station, function, register and count as hex text, with 16-bit values split high byte
// first, and lets MakeFrame turn the text into a frame with its CRC.
protocol::Bytes request(std::uint8_t station, std::uint8_t function, std::uint16_t reg, std::uint16_t count)
{
    return *protocol::MakeFrame(protocol::Hex2(station) + " " + protocol::Hex2(function) + " " + protocol::Hex2(reg >> 8) + " " + protocol::Hex2(reg) + " " +
                      protocol::Hex2(count >> 8) + " " + protocol::Hex2(count));
}

} // namespace

TEST(Bus, EachStationAnswersItsOwnAddressAndNoneAnswersZero)
{
    auto bus = busOf({"--address", "1,5,17"});
    ASSERT_EQ(bus.size(), 3u);
    std::set<std::uint16_t> ids;
    for (const std::uint8_t station : {1, 5, 17}) {
        // Reply bytes 0 and 4 both equal the station: byte 0 is the address, and byte 4 is the low
        // byte of the one register read, the station address register.
        const auto reply = ServeBus(bus, request(station, 0x03, kStationAddress, 1), 0);
        ASSERT_TRUE(reply) << int(station);
        EXPECT_EQ((*reply)[0], station);
        EXPECT_EQ((*reply)[4], station);
        const auto id = ServeBus(bus, request(station, 0x03, kRandomId, 1), 0);
        ids.insert(static_cast<std::uint16_t>((*id)[3] << 8 | (*id)[4]));
    }
    EXPECT_EQ(ids.size(), 3u) << "each module draws its own ID";
    // Station 2 is not on this bus, and with three stations sharing the line, address 0 gets no
    // answer.
    EXPECT_FALSE(ServeBus(bus, request(2, 0x03, kStationAddress, 1), 0));
    EXPECT_FALSE(ServeBus(bus, request(0, 0x03, kStationAddress, 1), 0));

    auto single = busOf({"--address", "9"});
    // A lone station does answer address 0, giving its own address 9 in the reply.
    const auto probe = ServeBus(single, request(0, 0x03, kStationAddress, 1), 0);
    ASSERT_TRUE(probe);
    EXPECT_EQ((*probe)[0], 9);
}

TEST(Bus, AStationMovedByAWriteAnswersAtItsNewAddress)
{
    auto bus = busOf({"--address", "1,2"});
    // Writing 9 to station 2's address register moves that station, so it stops answering at 2 and
    // answers at 9.
    ASSERT_TRUE(ServeBus(bus, *protocol::MakeFrame("02 06 00 1E 00 09"), 0));
    EXPECT_FALSE(ServeBus(bus, request(2, 0x03, kStationAddress, 1), 0));
    EXPECT_EQ((*ServeBus(bus, request(9, 0x03, kStationAddress, 1), 0))[0], 9);
}

TEST(Bus, EveryChannelTableIsReadInOneBlockOfEight)
{
    auto bus = busOf({});
    const struct {
        std::uint8_t function;
        std::uint16_t base;
    } tables[] = {
        {0x03, 0x0000},  {0x04, 0x0000},     {0x03, 0x0028},
        {0x03, 0x003C},   {0x03, 0x0050},      {0x03, 0x00DC},
        {0x03, 0x0118},  {0x03, 0x0140},      {0x03, 0x0190},
        {0x03, 0x0258}, {0x03, 0x02F8}, {0x03, 0x05DC},
    };
    // A reply to eight registers is 21 bytes: address, function, byte count, 16 data bytes and two
    // CRC bytes.
    for (const auto& t : tables) {
        const auto reply = ServeBus(bus, request(1, t.function, t.base, 8), 0);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), 21u) << protocol::Hex2(t.base >> 8) << protocol::Hex2(t.base) << ": " << protocol::BytesToHex(*reply);
    }
}

TEST(Bus, AddressListsAreCheckedWhole)
{
    const auto parsed = ParseSimOptions({"--address", "1,5,17"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->addresses, (std::vector<std::uint8_t>{1, 5, 17}));
    EXPECT_EQ(parsed.options->module.address, 1);
    EXPECT_EQ(ParseSimOptions({"--address", "248,254"}).options->addresses, (std::vector<std::uint8_t>{248, 254}));
    // One bad entry refuses the whole list: an empty entry, a trailing comma, 0, 255, a repeat or
    // a non-number. The first entry of an accepted list becomes the module's own address.
    for (const char* bad : {"1,,5", "1,5,", "0,5", "1,255", "5,5", "a", ""}) {
        EXPECT_FALSE(ParseSimOptions({"--address", bad}).options) << bad;
    }
}
