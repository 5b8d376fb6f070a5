#include "cli/PortOpening.h"
#include "serial/cComm.h"

#include <cerrno>
#include <cstring>

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(PortOpening, PortNamesAndDevicesGetNumbers)
{
    // One entry, 2 for /dev/ttyUSB0, and no system devices; a device that already has an entry
    // gets that number back.
    serial::PortMap map({{2, "/dev/ttyUSB0"}}, {});
    EXPECT_EQ(portNumberFor("COM7", map), 7);
    EXPECT_EQ(portNumberFor("com12", map), 12);
    EXPECT_EQ(portNumberFor("/dev/ttyUSB0", map), 2);
    // A device with no entry is numbered on from the entries: /tmp/sim gets 3, and ind/a/m below
    // gets 4.
    EXPECT_EQ(portNumberFor("/tmp/sim", map), 3);
    EXPECT_EQ(map.devicePath(3), "/tmp/sim");
    // An empty name has no number.
    EXPECT_EQ(portNumberFor("", map), std::nullopt);
    // A relative path is the one below the current directory, not one under /dev.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(portNumberFor("ind/a/m", map), 4);
    EXPECT_EQ(map.devicePath(4), here + "/ind/a/m");
    // The path is normalised first, so this spelling is the same device as "ind/a/m" and keeps
    // number 4 instead of taking 5.
    EXPECT_EQ(portNumberFor("./ind/a/../a/m", map), 4);
}

// A bare name is the file of that name here when there is one, else the
// device under /dev; the name as given is what a message shows beside it.
TEST(PortOpening, ABareNameIsTheFileHereElseTheDeviceUnderDev)
{
    const auto here = std::filesystem::current_path();
    // The process id in the folder name keeps runs at the same time apart.
    const auto folder = std::filesystem::temp_directory_path() / ("velt-bare-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The working directory is process-wide, so it is put back at the end of the test.
    std::filesystem::current_path(folder);
    // A link named bench2 gives the current directory a file of that name.
    std::filesystem::create_symlink("/dev/null", folder / "bench2");
    EXPECT_EQ(devicePathFor("bench2"), (folder / "bench2").string());
    // No file ttyUSB1 exists here, so the name is taken as the device under /dev.
    EXPECT_EQ(devicePathFor("ttyUSB1"), "/dev/ttyUSB1");
    EXPECT_EQ(devicePathFor("COM3"), "COM3");
    EXPECT_EQ(devicePathFor("tcp://gw"), "tcp://gw");
    EXPECT_EQ(devicePathFor("/dev/ttyS0"), "/dev/ttyS0");
    serial::PortMap map({}, {});
    // A map resolves a bare name the same way devicePathFor does.
    EXPECT_EQ(map.devicePath(*portNumberFor("bench2", map)), (folder / "bench2").string());
    std::filesystem::current_path(here);
    std::filesystem::remove_all(folder);
}

// A command builds its map for the ports it names: each name opens the
// device it opens in the map of everything, and the system's devices are
// listed only for a COMn that the settings do not name.
TEST(PortOpening, TheSystemsDevicesAreListedOnlyForACOMnWithoutAnEntry)
{
    // Port 5 has an empty device, which counts as no entry at all.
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
        // The callback counts how often forPorts asks for the system's device list.
        serial::PortMap map = serial::PortMap::forPorts(c.names, entries, [&] {
            ++listings;
            return present;
        });
        // Only a COMn without a non-empty entry needs the list, and one listing serves all the
        // names, as in the two-name case that expects 1.
        EXPECT_EQ(listings, c.listed ? 1 : 0) << c.names.front();
        // The map of everything holds all entries and every present device; each name must open
        // the same device in both maps, even where the numbers differ.
        serial::PortMap whole(entries, present);
        for (const auto& name : c.names) {
            const int number = *portNumberFor(name, map);
            EXPECT_EQ(map.devicePath(number), whole.devicePath(*portNumberFor(name, whole))) << name;
        }
    }
}

