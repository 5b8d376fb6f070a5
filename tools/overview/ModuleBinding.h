#pragma once
// Which module the overview's table belongs to: the one that 全部读取 read,
// named by its port, line settings, station address and ID. Edits and
// differences are taken against that module only; when the line has moved
// on, or a read failed, the table is out of date and nothing is written.

#include <cstdint>
#include <optional>
#include <string>

namespace velt::overview {

// Where a module is reached: the open port and its line settings, and the
// station address asked.
struct ModuleLine {
    int port = 0;
    long baud = 0;
    int lineMode = 0; // parity, data and stop bits
    int station = 0;
    bool operator==(const ModuleLine&) const = default;
};

class ModuleBinding {
public:
    // A read of every setting went through.
    void bind(const ModuleLine& line, std::uint16_t id);
    // A read failed: the table no longer shows the module's values.
    void readFailed() { current_ = false; }
    // The station address was written: the module is now reached there.
    void moved(int station);

    bool holdsModule() const { return line_.has_value(); }
    std::optional<std::uint16_t> id() const { return id_; }
    // "COM5 站 1 (ID 48879)"; "" before any read.
    std::string name() const;
    // Why the table cannot be written to the module on line now; nullopt
    // when it can.
    std::optional<std::string> refusal(const std::optional<ModuleLine>& now) const;
    // True when a read at now reads the same module as the table's (its ID
    // still to be checked).
    bool sameLine(const ModuleLine& now) const { return line_ && *line_ == now; }
    // What differs between the table's line and now: "COM1 站 1 → COM1 站 5",
    // "波特率 9600 → 19200", "校验位/停止位已改变"; "" when nothing does.
    std::string changeTo(const ModuleLine& now) const;

private:
    std::optional<ModuleLine> line_;
    std::optional<std::uint16_t> id_;
    bool current_ = false;
};

// "COM5 站 1".
std::string lineName(const ModuleLine& line);

} // namespace velt::overview
