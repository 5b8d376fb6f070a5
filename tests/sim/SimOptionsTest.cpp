// The simulated module's command line.

#include "sim/SimOptions.h"

#include <gtest/gtest.h>

using namespace velt::sim;

// Options are accepted both as "--name value" and "--name=value". The baud rate also sets the
// module's baud code, 6 for 19200, and the sensor's channel becomes zero-based: "8:open" is index
// 7. The seed is given to both the module and the session.
TEST(SimOptions, ReadsEveryOption)
{
    const auto parsed = ParseSimOptions({"--address", "17", "--baud=19200", "--pace", "--fault", "crc,every=2",
                                         "--fault=split:150", "--sensor", "8:open", "--seed", "9", "--device",
                                         "/tmp/x", "--verbose"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SimOptions& o = *parsed.options;
    EXPECT_EQ(o.module.address, 17);
    EXPECT_EQ(o.session.baud, 19200);
    EXPECT_EQ(o.module.baudCode, 6);
    EXPECT_TRUE(o.session.pace);
    ASSERT_EQ(o.session.faults.size(), 2u);
    // "every=2" fills the third field; "split:150" fills the second and leaves the third at 1.
    EXPECT_EQ(o.session.faults[0], (FaultRule{FaultKind::BadCrc, 0, 2, 1.0}));
    EXPECT_EQ(o.session.faults[1], (FaultRule{FaultKind::Split, 150, 1, 1.0}));
    ASSERT_EQ(o.sensors.size(), 1u);
    EXPECT_EQ(o.sensors[0], (std::pair<int, SensorState>{7, SensorState::Open}));
    EXPECT_EQ(o.module.seed, 9u);
    EXPECT_EQ(o.session.seed, 9u);
    EXPECT_EQ(o.device, "/tmp/x");
    EXPECT_TRUE(o.verbose);
    EXPECT_FALSE(o.help);
    EXPECT_FALSE(o.strictLine);
    // --strict-line is taken beside --link, while the refusal table turns it down beside --device.
    EXPECT_TRUE(ParseSimOptions({"--strict-line", "--link", "/tmp/l"}).options->strictLine);
    EXPECT_FALSE(o.control);
    EXPECT_TRUE(ParseSimOptions({"--control"}).options->control);

    // With no arguments, the station address is 1 and the line runs at 9600.
    const auto defaults = ParseSimOptions({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->module.address, 1);
    EXPECT_EQ(defaults.options->session.baud, 9600);
    EXPECT_TRUE(ParseSimOptions({"--help"}).options->help);
}

// Each row must be refused with both no options and an error text. Rows cover addresses 0 and 255,
// a rate that is not in the list, flags given "=1", --link together with --device, --control
// beside --tcp, and a calibrator port above 65535.
TEST(SimOptions, RefusesWhatItCannotUse)
{
    const std::vector<std::vector<std::string>> table = {
        {"--address", "0"},    {"--address", "255"},  {"--address"},           {"--address", "x"},
        {"--baud", "9601"},    {"--baud", "0"},       {"--fault", "loud"},     {"--fault"},
        {"--sensor", "9:open"}, {"--sensor", "1:hot"}, {"--sensor", "1"},      {"--pace=1"},
        {"--device", ""},      {"--link", "/tmp/l", "--device", "/tmp/d"},    {"--seed", "-1"},
        {"--strict-line", "--device", "/tmp/d"}, {"--strict-line=1"},
        {"--control", "--tcp", "0"}, {"--control=1"},
        {"--calibrator"}, {"--calibrator", "x"}, {"--calibrator", "70000"},
        {"--channel-error", "9:1"}, {"--channel-error", "1"}, {"--channel-error", "1:a"}, {"--channel-error", "1:0:"},
        {"--what"},
    };
    // Only the first argument of a row is printed when it fails, so keep rows distinct by that
    // argument or by order.
    for (const auto& args : table) {
        const auto parsed = ParseSimOptions(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.error.empty()) << args[0];
    }
}

TEST(SimOptions, ReadsTheCalibratorAndThePlantedChannelErrors)
{
    const auto parsed = ParseSimOptions({"--calibrator", "0", "--channel-error", "3:-0.5", "--channel-error=8:0.2:1.01"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SimOptions& o = *parsed.options;
    ASSERT_TRUE(o.calibrator);
    EXPECT_EQ(o.calibrator->host, "127.0.0.1");
    EXPECT_EQ(o.calibrator->port, 0);
    ASSERT_EQ(o.channelErrors.size(), 2u);
    EXPECT_EQ(o.channelErrors[0].first, 2);
    EXPECT_DOUBLE_EQ(o.channelErrors[0].second.offset, -0.5);
    EXPECT_DOUBLE_EQ(o.channelErrors[0].second.gain, 1.0);
    EXPECT_EQ(o.channelErrors[1].first, 7);
    EXPECT_DOUBLE_EQ(o.channelErrors[1].second.offset, 0.2);
    EXPECT_DOUBLE_EQ(o.channelErrors[1].second.gain, 1.01);
    EXPECT_FALSE(o.calibratorPty);
    // Beside a gateway too: the calibrator has a port of its own.
    EXPECT_TRUE(ParseSimOptions({"--tcp", "0", "--calibrator", "[::1]:5025"}).options);
    // Or a pseudo-terminal, as its serial port.
    const auto pty = ParseSimOptions({"--calibrator", "pty"});
    // "pty" sets the pseudo-terminal flag and leaves the network calibrator empty; the two are
    // exclusive.
    ASSERT_TRUE(pty.options) << pty.error;
    EXPECT_TRUE(pty.options->calibratorPty);
    EXPECT_FALSE(pty.options->calibrator);
}
