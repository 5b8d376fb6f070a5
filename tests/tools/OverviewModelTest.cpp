// The overview's cells as plain data: rows, states, edits, changes, the
// read-back after a write, and profiles loaded and saved.

#include "tools/overview/ModuleBinding.h"
#include "tools/overview/OverviewModel.h"

#include <gtest/gtest.h>

namespace velt::test {

using overview::CellState;
using overview::OverviewModel;
using protocol::schema::SettingValue;

TEST(OverviewModel, RowsAreTheChannelSettingsTheLiveValueAndTheModuleSettings)
{
    OverviewModel model;
    std::vector<std::string> channel, module;
    for (const auto* s : model.channelRows()) channel.emplace_back(s->key);
    for (const auto* s : model.moduleRows()) module.emplace_back(s->key);
    EXPECT_EQ(channel, (std::vector<std::string>{"input-type", "upper-limit", "lower-limit", "offset", "error-output",
                                                 "rate", "display", "record-mode", "physical-value"}));
    EXPECT_EQ(module, (std::vector<std::string>{"address", "baud", "stop-bits", "parity", "record-interval",
                                                "recording", "id", "temperature"}));
    EXPECT_EQ(model.cells().size(), 9u * 8u + 8u);
    EXPECT_EQ(model.cell("rate", 7)->state(), CellState::Unread);
    EXPECT_EQ(model.cell("rate", 7)->text(), "");
}

TEST(OverviewModel, CellStatesFollowReadsEditsAndReadBacks)
{
    OverviewModel model;
    model.setModuleValues({{"upper-limit", 2, 1000}, {"baud", 0, 5}, {"physical-value", 1, 0xF800}});
    EXPECT_EQ(model.cell("upper-limit", 2)->state(), CellState::Same);
    EXPECT_EQ(model.cell("upper-limit", 2)->text(), "100");
    EXPECT_EQ(model.cell("physical-value", 1)->text(), "错误");

    struct Case {
        const char* key;
        int channel;
        const char* typed;
        CellState state;
        const char* shown;
        const char* message; // "" when accepted
    };
    const Case cases[] = {
        {"upper-limit", 2, "200", CellState::Changed, "200", ""},
        // Tenths as the module holds them; finer is refused, never rounded.
        {"upper-limit", 2, "100.15", CellState::Changed, "200", "上限值应为-3276.8~3276.7之间的数字，最多一位小数"},
        {"upper-limit", 2, "100.0", CellState::Same, "100", ""},
        {"upper-limit", 2, "abc", CellState::Same, "100", "上限值应为-3276.8~3276.7之间的数字，最多一位小数"},
        {"baud", 0, "19200", CellState::Changed, "19200", ""},
        {"address", 0, "255", CellState::Unread, "", "设置的站地址应为1~254之间的整数"},
        {"record-interval", 0, "0", CellState::Unread, "", "记录间隔应为1~65535之间的整数"},
        {"offset", 6, "-1.2", CellState::Changed, "-1.2", ""},
        {"offset", 6, "-1.25", CellState::Changed, "-1.2", "满量程偏移值应为-3276.8~3276.7之间的数字，最多一位小数"},
        {"physical-value", 1, "5", CellState::Same, "错误", ""}, // read-only: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        const auto result = model.edit(c.key, c.channel, c.typed);
        const auto* invalid = std::get_if<protocol::InvalidInput>(&result);
        EXPECT_EQ(invalid ? invalid->message : "", c.message);
        EXPECT_EQ(model.cell(c.key, c.channel)->state(), c.state);
        EXPECT_EQ(model.cell(c.key, c.channel)->text(), c.shown);
    }
    // Module settings first, then the channels, in table order.
    EXPECT_EQ(model.changes(), (std::vector<SettingValue>{{"baud", 0, 6}, {"offset", 6, 0xFFF4}}));

    // Written: one read back as sent, one differently, one not read back.
    model.edit("rate", 3, "8");
    model.markWritten({{"baud", 0, 6}, {"offset", 6, 0xFFF4}, {"rate", 3, 1}},
                      {{"baud", 0, 6}, {"offset", 6, 0}});
    EXPECT_EQ(model.cell("baud", 0)->state(), CellState::Same);
    EXPECT_EQ(model.cell("offset", 6)->state(), CellState::Mismatch);
    EXPECT_EQ(model.cell("offset", 6)->text(), "0");
    EXPECT_EQ(model.cell("rate", 3)->state(), CellState::Changed);
    EXPECT_EQ(model.changes(), (std::vector<SettingValue>{{"rate", 3, 1}}));
    // A fresh read settles a mismatch.
    model.setModuleValues({{"offset", 6, 0xFFF4}});
    EXPECT_EQ(model.cell("offset", 6)->state(), CellState::Same);
}

TEST(OverviewModel, AFreshReadClearsTheMismatchMarkAndAnUnverifiedWriteShowsWhatWasWritten)
{
    OverviewModel model;
    model.setModuleValues({{"offset", 0, 0}, {"rate", 1, 5}, {"baud", 0, 5}});
    // Read back differently, then read again with the module still holding
    // what it read back: the mark was for that write, and the read is news.
    model.markWritten({{"offset", 0, 10}}, {{"offset", 0, 0}});
    ASSERT_EQ(model.cell("offset", 0)->state(), CellState::Mismatch);
    model.setModuleValues({{"offset", 0, 0}});
    EXPECT_EQ(model.cell("offset", 0)->state(), CellState::Same);
    EXPECT_EQ(model.cell("offset", 0)->text(), "0");

    // Written but not read back (the read after the write failed): the cell
    // shows what was written, as a change the module may not hold, also
    // where that equals what was read before the write.
    const struct {
        const char* key;
        int channel;
        std::uint16_t written;
        const char* shown;
    } unverified[] = {{"rate", 1, 2, "16"}, {"baud", 0, 5, "9600"}};
    for (const auto& u : unverified) {
        SCOPED_TRACE(u.key);
        model.markWritten({{u.key, u.channel, u.written}}, {});
        EXPECT_EQ(model.cell(u.key, u.channel)->text(), u.shown);
        EXPECT_EQ(model.cell(u.key, u.channel)->state(), CellState::Changed);
        EXPECT_FALSE(model.cell(u.key, u.channel)->module.has_value());
    }
}

TEST(OverviewModel, ALoadedProfileMarksWhatDiffersAndTheShownValuesSaveBack)
{
    OverviewModel model;
    model.setModuleValues({{"input-type", 0, 0x10}, {"input-type", 1, 0x10}, {"address", 0, 1}});
    model.edit("input-type", 0, "J"); // replaced by the load
    profile::Profile file;
    file.values = {{"input-type", 0, 0x10}, {"input-type", 1, 0x42}, {"address", 0, 7}, {"rate", 5, 2}};
    EXPECT_EQ(model.loadProfile(file), 3);
    EXPECT_EQ(model.cell("input-type", 0)->state(), CellState::Same);
    EXPECT_EQ(model.cell("input-type", 1)->text(), "4~20mA");
    EXPECT_EQ(model.cell("address", 0)->state(), CellState::Changed);
    EXPECT_EQ(model.cell("rate", 5)->state(), CellState::Changed); // the module's value is unknown

    const profile::Profile saved = model.shownProfile();
    EXPECT_EQ(saved.values, (std::vector<SettingValue>{{"address", 0, 7}, {"input-type", 0, 0x10},
                                                       {"input-type", 1, 0x42}, {"rate", 5, 2}}));
}

} // namespace velt::test

namespace velt::overview {
namespace {

// The out-of-date line names what changed since the table was read.
TEST(ModuleBindingChange, NamesWhatChanged)
{
    ModuleBinding binding;
    const ModuleLine read{1, 9600, 0, 1};
    binding.bind(read, 48879);
    struct Case {
        ModuleLine now;
        std::string said;
    } cases[] = {
        {read, ""},
        {{1, 9600, 0, 5}, "COM1 站 1 → COM1 站 5"},
        {{2, 9600, 0, 1}, "COM1 站 1 → COM2 站 1"},
        {{1, 19200, 0, 1}, "波特率 9600 → 19200"},
        {{1, 9600, 3, 1}, "校验位/停止位已改变"},
        {{1, 19200, 3, 5}, "COM1 站 1 → COM1 站 5，波特率 9600 → 19200，校验位/停止位已改变"},
    };
    for (const Case& c : cases) EXPECT_EQ(binding.changeTo(c.now), c.said);
}

} // namespace
} // namespace velt::overview
