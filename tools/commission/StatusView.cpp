/*
 * Builds the status line's big text, detail and tone from three sources: the station's current
 * phase, a finished module's row, and the batch's summary. phaseView returns nullopt for the
 * phases after a module is finished, so the caller can leave that module's row view showing.
 * rowView and endView both describe unwritten items through undoneText and the module through
 * idOf. This keeps a failed module and a module cut off by a stop in the same words.
 */
#include "StatusView.h"

#include "tools/commission/RowTexts.h"

namespace velt::batchwindow {

using commission::Phase;
using record::ModuleResult;

namespace {

std::string idOf(const std::optional<std::uint16_t>& id)
{
    // Without an ID the texts name the generic "模块", e.g. "正在读取 模块".
    return id ? "ID " + std::to_string(*id) : std::string("模块");
}

std::string whyOf(const record::ModuleRow& row)
{
    switch (row.result) {
    case ModuleResult::Mismatch:
        // The count plus the first mismatch's setting. Three mismatches whose first setting is X
        // give "3 项回读不符（X）", and an empty list gives "0 项回读不符".
        return std::to_string(row.mismatches.size()) + " 项回读不符"
               + (row.mismatches.empty() ? std::string() : "（" + row.mismatches.front().setting + "）");
    case ModuleResult::NoReply: return "模块无应答";
    case ModuleResult::Exception: return "模块拒绝写入";
    case ModuleResult::Interrupted: return "已中断";
    // Verified, Skipped, InHand and Swapped fall back to the table's words.
    default: return resultText(row.result);
    }
}

} // namespace

std::optional<StatusView> phaseView(const commission::Status& status, const std::string& where)
{
    const std::string id = idOf(status.moduleId);
    // "第 2 个模块，" before what follows it, never dangling at the end.
    const std::string ordinal = status.number > 0 ? "第 " + std::to_string(status.number) + " 个模块" : "";
    const std::string number = ordinal.empty() ? "" : ordinal + "，";
    switch (status.phase) {
    case Phase::Idle: return StatusView{"未开始", "", Tone::Ended};
    case Phase::WaitingForModule:
        return StatusView{"等待模块…", where + " 站地址 " + std::to_string(status.station), Tone::Waiting};
    case Phase::AskingAboutRepeat: return StatusView{id + " 本批已做过", "等待确认", Tone::Working};
    case Phase::Reading: return StatusView{"正在读取 " + id, number + "站地址 " + std::to_string(status.station), Tone::Working};
    case Phase::Writing:
        return StatusView{"正在写入 " + std::to_string(status.step) + "/" + std::to_string(status.steps),
                          number + id, Tone::Working};
    case Phase::MovingLine: return StatusView{"正在跟随模块", number + id + " → 站地址 " + std::to_string(status.station), Tone::Working};
    // The bare ordinal is used here because it is the whole detail, so no comma may trail it.
    case Phase::Verifying: return StatusView{"正在校验 " + id, ordinal, Tone::Working};
    case Phase::WaitingForDeparture: return std::nullopt;
    case Phase::Ended: return std::nullopt;
    }
    // Reached only for a phase value outside the enumerators.
    return std::nullopt;
}

StatusView rowView(const record::ModuleRow& row)
{
    const std::string id = idOf(row.moduleId);
    if (row.result == ModuleResult::Verified)
        return StatusView{"完成 ✓ " + id + " → " + std::to_string(row.stationAfter),
                          "写入 " + std::to_string(row.written) + " 项，已校验（" + secondsText(row.seconds)
                              + " 秒）。请取下模块",
                          Tone::Done};
    if (row.result == ModuleResult::Skipped)
        return StatusView{"跳过 " + id, "本批已做过，未再写入。请取下模块", Tone::Waiting};
    // Any result other than Verified or Skipped is shown as a failure. The row's own detail is
    // appended after "。" only when it is non-empty.
    return StatusView{"失败 ✗ " + id + " " + whyOf(row),
                      undoneText(row) + (row.detail.empty() ? std::string() : "。" + row.detail), Tone::Failed};
}

std::string undoneText(const record::ModuleRow& row)
{
    return "已写入 " + std::to_string(row.written) + " 项，未写入 " + std::to_string(row.failed) + " 项";
}

StatusView endView(const commission::Summary& summary, const std::optional<record::ModuleRow>& cutOff)
{
    using commission::EndReason;
    std::string why;
    Tone tone = Tone::Ended;
    switch (summary.reason) {
    case EndReason::None:
    // An end with no reason reads the same as reaching the count.
    case EndReason::Count: why = "批量完成"; break;
    case EndReason::Stopped: why = "已停止"; break;
    case EndReason::PortLost: why = "串口已断开，批量已停止"; tone = Tone::Failed; break;
    case EndReason::RecordFailed: why = "记录失败，批量已停止"; tone = Tone::Failed; break;
    case EndReason::RangeUsedUp: why = "地址范围已用完，批量已停止"; tone = Tone::Failed; break;
    case EndReason::LineFailed: why = "串口未能跟随模块，批量已停止"; tone = Tone::Failed; break;
    }
    // Only a batch that reached its count with failures turns red. For example, done 3, failed 1,
    // skipped 0 gives "批量完成" in red. A stopped batch with failures stays plain.
    if (summary.failed > 0 && tone == Tone::Ended && summary.reason == EndReason::Count) tone = Tone::Failed;
    std::string detail = countersText(summary.done, summary.failed, summary.skipped);
    // The interrupted module's unwritten items follow the counters, so the operator sees what the
    // stop left undone.
    if (cutOff)
        detail += "。" + idOf(cutOff->moduleId) + " 未做完: " + undoneText(*cutOff)
                  + (cutOff->detail.empty() ? std::string() : "（" + cutOff->detail + "）");
    // The summary's own explanation always comes last.
    if (!summary.why.empty()) detail += "。" + summary.why;
    return StatusView{why, detail, tone};
}

std::string countersText(int done, int failed, int skipped)
{
    // Full-width spaces separate the three counts.
    return "完成 " + std::to_string(done) + "　失败 " + std::to_string(failed) + "　跳过 " + std::to_string(skipped);
}

} // namespace velt::batchwindow
