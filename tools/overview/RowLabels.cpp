/*
 * Looks up a setting key's Chinese row name by a linear search of a fixed table of eighteen keys.
 * Any key not listed comes back unchanged as its own label.
 */
#include "RowLabels.h"

#include <utility>

namespace velt::overview {

std::string rowLabel(std::string_view key)
{
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"input-type", "输入类型"},   {"upper-limit", "上限"},      {"lower-limit", "下限"},
        {"offset", "满量程偏移值"},   {"error-output", "错误输出值"}, {"rate", "转换速率（SPS)"},
        {"display", "显示类型"},      {"record-mode", "记录方式"},  {"physical-value", "实时物理量值"},
        {"address", "站地址"},        {"baud", "波特率"},           {"stop-bits", "停止位"},
        {"parity", "校验"},           {"record-interval", "记录间隔（秒）"}, {"recording", "记录状态"},
        {"id", "ID"},                 {"temperature", "设备温度"},  {"clock", "设备时间"},
    };
    // The first exact match wins, so a duplicate key later in the table would never be reached.
    for (const auto& [k, label] : kLabels) {
        if (k == key) return std::string(label);
    }
    return std::string(key);
}

} // namespace velt::overview
