#pragma once
// What the large status line says, and in which colour: the batch's phase
// while a module is in hand, the module's result until it is taken off,
// the batch's end with what it left undone. Plain code; the window only
// paints it.

#include "commission/BatchStation.h"
#include "record/CommissionRecord.h"

#include <optional>
#include <string>

namespace velt::batchwindow {

enum class Tone {
    Waiting, // grey-blue: nothing in hand
    Working, // amber: a module in hand
    Done,    // green
    Failed,  // red
    Ended,   // plain: the batch is over
};

struct StatusView {
    std::string big;    // "正在写入 12/66"
    std::string detail; // the smaller line under it
    Tone tone = Tone::Waiting;
};

// The phase; nullopt where the last module's result should stay up (it is
// being taken off the bench).
std::optional<StatusView> phaseView(const commission::Status& status, const std::string& where);
// A finished module: "完成 ✓ ID 6325 → 17", "失败 ✗ ID 6325 无应答", ...
StatusView rowView(const record::ModuleRow& row);
// What a module left undone, in the window's words: "已写入 12 项，未写入 54 项".
std::string undoneText(const record::ModuleRow& row);
// The batch's end; cutOff is the row a stop finished as interrupted, if any.
StatusView endView(const commission::Summary& summary, const std::optional<record::ModuleRow>& cutOff);
// "完成 3　失败 1　跳过 0"
std::string countersText(int done, int failed, int skipped);

} // namespace velt::batchwindow
