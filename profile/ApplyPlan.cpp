/*
 * Turns the wanted setting values into an ordered write plan, then compares read-back values and
 * describes a partly finished apply. planApply places each wanted value in one of three lists:
 * lineLeft (line settings not asked for), unchanged (already equal on the module, unless
 * options.all), or writes, with line settings moved after all other writes in kLineOrder rank.
 * verify matches expected values to read-back values by key and channel. reportOf splits the
 * plan's writes at the count that succeeded. None of these functions keeps state between calls.
 */
#include "profile/ApplyPlan.h"

#include <algorithm>
#include <array>

namespace velt::profile {
namespace {

// Line settings in writing order: the address last, since every request
// after it must use the new one.
constexpr std::array<std::string_view, 4> kLineOrder{"stop-bits", "parity", "baud", "address"};

// Gives the index of key in kLineOrder, or the array size (4) when key is not a line setting. For
// example, "baud" gives 2 and any other key gives 4.
int lineRank(const std::string& key)
{
    return static_cast<int>(std::find(kLineOrder.begin(), kLineOrder.end(), key) - kLineOrder.begin());
}

} // namespace

bool isLineSetting(const std::string& key)
{
    return lineRank(key) < static_cast<int>(kLineOrder.size());
}

std::vector<SettingValue> valuesToWrite(std::vector<SettingValue> values, bool includeLine)
{
    if (!includeLine) std::erase_if(values, [](const SettingValue& v) { return isLineSetting(v.key); });
    return values;
}

const SettingValue* findValue(const std::vector<SettingValue>& values, const std::string& key, int channel)
{
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const SettingValue& v) { return v.key == key && v.channel == channel; });
    // The pointer points into values and stays valid only while that vector is not changed.
    return it == values.end() ? nullptr : &*it;
}

ApplyPlan planApply(const std::vector<SettingValue>& wanted, const std::vector<SettingValue>* moduleValues,
                    const ApplyOptions& options)
{
    ApplyPlan plan;
    std::vector<SettingValue> line;
    for (const SettingValue& v : wanted) {
        if (isLineSetting(v.key) && !options.includeLine) {
            plan.lineLeft.push_back(v);
            continue;
        }
        // Without module values (nullptr), nothing counts as unchanged, so every value not put in
        // lineLeft is written.
        const SettingValue* current = moduleValues ? findValue(*moduleValues, v.key, v.channel) : nullptr;
        // options.all skips the equality test, so equal values are written again.
        if (!options.all && current && current->word == v.word) {
            plan.unchanged.push_back(v);
            continue;
        }
        (isLineSetting(v.key) ? line : plan.writes).push_back(v);
    }
    // stable_sort keeps the wanted order among values of equal rank, such as one key on several
    // channels. Appending afterwards puts every line setting after every ordinary write.
    std::stable_sort(line.begin(), line.end(), [](const SettingValue& a, const SettingValue& b) { return lineRank(a.key) < lineRank(b.key); });
    plan.writes.insert(plan.writes.end(), line.begin(), line.end());
    return plan;
}

std::vector<Mismatch> verify(const std::vector<SettingValue>& expected, const std::vector<SettingValue>& readBack)
{
    std::vector<Mismatch> out;
    for (const SettingValue& v : expected) {
        const SettingValue* got = findValue(readBack, v.key, v.channel);
        if (!got) out.push_back({v, std::nullopt});
        else if (got->word != v.word) out.push_back({v, got->word});
    }
    return out;
}

ApplyReport reportOf(const ApplyPlan& plan, std::size_t done, const std::string& failure)
{
    ApplyReport report;
    // A done count above the number of writes is clamped, so it gives a full report with no failed
    // entry.
    done = std::min(done, plan.writes.size());
    report.written.assign(plan.writes.begin(), plan.writes.begin() + static_cast<std::ptrdiff_t>(done));
    // For example, with done = 2 of 5 writes, written holds writes 0–1, failed is write 2 and
    // notWritten holds writes 3–4. refused stays false here.
    if (done < plan.writes.size()) {
        report.failed = plan.writes[done];
        report.failure = failure;
        report.notWritten.assign(plan.writes.begin() + static_cast<std::ptrdiff_t>(done) + 1, plan.writes.end());
    }
    return report;
}

} // namespace velt::profile
