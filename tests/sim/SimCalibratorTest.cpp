// The simulated calibrator wired to the simulated module: what it sources
// is what the routed channel reads, through the input type's physics and a
// planted channel error; a command it cannot take leaves an error in its
// queue, as SCPI instruments do, and changes nothing.

#include "sim/SimCalibrator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velt;
using namespace velt::sim;

namespace {

// Fresh module: CH1-CH8 are K, J, T, N, 0~100mV, +-1V, 0~20mA, 4~20mA, limits 0.0 to 100.0.
struct Rig {
    std::vector<ModuleModel> modules{ModuleModel(ModuleConfig{}, {})};
    std::vector<std::string> log;
    SimCalibrator calibrator{modules, [this](const std::string& line) { log.push_back(line); }};

    void send(const std::vector<std::string>& lines)
    {
        for (const auto& l : lines) calibrator.command(l);
    }
    std::int16_t physical(int channel) { return modules[0].reading(channel - 1, 0).physical; }
};

TEST(SimCalibrator, TheRoutedChannelReadsWhatIsSourcedThroughItsInputType)
{
    const struct {
        const char* name;
        int channel;
        std::vector<std::string> commands;
        std::int16_t tenths;
    } cases[] = {
        {"12 mA on 4-20mA", 8, {"SOUR:CURR 0.012", "OUTP:STAT ON"}, 500},
        {"4 mA on 4-20mA", 8, {"SOUR:FUNC CURR", "SOUR:CURR 0.004", "OUTP ON"}, 0},
        {"15 mA on 0-20mA", 7, {"SOUR:CURR 0.015", "OUTP:STAT 1"}, 750},
        {"25 mV on 0-100mV", 5, {"SOUR:VOLT 0.025", "OUTP:STAT ON"}, 250},
        {"-0.5 V on +-1V", 6, {"SOUR:VOLT -0.5", "OUTP:STAT ON"}, 250},
        {"K at 300 °C", 1, {"SOUR:TC:TYPE K", "SOUR:TC:RJUN:MODE INT", "SOUR:TEMP 300", "OUTP:STAT ON"}, 3000},
        {"N at -20.5 °C", 4, {"SOUR:TC:TYPE n", "SOUR:TEMP -20.5", "OUTP:STAT ON"}, -205},
        // A reference of 0 °C set by hand, the module's terminals at 25 °C: it reads 25 °C high.
        {"K, reference 0 °C by hand",
         1,
         {"SOUR:TC:TYPE K", "SOUR:TC:RJUN:MODE MAN", "SOUR:TC:RJUN 0", "SOUR:TEMP 300", "OUTP:STAT ON"},
         3250},
        {"several on one line", 8, {":SOUR:FUNC CURR;:SOUR:CURR 0.016;:OUTP:STAT ON"}, 750},
        // A current into a voltage input is nothing to it.
        {"current on 0-100mV", 5, {"SOUR:CURR 0.012", "OUTP:STAT ON"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.send({"ROUT:CHAN " + std::to_string(c.channel)});
        rig.send(c.commands);
        EXPECT_EQ(rig.calibrator.command("SYST:ERR?"), "0,\"No error\"");
        EXPECT_EQ(rig.physical(c.channel), c.tenths);
    }
}

TEST(SimCalibrator, StandbyAndRoutingElsewhereLetTheChannelGo)
{
    Rig rig;
    rig.send({"ROUT:CHAN 8", "SOUR:CURR 0.012", "OUTP:STAT ON"});
    ASSERT_EQ(rig.physical(8), 500);
    EXPECT_EQ(rig.calibrator.command("OUTP:STAT?"), "1");

    // No current in the loop: the 4-20 mA input shows its error mark.
    rig.send({"OUTP:STAT OFF"});
    EXPECT_FALSE(rig.calibrator.outputOn());
    EXPECT_EQ(rig.physical(8), protocol::schema::kPhysicalValueError);

    rig.send({"OUTP:STAT ON", "ROUT:CHAN 7"});
    EXPECT_EQ(rig.physical(7), 600);
    const std::int16_t free = ModuleModel(ModuleConfig{}, {}).reading(7, 0).physical;
    EXPECT_EQ(rig.physical(8), free) << "CH8 follows its own signal again";
}

TEST(SimCalibrator, APlantedErrorShowsOnThePhysicalValue)
{
    Rig rig;
    rig.modules[0].setChannelError(7, {0.5, 1.01});
    rig.modules[0].setChannelError(0, {-1.5, 1.0});
    rig.send({"ROUT:CHAN 8", "SOUR:CURR 0.012", "OUTP:STAT ON"});
    EXPECT_EQ(rig.physical(8), 510); // 50.0 x 1.01 + 0.5
    rig.send({"ROUT:CHAN 1", "SOUR:TC:TYPE K", "SOUR:TEMP 200"});
    EXPECT_EQ(rig.physical(1), 1985);
}

TEST(SimCalibrator, ACommandItCannotTakeQueuesAnErrorAndChangesNothing)
{
    const struct {
        const char* command;
        const char* error;
    } cases[] = {
        {"SOUR:CURR 0.5", "-222,\"Data out of range\""}, {"SOUR:CURR twelve", "-224,\"Illegal parameter value\""},
        {"SOUR:CURR", "-109,\"Missing parameter\""},     {"SOUR:TC:TYPE X", "-224,\"Illegal parameter value\""},
        {"ROUT:CHAN 9", "-222,\"Data out of range\""},   {"OUT 12 MA", "-113,\"Undefined header\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Rig rig;
        rig.send({"ROUT:CHAN 8", "SOUR:CURR 0.012", "OUTP:STAT ON", c.command});
        EXPECT_EQ(rig.physical(8), 500);
        EXPECT_EQ(rig.calibrator.command("SYST:ERR?"), c.error);
        EXPECT_EQ(rig.calibrator.command("SYST:ERR?"), "0,\"No error\"");
    }
}

TEST(SimCalibrator, LogsEveryLineItGetsAndEveryAnswer)
{
    Rig rig;
    EXPECT_EQ(rig.calibrator.command("*IDN?").value_or("").rfind("velt4630-sim,calibrator,", 0), 0u);
    rig.send({"OUTP:STAT OFF"});
    rig.calibrator.command("*cls;syst:err?");
    ASSERT_EQ(rig.log.size(), 5u);
    EXPECT_EQ(rig.log[0], "calibrator RX *IDN?");
    EXPECT_EQ(rig.log[1].rfind("calibrator TX velt4630-sim,calibrator,", 0), 0u);
    EXPECT_EQ(rig.log[2], "calibrator RX OUTP:STAT OFF");
    EXPECT_EQ(rig.log[3], "calibrator RX *cls;syst:err?");
    EXPECT_EQ(rig.log[4], "calibrator TX 0,\"No error\"");
}

} // namespace
