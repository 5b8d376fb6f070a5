#include "PortMap.h"

#include <QSerialPortInfo>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace velt {
namespace {

int groupOf(const std::string& path)
{
    const auto name = path.substr(path.find_last_of('/') + 1);
    if (name.rfind("ttyUSB", 0) == 0) return 0;
    if (name.rfind("ttyACM", 0) == 0) return 1;
    return 2;
}

// "ttyUSB10" sorts as ("ttyUSB", 10), after ("ttyUSB", 2).
std::tuple<int, std::string, long, std::string> sortKey(const std::string& path)
{
    std::size_t digits = path.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(path[digits - 1]))) --digits;
    const std::string stem = path.substr(0, digits);
    const std::string tail = path.substr(digits);
    const long number = tail.empty() || tail.size() > 9 ? -1 : std::stol(tail);
    return {groupOf(path), stem, number, tail};
}

} // namespace

std::vector<std::string> orderPresentDevices(std::vector<std::string> devices)
{
    std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) { return sortKey(a) < sortKey(b); });
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

PortMap::PortMap(std::map<int, std::string> explicitEntries, std::vector<std::string> presentDevices)
    : map_(std::move(explicitEntries))
{
    std::erase_if(map_, [](const auto& e) { return e.first < 1 || e.first > kMaxPorts || e.second.empty(); });
    std::vector<std::string> taken;
    for (const auto& [port, path] : map_) taken.push_back(path);
    int next = 1;
    for (const auto& device : orderPresentDevices(std::move(presentDevices))) {
        if (std::find(taken.begin(), taken.end(), device) != taken.end()) continue;
        while (next <= kMaxPorts && map_.count(next)) ++next;
        if (next > kMaxPorts) break;
        map_[next++] = device;
    }
}

PortMap PortMap::fromSystem(QSettings& settings)
{
#ifdef Q_OS_WIN
    Q_UNUSED(settings);
    std::map<int, std::string> com;
    for (int n = 1; n <= kMaxPorts; ++n) com[n] = "COM" + std::to_string(n);
    return PortMap(std::move(com), {});
#else
    std::map<int, std::string> explicitEntries;
    settings.beginGroup(QStringLiteral("Ports"));
    for (const QString& key : settings.childKeys()) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        if (ok) explicitEntries[n] = settings.value(key).toString().toStdString();
    }
    settings.endGroup();
    std::vector<std::string> present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) present.push_back(info.systemLocation().toStdString());
    return PortMap(std::move(explicitEntries), std::move(present));
#endif
}

std::string PortMap::devicePath(int port) const
{
    const auto it = map_.find(port);
    return it == map_.end() ? std::string() : it->second;
}

void PortMap::setOverride(int port, const std::string& device)
{
    map_[port] = device;
}

} // namespace velt
