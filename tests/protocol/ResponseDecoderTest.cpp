/*
 * These tests check decode, which turns a function-03 reply for one field kind into updates of
 * named window controls: texts for boxes and index selections for lists. The reply helper builds
 * each reply from bare data bytes, so each case gives only register contents. One test maps each
 * kind to its control and scaling. Another covers the AD readings, whose MAV text depends on the
 * protocol kind and the input type passed in. The last shows that a reply short of any data byte
 * or of its CRC yields no update at all.
 */
#include "protocol/ResponseDecoder.h"

#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <map>

using namespace velt;
using namespace velt::protocol;

namespace {

using Updates = std::vector<FieldUpdate>;

// Station 1, function 03, byte count, the data, and two CRC bytes (the
// decoder runs after the CRC check, so their value does not matter here).
Bytes reply(Bytes data)
{
    // The data starts at index 3. The byte count is cut to eight bits, and the two CRC bytes are
    // fixed filler.
    Bytes r;
    r.reserve(data.size() + 5);
    r.push_back(0x01);
    r.push_back(0x03);
    r.push_back(static_cast<std::uint8_t>(data.size()));
    for (auto b : data) r.push_back(b);
    r.push_back(0xAA);
    r.push_back(0x55);
    return r;
}

FieldUpdate text(const char* c, const char* t) { return FieldUpdate::setText(c, t); }
FieldUpdate select(const char* c, int i) { return FieldUpdate::select(c, i); }

// Means no input type is selected; with it, the AD kinds leave MAV untouched.
constexpr int kNoType = -1;

// Renders updates for failure messages: texts in quotes, selections as their index.
std::string describe(const Updates& updates)
{
    std::string s;
    for (const auto& u : updates)
        s += u.control + "=" + (u.kind == FieldUpdate::Kind::Text ? "\"" + u.text + "\"" : std::to_string(u.index)) + " ";
    return s;
}

} // namespace

// Kind 3 reads a signed word in tenths, so 0xFF9C is -100 and shows -10, and 0x00FF shows 25.5.
// Only kind 3 turns 0xF800 into its error text; kind 52 shows the same word as -204.8. Kinds 7, 13
// and 51 use the low byte alone. Kind 7 maps a type code to its list index: 0x42 gives 16, and the
// unknown 0x99 gives 0. Kinds 10, 14, 16, 50 and 51 select only values up to their last list
// entry; above that they update nothing. Kind 17 joins two words, high word first, into an
// unsigned 32-bit count.
TEST(ResponseDecoder, EachKindShowsItsField)
{
    struct Case {
        std::int32_t kind;
        Bytes data;
        Updates expected;
    };
    // Seven words whose low bytes are read as two-digit BCD: year 20, month 5, day 17, hour 9,
    // minute 30, then a word that never reaches the text, then second 45. oddClock's expected text
    // fits reading that stops at the first nibble above 9: 0x1A gives 1, and 0xA5 and 0x0A give 0.
    const Bytes clock{0x00, 0x20, 0x00, 0x05, 0x00, 0x17, 0x00, 0x09, 0x00, 0x30, 0x00, 0x03, 0x00, 0x45};
    const Bytes oddClock{0x01, 0x1A, 0x00, 0xA5, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x59, 0x00, 0x59, 0x00, 0x07};
    const Case cases[] = {
        {3, {0xF8, 0x00}, {text("Conversion_data", "错误")}},
        {3, {0xFF, 0x9C}, {text("Conversion_data", "-10")}},
        {3, {0x00, 0xFF}, {text("Conversion_data", "25.5")}},
        {3, {0xFF, 0xFB}, {text("Conversion_data", "-0.5")}},
        {3, {0x00, 0x00}, {text("Conversion_data", "0")}},
        {4, {0x7F, 0xFF}, {text("Conversion_H", "3276.7")}},
        {5, {0xFF, 0xE2}, {text("Conversion_L", "-3")}},
        {6, {0x01, 0x00}, {text("Fullset", "25.6")}},
        {52, {0xF8, 0x00}, {text("ERRoutdata", "-204.8")}},
        {18, {0x80, 0x00}, {text("device_Temp", "-3276.8")}},
        {7, {0x00, 0x42}, {select("IN_Type", 16)}},
        {7, {0x01, 0x42}, {select("IN_Type", 16)}}, // the low byte only
        {7, {0x00, 0x23}, {select("IN_Type", 9)}},
        {7, {0x00, 0x99}, {select("IN_Type", 0)}},
        {8, {0xFF, 0xFF}, {text("random_ID", "65535")}},
        {9, {0x00, 0x3C}, {text("baocuntime", "60")}},
        {9, {0x9C, 0x40}, {text("baocuntime", "40000")}}, // unsigned above 0x7FFF
        {19, {0x80, 0x00}, {text("dateaddr", "32768")}},
        {13, {0x01, 0x05}, {text("fhGPRSaddr", "5")}},
        {13, {0x00, 0xFF}, {text("fhGPRSaddr", "255")}},
        {10, {0x00, 0x05}, {select("bt", 5)}},
        {10, {0x00, 0x08}, {select("bt", 8)}}, // the window's guard makes it 5
        {10, {0x00, 0x0B}, {select("bt", 11)}},
        {10, {0x00, 0x0C}, {}},
        {14, {0x00, 0x08}, {select("UP_speed", 8)}},
        {14, {0x00, 0x09}, {}},
        {16, {0x00, 0x01}, {select("disp_Type", 1)}},
        {16, {0x00, 0x02}, {}},
        {50, {0x00, 0x02}, {select("usart_stop", 2)}},
        {50, {0x00, 0x03}, {}},
        {51, {0x00, 0x02}, {select("usart_PS", 2)}},
        {51, {0x01, 0x00}, {select("usart_PS", 0)}},
        {51, {0x00, 0x03}, {}},
        {17, {0x00, 0x01, 0x00, 0x00}, {text("listnum", "65536")}},
        {17, {0x80, 0x00, 0x00, 0x00}, {text("listnum", "2147483648")}},
        {17, {0xFF, 0xFF, 0xFF, 0xFF}, {text("listnum", "4294967295")}},
        {12, clock, {text("readtime", "20年5月17日9时30分45秒")}},
        {12, oddClock, {text("readtime", "1年0月0日0时59分7秒")}},
        {0, {0x00, 0x01}, {}},
        {15, {0x00, 0x01}, {}},
        {-1, {0x00, 0x01}, {}},
    };
    for (const auto& c : cases) {
        const Updates got = decode(c.kind, reply(c.data), kNoType);
        EXPECT_EQ(got, c.expected) << "kind " << c.kind << ": " << describe(got);
    }
}

