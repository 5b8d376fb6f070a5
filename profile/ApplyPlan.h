#pragma once
// What writing a profile to a module means, as plain data: the writes in
// their order, the settings left alone and why, the read-back comparison,
// and what was and was not written when the module stopped answering.

#include "protocol/ModuleSchema.h"

#include <optional>
#include <string>
#include <vector>

namespace velt::profile {

using protocol::schema::SettingValue;

// Station address and the module's own line settings: writing them can
// cut the tool off from the module, so they go only when asked, and last.
bool isLineSetting(const std::string& key);
// A profile's values that go to a module: its station address and line
// settings only when asked (includeLine). A profile from a module holds
// where that module talked, seldom where every module should go.
std::vector<SettingValue> valuesToWrite(std::vector<SettingValue> values, bool includeLine);

struct ApplyOptions {
    bool all = false;         // write every setting, also those already equal
    bool includeLine = false; // write the station address and line settings
};

struct ApplyPlan {
    std::vector<SettingValue> writes;    // in this order
    std::vector<SettingValue> unchanged; // equal on the module already
    std::vector<SettingValue> lineLeft;  // line settings left out (no --include-line)
};

// The module's values as read (nullopt when they were not read, as with
// --all, which needs no read before writing).
ApplyPlan planApply(const std::vector<SettingValue>& wanted, const std::vector<SettingValue>* moduleValues,
                    const ApplyOptions& options);

// The value of key/channel among values; nullptr when absent.
const SettingValue* findValue(const std::vector<SettingValue>& values, const std::string& key, int channel);

struct Mismatch {
    SettingValue expected;
    std::optional<std::uint16_t> actual; // nullopt: could not be read back
};

// Each expected value that the read-back lacks or holds differently.
std::vector<Mismatch> verify(const std::vector<SettingValue>& expected, const std::vector<SettingValue>& readBack);

// What an apply did. When the module stopped answering, failed names the
// write that got no good reply (it may or may not have taken effect) and
// notWritten the writes never sent.
struct ApplyReport {
    std::vector<SettingValue> written;
    std::optional<SettingValue> failed;
    std::string failure;
    bool refused = false; // the module answered failed with an exception: it did not take
    std::vector<SettingValue> notWritten;
};

// The report of a plan whose first `done` writes succeeded; failure is the
// error of write number done, empty when all went through.
ApplyReport reportOf(const ApplyPlan& plan, std::size_t done, const std::string& failure);

} // namespace velt::profile
