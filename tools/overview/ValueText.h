#pragma once
// The overview's words for values and for what a write job left undone.

#include "jobs/ProfileWriteJob.h"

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
// What a profile write left of the part it ended in, the ordinary settings
// or the line settings (the window asks about those apart), failure in words.
profile::ApplyReport partReport(const jobs::ProfileWriteJob& job, const jobs::ProfileWriteJob::Result& result,
                                std::string failure);
// A failed write as the window's monitor names it.
std::string writeFailureText(const engine::Failure& failure, int timeoutMs);

} // namespace velt::overview
