/*
 * Tests how PortMap gives COM numbers to serial devices. Explicit entries keep their numbers.
 * Present devices take the free numbers in order: USB first, then ACM, then the rest. Calling
 * update keeps the numbers already given, and a pulled device's number is held for it. A link,
 * resolved by the given real-path function, counts as the device it points to. Also checks
 * tooltips, which devices count as virtual, how open refusals are classified and how lock files
 * are named.
 */
#include "serial/OpenRefusal.h"
#include "serial/PortMap.h"
#include "serial/SerialDriver.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace velt;
using namespace velt::serial;

namespace {

// Devices carry only a path, so their order and numbering depend on the path alone.
std::vector<PortDevice> devices(std::initializer_list<const char*> paths)
{
    std::vector<PortDevice> out;
    for (const char* p : paths) out.push_back(PortDevice{p, {}, {}, {}, {}});
    return out;
}

// Returns the whole number-to-path table, so each test compares the map as one value.
std::map<int, std::string> numbers(const PortMap& map)
{
    return map.entries();
}

// Links as a small table: by-id and socat names that point at ttyUSB*.
std::string fakeRealPath(const std::string& path)
{
    if (path == "/dev/serial/by-id/usb-FTDI_A1-if00-port0") return "/dev/ttyUSB0";
    if (path == "/tmp/link-to-usb1") return "/dev/ttyUSB1";
    return path;
}

} // namespace

TEST(PortMap, PresentDevicesTakeFreeNumbersUsbFirstThenAcmThenTheRest)
{
    // ttyUSB2 comes before ttyUSB10, so USB devices sort by the number in their name and not as
    // text.
    const PortMap map({}, devices({"/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyAMA0"}));
    EXPECT_EQ(map.devicePath(1), "/dev/ttyUSB2");
    EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB10");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyAMA0");
    EXPECT_EQ(map.devicePath(5), "/dev/ttyS0");
    EXPECT_EQ(map.devicePath(6), "");
}

