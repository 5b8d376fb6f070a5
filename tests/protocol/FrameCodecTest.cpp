/*
 * Exercises the frame helpers: hex command text becomes bytes, MakeFrame appends a two-byte CRC,
 * CheckFrame verifies the CRC over a given byte count, BytesToHex and Hex2 format bytes back,
 * byte_to_Integer joins two bytes into a signed word, and exception codes get their names. The
 * parameterised vectors tie MakeFrame to CheckFrame: a frame MakeFrame builds must also pass
 * CheckFrame, so both use the CRC low byte first. A seeded random test ties ModbusCRC to
 * CheckFrame the same way across many frame lengths.
 */
#include "protocol/FrameCodec.h"
#include "protocol/ModbusException.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace velt;
using namespace velt::protocol;

namespace {

// The text is what a user types; the frame is its command bytes plus the two CRC bytes.
struct FrameCase {
    const char* text;
    Bytes frame; // expected bytes from outside our code
};

// This fixture is empty and only binds FrameCase to the TEST_P below.
class FrameVectors : public ::testing::TestWithParam<FrameCase> {};

} // namespace

// CRC vectors: the two given with the command set, the Modbus application
// protocol's own example, and a common read request.
INSTANTIATE_TEST_SUITE_P(Known, FrameVectors,
    ::testing::Values(
        FrameCase{"00 03 00 00 00 05", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}},
        FrameCase{"01 03 00 1F 00 01", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}},
        FrameCase{"11 03 00 6B 00 03", {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}},
        FrameCase{"01 03 00 00 00 0A", {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}},
        FrameCase{"  01 03 00 1F 00 01  ", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}},
        FrameCase{"1 3 0 1f 0 1", {0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}}));

TEST_P(FrameVectors, MakeFrameAppendsCrcLowByteFirstAndTheFrameChecks)
{
    const auto frame = MakeFrame(GetParam().text);
    // The ASSERT stops the case before the empty optional is dereferenced below.
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, GetParam().frame);
    // The count covers the whole frame, CRC included: six bytes plus B5 CC gives eight for "01 03
    // 00 1F 00 01".
    EXPECT_TRUE(CheckFrame(*frame, static_cast<int>(frame->size())));
}

TEST(FrameCodec, MalformedCommandTextsAreReportedNotGuessed)
{
    // Each text is refused: empty, only spaces, an empty group between two spaces, a prefix, a
    // non-hex digit, three digits, the wrong delimiter and a sign. Spaces at the ends are trimmed,
    // as the padded vector above shows.
    for (const char* bad : {"", "   ", "01  03", "0x1 03", "01 G3", "01 103", "01,03", "01 -3"}) {
        // Labels any failure with the text that caused it.
        SCOPED_TRACE(bad);
        EXPECT_FALSE(HexToBytes(bad, " ").has_value());
        EXPECT_FALSE(MakeFrame(bad).has_value());
    }
    // Trailing spaces are trimmed before splitting, so "01 03 " is fine there.
    EXPECT_EQ(HexToBytes("01 03 ", " "), (Bytes{0x01, 0x03}));
}

TEST(FrameCodec, HexToBytesSplitsAtTheGivenDelimiter)
{
    EXPECT_EQ(HexToBytes("01,2f,FF", ","), (Bytes{0x01, 0x2F, 0xFF}));
    // A single digit is one byte, so "a" gives 0x0A, as "1 3 0 1f 0 1" does among the vectors.
    EXPECT_EQ(HexToBytes("a", " "), (Bytes{0x0A}));
}

TEST(FrameCodec, Hex2TakesTheLowByte)
{
    // Only the low eight bits count: 256 is 0x100 and gives "00", -1 gives "FF", and -2000 >> 8 is
    // -8, whose low byte is F8.
    const std::pair<long long, const char*> cases[] = {
        {255, "FF"}, {256, "00"}, {5, "05"}, {-1, "FF"}, {0, "00"}, {0x1234, "34"}, {-32768, "00"}, {-2000 >> 8, "F8"}};
    for (const auto& [n, hex] : cases) EXPECT_EQ(Hex2(n), hex) << n;
}

