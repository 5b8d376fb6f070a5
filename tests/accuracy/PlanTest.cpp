// Accuracy plans: a plan reads into each channel's points in % of span,
// whichever unit they were written in; a bad one is refused with every
// problem named by its place; the input kinds agree with the simulated
// module's physics, so the test and its simulator cannot drift apart.

#include "accuracy/InputKinds.h"
#include "accuracy/Plan.h"
#include "sim/InputTypes.h"

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using accuracy::Direction;
using accuracy::Tolerance;

// Returns the parse errors' texts in the order parsePlan reports them, or an empty list when the
// plan parses, so each case can compare its whole list in one check.
std::vector<std::string> errorTexts(std::string_view json)
{
    const auto parsed = accuracy::parsePlan(json);
    std::vector<std::string> out;
    if (parsed) return out;
    for (const auto& e : parsed.error()) out.push_back(e.text());
    return out;
}

TEST(AccuracyPlan, ReadsEachChannelsPointsInPercentOfSpanWhateverTheyWereWrittenIn)
{
    const auto plan = accuracy::parsePlan(R"({
      "format": "velt4630-accuracy-plan", "version": 1,
      "settle-seconds": 1.5, "samples": 4, "sample-interval-seconds": 0.25, "direction": "rising",
      "write-settings": true, "tolerance": {"percent-of-span": 0.2},
      "channels": {
        "CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 250, "points": [20, 12, 4], "points-in": "mA"},
        "CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 400, "points": [100, 300], "points-in": "°C",
                "tolerance": {"absolute": 1.5}, "cold-junction": 0},
        "CH5": {"input-type": "+-100mV", "lower-limit": -50, "upper-limit": 50.5}
      }})");
    // On failure the first error text is printed, so a broken fixture names its own problem.
    ASSERT_TRUE(plan) << plan.error().front().text();
    // Seconds are stored as whole milliseconds: 1.5 s becomes 1500 and 0.25 s becomes 250.
    EXPECT_EQ(plan->settleMs, 1500);
    EXPECT_EQ(plan->samples, 4);
    EXPECT_EQ(plan->sampleIntervalMs, 250);
    EXPECT_EQ(plan->direction, Direction::Rising);
    EXPECT_TRUE(plan->writeSettings);
    // Channels come out ordered by channel number, not by the order of the JSON keys: CH1, CH5 and
    // CH8 land at 0, 1 and 2, though CH8 was written first.
    ASSERT_EQ(plan->channels.size(), 3u);

    const auto& k = plan->channels[0];
    // Channel numbers are zero-based: CH1 is 0, CH5 is 4 and CH8 is 7.
    EXPECT_EQ(k.channel, 0);
    // The input type is kept as its numeric code, not as the name written in the plan.
    EXPECT_EQ(k.inputType, 0x10);
    // Points in °C over 0 to 400 become percent of span: (100 − 0) / 400 × 100 = 25 and (300 − 0)
    // / 400 × 100 = 75.
    EXPECT_EQ(k.percents, (std::vector<double>{25, 75}));
    // A channel's own tolerance replaces the top-level one, here absolute 1.5.
    EXPECT_EQ(k.tolerance, (Tolerance{false, 1.5}));
    // A number for cold-junction is a fixed junction temperature, so internal is false and the
    // value is 0 °C.
    EXPECT_EQ(k.coldJunction, (calibrator::ColdJunction{false, 0}));

    const auto& mv = plan->channels[1];
    EXPECT_EQ(mv.channel, 4);
    EXPECT_EQ(mv.lower, -50);
    EXPECT_EQ(mv.upper, 50.5);
    EXPECT_EQ(mv.percents, (std::vector<double>{0, 25, 50, 75, 100})); // the points every channel has by default
    // With no tolerance of its own, the channel takes the top-level percent-of-span 0.2.
    EXPECT_EQ(mv.tolerance, (Tolerance{true, 0.2}));
    // Without a cold-junction key, the channel gets the internal one.
    EXPECT_TRUE(mv.coldJunction.internal);

    const auto& loop = plan->channels[2];
    EXPECT_EQ(loop.channel, 7);
    // Over the 4 to 20 mA span of 16 mA: 4 mA is (4 − 4) / 16 × 100 = 0, 12 mA is 50 and 20 mA is
    // 100.
    EXPECT_EQ(loop.percents, (std::vector<double>{0, 50, 100})); // 4, 12, 20 mA, put in rising order

    // The defaults: both ways, 2 s, 10 samples, each conversion as it comes, nothing written.
    const auto bare = accuracy::parsePlan(R"({"format": "velt4630-accuracy-plan", "version": 1,
      "tolerance": {"absolute": 0.5}, "channels": {"CH2": {"input-type": "J", "lower-limit": 0,
          "upper-limit": 200}}})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->direction, Direction::RisingFalling);
    EXPECT_EQ(bare->settleMs, 2000);
    EXPECT_EQ(bare->samples, 10);
    EXPECT_EQ(bare->sampleIntervalMs, 0);
    EXPECT_FALSE(bare->writeSettings);
}