TEST(ResponseDecoder, AdReadingsFillTheirBoxAndMavByProtocolAndInputType)
{
    struct Case {
        std::int32_t kind;
        Bytes data;
        int inType;
        const char* box;
        const char* mav; // nullptr: MAV untouched
    };
    const Case cases[] = {
        // Protocol 1: offset binary around 32768.
        {11, {0x80, 0x00}, 9, "32768", "0.00mV"},
        {11, {0xC0, 0x00}, 8, "49152", "50.00mV"},
        {11, {0x00, 0x00}, 9, "0", "-100.00mV"},
        {11, {0xFF, 0xFF}, 8, "65535", "100.00mV"}, // 99.99695
        {11, {0xC0, 0x00}, 10, "49152", "0.500V"},
        {11, {0x40, 0x00}, 11, "16384", "-0.500V"},
        {11, {0xC0, 0x00}, 12, "49152", "1.000V"},
        {11, {0x40, 0x00}, 13, "16384", "-1.000V"},
        {11, {0xC0, 0x00}, 14, "49152", "10.000mA"},
        {11, {0x40, 0x00}, 15, "16384", "-10.000mA"},
        {11, {0xFF, 0xFF}, 16, "65535", "20.000mA"},
        {11, {0x00, 0x00}, 16, "0", "4.000mA"},
        // Exact decimal halves round away from zero.
        {11, {0x84, 0x00}, 9, "33792", "3.13mV"},   // 3.125
        {11, {0x7C, 0x00}, 8, "31744", "-3.13mV"},  // -3.125
        {11, {0x88, 0x00}, 10, "34816", "0.063V"},  // 0.0625
        {11, {0x78, 0x00}, 11, "30720", "-0.063V"}, // -0.0625
        // Protocol 2: unsigned, full or half scale.
        {20, {0x33, 0x33}, 8, "13107", "20.00mV"},
        {20, {0x7F, 0xFF}, 9, "32767", "100.00mV"},
        {20, {0x33, 0x33}, 10, "13107", "0.200V"},
        {20, {0x7F, 0xFF}, 11, "32767", "1.000V"},
        {20, {0x33, 0x33}, 12, "13107", "0.400V"},
        {20, {0x7F, 0xFF}, 13, "32767", "2.000V"},
        {20, {0x33, 0x33}, 14, "13107", "4.000mA"},
        {20, {0x7F, 0xFF}, 15, "32767", "20.000mA"},
        {20, {0x33, 0x33}, 16, "13107", "7.200mA"},
        {20, {0xFF, 0xFF}, 16, "65535", "20.000mA"},
        // Odd divisors put no reading on an exact half; the nearest ones each side.
        {20, {0x0F, 0xE9}, 8, "4073", "6.21mV"},    // 6.2149996...
        {20, {0x39, 0x68}, 11, "14696", "0.449V"},  // 0.4485000...
        // VORTAN: signed, fixed scale.
        {21, {0xEC, 0x78}, 9, "-5000", "-50.00mV"},
        {21, {0x13, 0x88}, 8, "5000", "50.00mV"},
        {21, {0x3A, 0x98}, 10, "15000", "1.500V"},
        {21, {0xF6, 0x3C}, 13, "-2500", "-0.250V"},
        {21, {0x30, 0x39}, 14, "12345", "12.345mA"},
        {21, {0xB1, 0xE0}, 15, "-20000", "-20.000mA"},
        {21, {0x4E, 0x20}, 16, "20000", "20.000mA"},
        {21, {0x00, 0x00}, 16, "0", "4.000mA"},
        {21, {0x7F, 0xF0}, 16, "32752", "开路"},
        {21, {0x7F, 0xFF}, 16, "32767", "短路"},
        {21, {0x7F, 0xF0}, 15, "32752", "32.752mA"},
        {21, {0xFF, 0xFF}, 10, "-1", "0.000V"},      // no "-0.000"
        // Exact decimal halves round away from zero.
        {21, {0x13, 0x8D}, 10, "5005", "0.501V"},
        {21, {0xEC, 0x73}, 12, "-5005", "-0.501V"},
        {21, {0x00, 0x05}, 11, "5", "0.001V"},
        {21, {0xFF, 0xFB}, 13, "-5", "-0.001V"},
        // Thermocouples and no selection leave MAV at "---".
        {11, {0x80, 0x00}, 0, "32768", nullptr},
        {20, {0x80, 0x00}, 7, "32768", nullptr},
        {21, {0x00, 0x10}, kNoType, "16", nullptr},
        {21, {0x7F, 0xF0}, kNoType, "32752", nullptr},
    };
    // Each AD kind writes its raw count to its own box.
    const std::map<std::int32_t, const char*> boxes{{11, "CH_data16Bit"}, {20, "CH_data16BitX2"}, {21, "CH_data16BitVORTAN"}};
    for (const auto& c : cases) {
        // The box update comes before MAV, and the comparison depends on that order.
        Updates expected{text(boxes.at(c.kind), c.box)};
        if (c.mav) expected.push_back(text("MAV", c.mav));
        const Updates got = decode(c.kind, reply(c.data), c.inType);
        EXPECT_EQ(got, expected) << "kind " << c.kind << " type " << c.inType << ": " << describe(got);
    }
}

