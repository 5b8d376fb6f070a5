/*
 * Interprets one control line for the simulator's modules. "leave" only clears the presence flag
 * and leaves the modules as they are. "arrive" rebuilds each module from its stored config with a
 * seed moved by the arrival count, then reads back each module's RandomId setting to build the
 * acknowledgement. absence turns the flag into the text a request meets.
 */
#include "BenchControl.h"

#include <charconv>

namespace velt::sim {

BenchControl::BenchControl(std::span<ModuleModel> modules, std::vector<ModuleConfig> configs)
    : modules_(modules), configs_(std::move(configs))
{
}

std::optional<std::string> BenchControl::absence(bool present)
{
    if (present) return std::nullopt;
    return "no module on the line (it left)";
}

std::string BenchControl::command(std::string_view line, const LocalTime& clockStart, std::uint64_t nowMs)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line == "leave") {
        present_ = false;
        return "left";
    }
    // "arrive" must stand alone or be followed by a space, so "arrived" is refused.
    if (line.substr(0, 6) != "arrive" || (line.size() > 6 && line[6] != ' ')) return "error: unknown command (leave, arrive [ID])";
    std::string_view arg = line.substr(std::min<std::size_t>(line.size(), 6));
    while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
    // Without an argument id stays 0, and that 0 goes into the first module's config.
    unsigned id = 0;
    if (!arg.empty()) {
        const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), id);
        if (ec != std::errc{} || end != arg.data() + arg.size() || id < 1 || id > 0xFFFF)
            return "error: the ID is a number 1..65535";
    }
    // Each arrival draws from a sequence of its own, so that IDs differ.
    ++arrivals_;
    // Only as many modules as there are configs are rebuilt.
    for (std::size_t i = 0; i < modules_.size() && i < configs_.size(); ++i) {
        ModuleConfig c = configs_[i];
        // The seed moves by 7919 for each arrival; the second arrival adds 15838.
        c.seed += 7919u * arrivals_;
        c.id = i == 0 ? static_cast<std::uint16_t>(id) : 0;
        modules_[i] = ModuleModel(c, clockStart, nowMs);
    }
    present_ = true;
    std::string ack = "arrived";
    const protocol::schema::Setting& s = protocol::schema::setting(protocol::schema::SettingId::RandomId);
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        std::vector<std::uint16_t> words;
        // The ID is read with the function the schema gives for RandomId: input registers for
        // 0x04, holding registers otherwise. A read that yields no word reports ID 0.
        if (s.readFunction == 0x04) (void)modules_[i].readInput(s.reg, 1, nowMs, words);
        else (void)modules_[i].readHolding(s.reg, 1, nowMs, words);
        ack += " ID " + std::to_string(words.empty() ? 0 : words[0]) + " at station " + std::to_string(modules_[i].address());
        if (i + 1 < modules_.size()) ack += ",";
    }
    return ack;
}

} // namespace velt::sim
