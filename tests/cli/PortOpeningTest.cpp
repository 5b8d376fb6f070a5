#include "cli/PortOpening.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(PortOpening, PortNamesAndDevicesGetNumbers)
{
    serial::PortMap map({{2, "/dev/ttyUSB0"}}, {});
    EXPECT_EQ(portNumberFor("COM7", map), 7);
    EXPECT_EQ(portNumberFor("com12", map), 12);
    EXPECT_EQ(portNumberFor("/dev/ttyUSB0", map), 2);
    EXPECT_EQ(portNumberFor("/tmp/sim", map), 3);
    EXPECT_EQ(map.devicePath(3), "/tmp/sim");
    EXPECT_EQ(portNumberFor("", map), std::nullopt);
    // A relative path is the one below the current directory, not one under /dev.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(portNumberFor("ind/a/m", map), 4);
    EXPECT_EQ(map.devicePath(4), here + "/ind/a/m");
    EXPECT_EQ(portNumberFor("./ind/a/../a/m", map), 4);
    EXPECT_EQ(devicePathFor("ttyUSB1"), "ttyUSB1");
}

OpenFailure failure(const char* port, const char* device, int code = 1)
{
    OpenFailure f;
    f.port = port;
    f.device = device;
    f.code = code;
    return f;
}

TEST(PortOpening, FailuresSayWhyInTheWindowsMeanings)
{
    OpenFailure refused = failure("COM1", "/dev/ttyUSB0");
    refused.permission = true;
    OpenFailure heldWithPid = refused; // a lock file's holder shows as in use, not as a permission problem
    heldWithPid.inUse = true;
    heldWithPid.holderPid = 4242;
    OpenFailure held = failure("COM1", "/dev/ttyUSB0");
    held.inUse = true;
    OpenFailure rate = failure("COM1", "/dev/ttyS0", 3);
    rate.baud = 43000;
    OpenFailure other = failure("COM2", "/dev/x");
    other.systemText = "No such file or directory";
    struct Case {
        OpenFailure failure;
        ExitCode code;
        std::string text;
    };
    const Case cases[] = {
        {failure("COM4", ""), ExitCode::Port, "cannot open COM4: no device is mapped to it (see 'velt4630 ports')"},
        {refused, ExitCode::Port,
         "cannot open COM1 (/dev/ttyUSB0): permission denied; add your user to the dialout group "
         "(sudo usermod -aG dialout $USER) and log in again"},
        {heldWithPid, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program (process 4242)"},
        {held, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program"},
        {rate, ExitCode::Usage, "cannot open COM1 (/dev/ttyS0): 43000 bit/s is not a rate the port supports"},
        {other, ExitCode::Port, "cannot open COM2 (/dev/x): No such file or directory"},
        {failure("COM2", "/dev/x", 2), ExitCode::Port, "cannot open COM2 (/dev/x): it is already open"},
        {failure("/dev/x", "/dev/x"), ExitCode::Port, "cannot open /dev/x"},
    };
    for (const auto& c : cases) {
        const CommandFailure f = describeOpenFailure(c.failure);
        EXPECT_EQ(f.code, c.code) << c.text;
        EXPECT_EQ(f.message, c.text);
    }
}

} // namespace
} // namespace velt::cli