TEST(PortMap, ExplicitEntriesWinAndTheirNumbersAndDevicesAreSkipped)
{
    // Numbers 0 and 101 are dropped while 1, 3 and 100 stay, and ttyUSB1 keeps only its explicit
    // number 3. With ttyUSB0 at 2 and ttyACM0 at 4, that makes five entries.
    const PortMap map({{1, "/tmp/link"}, {3, "/dev/ttyUSB1"}, {0, "/dev/bad"}, {100, "/dev/ttyS9"}, {101, "/dev/bad"}},
                      devices({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
    EXPECT_EQ(map.devicePath(1), "/tmp/link");
    EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyUSB1");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(0), "");
    EXPECT_EQ(map.devicePath(100), "/dev/ttyS9"); // COM100, the last port, is kept
    EXPECT_EQ(map.entries().size(), 5u);
}

TEST(PortMap, AnExplicitLinkAndTheDeviceItResolvesToAreOnePort)
{
    // fakeRealPath resolves the two links to ttyUSB0 and ttyUSB1, so those devices take no free
    // number and only ttyACM0 is given COM1.
    const PortMap map({{5, "/dev/serial/by-id/usb-FTDI_A1-if00-port0"}, {7, "/tmp/link-to-usb1"}},
                      devices({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}), fakeRealPath);
    EXPECT_EQ(numbers(map), (std::map<int, std::string>{
                                {1, "/dev/ttyACM0"}, {5, "/dev/serial/by-id/usb-FTDI_A1-if00-port0"}, {7, "/tmp/link-to-usb1"}}));
}

TEST(PortMap, ReadingAgainKeepsGivenNumbersAndGivesNewDevicesFreeOnes)
{
    PortMap map({{2, "/tmp/sim"}}, devices({"/dev/ttyUSB1", "/dev/ttyS0"}));
    EXPECT_EQ(numbers(map), (std::map<int, std::string>{{1, "/dev/ttyUSB1"}, {2, "/tmp/sim"}, {3, "/dev/ttyS0"}}));

    // ttyUSB0 arrives: it would sort first, but the numbers given stay.
    map.update({{2, "/tmp/sim"}}, devices({"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0"}));
    EXPECT_EQ(numbers(map),
              (std::map<int, std::string>{{1, "/dev/ttyUSB1"}, {2, "/tmp/sim"}, {3, "/dev/ttyS0"}, {4, "/dev/ttyUSB0"}}));

    // ttyUSB1 is pulled: it leaves the map, and its number waits for it.
    map.update({{2, "/tmp/sim"}}, devices({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"}));
    EXPECT_EQ(numbers(map),
              (std::map<int, std::string>{{2, "/tmp/sim"}, {3, "/dev/ttyS0"}, {4, "/dev/ttyUSB0"}, {5, "/dev/ttyACM0"}}));
    // COM1 stays empty and is not handed to ttyACM0, which took the next free number, 5.
    EXPECT_EQ(map.devicePath(1), "");

    // Plugged back in, it has COM1 again.
    map.update({{2, "/tmp/sim"}}, devices({"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyACM0"}));
    EXPECT_EQ(map.devicePath(1), "/dev/ttyUSB1");
    EXPECT_EQ(map.devicePath(5), "/dev/ttyACM0");

    // An explicit entry added for a device takes it from its old number.
    map.update({{2, "/tmp/sim"}, {9, "/dev/ttyS0"}}, devices({"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0"}));
    // ttyS0 moves to 9, and number 3 is left empty, so the device does not hold two numbers.
    EXPECT_EQ(map.devicePath(3), "");
    EXPECT_EQ(map.devicePath(9), "/dev/ttyS0");
}

TEST(PortMap, AnOverrideLastsForTheRunAndSurvivesReading)
{
    PortMap map({}, devices({"/dev/ttyUSB0"}));
    // The override replaces the device that holds COM1. It stays in force through update, while
    // the new ttyUSB1 takes 2.
    map.setOverride(1, "/tmp/sim");
    EXPECT_EQ(map.devicePath(1), "/tmp/sim");
    map.update({}, devices({"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(map.devicePath(1), "/tmp/sim");
    EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB1");
}

TEST(PortMap, TooltipsNameTheAdapterThenThePath)
{
    const PortDevice ftdi{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A1", "/dev/serial/by-id/usb-FTDI_A1-if00-port0"};
    const PortDevice bare{"/dev/ttyS0", {}, {}, {}, {}};
    const PortMap map({{5, "/dev/serial/by-id/usb-FTDI_A1-if00-port0"}, {6, "/tmp/elsewhere"}},
                      {ftdi, bare, PortDevice{"/dev/ttyUSB1", "CP2102", {}, "0001", {}}}, fakeRealPath);
    // The lines are product, maker, serial, the link, then the device path. Empty fields are left
    // out, as the CP2102 tooltip shows with no maker or link.
    EXPECT_EQ(map.tooltip(5), "FT232R USB UART\nFTDI\nA1\n/dev/serial/by-id/usb-FTDI_A1-if00-port0\n/dev/ttyUSB0");
    EXPECT_EQ(map.tooltip(1), "CP2102\n0001\n/dev/ttyUSB1");
    EXPECT_EQ(map.tooltip(2), "/dev/ttyS0");
    EXPECT_EQ(map.tooltip(6), "/tmp/elsewhere"); // not a present device
    EXPECT_EQ(map.tooltip(7), "");
}

TEST(PortMap, OnlyPseudoTerminalsCountAsVirtual)
{
    // /dev/null exists but is not a pseudo-terminal, and a missing path is not virtual.
    EXPECT_FALSE(SerialDriver::isVirtualDevice("/dev/null"));
    EXPECT_FALSE(SerialDriver::isVirtualDevice("/nonexistent"));
    EXPECT_TRUE(SerialDriver::isVirtualDevice("/dev/ptmx"));
}

TEST(PortHolder, RefusalsAreToldApart)
{
    struct Case {
        RefusalFacts facts;
        OpenRefusal expected;
    };
    // A known lock holder makes the refusal InUse whatever the two flags say. Without one, the
    // flags choose Other, PermissionDenied or InUse, as the rows show.
    const Case cases[] = {
        {{false, false, std::nullopt}, OpenRefusal::Other},            // e.g. no such device
        {{true, false, std::nullopt}, OpenRefusal::PermissionDenied},  // EACCES
        {{true, true, std::nullopt}, OpenRefusal::InUse},              // EBUSY, or root against a lock
        {{true, false, 4242}, OpenRefusal::InUse},                     // lock file names its holder
        {{false, true, 4242}, OpenRefusal::InUse},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(classifyRefusal(cases[i].facts), cases[i].expected) << "row " << i;
    // A path under /dev keeps only its base name. Any other path has its slashes turned into
    // underscores after the LCK.. prefix.
    EXPECT_EQ(lockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(lockFileName("/tmp/velt/a"), "LCK.._tmp_velt_a");
}