// An OpenFailure with only its device and open code set; the code defaults to 1.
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
    other.reason = std::strerror(ENOENT);
    serial::OpenFailure bare = failure("/dev/bench2");
    bare.reason = std::strerror(ENOENT);
    serial::OpenFailure host = failure("/dev/10.0.0.7");
    host.reason = std::strerror(ENOENT);
    serial::OpenFailure tcpPort = failure("/dev/502");
    tcpPort.reason = std::strerror(ENOENT);
    serial::OpenFailure notSerial = failure("/dev/null");
    notSerial.reason = std::strerror(ENOTTY);
    serial::OpenFailure folder = failure("/tmp");
    folder.reason = std::strerror(EISDIR);
    struct Case {
        std::string port;
        serial::OpenFailure failure;
        ExitCode code;
        std::string text;
    };
    // Each case is the name as typed, the failure, and the expected code and text. The device
    // shows in parentheses only when it differs from the typed name, as "/dev/null" shows alone.
    // An empty device means nothing is mapped to the COMn. The no-file clause and the gateway hint
    // appear for bare names resolved under /dev. A rate the port refuses is a usage error rather
    // than a port error.
    const Case cases[] = {
        {"COM4", failure(""), ExitCode::Port, "cannot open COM4: no device is mapped to it (see 'velt4630 ports')"},
        {"COM1", refused, ExitCode::Port,
         "cannot open COM1 (/dev/ttyUSB0): permission denied; add your user to the dialout group "
         "(sudo usermod -aG dialout $USER) and log in again"},
        {"COM1", heldWithPid, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program (process 4242)"},
        {"COM1", held, ExitCode::Port, "cannot open COM1 (/dev/ttyUSB0): the port is in use by another program"},
        {"COM1", rate, ExitCode::Usage, "cannot open COM1 (/dev/ttyS0): 43000 bit/s is not a rate the port supports"},
        {"COM2", other, ExitCode::Port, "cannot open COM2 (/dev/x): no such device"},
        {"bench2", bare, ExitCode::Port, "cannot open bench2 (/dev/bench2): no such device, and no file bench2 in the current directory"},
        {"10.0.0.7", host, ExitCode::Port,
         "cannot open 10.0.0.7 (/dev/10.0.0.7): no such device, and no file 10.0.0.7 in the current directory; "
         "for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://10.0.0.7"},
        {"502", tcpPort, ExitCode::Port,
         "cannot open 502 (/dev/502): no such device, and no file 502 in the current directory; "
         "a number alone names no port; for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://HOST:502"},
        {"/dev/null", notSerial, ExitCode::Port, "cannot open /dev/null: not a serial device"},
        {"/tmp", folder, ExitCode::Port, "cannot open /tmp: a folder, not a serial device"},
        {"COM2", failure("/dev/x", serial::cComm::AlreadyOpen), ExitCode::Port, "cannot open COM2 (/dev/x): it is already open"},
        {"/dev/x", failure("/dev/x"), ExitCode::Port, "cannot open /dev/x"},
    };
    for (const auto& c : cases) {
        // Code and message are checked separately, so a wrong code still names its case through
        // the expected text.
        const CommandFailure f = describeOpenFailure(c.port, c.failure);
        EXPECT_EQ(f.code, c.code) << c.text;
        EXPECT_EQ(f.message, c.text);
    }
}

TEST(PortOpening, WordsThatReadAsANetworkAddressGetTheGatewayHint)
{
    for (const char* host : {"10.0.0.7", "10.0.0.7:502", "gw-3:4001", "[fd00::7]:502", "gw.example.com", "localhost"})
        EXPECT_EQ(gatewayHint(host), "for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://" + std::string(host)) << host;
    // A bare number gets the wording that a number alone names no port instead of an example.
    EXPECT_NE(gatewayHint("33869").find("a number alone names no port"), std::string::npos);
    // Device names, relative paths, file names and the bare word "tcp" get no hint.
    for (const char* device : {"ttyUSB0", "/dev/ttyUSB0", "COM3", "./sim", "bench2", "module5.json", "tcp"})
        EXPECT_EQ(gatewayHint(device), "") << device;
}

} // namespace
} // namespace velt::cli
