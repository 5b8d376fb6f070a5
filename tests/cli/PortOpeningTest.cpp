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

// A command builds its map for the ports it names: each name opens the
// device it opens in the map of everything, and the system's devices are
// listed only for a COMn that the settings do not name.
TEST(PortOpening, TheSystemsDevicesAreListedOnlyForACOMnWithoutAnEntry)
{
    const std::map<int, std::string> entries{{3, "/dev/ttyUSB1"}, {9, "tcp://10.0.0.7:502"}, {5, ""}};
    const std::vector<serial::PortDevice> present{{"/dev/ttyUSB0", {}, {}, {}, {}}, {"/dev/ttyUSB1", {}, {}, {}, {}},
                                                  {"/dev/ttyACM0", {}, {}, {}, {}}};
    const struct {
        std::vector<std::string> names;
        bool listed;
    } cases[] = {
        {{"tcp://10.0.0.7"}, false},
        {{"rtu+tcp://gw:4001"}, false},
        {{"/dev/ttyUSB0"}, false},
        {{"ind/a/m"}, false},
        {{"COM3"}, false},
        {{"com9"}, false},
        {{"COM1"}, true},
        {{"COM5"}, true}, // an empty entry is none
        {{"COM7"}, true}, // and nothing there, as in the whole map
        {{"/dev/ttyACM0", "COM2"}, true},
    };
    for (const auto& c : cases) {
        int listings = 0;
        serial::PortMap map = serial::PortMap::forPorts(c.names, entries, [&] {
            ++listings;
            return present;
        });
        EXPECT_EQ(listings, c.listed ? 1 : 0) << c.names.front();
        serial::PortMap whole(entries, present);
        for (const auto& name : c.names) {
            const int number = *portNumberFor(name, map);
            EXPECT_EQ(map.devicePath(number), whole.devicePath(*portNumberFor(name, whole))) << name;
        }
    }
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
