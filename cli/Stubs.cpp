// Commands that need the module schema and the transaction engine; they
// are wired once those are in.
#include "cli/Commands.h"

namespace velt::cli {
namespace {
Outcome notYet(const char* what)
{
    return Failure{ExitCode::Failure, std::string(what) + " is not available yet"};
}
} // namespace

Outcome runGet(const Common&, const GetArgs&) { return notYet("get"); }
Outcome runSet(const Common&, const SetArgs&) { return notYet("set"); }
Outcome runRead(const Common&, const ReadArgs&) { return notYet("read"); }
Outcome runDump(const Common&, const DumpArgs&) { return notYet("dump"); }
Outcome runApply(const Common&, const ApplyArgs&) { return notYet("apply"); }
Outcome runScan(const Common&, const ScanArgs&) { return notYet("scan"); }
Outcome runClockGet(const Common&) { return notYet("clock get"); }
Outcome runClockSync(const Common&) { return notYet("clock sync"); }
Outcome runRecord(const Common&, bool) { return notYet("record"); }
Outcome runRestart(const Common&) { return notYet("restart"); }

} // namespace velt::cli
