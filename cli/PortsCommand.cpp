#include "cli/Commands.h"

#include "cli/Output.h"
#include "cli/Table.h"
#include "serial/PortMap.h"

#include <QSettings>

namespace velt::cli {

CommandResult runPorts(const Common& common)
{
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    const serial::PortMap map = serial::PortMap::fromSystem(settings);
    Table table{{"PORT", "DEVICE"}, {}};
    for (const auto& [number, device] : map.entries()) table.rows.push_back({"COM" + std::to_string(number), device});
    print(common, table);
    return ExitCode::Ok;
}

} // namespace velt::cli
