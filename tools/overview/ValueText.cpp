/*
 * Turns setting values and write outcomes into Chinese text for messages. It names single values
 * by channel and row label, joins lists of them, and reports what a profile write wrote, failed on
 * and left unwritten. partReport splits the job's ordered write list at lineFrom, so the ordinary
 * settings and the line settings are reported separately. writeFailureText picks refusal wording
 * for a device exception and line-failure wording for anything else.
 */
#include "ValueText.h"

#include "tools/common/FrameLog.h"
#include "tools/overview/RowLabels.h"

namespace velt::overview {

std::string describeValue(const SettingValue& value)
{
    const protocol::schema::Setting* s = protocol::schema::findSetting(value.key);
    std::string out;
    // Channel settings get a 1-based prefix, so channel 2 gives "CH3 ". Module settings and keys
    // the schema lacks get no prefix.
    if (s && s->scope == protocol::schema::Scope::Channel) out = "CH" + std::to_string(value.channel + 1) + " ";
    out += rowLabel(value.key) + " = ";
    // A key unknown to the schema shows its raw word in decimal.
    out += s ? protocol::schema::formatValue(*s, value.word) : std::to_string(value.word);
    return out;
}

std::string describeValues(const std::vector<SettingValue>& values)
{
    if (values.empty()) return "无";
    std::string out;
    for (const SettingValue& v : values) {
        if (!out.empty()) out += "、";
        out += describeValue(v);
    }
    return out;
}

std::string describeReport(const profile::ApplyReport& report)
{
    std::string out = "已写入: " + describeValues(report.written);
    // Only the non-refused branch marks the failed write's effect as unknown.
    if (report.failed && report.refused) {
        out += "；写入 " + describeValue(*report.failed) + " 时" + report.failure;
        out += "；未写入: " + describeValues(report.notWritten);
    } else if (report.failed) {
        out += "；写入中断: " + describeValue(*report.failed) + "（" + report.failure + "，是否生效未知）";
        out += "；未写入: " + describeValues(report.notWritten);
    }
    return out;
}

profile::ApplyReport partReport(const jobs::ProfileWriteJob& job, const jobs::ProfileWriteJob::Result& result,
                                std::string failure)
{
    const auto& writes = job.writes();
    // Where the job stopped decides the part. With 10 writes and lineFrom 7, confirmed 8 gives
    // written [7,8) and, if cut, notWritten [9,10). Confirmed 4 gives written [0,4) and notWritten
    // [5,7).
    const bool line = result.confirmed >= job.lineFrom();
    const std::size_t first = line ? job.lineFrom() : 0;
    const std::size_t last = line ? writes.size() : job.lineFrom();
    const auto at = [&](std::size_t i) { return writes.begin() + static_cast<std::ptrdiff_t>(i); };
    profile::ApplyReport report;
    report.written.assign(at(first), at(result.confirmed));
    if (result.cut) {
        report.failed = result.cut;
        report.failure = std::move(failure);
        report.refused = result.refused;
        // Starts one past confirmed, skipping the write reported as failed.
        report.notWritten.assign(at(result.confirmed + 1), at(last));
    }
    return report;
}

std::string writeFailureText(const engine::Failure& failure, int timeoutMs)
{
    return failure.kind == engine::ErrorKind::Exception ? tools::refusalText(failure.exceptionCode)
                                                         : tools::failureText(failure, timeoutMs);
}

} // namespace velt::overview
