#pragma once
// The one rule for a profile's station address and line settings, in apply
// and commission alike: written only when asked (--include-line; for
// commission's address also --assign-addresses), since a profile from dump
// holds where its model talked, seldom where every module should go, and a
// module moved by mistake is lost to whoever looks for it where it was.
// Before commission's first module, what each module will be left at.

#include "cli/Options.h"
#include "commission/BatchStation.h"
#include "protocol/ModuleSchema.h"

#include <optional>
#include <string>
#include <vector>

namespace velt::cli {

// Where a module found at `found` answers once the profile is written,
// and why, as lines for stderr:
//   each module found at station 1, 9600 8N1 on COM5 is left at
//     station 17-40: the next address of the range never handed out (--assign-addresses)
//     line 9600 8N1: kept; the profile's 19200 8E1 is written only with --include-line
std::string whereEachModuleGoes(const LineOptions& found, const std::vector<protocol::schema::SettingValue>& profile,
                                const std::optional<commission::AddressRange>& assign, bool includeLine);

} // namespace velt::cli
