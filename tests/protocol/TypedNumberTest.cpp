/*
 * These tests check the text-to-number helpers for typed values, and the two-way table between
 * input-type list indexes and type codes. roundScaled reads plain decimal text exactly, scales it
 * by a power of ten and rounds halves to even. wholeValue accepts only integral values.
 * hexDigitsByte and bcdByte pack digits into one byte.
 */
#include "protocol/InputTypes.h"
#include "protocol/TypedNumber.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velt;
using namespace velt::protocol;

// 0.35 at e1 is exactly 3.5 and rounds to 4; 0.25 gives 2 and 1.55 gives 16. Values past
// kTypedNumberLimit clamp to it, keeping their sign. Exponents, commas, inner spaces, and a second
// sign or point are refused.
TEST(TypedNumber, RoundScaledIsExactDecimalWithHalvesToEven)
{
    struct Case {
        const char* text;
        int tenPower;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"2.5", 0, 2}, {"3.5", 0, 4}, {"-2.5", 0, -2}, {"2.51", 0, 3}, {"2.50", 0, 2}, {"2.4999", 0, 2},
        {"+1.5", 0, 2}, {".5", 0, 0}, {"5.", 0, 5}, {" 12 ", 0, 12}, {"-0", 0, 0}, {"007", 0, 7},
        {"0.35", 1, 4}, {"0.25", 1, 2}, {"-12.8", 1, -128}, {"25.6", 1, 256}, {"1.55", 1, 16}, {"3", 1, 30},
        {"99999999999999999999", 0, kTypedNumberLimit}, {"-99999999999999999999.5", 1, -kTypedNumberLimit},
        {"", 0, std::nullopt}, {" ", 0, std::nullopt}, {".", 0, std::nullopt}, {"-", 0, std::nullopt},
        {"1e2", 0, std::nullopt}, {"1,5", 0, std::nullopt}, {"--1", 0, std::nullopt}, {"1-", 0, std::nullopt},
        {"1.2.3", 0, std::nullopt}, {"1 2", 0, std::nullopt}, {"abc", 0, std::nullopt}, {"inf", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(roundScaled(c.text, c.tenPower), c.expected) << c.text << " e" << c.tenPower;
}

TEST(TypedNumber, WholeValueRefusesFractions)
{
    EXPECT_EQ(wholeValue("7"), 7);
    EXPECT_EQ(wholeValue(" 7.00 "), 7);
    EXPECT_EQ(wholeValue("-3"), -3);
    EXPECT_EQ(wholeValue("7.5"), std::nullopt);
    EXPECT_EQ(wholeValue("7.01"), std::nullopt);
    EXPECT_EQ(wholeValue("x"), std::nullopt);
}

// hexDigitsByte skips spaces, stops at the first non-hex character and keeps the last two digits
// read, so "123" gives 0x23. bcdByte writes each decimal digit as a nibble.
TEST(TypedNumber, HexDigitsAndBcdBytes)
{
    EXPECT_EQ(hexDigitsByte("17"), 0x17);
    EXPECT_EQ(hexDigitsByte(" 2 4"), 0x24);
    EXPECT_EQ(hexDigitsByte("1x5"), 0x01);
    EXPECT_EQ(hexDigitsByte(""), 0x00);
    EXPECT_EQ(hexDigitsByte("ab"), 0xAB);
    EXPECT_EQ(hexDigitsByte("123"), 0x23);
    EXPECT_EQ(bcdByte(5), 0x05);
    EXPECT_EQ(bcdByte(20), 0x20);
    EXPECT_EQ(bcdByte(59), 0x59);
}

// Both directions look at the low eight bits only, so 0x100 acts as index 0 and 0x141 as code
// 0x41. A value outside the 17 entries, such as 0x24, returns false and leaves the output
// unchanged.
TEST(InputTypes, IndexAndCodeBothWays)
{
    const int codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x22,
                         0x23, 0x26, 0x27, 0x28, 0x29, 0x40, 0x41, 0x42};
    for (int index = 0; index < 17; ++index) {
        int code = -1;
        EXPECT_TRUE(ListIndex_to_type(index, code));
        EXPECT_EQ(code, codes[index]);
        int back = -1;
        EXPECT_TRUE(type_to_ListIndex(codes[index], back));
        EXPECT_EQ(back, index);
    }
    int out = 0x42;
    EXPECT_TRUE(ListIndex_to_type(0x100, out)) << "only the low 8 bits count";
    EXPECT_EQ(out, 0x10);
    EXPECT_TRUE(type_to_ListIndex(0x141, out));
    EXPECT_EQ(out, 15);

    out = 99;
    EXPECT_FALSE(ListIndex_to_type(17, out));
    EXPECT_FALSE(type_to_ListIndex(0x99, out));
    EXPECT_FALSE(type_to_ListIndex(0x24, out));
    EXPECT_EQ(out, 99) << "unknown values leave outData alone";
}
