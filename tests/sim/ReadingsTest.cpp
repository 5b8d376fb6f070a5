// Channel readings of the simulated module: they move, and the physical
// value and the three AD registers follow the channel's settings. The AD
// registers are read back with the tool's own conversion formulas, restated
// here, so module and tool cannot drift apart unseen.

#include "SimTestSupport.h"

#include "sim/InputTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velt;
using namespace velt::sim;
using velt::test::Ask;
using velt::test::Register;

namespace {

// Start time given to every fixture module.
const LocalTime kStart{2024, 2, 28, 12, 0, 0, 3};
// Channel indices in these tests are zero-based, so kCh names the third channel in every register
// offset below.
constexpr int kCh = 2; // CH3

// One analog input type: the code written to the channel's input-type register, the physical range
// low to high, and one conversion per way of reading the AD value.
struct Analog {
    std::uint8_t code;
    double low;
    double high;
    // The tool's formulas for protocol 1, protocol 2 and VORTAN.
    double (*p1)(double u);
    double (*p2)(double u);
    double (*vortan)(double s);
};

// Worked through for 0x22: p1 maps 32768 to 0 and 65536 to (6553600 - 3276800) / 32768 = 100, so
// protocol 1 reads offset binary. p2 maps 0 to 65535 straight onto 0 to 100, and on the signed
// types divides by 32767. The 4~20mA row maps 0 to 4 and full scale to 20 in all three ways. Tests
// below pick rows by index: [1] is 0x23 and [8] is 0x42.
const Analog kAnalog[] = {
    {0x22, 0, 100, [](double u) { return (u * 100 - 3276800) / 32768; }, [](double u) { return u * 100 / 65535; }, [](double s) { return s / 100; }},
    {0x23, -100, 100, [](double u) { return (u * 100 - 3276800) / 32768; }, [](double u) { return u * 100 / 32767; }, [](double s) { return s / 100; }},
    {0x26, 0, 1, [](double u) { return (u - 32768) / 32768; }, [](double u) { return u / 65535; }, [](double s) { return s / 10000; }},
    {0x27, -1, 1, [](double u) { return (u - 32768) / 32768; }, [](double u) { return u / 32767; }, [](double s) { return s / 10000; }},
    {0x28, 0, 2, [](double u) { return (u * 2 - 65536) / 32768; }, [](double u) { return u * 2 / 65535; }, [](double s) { return s / 10000; }},
    {0x29, -2, 2, [](double u) { return (u * 2 - 65536) / 32768; }, [](double u) { return u * 2 / 32767; }, [](double s) { return s / 10000; }},
    {0x40, 0, 20, [](double u) { return (u * 20 - 655360) / 32768; }, [](double u) { return u * 20 / 65535; }, [](double s) { return s / 1000; }},
    {0x41, -20, 20, [](double u) { return (u * 20 - 655360) / 32768; }, [](double u) { return u * 20 / 32767; }, [](double s) { return s / 1000; }},
    {0x42, 4, 20, [](double u) { return u * 16 / 65535 + 4; }, [](double u) { return u * 16 / 65535 + 4; }, [](double s) { return s * 16 / 20000 + 4; }},
};

// Every test gets a fresh module; now is the virtual time in milliseconds passed with each
// request.
class Readings : public ::testing::Test {
protected:
    std::string ask(const std::string& text) { return Ask(module, text, now); }
    // Builds a one-register read from station 1 with function 03, or the function given (04 for
    // protocol 2), address high byte first. An exception reply is too short for Register, which
    // then returns -99999.
    int read(std::uint16_t reg, bool isSigned = false, const char* fn = "03")
    {
        return Register(ask(std::string("01 ") + fn + " " + protocol::Hex2(reg >> 8) + " " + protocol::Hex2(reg) + " 00 01"), isSigned);
    }
    // Function 06 single write; the reply must echo the request, so a refused value fails here.
    // ASSERT_EQ only leaves this helper, not the calling test.
    void write(std::uint16_t reg, int value)
    {
        const std::string text = "01 06 " + protocol::Hex2(reg >> 8) + " " + protocol::Hex2(reg) + " " + protocol::Hex2(value >> 8) + " " + protocol::Hex2(value);
        ASSERT_EQ(ask(text), text);
    }
    ModuleModel module{ModuleConfig{}, kStart, 0};
    std::uint64_t now = 0;
};

} // namespace

// Each of the eight channels must change both its physical value and its AD value between 0 and 10
// s.
TEST_F(Readings, MoveOverTime)
{
    for (int ch = 0; ch < 8; ++ch) {
        now = 0;
        // Physical values are read signed since limits may be negative.
        const int physical = read(static_cast<std::uint16_t>(0x28 + ch), true);
        const int ad = read(static_cast<std::uint16_t>(ch));
        now = 10'000;
        EXPECT_NE(read(static_cast<std::uint16_t>(0x28 + ch), true), physical) << "CH" << ch + 1;
        EXPECT_NE(read(static_cast<std::uint16_t>(ch)), ad) << "CH" << ch + 1;
    }
}

