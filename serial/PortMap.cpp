/*
 * Builds the port-number-to-device map in layers, inside rebuild. Explicit entries come first.
 * Next come numbers given earlier this session to devices that are still present. New present
 * devices then fill the lowest free numbers in sorted order, and overrides go on top. given_
 * survives each update, which is what keeps a device's number. On Unix the helpers read the
 * settings, Qt's device list and /dev/serial/by-id; on Windows port n is simply "COMn".
 */
#include "PortMap.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

namespace velt::serial {
namespace {

int groupOf(const std::string& path)
{
    // If the path has no slash, find_last_of gives npos and npos + 1 is 0, so the whole string is
    // used as the name.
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
    // A tail longer than nine digits gets -1 so that stol cannot overflow; the text tail then
    // breaks ties. For example, "/dev/ttyUSB10" becomes (0, "/dev/ttyUSB", 10, "10").
    const long number = tail.empty() || tail.size() > 9 ? -1 : std::stol(tail);
    return {groupOf(path), stem, number, tail};
}

#ifndef Q_OS_WIN
std::map<int, std::string> explicitEntriesOf(QSettings& settings)
{
    std::map<int, std::string> entries;
    settings.beginGroup(QStringLiteral("Ports"));
    for (const QString& key : settings.childKeys()) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) continue;
        bool ok = false;
        // A key like "COM3" gives 3. A suffix that is not a number fails toInt and is skipped.
        // Numbers out of range are removed later, in update.
        const int n = key.mid(3).toInt(&ok);
        if (ok) entries[n] = settings.value(key).toString().toStdString();
    }
    settings.endGroup();
    return entries;
}

std::string realPathOf(const std::string& path)
{
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    // canonicalFilePath is empty when the path does not resolve, and then the path itself is used.
    return canonical.isEmpty() ? path : canonical.toStdString();
}

// /dev/serial/by-id links by the device they point to.
std::map<std::string, std::string> byIdLinks()
{
    std::map<std::string, std::string> links;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        links[realPathOf(link.absoluteFilePath().toStdString())] = link.absoluteFilePath().toStdString();
    return links;
}

std::vector<PortDevice> presentDevices()
{
    const auto links = byIdLinks();
    std::vector<PortDevice> present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortDevice d{info.systemLocation().toStdString(), info.description().toStdString(),
                     info.manufacturer().toStdString(), info.serialNumber().toStdString(), {}};
        if (const auto it = links.find(realPathOf(d.path)); it != links.end()) d.byId = it->second;
        present.push_back(std::move(d));
    }
    return present;
}
#endif

} // namespace

std::string portTooltip(const PortDevice& device)
{
    std::string text;
    for (const std::string* part : {&device.description, &device.manufacturer, &device.serialNumber, &device.byId}) {
        // Each part that is not empty goes on its own line, and the device path comes last with no
        // newline after it.
        if (!part->empty()) text += *part + '\n';
    }
    return text + device.path;
}

std::vector<std::string> orderPresentDevices(std::vector<std::string> devices)
{
    std::sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) { return sortKey(a) < sortKey(b); });
    // The stem plus the tail rebuild the whole string, so equal keys mean equal strings.
    // Duplicates are therefore adjacent after the sort, and unique removes them.
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

PortMap::PortMap(std::map<int, std::string> explicitEntries, std::vector<PortDevice> present, RealPath realPath)
    : realPath_(std::move(realPath))
{
    update(std::move(explicitEntries), std::move(present));
}

std::string PortMap::real(const std::string& path) const
{
    return realPath_ ? realPath_(path) : path;
}

void PortMap::update(std::map<int, std::string> explicitEntries, std::vector<PortDevice> present)
{
    explicit_ = std::move(explicitEntries);
    // Entries numbered outside 1 to kMaxPorts, or with an empty path, are dropped.
    std::erase_if(explicit_, [](const auto& e) { return e.first < 1 || e.first > kMaxPorts || e.second.empty(); });
    present_ = std::move(present);
    rebuild();
}

