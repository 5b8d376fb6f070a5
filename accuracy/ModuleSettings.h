#pragma once
// The settings the test needs from a module and gives it, through jobs/:
// read by the schema's one reader, written by the one profile-writing job
// (only what differs, each write echoed, then read back).

#include "engine/TransactionEngine.h"
#include "profile/ApplyPlan.h"
#include "protocol/SettingsReader.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velt::jobs {
class ReadJob;
class ProfileWriteJob;
} // namespace velt::jobs

namespace velt::accuracy {

using protocol::schema::SettingValue;

class ModuleSettings {
public:
    ModuleSettings(engine::TransactionEngine& engine, std::uint8_t address);
    ~ModuleSettings();
    ModuleSettings(const ModuleSettings&) = delete;
    ModuleSettings& operator=(const ModuleSettings&) = delete;

    struct Read {
        std::vector<SettingValue> values;
        std::vector<SettingValue> unreadable;   // refused even one by one
        std::optional<engine::Failure> failure; // what ended it early
    };
    void read(std::vector<SettingValue> wanted, std::function<void(const Read&)> done);

    struct Written {
        std::vector<SettingValue> written;      // echoed (the cut one too: it may have taken)
        std::optional<engine::Failure> failure; // a write or the read-back that got no good answer
        std::vector<profile::Mismatch> mismatches;
        bool ok() const { return !failure && mismatches.empty(); }
    };
    // Writes wanted where moduleValues differ, and reads it all back.
    void write(const std::vector<SettingValue>& wanted, const std::vector<SettingValue>& moduleValues,
               std::function<void(const Written&)> done);
    // Ends the job in hand without its done; what it wrote so far.
    std::vector<SettingValue> stop();

private:
    engine::TransactionEngine& engine_;
    std::uint8_t address_;
    protocol::schema::BlockMemory blocks_;
    std::unique_ptr<jobs::ReadJob> readJob_;
    std::unique_ptr<jobs::ProfileWriteJob> writeJob_;
};

} // namespace velt::accuracy
