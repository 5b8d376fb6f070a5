/*
 * Maps each ModuleResult to its stored name and back through one table, so the two directions
 * agree.
 */
#include "record/CommissionRecord.h"

#include <array>
#include <utility>

namespace velt::record {

namespace {
// Adding a result means adding its row here, or resultName gives "unknown" and resultNamed nullopt
// for it.
constexpr std::array<std::pair<ModuleResult, const char*>, 8> kNames{{
    {ModuleResult::InHand, "in-hand"},
    {ModuleResult::Verified, "verified"},
    {ModuleResult::Mismatch, "mismatch"},
    {ModuleResult::NoReply, "no-reply"},
    {ModuleResult::Exception, "exception"},
    {ModuleResult::Interrupted, "interrupted"},
    {ModuleResult::Skipped, "skipped"},
    {ModuleResult::Swapped, "swapped"},
}};
} // namespace

std::string resultName(ModuleResult result)
{
    for (const auto& [value, name] : kNames) {
        if (value == result)
            return name;
    }
    // A value with no row gets "unknown", which resultNamed does not read back.
    return "unknown";
}

std::optional<ModuleResult> resultNamed(const std::string& name)
{
    for (const auto& [value, text] : kNames) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

} // namespace velt::record
