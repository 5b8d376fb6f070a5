/*
 * Checks the three steps of applying wanted settings to a module. planApply sorts the wanted
 * values into writes, unchanged values and line settings left alone, using the module's current
 * values when they were read. verify compares expected values with what was read back. reportOf
 * splits a plan's writes at the one that failed. Values are matched by key and channel, and keys()
 * shows each one as name@channel-number.
 */
#include "profile/ApplyPlan.h"

#include <gtest/gtest.h>

namespace velt::profile {
namespace {

using Values = std::vector<SettingValue>;

// Channels show one-based, so channel 0 prints as @1.
std::vector<std::string> keys(const Values& values)
{
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(v.key + "@" + std::to_string(v.channel + 1));
    return out;
}

// Against kModule, three line settings differ (address, baud, stop-bits) and parity matches. Of
// the other settings, only input-type on channel 1 differs.
const Values kWanted{
    {"address", 0, 9}, {"baud", 0, 6}, {"record-interval", 0, 10}, {"parity", 0, 0}, {"stop-bits", 0, 2},
    {"input-type", 0, 0x10}, {"input-type", 1, 0x22}, {"upper-limit", 1, 1000},
};
const Values kModule{
    {"address", 0, 1}, {"baud", 0, 5}, {"record-interval", 0, 10}, {"parity", 0, 0}, {"stop-bits", 0, 0},
    {"input-type", 0, 0x10}, {"input-type", 1, 0x10}, {"upper-limit", 1, 1000},
};

TEST(ApplyPlan, WritesWhatDiffersAndLeavesLineSettingsUnlessAsked)
{
    struct Case {
        ApplyOptions options;
        bool readFirst;
        std::vector<std::string> writes, unchanged, lineLeft;
    };
    // By default the four line settings are left alone whether or not they differ. With all, every
    // other value is written, read or not. With includeLine, only differing line settings are
    // written, after the rest, and parity joins the unchanged list, which keeps kWanted's order.
    const Case cases[] = {
        {{}, true, {"input-type@2"}, {"record-interval@1", "input-type@1", "upper-limit@2"},
         {"address@1", "baud@1", "parity@1", "stop-bits@1"}},
        {{.all = true}, true, {"record-interval@1", "input-type@1", "input-type@2", "upper-limit@2"}, {},
         {"address@1", "baud@1", "parity@1", "stop-bits@1"}},
        {{.all = true}, false, {"record-interval@1", "input-type@1", "input-type@2", "upper-limit@2"}, {},
         {"address@1", "baud@1", "parity@1", "stop-bits@1"}},
        // Line settings last, in the documented order: stop bits, parity, baud, then the address.
        {{.includeLine = true}, true, {"input-type@2", "stop-bits@1", "baud@1", "address@1"},
         {"record-interval@1", "parity@1", "input-type@1", "upper-limit@2"}, {}},
        {{.all = true, .includeLine = true}, true,
         {"record-interval@1", "input-type@1", "input-type@2", "upper-limit@2", "stop-bits@1", "parity@1", "baud@1",
          "address@1"},
         {}, {}},
    };
    for (const auto& c : cases) {
        // A null pointer means the module was not read, as in the third case.
        const ApplyPlan plan = planApply(kWanted, c.readFirst ? &kModule : nullptr, c.options);
        EXPECT_EQ(keys(plan.writes), c.writes);
        EXPECT_EQ(keys(plan.unchanged), c.unchanged);
        EXPECT_EQ(keys(plan.lineLeft), c.lineLeft);
    }
}

TEST(ApplyPlan, VerifyListsEachMismatchAndWhatCouldNotBeRead)
{
    const Values readBack{{"input-type", 0, 0x10}, {"input-type", 1, 0x10}, {"upper-limit", 1, 1000}};
    // input-type on channel 0 matches and gives nothing. Channel 1 read 0x10 against 0x22. rate on
    // channel 4 was never read, so its actual value is empty. upper-limit was read but not
    // expected, and is ignored.
    const auto mismatches = verify({{"input-type", 0, 0x10}, {"input-type", 1, 0x22}, {"rate", 4, 3}}, readBack);
    ASSERT_EQ(mismatches.size(), 2u);
    EXPECT_EQ(mismatches[0].expected, (SettingValue{"input-type", 1, 0x22}));
    EXPECT_EQ(mismatches[0].actual, 0x10);
    EXPECT_EQ(mismatches[1].expected, (SettingValue{"rate", 4, 3}));
    EXPECT_EQ(mismatches[1].actual, std::nullopt);
}

TEST(ApplyPlan, ReportSaysWhichWritesWentWhichFailedAndWhichWereNeverSent)
{
    ApplyPlan plan;
    plan.writes = {{"rate", 0, 1}, {"rate", 1, 2}, {"rate", 2, 3}, {"rate", 3, 4}};
    // A count of 2 means the first two writes went and the third failed. written is rate@1 and
    // rate@2, failed is the channel-2 write, and only rate@4 is in notWritten; the failed write is
    // in neither list.
    const ApplyReport midway = reportOf(plan, 2, "no reply");
    EXPECT_EQ(keys(midway.written), (std::vector<std::string>{"rate@1", "rate@2"}));
    ASSERT_TRUE(midway.failed);
    EXPECT_EQ(midway.failed->channel, 2);
    EXPECT_EQ(midway.failure, "no reply");
    EXPECT_EQ(keys(midway.notWritten), (std::vector<std::string>{"rate@4"}));

    // A count equal to the number of writes means every write went, so nothing failed and nothing
    // is left.
    const ApplyReport whole = reportOf(plan, 4, "");
    EXPECT_EQ(whole.written.size(), 4u);
    EXPECT_FALSE(whole.failed);
    EXPECT_TRUE(whole.notWritten.empty());
}

} // namespace
} // namespace velt::profile
