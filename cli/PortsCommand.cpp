/*
 * Adds the ports subcommand. It builds the port map from the system and the settings named by
 * kWindowSettingsName, then prints each numbered port beside its device, as a table or as JSON.
 */
#include "cli/Commands.h"

#include "cli/Output.h"
#include "cli/Table.h"
#include "serial/PortMap.h"

#include <QSettings>

namespace velt::cli {
namespace {

CommandResult runPorts(const Common& common)
{
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    const serial::PortMap map = serial::PortMap::fromSystem(settings);
    Table table{{"PORT", "DEVICE"}, {}};
    // Each map entry becomes one row whose port is named COMn; for example, entry 3 gives "COM3".
    for (const auto& [number, device] : map.entries()) table.rows.push_back({"COM" + std::to_string(number), device});
    print(common, table);
    return ExitCode::Ok;
}

} // namespace

void setupPorts(CLI::App& app, ParsedLine& line)
{
    auto* sub = app.add_subcommand("ports", "list the port numbers and the devices behind them");
    addJsonFlag(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common] { return runPorts(common); });
}

} // namespace velt::cli