TEST(FrameCodec, CheckFrameRejectsShortFramesAndWrongCrcs)
{
    const Bytes two{0x01, 0x03};
    // Two bytes are fewer than the shortest frame, three bytes, that the next check accepts.
    EXPECT_FALSE(CheckFrame(two, 2));
    // Three bytes: a CRC over the single first byte. CRC(0x01) = 0x807E.
    const Bytes three{0x01, 0x7E, 0x80};
    EXPECT_TRUE(CheckFrame(three, 3));
    // This is a read reply: address 01, function 03, byte count 02, data 00 1E, then CRC 38 4C.
    Bytes reply{0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C};
    EXPECT_TRUE(CheckFrame(reply, 7));
    reply[4] ^= 0x01;
    EXPECT_FALSE(CheckFrame(reply, 7));
    // A count past the end of the data is refused.
    EXPECT_FALSE(CheckFrame(reply, 8)) << "count beyond the data";
    EXPECT_FALSE(CheckFrame(Bytes{}, 0));
}

TEST(FrameCodec, ARandomFrameWithItsCrcAppendedChecks)
{
    // The fixed seed makes any failing frame recur on the next run.
    std::mt19937 rng(4630);
    std::uniform_int_distribution<int> len(1, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        Bytes frame(static_cast<std::size_t>(len(rng)));
        for (auto& b : frame) b = static_cast<std::uint8_t>(byte(rng));
        const int n = static_cast<int>(frame.size());
        frame.resize(frame.size() + 2);
        // ModbusCRC writes its low and high bytes through the last two arguments, here straight
        // into the two slots just appended.
        ModbusCRC(frame, n, frame[static_cast<std::size_t>(n)], frame[static_cast<std::size_t>(n) + 1]);
        ASSERT_TRUE(CheckFrame(frame, n + 2));
        // The CRC over the whole frame, CRC included, is zero.
        std::uint8_t lo = 1, hi = 1;
        ModbusCRC(frame, n + 2, lo, hi);
        ASSERT_EQ(lo, 0);
        ASSERT_EQ(hi, 0);
        // Any single flipped bit is caught.
        const auto at = static_cast<std::size_t>(byte(rng)) % frame.size();
        // Flips one of the eight bits of the chosen byte, which may be data or CRC.
        frame[at] ^= static_cast<std::uint8_t>(1u << (byte(rng) % 8));
        ASSERT_FALSE(CheckFrame(frame, n + 2));
    }
}

TEST(FrameCodec, BytesToHexWritesTwoUpperCaseDigitsPerByte)
{
    // Each byte is two digits, single spaces go between bytes, and none go at the ends.
    EXPECT_EQ(BytesToHex(Bytes{0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C}), "01 03 02 00 1E 38 4C");
    EXPECT_EQ(BytesToHex(Bytes{0xab}), "AB");
    EXPECT_EQ(BytesToHex(Bytes{}), "");
}

TEST(FrameCodec, ByteToIntegerReadsTwosComplementHighByteFirst)
{
    // High byte first: 0xF8 0x00 is 0xF800, -2048 as a signed 16-bit word; 0xFF 0x9C is -100.
    const std::tuple<std::uint8_t, std::uint8_t, int> cases[] = {
        {0xF8, 0x00, -2048}, {0x7F, 0xFF, 32767}, {0x80, 0x00, -32768}, {0xFF, 0x9C, -100}, {0x00, 0x1E, 30}};
    for (const auto& [hi, lo, want] : cases) {
        // Starting at 7 lets the check see that the call overwrote the value.
        std::int16_t v = 7;
        byte_to_Integer(v, hi, lo);
        EXPECT_EQ(v, want);
    }
}

TEST(ModbusException, EveryNamedCodeHasItsChineseAndEnglishName)
{
    const std::tuple<std::uint8_t, const char*, const char*> names[] = {
        {0x01, "非法功能", "illegal function"},
        {0x02, "非法数据地址", "illegal data address"},
        {0x03, "非法数据值", "illegal data value"},
        {0x04, "从站设备故障", "server device failure"},
        {0x06, "从站设备忙", "server device busy"},
        {0x0A, "网关路径不可用", "gateway path unavailable"},
        {0x0B, "网关目标设备无响应", "gateway target device failed to respond"},
        {0x05, "", ""},
        {0x0C, "", ""},
    };
    for (const auto& [code, chinese, english] : names) {
        // Codes without a name, 0x05 and 0x0C here, give empty text in both languages.
        EXPECT_EQ(exceptionName(code), chinese) << int(code);
        EXPECT_EQ(exceptionEnglishName(code), english) << int(code);
    }
}