TEST(AccuracyPlan, ABadOneNamesEachProblemByItsPlace)
{
    // Every case shares this head, with format, version and a top-level tolerance, so only its own
    // tail can cause the listed errors.
    const std::string top = R"({"format": "velt4630-accuracy-plan", "version": 1, "tolerance": {"absolute": 0.5}, )";
    // Each case pairs the JSON that follows the shared head with the full list of texts it must
    // produce. In the points case, the top-level points are checked against CH8's 4-20mA span: a
    // quarter of 16 mA is 4 mA, so 0 to 24 mA is allowed and 30 is refused under the top-level
    // path points[1].
    const struct {
        std::string rest;
        std::vector<std::string> errors;
    } cases[] = {
        {R"("channels": {}})", {"channels: expected at least one channel (CH1 to CH8)"}},
        {R"("channels": {"CH9": {}}})", {"channels.CH9: unknown channel (CH1 to CH8)"}},
        {R"("samples": 0, "settle-seconds": -1, "channels": {"CH1": {"input-type": "K", "lower-limit": 0,
            "upper-limit": 100}}})",
         {"settle-seconds: expected a number from 0 to 3600", "samples: expected a whole number from 1 to 1000"}},
        {R"("channels": {"CH1": {"input-type": "Q", "lower-limit": 0}}})",
         {"channels.CH1.input-type: \"Q\": expected one of K, J, R, S, T, E, B, N, 0-100mV, +-100mV, 0-1V, +-1V, "
          "0-2V, +-2V, 0-20mA, +-20mA, 4-20mA",
          "channels.CH1.upper-limit: missing"}},
        {R"("channels": {"CH1": {"input-type": "K", "lower-limit": 10, "upper-limit": 5.05}}})",
         {"channels.CH1.upper-limit: \"5.05\": expected a number from -3276.8 to 3276.7 with at most one decimal"}},
        {R"("channels": {"CH1": {"input-type": "K", "lower-limit": 10, "upper-limit": 5}}})",
         {"channels.CH1.upper-limit: expected above lower-limit (10)"}},
        {R"("channels": {"CH7": {"input-type": "0-20mA", "lower-limit": 0, "upper-limit": 100,
            "points": [0, 10], "points-in": "V"}}})",
         {"channels.CH7.points-in: \"V\": expected \"%\" or \"mA\" (the unit of 0-20mA)"}},
        {R"("points-in": "mA", "points": [4, 30], "channels": {"CH8": {"input-type": "4-20mA",
            "lower-limit": 0, "upper-limit": 100}}})",
         {"points[1]: 30: expected 0 to 24 mA (a quarter of the span beyond either end at most)"}},
        {R"("channels": {"CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100, "points": [50, 50]}}})",
         {"channels.CH8.points: a point given twice"}},
        {R"("channels": {"CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
            "cold-junction": "internal"}}})",
         {"channels.CH8.cold-junction: only for a thermocouple input"}},
        {R"("channels": {"CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 100, "cold-junction": "ice",
            "tolerance": {"absolute": 1, "percent-of-span": 1}}}})",
         {"channels.CH1.tolerance: expected one of \"percent-of-span\" and \"absolute\"",
          "channels.CH1.cold-junction: expected \"internal\" or a fixed temperature in °C from -50 to 100"}},
        {R"("direction": "falling", "write": true, "channels": {"CH1": {"input-type": "K", "lower-limit": 0,
            "upper-limit": 100, "rate": 8}}})",
         {"write: unknown key", "direction: \"falling\": expected one of \"rising-falling\", \"rising\"",
          "channels.CH1.rate: unknown key"}},
    };
    // A case passes only with exactly its listed texts in that order, because vector equality
    // fails on a missing, extra or reordered text. The order is the parser's, not the JSON's:
    // settle-seconds is reported before samples, though samples was written first.
    for (const auto& c : cases) {
        // The trace prints the failing case's JSON tail, since all cases run in one loop.
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(errorTexts(top + c.rest), c.errors);
    }
    // With no tolerance at the top or on the channel, the plan is refused, and the error is placed
    // at the channel.
    EXPECT_EQ(errorTexts(R"({"format": "velt4630-accuracy-plan", "version": 1,
        "channels": {"CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 100}}})"),
              std::vector<std::string>{
                  "channels.CH1.tolerance: missing (here or at the top): the accuracy the channel must hold"});
    // A file with another format is refused on that key alone, with no errors for the keys it
    // lacks.
    EXPECT_EQ(errorTexts(R"({"format": "velt4630-profile", "version": 1})"),
              std::vector<std::string>{"format: expected \"velt4630-accuracy-plan\""});
    EXPECT_EQ(errorTexts("{\n  \"format\": \"velt4630-accuracy-plan\",\n  \"version\": 1,\n  \"channels\": {\n"),
              std::vector<std::string>{"line 4, column 16: unterminated object"});
}

