#pragma once
// A batch's row as the window and its report show it: the same words in
// the table, the CSV's neighbour and the PDF, so an operator reading one
// recognises the other.

#include "record/CommissionRecord.h"

#include <string>
#include <vector>

namespace velt::batchwindow {

// "已验证", "不一致", "无应答", "模块拒绝", "已中断", "跳过", "进行中"
std::string resultText(record::ModuleResult result);
bool isFailure(record::ModuleResult result);
// "10:32:05" from "2026-12-14T10:32:05+08:00"; the text itself when it is not such a time.
std::string clockOf(const std::string& isoTime);
// "1 → 17"
std::string stationsText(const record::ModuleRow& row);
// "66 / 0"
std::string countsText(const record::ModuleRow& row);
// "3.2"
std::string secondsText(double seconds);
// "6325", or "—" when the module never told its ID.
std::string idText(const record::ModuleRow& row);

struct BatchTotals {
    int done = 0;    // verified
    int failed = 0;  // anything that did not end verified or skipped
    int skipped = 0;
};
BatchTotals totalsOf(const std::vector<record::ModuleRow>& rows);

} // namespace velt::batchwindow
