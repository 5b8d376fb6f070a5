#pragma once
// Port numbers (1 is COM1) to device paths. On Windows port n is COMn. On
// Linux an explicit entry (settings section "Ports", key "COMn") always
// wins; the other numbers go, in order, to the serial devices the system
// reports present: USB adapters (ttyUSB*), then ACM devices (ttyACM*), then
// the rest (real UARTs and others), each group in numeric order of its
// names, skipping the numbers that explicit entries take.

#include <map>
#include <string>
#include <vector>

class QSettings;

namespace velt {

// Ports are counted COM1 to COM100.
inline constexpr int kMaxPorts = 100;

class PortMap {
public:
    PortMap() = default;
    PortMap(std::map<int, std::string> explicitEntries, std::vector<std::string> presentDevices);

    // Reads the explicit entries from the settings and the present devices
    // from the system.
    static PortMap fromSystem(QSettings& settings);

    // The device behind a port number; "" when none.
    std::string devicePath(int port) const;
    // Maps a port for this run only (demo mode); nothing is saved.
    void setOverride(int port, const std::string& device);
    const std::map<int, std::string>& entries() const { return map_; }

private:
    std::map<int, std::string> map_;
};

// The order in which present devices take the free numbers.
std::vector<std::string> orderPresentDevices(std::vector<std::string> devices);

} // namespace velt
