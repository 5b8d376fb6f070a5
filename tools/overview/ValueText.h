#pragma once
// The overview's words for values and for what a write job left undone.

#include "jobs/ModuleJobs.h"

#include <string>
#include <vector>

namespace velt::overview {

using protocol::schema::SettingValue;

// "CH3 上限 = 100" / "站地址 = 5": a value named for the user.
std::string describeValue(const SettingValue& value);
// Several, joined by "、"; "无" for none.
std::string describeValues(const std::vector<SettingValue>& values);
// What a write left: "已写入: …；未写入: …", the failed one named.
std::string describeReport(const profile::ApplyReport& report);
// A write job's failures as the window's monitor names them.
jobs::WriteWords writeWords();

} // namespace velt::overview
