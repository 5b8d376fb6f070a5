/*
 * Records which module the overview's table came from and checks later lines against it. bind
 * stores the line and ID after a full read, moved follows a written station address, and refusal
 * and changeTo compare the stored line with the current one.
 */
#include "tools/overview/ModuleBinding.h"

namespace velt::overview {

std::string lineName(const ModuleLine& line)
{
    return "COM" + std::to_string(line.port) + " 站 " + std::to_string(line.station);
}

void ModuleBinding::bind(const ModuleLine& line, std::uint16_t id)
{
    line_ = line;
    id_ = id;
    current_ = true;
}

void ModuleBinding::moved(int station)
{
    if (line_) line_->station = station;
}

std::string ModuleBinding::name() const
{
    if (!line_) return "";
    // Only bind sets line_, and it sets id_ at the same time, so id_ is present whenever line_ is.
    return lineName(*line_) + " (ID " + std::to_string(*id_) + ")";
}

std::string ModuleBinding::changeTo(const ModuleLine& now) const
{
    if (!line_) return "";
    std::string text;
    // Parts are joined with a full-width comma, with none before the first part.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "，") + part; };
    if (line_->port != now.port || line_->station != now.station) add(lineName(*line_) + " → " + lineName(now));
    if (line_->baud != now.baud) add("波特率 " + std::to_string(line_->baud) + " → " + std::to_string(now.baud));
    if (line_->lineMode != now.lineMode) add("校验位/停止位已改变");
    return text;
}

std::optional<std::string> ModuleBinding::refusal(const std::optional<ModuleLine>& now) const
{
    if (!line_) return std::string("表格尚未读取模块，请先全部读取");
    // Writing needs both an unbroken read since bind and a line equal in port, baud, line mode and
    // station. A failed read or any difference gives the refusal text.
    if (current_ && now && *now == *line_) return std::nullopt;
    return "表格属于 " + name() + "，请先全部读取";
}

} // namespace velt::overview
