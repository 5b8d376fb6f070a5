#include "cli/PortOpening.h"
#include "serial/cComm.h"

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

serial::OpenFailure failure(const char* device, int code = 1)
{
    serial::OpenFailure f;
    f.device = device;
    f.openCode = code;
    return f;
}

TEST(PortOpening, FailuresSayWhyInTheWindowsMeanings)
{
    serial::OpenFailure refused = failure("/dev/ttyUSB0");
    refused.permissionDenied = true;
    serial::OpenFailure heldWithPid = refused; // a lock file's holder shows as in use, not as a permission problem
    heldWithPid.holder = 4242;
    serial::OpenFailure held = failure("/dev/ttyUSB0");
    held.holder = 0;
    serial::OpenFailure rate = failure("/dev/ttyS0", serial::cComm::BaudNotSupported);
    rate.baud = 43000;
    serial::OpenFailure other = failure("/dev/x");
    other.reason = "No such file or directory";
    struct Case {
        std::string port;
        serial::OpenFailure failure;
        ExitCode code;
        std::string text;
    };
    const Case cases[] = {
        {"COM4", failure(""), ExitCode::Port, "cannot open COM4: no device is mapped to it (see 'velt4630 ports')"},
        {"COM1", refused, ExitCode::Port,
         "cannot open COM1 (/dev/ttyUSB0): permission denied; add your user to the dialout group "
         "(sudo usermod -aG dialout $USER) and log in again"},
        {"COM1", heldWithPid, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program (process 4242)"},
        {"COM1", held, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program"},
        {"COM1", rate, ExitCode::Usage, "cannot open COM1 (/dev/ttyS0): 43000 bit/s is not a rate the port supports"},
        {"COM2", other, ExitCode::Port, "cannot open COM2 (/dev/x): No such file or directory"},
        {"COM2", failure("/dev/x", serial::cComm::AlreadyOpen), ExitCode::Port, "cannot open COM2 (/dev/x): it is already open"},
        {"/dev/x", failure("/dev/x"), ExitCode::Port, "cannot open /dev/x"},
    };
    for (const auto& c : cases) {
        const CommandFailure f = describeOpenFailure(c.port, c.failure);
        EXPECT_EQ(f.code, c.code) << c.text;
        EXPECT_EQ(f.message, c.text);
    }
}

} // namespace
} // namespace velt::cli
