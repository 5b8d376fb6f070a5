#pragma once
// One function per subcommand. Each prints its result on stdout (a table,
// or JSON with --json) and returns how the command ends.

#include "cli/ExitCode.h"
#include "cli/Options.h"

#include <variant>

namespace velt::cli {

using CommandResult = Result<ExitCode, CommandFailure>;

CommandResult runPorts(const Common& common);
CommandResult runSettings(const Common& common);
CommandResult runGet(const Common& common, const GetArgs& args);
CommandResult runSet(const Common& common, const SetArgs& args);
CommandResult runRead(const Common& common, const ReadArgs& args);
CommandResult runDump(const Common& common, const DumpArgs& args);
CommandResult runApply(const Common& common, const ApplyArgs& args);
CommandResult runCommission(const Common& common, const CommissionArgs& args);
CommandResult runScan(const Common& common, const ScanArgs& args);
CommandResult runClockGet(const Common& common);
CommandResult runClockSync(const Common& common);
CommandResult runRecord(const Common& common, bool on);
CommandResult runRestart(const Common& common);
CommandResult runRecords(const RecordsArgs& args);

} // namespace velt::cli