void PortMap::rebuild()
{
    std::set<std::string> claimed; // real devices behind explicit entries
    for (const auto& [port, path] : explicit_) claimed.insert(real(path));
    // A number given earlier goes when an explicit entry takes it or its device.
    std::erase_if(given_, [&](const auto& g) { return explicit_.count(g.first) || claimed.count(real(g.second)); });

    std::vector<std::string> paths;
    for (const PortDevice& d : present_) paths.push_back(d.path);
    map_ = explicit_;
    std::set<std::string> placed;
    for (const auto& [port, path] : given_) {
        // The number stays in given_ but is left out of map_, so it returns when the device is
        // present again.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) continue; // away for now
        map_[port] = path;
        placed.insert(path);
    }
    int next = 1;
    for (const auto& device : orderPresentDevices(std::move(paths))) {
        if (placed.count(device) || claimed.count(real(device))) continue;
        while (next <= kMaxPorts && (map_.count(next) || given_.count(next))) ++next;
        if (next > kMaxPorts) break;
        given_[next] = device;
        map_[next++] = device;
    }
    // Overrides are applied last, so they win over explicit entries and given numbers.
    for (const auto& [port, path] : overrides_) map_[port] = path;
}

std::optional<int> comPortNumber(std::string_view name)
{
    // The length must be 4 to 7: "COM" plus one to four digits. "com12" gives 12. "COM0" gives 0,
    // because no range is checked here.
    if (name.size() <= 3 || name.size() >= 8) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::nullopt;
    int number = 0;
    for (const char c : name.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

PortMap PortMap::forPorts(const std::vector<std::string>& names, std::map<int, std::string> explicitEntries,
                          const std::function<std::vector<PortDevice>()>& listPresent, RealPath realPath)
{
    PortMap map(std::move(explicitEntries), {}, std::move(realPath));
    // The listing is needed only if some name is a COMn with no explicit entry. Device paths and
    // network lines never trigger it.
    const bool listing = std::any_of(names.begin(), names.end(), [&map](const std::string& name) {
        const auto number = comPortNumber(name);
        return number && map.devicePath(*number).empty();
    });
    // The entries passed are the ones already filtered by the constructor's update.
    if (listing) map.update(map.explicit_, listPresent());
    return map;
}

PortMap PortMap::forPorts(const std::vector<std::string>& names, QSettings& settings)
{
#ifdef Q_OS_WIN
    Q_UNUSED(names);
    return fromSystem(settings); // COM1 to COM100, nothing listed
#else
    return forPorts(names, explicitEntriesOf(settings), presentDevices, realPathOf);
#endif
}

PortMap PortMap::fromSystem(QSettings& settings)
{
    PortMap map;
    map.rereadSystem(settings);
    return map;
}

void PortMap::rereadSystem(QSettings& settings)
{
#ifdef Q_OS_WIN
    Q_UNUSED(settings);
    std::map<int, std::string> com;
    // Every number from 1 to kMaxPorts maps to its COM name, and no devices are listed.
    for (int n = 1; n <= kMaxPorts; ++n) com[n] = "COM" + std::to_string(n);
    update(std::move(com), {});
#else
    // A map built by default has no resolver, so the real-path lookup is set up here before
    // devices are compared.
    if (!realPath_) realPath_ = realPathOf;
    update(explicitEntriesOf(settings), presentDevices());
#endif
}

std::string PortMap::devicePath(int port) const
{
    const auto it = map_.find(port);
    return it == map_.end() ? std::string() : it->second;
}

std::string PortMap::tooltip(int port) const
{
    const std::string path = devicePath(port);
    if (path.empty()) return {};
    const std::string device = real(path);
    for (const PortDevice& d : present_) {
        // Real paths are compared, so an explicit by-id entry finds the present ttyUSB device it
        // points to.
        if (real(d.path) != device) continue;
        PortDevice shown = d;
        // An explicit by-id entry names the adapter itself.
        if (path != d.path && shown.byId.empty()) shown.byId = path;
        return portTooltip(shown);
    }
    return path;
}

void PortMap::setOverride(int port, const std::string& device)
{
    // Stored so that later rebuilds apply it again. map_ is also set, so it holds at once without
    // a rebuild.
    overrides_[port] = device;
    map_[port] = device;
}

} // namespace velt::serial