// Each kind needs all its data bytes and both CRC bytes after them. For kind 12, the 19-byte reply
// (3 header, 14 data, 2 CRC) decodes. The 18 bytes with one data byte short do not, and neither do
// the 17 bytes without the CRC. Input type 9 makes the AD kinds produce updates as well.
TEST(ResponseDecoder, AReplyShortOfItsLastDataByteChangesNothing)
{
    // Data bytes each kind reads, counted from R3.
    const std::pair<std::int32_t, std::size_t> kinds[] = {
        {3, 2}, {4, 2}, {5, 2}, {6, 2}, {52, 2}, {18, 2}, {7, 2}, {8, 2}, {9, 2}, {19, 2}, {13, 2},
        {10, 2}, {14, 2}, {16, 2}, {50, 2}, {51, 2}, {17, 4}, {12, 14}, {11, 2}, {20, 2}, {21, 2},
    };
    for (const auto& [kind, dataBytes] : kinds) {
        const Bytes full(dataBytes, 0x00);
        // The full all-zero reply must produce updates, so the empty results below can come only
        // from the missing bytes.
        EXPECT_FALSE(decode(kind, reply(full), 9).empty()) << "kind " << kind;
        const Bytes missing(dataBytes - 1, 0x00);
        EXPECT_TRUE(decode(kind, reply(missing), 9).empty()) << "kind " << kind;
        // The CRC is not data: the bytes without it are too short as well.
        Bytes withoutCrc = reply(full);
        withoutCrc.resize(withoutCrc.size() - 2);
        EXPECT_TRUE(decode(kind, withoutCrc, 9).empty()) << "kind " << kind;
    }
    EXPECT_TRUE(decode(3, Bytes{}, kNoType).empty());
}
