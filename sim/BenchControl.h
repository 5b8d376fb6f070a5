#pragma once
// Modules put on and taken off the line, as at a commissioning bench: the
// simulator's --control commands. "leave" makes the line's modules go
// silent; "arrive [ID]" puts new ones there, with factory settings and a
// new random ID (the first one's given), at the stations they started at.

#include "sim/ModuleModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt::sim {

class BenchControl {
public:
    BenchControl(std::span<ModuleModel> modules, std::vector<ModuleConfig> configs);

    // The acknowledgement of one command line ("left", "arrived ID 6325
    // at station 1"), or "error: ..." for a line that is no command.
    std::string command(std::string_view line, const LocalTime& clockStart, std::uint64_t nowMs);
    bool present() const { return present_; }
    // What a request meets while the modules are away.
    static std::optional<std::string> absence(bool present);

private:
    std::span<ModuleModel> modules_;
    std::vector<ModuleConfig> configs_;
    bool present_ = true;
    std::uint32_t arrivals_ = 0;
};

} // namespace velt::sim
