/*
 * Keeps the commissioning rows in a vector whose 1-based positions serve as row ids, and keeps
 * claimed addresses in a set. A non-empty refusal makes begin and finish fail, while the address
 * calls and rows ignore it.
 */
#pragma once
// The commissioning record in memory: the rows as the batch left them, and
// addresses handed out, for tests of the batch without a database.

#include "record/CommissionRecord.h"

#include <set>
#include <string>
#include <vector>

namespace velt::test {

class MemoryCommissionStore : public record::CommissionStore {
public:
    Result<std::int64_t, std::string> begin(const record::ModuleRow& row) override
    {
        if (!refusal.empty()) return Unexpected(refusal);
        stored.push_back(row);
        // The first row gets id 1, the second id 2, and so on.
        stored.back().id = static_cast<std::int64_t>(stored.size());
        return stored.back().id;
    }
    Result<void, std::string> finish(const record::ModuleRow& row) override
    {
        if (!refusal.empty()) return Unexpected(refusal);
        // Id 0, negative ids and ids past the last row are refused.
        if (row.id < 1 || row.id > static_cast<std::int64_t>(stored.size())) return Unexpected(std::string("no such row"));
        stored[static_cast<std::size_t>(row.id - 1)] = row;
        return {};
    }
    Result<std::optional<int>, std::string> claimAddress(int from, int to, const std::string&) override
    {
        for (int a = from; a <= to; ++a) {
            // Returns the lowest free address in from..to. The range is inclusive, so 3..3 can
            // give 3. An empty or exhausted range gives an empty optional, not an error.
            if (handedOut.insert(a).second) return std::optional<int>(a);
        }
        return std::optional<int>();
    }
    Result<void, std::string> releaseAddress(int address, const std::string&) override
    {
        handedOut.erase(address);
        // Every release is logged, even one for an address that was never claimed.
        released.push_back(address);
        return {};
    }
    // Every stored row is returned, whatever the filter says.
    Result<std::vector<record::ModuleRow>, std::string> rows(const record::RowFilter&) override { return stored; }
    Result<std::vector<record::ModuleRow>, std::string> closeCutOff(const std::string&, const std::string&) override
    {
        ++cutOffChecks;
        std::vector<record::ModuleRow> closed;
        for (auto& r : stored) {
            // Only InHand rows are changed, in place. A second call therefore returns nothing.
            if (r.result != record::ModuleResult::InHand) continue;
            r.result = record::ModuleResult::Interrupted;
            r.detail = record::kCutOffDetail;
            closed.push_back(r);
        }
        return closed;
    }

    std::vector<record::ModuleRow> stored;
    std::set<int> handedOut;
    std::vector<int> released;
    std::string refusal; // the database's words when it refuses every call
    int cutOffChecks = 0;
};

} // namespace velt::test
