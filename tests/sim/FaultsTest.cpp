// The faults the simulated module can put on its replies.

#include "protocol/FrameCodec.h"
#include "sim/Faults.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velt;
using namespace velt::sim;

TEST(Faults, ParseTheirWrittenForm)
{
    struct Row {
        const char* text;
        std::optional<FaultRule> rule;
    };
    // Each row pairs a text with its expected rule, or nullopt for a refusal. A bare noise gets 3,
    // and every= and p= follow after commas. ignore-write needs a decimal or hex register below
    // 0x10000 and takes no options. split and delay need a number, while crc and singles take
    // none. exception 0 and 256 are refused, as are noise 0, every=0, p=1.5 and unknown options.
    const Row table[] = {
        {"silent", FaultRule{FaultKind::Silent, 0, 1, 1.0}},
        {"crc", FaultRule{FaultKind::BadCrc, 0, 1, 1.0}},
        {"split:200", FaultRule{FaultKind::Split, 200, 1, 1.0}},
        {"delay:1500", FaultRule{FaultKind::Delay, 1500, 1, 1.0}},
        {"noise", FaultRule{FaultKind::Noise, 3, 1, 1.0}},
        {"noise:5", FaultRule{FaultKind::Noise, 5, 1, 1.0}},
        {"exception:4", FaultRule{FaultKind::Exception, 4, 1, 1.0}},
        {"singles", FaultRule{FaultKind::Singles, 0, 1, 1.0}},
        {"crc,every=3", FaultRule{FaultKind::BadCrc, 0, 3, 1.0}},
        {"delay:50,p=0.25,every=2", FaultRule{FaultKind::Delay, 50, 2, 0.25}},
        {"ignore-write:0x130", FaultRule{FaultKind::IgnoreWrite, 0x130, 1, 1.0}},
        {"ignore-write:304", FaultRule{FaultKind::IgnoreWrite, 304, 1, 1.0}},
        {"ignore-write", std::nullopt},
        {"ignore-write:0x10000", std::nullopt},
        {"ignore-write:0x130,every=2", std::nullopt},
        {"", std::nullopt},
        {"loud", std::nullopt},
        {"split", std::nullopt},
        {"split:-5", std::nullopt},
        {"split:x", std::nullopt},
        {"crc:1", std::nullopt},
        {"singles:2", std::nullopt},
        {"exception:0", std::nullopt},
        {"exception:256", std::nullopt},
        {"noise:0", std::nullopt},
        {"crc,every=0", std::nullopt},
        {"crc,p=1.5", std::nullopt},
        {"crc,often", std::nullopt},
    };
    for (const auto& row : table) {
        const auto parsed = ParseFault(row.text);
        EXPECT_EQ(parsed.has_value(), row.rule.has_value()) << row.text;
        if (parsed && row.rule) {
            EXPECT_EQ(*parsed, *row.rule) << row.text;
        }
        // Every refused text in the table must come with a non-empty message.
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << row.text;
        }
    }
}

TEST(Faults, ShapeTheReply)
{
    // A seven-byte reply carrying one register, built with its CRC.
    const protocol::Bytes reply = *protocol::MakeFrame("01 03 02 00 05");
    // Builds an injector from one parsed fault and plans the reply through it.
    const auto one = [&](const char* text) {
        FaultInjector injector({*ParseFault(text)});
        return injector.plan(reply);
    };
    // With no fault the plan is the whole reply at no delay. silent plans nothing at all.
    EXPECT_EQ(FaultInjector().plan(reply), (ReplyPlan{{0, reply}}));
    EXPECT_TRUE(one("silent").empty());

    // crc keeps the reply's length but breaks its check.
    const ReplyPlan crc = one("crc");
    ASSERT_EQ(crc.size(), 1u);
    EXPECT_EQ(crc[0].bytes.size(), reply.size());
    EXPECT_FALSE(protocol::CheckFrame(crc[0].bytes, static_cast<int>(reply.size())));

    // split:200 sends the first three bytes at once and the rest after 200 ms.
    EXPECT_EQ(one("split:200"), (ReplyPlan{{0, protocol::Bytes(reply.begin(), reply.begin() + 3)}, {200, protocol::Bytes(reply.begin() + 3, reply.end())}}));
    EXPECT_EQ(one("delay:700"), (ReplyPlan{{700, reply}}));
    // exception:4 replaces the reply with function 0x83, the request's 0x03 with the top bit set,
    // and code 4.
    EXPECT_EQ(one("exception:4"), (ReplyPlan{{0, *protocol::MakeFrame("01 83 04")}}));
    // A module without block reads: one register is answered, two are refused, writes pass.
    EXPECT_EQ(one("singles"), (ReplyPlan{{0, reply}}));
    FaultInjector singles({*ParseFault("singles")});
    // Reading two input registers under singles is refused with code 2 under function 0x84.
    EXPECT_EQ(singles.plan(*protocol::MakeFrame("01 04 04 00 05 00 06")), (ReplyPlan{{0, *protocol::MakeFrame("01 84 02")}}));
    // A single-register write is passed through unchanged.
    EXPECT_EQ(singles.plan(*protocol::MakeFrame("01 06 00 DC 00 10")), (ReplyPlan{{0, *protocol::MakeFrame("01 06 00 DC 00 10")}}));

    // noise:4 puts four extra bytes in front of the intact reply.
    const ReplyPlan noise = one("noise:4");
    ASSERT_EQ(noise.size(), 1u);
    ASSERT_EQ(noise[0].bytes.size(), reply.size() + 4);
    EXPECT_EQ(protocol::Bytes(noise[0].bytes.begin() + 4, noise[0].bytes.end()), reply);
}

TEST(Faults, EveryNthAndByChanceFromARepeatableSequence)
{
    const protocol::Bytes reply = *protocol::MakeFrame("01 06 00 1E 00 05");
    FaultInjector everyThird({*ParseFault("silent,every=3")});
    std::string pattern;
    // every=3 fires on the third and sixth plans, counting from the first.
    for (int i = 0; i < 7; ++i) pattern += everyThird.plan(reply).empty() ? 'x' : '.';
    EXPECT_EQ(pattern, "..x..x.");

    // p=0.3 draws from a sequence seeded by the given value. The same seed repeats its pattern
    // exactly and another seed differs, and 200 draws are expected near 60 silences, checked
    // loosely between 30 and 90.
    const auto run = [&](std::uint32_t seed) {
        FaultInjector sometimes({*ParseFault("silent,p=0.3")}, seed);
        std::string s;
        for (int i = 0; i < 200; ++i) s += sometimes.plan(reply).empty() ? 'x' : '.';
        return s;
    };
    const std::string first = run(7);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8), first);
    const auto silent = std::count(first.begin(), first.end(), 'x');
    EXPECT_GT(silent, 30);
    EXPECT_LT(silent, 90);

    // Faults that fire together all apply.
    FaultInjector both({*ParseFault("delay:100"), *ParseFault("split:50")});
    // Delay and split both apply: the first part carries the 100 ms delay and the split's second
    // part keeps its 50 ms.
    const ReplyPlan plan = both.plan(reply);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].delayMs, 100);
    EXPECT_EQ(plan[1].delayMs, 50);
}