// For every analog type, samples at 0, 7000, … 56000 ms (nine in all) convert the protocol 1,
// protocol 2 and VORTAN registers to units. They must lie in range and agree within 0.1 % of the
// span, for example 0.2 for the ±100 type.
TEST_F(Readings, AdRegistersFollowTheInputTypeAndAgreeWithEachOther)
{
    for (const auto& type : kAnalog) {
        write(0xDC + kCh, type.code);
        for (now = 0; now < 60'000; now += 7'000) {
            const double e1 = type.p1(read(kCh));
            const double e2 = type.p2(read(kCh, false, "04"));
            const double ev = type.vortan(read(0x190 + kCh, true));
            const double span = type.high - type.low;
            SCOPED_TRACE("type " + protocol::Hex2(type.code) + " at " + std::to_string(now) + " ms");
            EXPECT_GE(e1, type.low);
            EXPECT_LE(e1, type.high);
            EXPECT_NEAR(ev, e1, span * 0.001);
            // Protocol 2 has no sign: below zero it reads 0.
            EXPECT_NEAR(e2, std::max(e1, type.low < 0 ? 0.0 : type.low), span * 0.001);
        }
    }
}

// With lower limit -500 and upper 1500 the physical value is -500 + 2000 × fraction of the 4 to 20
// mA span. For example, 12 mA gives fraction 0.5 and reads 500; a full-scale offset of 400
// stretches the span to 2400, so it reads 700.
TEST_F(Readings, ThePhysicalValueFollowsLimitsAndFullScaleOffset)
{
    write(0xDC + kCh, 0x42); // 4~20mA
    // The cast turns -500 into 65036, whose bytes FE 0C are the two's complement the module reads
    // back signed.
    write(0x50 + kCh, static_cast<std::uint16_t>(-500));
    write(0x3C + kCh, 1500);
    for (now = 0; now < 60'000; now += 9'000) {
        // The current is taken from the VORTAN register with the 4~20mA row's formula, so the
        // expected value follows the signal actually present at each sample.
        const double mA = kAnalog[8].vortan(read(0x190 + kCh, true));
        const double fraction = (mA - 4) / 16;
        EXPECT_NEAR(read(0x28 + kCh, true), -500 + 2000 * fraction, 1.5) << now;

        // The offset is set and cleared within each iteration, so the first check of every sample
        // runs without it.
        write(0x2F8 + kCh, 400);
        EXPECT_NEAR(read(0x28 + kCh, true), -500 + 2400 * fraction, 1.5) << now;
        write(0x2F8 + kCh, 0);
    }
}

// Type J: the physical value is tenths of a degree and VORTAN is hundredths of a millivolt. About
// 0.052 mV per degree means 25 °C gives about 1.3 mV, and the AD register must match it on the
// ±100 scale of kAnalog[1].
TEST_F(Readings, AThermocoupleShowsItsTemperatureAndItsVoltage)
{
    write(0xDC + kCh, 0x11); // J
    const double celsius = read(0x28 + kCh, true) / 10.0;
    EXPECT_GT(celsius, 15.0);
    EXPECT_LT(celsius, 60.0);
    const double mV = read(0x190 + kCh, true) / 100.0;
    EXPECT_NEAR(mV, celsius * 0.052, 0.02);
    EXPECT_NEAR(kAnalog[1].p1(read(kCh)), mV, 0.01);
}

// Rate 0 stops conversion and the physical value shows the error output: -2048 by default, then
// whatever is written there. Rate 5 restarts conversion, and the live value differs from 123
// again.
TEST_F(Readings, AChannelInErrorShowsItsErrorOutputValue)
{
    write(0x258 + kCh, 0); // conversion off
    EXPECT_EQ(read(0x28 + kCh, true), -2048);
    write(0x5DC + kCh, 123);
    EXPECT_EQ(read(0x28 + kCh, true), 123);
    write(0x258 + kCh, 5);
    EXPECT_NE(read(0x28 + kCh, true), 123);

    write(0xDC + kCh, 0x42);
    // An open 4~20mA sensor also shows the error output, and VORTAN and AD read unsigned marks; a
    // short drives the AD to full scale.
    module.setSensor(kCh, SensorState::Open);
    EXPECT_EQ(read(0x28 + kCh, true), 123);
    EXPECT_EQ(read(0x190 + kCh), kVortanOpen);
    EXPECT_EQ(read(kCh), 0); // no loop current
    module.setSensor(kCh, SensorState::Short);
    EXPECT_EQ(read(0x190 + kCh), kVortanShort);
    EXPECT_EQ(read(kCh), 65535);
}

// Register 0x20 starts at 250 and must rise at every sample from 60 s in 300 s steps (six samples
// up to 1560 s), staying at or below 330.
TEST_F(Readings, TheInternalTemperatureWarmsUp)
{
    int last = read(0x20, true);
    EXPECT_EQ(last, 250);
    for (now = 60'000; now <= 1'800'000; now += 300'000) {
        const int t = read(0x20, true);
        EXPECT_GT(t, last);
        EXPECT_LE(t, 330);
        last = t;
    }
}
