/*
 * Turns a record::ModuleRow's fields into the display strings that the table, CSV and report
 * share. It also sorts a batch's rows into the done, failed and skipped counters.
 */
#include "RowTexts.h"

#include <cstdio>

namespace velt::batchwindow {

using record::ModuleResult;

std::string resultText(ModuleResult result)
{
    switch (result) {
    case ModuleResult::InHand: return "进行中";
    case ModuleResult::Verified: return "已验证";
    case ModuleResult::Mismatch: return "不一致";
    case ModuleResult::NoReply: return "无应答";
    case ModuleResult::Exception: return "模块拒绝";
    case ModuleResult::Interrupted: return "已中断";
    case ModuleResult::Skipped: return "跳过";
    case ModuleResult::Swapped: return "模块被调换";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

bool isFailure(ModuleResult result)
{
    // Swapped and InHand also count as failures.
    return result != ModuleResult::Verified && result != ModuleResult::Skipped;
}

std::string clockOf(const std::string& isoTime)
{
    const auto t = isoTime.find('T');
    // At least 8 characters must follow the 'T'. A text without 'T', or one ending "T10:32", is
    // returned unchanged.
    if (t == std::string::npos || isoTime.size() < t + 9) return isoTime;
    return isoTime.substr(t + 1, 8);
}

std::string stationsText(const record::ModuleRow& row)
{
    return std::to_string(row.stationBefore) + " → " + std::to_string(row.stationAfter);
}

std::string countsText(const record::ModuleRow& row)
{
    return std::to_string(row.written) + " / " + std::to_string(row.failed);
}

std::string secondsText(double seconds)
{
    char text[32];
    // One decimal place, so 3.14 gives "3.1".
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

std::string idText(const record::ModuleRow& row)
{
    return row.moduleId ? std::to_string(*row.moduleId) : std::string("—");
}

BatchTotals totalsOf(const std::vector<record::ModuleRow>& rows)
{
    BatchTotals totals;
    for (const record::ModuleRow& row : rows) {
        // Each row lands in exactly one counter: done when record::isDone says so, skipped only
        // for Skipped, and failed otherwise.
        if (record::isDone(row)) ++totals.done;
        else if (row.result == ModuleResult::Skipped) ++totals.skipped;
        else ++totals.failed;
    }
    return totals;
}

} // namespace velt::batchwindow