TEST(AccuracyPlan, OnlyTheChannelsAskedForAndEachMustBeInThePlan)
{
    const auto plan
        = accuracy::parsePlan(R"({"format": "velt4630-accuracy-plan", "version": 1, "tolerance": {"absolute": 1},
      "channels": {"CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 100},
                   "CH3": {"input-type": "T", "lower-limit": 0, "upper-limit": 100},
                   "CH4": {"input-type": "N", "lower-limit": 0, "upper-limit": 100}}})");
    ASSERT_TRUE(plan);
    // The kept channels come back in channel order, 0 then 3, whatever order they were asked for.
    const auto kept = accuracy::onlyChannels(*plan, {3, 0});
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->channels.size(), 2u);
    EXPECT_EQ(kept->channels[0].channel, 0);
    EXPECT_EQ(kept->channels[1].channel, 3);
    // An empty request keeps every channel; value_or gives an empty Plan, so a failure shows up as
    // size 0 instead of a bad access.
    EXPECT_EQ(accuracy::onlyChannels(*plan, {}).value_or(accuracy::Plan{}).channels.size(), 3u);
    // Channel 1 is zero-based, so the message names it CH2 and lists the plan's channels in the
    // same CH form.
    const auto missing = accuracy::onlyChannels(*plan, {1});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "CH2 is not in the plan (it has CH1, CH3, CH4)");
}

TEST(AccuracyInputKinds, EveryInputTypeIsSourcedOverTheRangeTheSimulatedModuleScales)
{
    // Walks every input-type entry in the protocol schema, so a type there must exist both among
    // the accuracy kinds and in the simulator's table.
    for (const auto& entry : protocol::schema::findList("input-type")->entries) {
        SCOPED_TRACE(std::string(entry.name));
        // The schema code is cast to each table's key width: 16 bits for the accuracy kinds and 8
        // for the simulator.
        const auto* kind = accuracy::findInputKind(static_cast<std::uint16_t>(entry.code));
        const auto* physics = sim::findInputType(static_cast<std::uint8_t>(entry.code));
        ASSERT_TRUE(kind && physics);
        const bool thermocouple = physics->family == sim::Family::Thermocouple;
        // The accuracy side must call an input a thermocouple exactly when the simulator's family
        // is Thermocouple.
        EXPECT_EQ(kind->quantity == calibrator::Quantity::Thermocouple, thermocouple);
        if (thermocouple) {
            // A thermocouple is matched by its type name alone; its limits are not compared.
            EXPECT_EQ(kind->thermocouple, entry.name);
            continue;
        }
        // Any other input must be sourced over the same low and high that the simulator scales,
        // and in the unit the schema gives that type.
        EXPECT_EQ(kind->low, physics->low);
        EXPECT_EQ(kind->high, physics->high);
        const auto unit = protocol::schema::unitOfInputType(entry.code);
        EXPECT_EQ(calibrator::quantityUnit(kind->quantity), unit);
    }
}

} // namespace
} // namespace velt::test
