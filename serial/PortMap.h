#pragma once
// Port numbers (1 is COM1) to device paths. On Windows port n is COMn. On
// Linux an explicit entry (settings section "Ports", key "COMn") always
// wins; the other numbers go, in order, to the serial devices the system
// reports present: USB adapters (ttyUSB*), then ACM devices (ttyACM*), then
// the rest (real UARTs and others), each group in numeric order of its
// names, skipping the numbers that explicit entries take.
//
// The map can be read again while the program runs: a number once given to
// a device stays with it for the session (also while it is unplugged), new
// devices take the lowest free numbers, and devices that went away leave
// the map. An explicit entry and a present device are one port when they
// resolve to the same real device (a /dev/serial/by-id link and its ttyUSB0).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace velt::serial {

// Ports are counted COM1 to COM100.
inline constexpr int kMaxPorts = 100;

// A serial device the system reports, with what names the adapter.
struct PortDevice {
    std::string path;         // /dev/ttyUSB0
    std::string description;  // the adapter's product text
    std::string manufacturer;
    std::string serialNumber;
    std::string byId;         // its /dev/serial/by-id link, if any
};

// The adapter in a few lines: description, maker, serial number, by-id
// name (those it has), then the device path.
std::string portTooltip(const PortDevice& device);

class PortMap {
public:
    // A path's real device (symlinks resolved); the path itself by default.
    using RealPath = std::function<std::string(const std::string&)>;

    PortMap() = default;
    PortMap(std::map<int, std::string> explicitEntries, std::vector<PortDevice> present, RealPath realPath = {});

    // Reads the explicit entries from the settings and the present devices
    // from the system.
    static PortMap fromSystem(QSettings& settings);
    // The map for opening the ports named ("COMn", a device path, a network
    // line), in which each resolves as in fromSystem's: the explicit
    // entries, and the present devices only when a COMn has no entry of
    // its own. Listing the system's devices costs some milliseconds and
    // hundreds of file system calls that a network line or a device path
    // never needs. listPresent is called at most once.
    static PortMap forPorts(const std::vector<std::string>& names, std::map<int, std::string> explicitEntries,
                            const std::function<std::vector<PortDevice>()>& listPresent, RealPath realPath = {});
    static PortMap forPorts(const std::vector<std::string>& names, QSettings& settings);
    // The same, keeping the numbers already given.
    void rereadSystem(QSettings& settings);
    // Takes the entries and devices as they are now, keeping the numbers
    // already given.
    void update(std::map<int, std::string> explicitEntries, std::vector<PortDevice> present);

    // The device behind a port number; "" when none.
    std::string devicePath(int port) const;
    // The port's tooltip: the adapter behind it, or the path alone.
    std::string tooltip(int port) const;
    // Maps a port for this run only (demo mode); nothing is saved.
    void setOverride(int port, const std::string& device);
    const std::map<int, std::string>& entries() const { return map_; }

private:
    std::string real(const std::string& path) const;
    void rebuild();

    RealPath realPath_;
    std::map<int, std::string> explicit_;
    std::map<int, std::string> overrides_;
    std::map<int, std::string> given_; // numbers given to devices this session
    std::vector<PortDevice> present_;
    std::map<int, std::string> map_;
};

// The number of a port named "COMn" (any case, up to four digits); nullopt
// for any other name.
std::optional<int> comPortNumber(std::string_view name);

// The order in which present devices take the free numbers.
std::vector<std::string> orderPresentDevices(std::vector<std::string> devices);

} // namespace velt::serial
