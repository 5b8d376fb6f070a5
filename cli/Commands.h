#pragma once
// One function per subcommand. Each prints its result on stdout (a table,
// or JSON with --json) and returns how the command ends.

#include "cli/ExitCode.h"
#include "cli/Options.h"

#include <variant>

namespace velt::cli {

using Outcome = std::variant<ExitCode, Failure>;

Outcome runPorts(const Common& common);
Outcome runSettings(const Common& common);
Outcome runGet(const Common& common, const GetArgs& args);
Outcome runSet(const Common& common, const SetArgs& args);
Outcome runRead(const Common& common, const ReadArgs& args);
Outcome runDump(const Common& common, const DumpArgs& args);
Outcome runApply(const Common& common, const ApplyArgs& args);
Outcome runCommission(const Common& common, const CommissionArgs& args);
Outcome runScan(const Common& common, const ScanArgs& args);
Outcome runClockGet(const Common& common);
Outcome runClockSync(const Common& common);
Outcome runRecord(const Common& common, bool on);
Outcome runRestart(const Common& common);

} // namespace velt::cli
