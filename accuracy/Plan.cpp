/*
 * Turns a JSON accuracy plan into a Plan. Every problem found goes to JsonChecks, so one parse
 * reports all errors with their paths. Top-level keys give timing, direction and write-settings,
 * plus defaults for points, points-in, tolerance and cold junction that each channel may override.
 * Each channel's limits are parsed as the module's tenths, and its points become sorted percents
 * of its span. onlyChannels narrows a parsed plan to the channels asked for.
 */
#include "accuracy/Plan.h"

#include "accuracy/InputKinds.h"
#include "profile/JsonChecks.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace velt::accuracy {
namespace {

using profile::JsonChecks;
namespace schema = protocol::schema;

// Points may reach a quarter of the span beyond either end (over-range checks).
constexpr double kLowestPercent = -25;
// As percents of the span: 0 is the span's low end and 100 its high end.
constexpr double kHighestPercent = 125;

std::string channelName(int channel)
{
    // Channels are numbered from 0 internally; 0 is written "CH1".
    return "CH" + std::to_string(channel + 1);
}

std::string shown(double v)
{
    char text[32];
    // %g gives the shortest form in messages: 12.5 stays "12.5", and a whole 50.0 shows as "50".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// What a channel may hold, and what the top gives every channel.
struct Shared {
    std::optional<std::vector<double>> points;
    std::optional<std::string> pointsIn;
    std::optional<Tolerance> tolerance;
    std::optional<calibrator::ColdJunction> coldJunction;
    // This lets readChannel skip the "missing" error when a tolerance was given but rejected,
    // which has already been reported.
    bool toleranceGiven = false; // even if it was wrong: it is not missing then
};

struct Reader {
    JsonChecks checks;
    Plan plan;

    std::optional<std::vector<double>> points(const QJsonObject& object, const std::string& where)
    {
        // Absent points give nullopt with no error. An empty array, a non-array or a non-number
        // element gives nullopt with an error.
        if (!object.contains("points")) return std::nullopt;
        const std::string path = JsonChecks::pathOf(where, "points");
        const QJsonValue v = object.value("points");
        if (!v.isArray() || v.toArray().isEmpty()) {
            checks.fail(path, "expected an array of numbers, at least one");
            return std::nullopt;
        }
        std::vector<double> out;
        const QJsonArray array = v.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array[i].isDouble()) {
                checks.fail(path + "[" + std::to_string(i) + "]", "expected a number");
                return std::nullopt;
            }
            out.push_back(array[i].toDouble());
        }
        return out;
    }

    std::optional<Tolerance> tolerance(const QJsonObject& object, const std::string& where)
    {
        const auto o = checks.object(object, where, "tolerance");
        if (!o) return std::nullopt;
        const std::string path = JsonChecks::pathOf(where, "tolerance");
        checks.onlyKeys(*o, path, {"percent-of-span", "absolute"});
        // Exactly one kind is allowed: giving both keys or neither fails.
        if (o->contains("percent-of-span") == o->contains("absolute")) {
            checks.fail(path, "expected one of \"percent-of-span\" and \"absolute\"");
            return std::nullopt;
        }
        const bool percent = o->contains("percent-of-span");
        // A percent tolerance lies in 0.0001 to 100; an absolute one in 0.0001 to 10000.
        const auto value = percent ? checks.number(*o, path, "percent-of-span", 0.0001, 100)
                                   : checks.number(*o, path, "absolute", 0.0001, 10000);
        if (!value) return std::nullopt;
        return Tolerance{percent, *value};
    }

    std::optional<calibrator::ColdJunction> coldJunction(const QJsonObject& object, const std::string& where)
    {
        if (!object.contains("cold-junction")) return std::nullopt;
        const QJsonValue v = object.value("cold-junction");
        // "internal" gives a default ColdJunction; a number from -50 to 100 gives a fixed one with
        // that temperature.
        if (v.isString() && v.toString() == "internal") return calibrator::ColdJunction{};
        if (v.isDouble() && v.toDouble() >= -50 && v.toDouble() <= 100)
            return calibrator::ColdJunction{false, v.toDouble()};
        checks.fail(JsonChecks::pathOf(where, "cold-junction"),
                    "expected \"internal\" or a fixed temperature in °C from -50 to 100");
        return std::nullopt;
    }

    Shared shared(const QJsonObject& object, const std::string& where)
    {
        Shared s;
        s.points = points(object, where);
        if (object.contains("points-in")) s.pointsIn = checks.text(object, where, "points-in");
        s.tolerance = tolerance(object, where);
        // Recorded even when the tolerance was rejected, so readChannel does not report it missing
        // as well.
        s.toleranceGiven = object.contains("tolerance");
        s.coldJunction = coldJunction(object, where);
        return s;
    }

    // A limit as the module's register holds it: tenths, a finer value refused.
    std::optional<double> limit(const QJsonObject& object, const std::string& where, std::string_view key)
    {
        if (!object.contains(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))) {
            checks.fail(JsonChecks::pathOf(where, key), "missing");
            return std::nullopt;
        }
        const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        const schema::Setting& s = *schema::findSetting(key);
        std::array<char, 64> buffer{};
        std::string text;
        if (v.isDouble()) {
            // The number is written in its shortest text form and parsed with the schema's exact
            // parser, which applies the module's own rules for the limit setting.
            const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v.toDouble());
            if (ec == std::errc()) text.assign(buffer.data(), end);
        }
        const auto word = text.empty() ? schema::ParsedWord(protocol::InvalidInput{}) : schema::parseExact(s, text);
        if (!v.isDouble() || std::holds_alternative<protocol::InvalidInput>(word)) {
            checks.fail(JsonChecks::pathOf(where, key),
                        (text.empty() ? std::string() : profile::quoted(text) + ": ") + "expected "
                            + schema::expectedValues(s));
            return std::nullopt;
        }
        // The word is read back as signed tenths: 65411 is -125, giving -12.5.
        return static_cast<std::int16_t>(std::get<std::uint16_t>(word)) / 10.0;
    }

    void readChannel(const QJsonObject& object, int channel, const Shared& top)
    {
        const std::string where = "channels." + channelName(channel);
        checks.onlyKeys(
            object, where,
            {"input-type", "lower-limit", "upper-limit", "points", "points-in", "tolerance", "cold-junction"});
        ChannelPlan c;
        c.channel = channel;
        const Shared own = shared(object, where);
        const schema::Setting& typeSetting = schema::setting(schema::SettingId::InputType);
        const InputKind* kind = nullptr;
        if (const auto type = checks.text(object, where, "input-type", true)) {
            const auto word = schema::parseExact(typeSetting, *type);
            // A name the schema does not know fails with its refusal text. kind stays null for a
            // valid code that has no InputKind.
            if (std::holds_alternative<protocol::InvalidInput>(word)) {
                checks.fail(where + ".input-type",
                            profile::quoted(*type) + ": " + schema::refusalOf(typeSetting, *type));
            } else {
                c.inputType = std::get<std::uint16_t>(word);
                kind = findInputKind(c.inputType);
            }
        }
        const auto lower = limit(object, where, "lower-limit");
        const auto upper = limit(object, where, "upper-limit");
        // Both limits must parse, and upper must be strictly above lower.
        if (lower && upper && *upper <= *lower)
            checks.fail(where + ".upper-limit", "expected above lower-limit (" + shown(*lower) + ")");
        if (lower) c.lower = *lower;
        if (upper) c.upper = *upper;

        // The channel's own tolerance wins over the top's. The channel stays without one only if
        // neither level gave the key.
        const auto tolerance = own.tolerance ? own.tolerance : top.tolerance;
        if (tolerance) c.tolerance = *tolerance;
        else if (!own.toleranceGiven && !top.toleranceGiven)
            checks.fail(where + ".tolerance", "missing (here or at the top): the accuracy the channel must hold");

        const bool thermocouple = kind && kind->quantity == calibrator::Quantity::Thermocouple;
        // Only a cold junction given on the channel itself is checked against a non-thermocouple
        // input. One from the top applies to every channel without this check.
        if (own.coldJunction && kind && !thermocouple)
            checks.fail(where + ".cold-junction", "only for a thermocouple input");
        if (const auto junction = own.coldJunction ? own.coldJunction : top.coldJunction) c.coldJunction = *junction;

        // Points of the channel's own, or the top's; in the unit they are written in.
        const bool ownPoints = own.points.has_value();
        const auto points = ownPoints ? own.points : top.points;
        const std::string pointsIn = own.pointsIn ? *own.pointsIn : top.pointsIn.value_or("%");
        // A points-in error is reported under the channel when the channel gave points or
        // points-in, and at the top otherwise.
        const std::string pointsWhere = (ownPoints || own.pointsIn) ? where : std::string();
        // Without a known kind or valid limits the channel is kept with no percents, and the
        // points are not checked.
        if (!kind || !lower || !upper || *upper <= *lower) return plan.channels.push_back(c);
        const std::string unit = calibrator::quantityUnit(kind->quantity);
        if (pointsIn != "%" && pointsIn != unit) {
            checks.fail(JsonChecks::pathOf(pointsWhere, "points-in"),
                        profile::quoted(pointsIn) + ": expected \"%\" or \"" + unit + "\" (the unit of "
                            + inputTypeName(c.inputType) + ")");
            return plan.channels.push_back(c);
        }
        // With no points given at either level, the default points 0, 25, 50, 75 and 100 percent
        // are used.
        const std::vector<double> given = points.value_or(std::vector<double>{0, 25, 50, 75, 100});
        // A thermocouple's span is the channel's limits in °C; other inputs use the kind's
        // electrical range. With a range of 4 to 20, a point of 12 is (12 - 4) / 16 * 100 = 50 %.
        const double low = thermocouple ? c.lower : kind->low;
        const double high = thermocouple ? c.upper : kind->high;
        for (std::size_t i = 0; i < given.size(); ++i) {
            const double percent = pointsIn == "%" ? given[i] : (given[i] - low) / (high - low) * 100.0;
            // The 1e-9 margin accepts values at exactly -25 or 125 despite rounding. A point out
            // of range is reported and left out.
            if (percent < kLowestPercent - 1e-9 || percent > kHighestPercent + 1e-9) {
                const std::string range = pointsIn == "%"
                    ? shown(kLowestPercent) + " to " + shown(kHighestPercent) + " %"
                    : shown(low + (high - low) * kLowestPercent / 100) + " to "
                        + shown(low + (high - low) * kHighestPercent / 100) + " " + unit;
                checks.fail(
                    JsonChecks::pathOf(ownPoints ? where : std::string(), "points") + "[" + std::to_string(i) + "]",
                    shown(given[i]) + ": expected " + range + " (a quarter of the span beyond either end at most)");
                continue;
            }
            c.percents.push_back(percent);
        }
        // The percents are sorted, so the channel's points always run in rising order. Two within
        // 1e-9 of each other, such as [50, 50], are reported once.
        std::sort(c.percents.begin(), c.percents.end());
        if (std::adjacent_find(c.percents.begin(), c.percents.end(),
                               [](double a, double b) { return std::abs(a - b) < 1e-9; })
            != c.percents.end())
            checks.fail(JsonChecks::pathOf(ownPoints ? where : std::string(), "points"), "a point given twice");
        plan.channels.push_back(c);
    }

    void read(const QJsonObject& root)
    {
        checks.onlyKeys(root, "",
                        {"format", "version", "settle-seconds", "samples", "sample-interval-seconds", "direction",
                         "write-settings", "points", "points-in", "tolerance", "cold-junction", "channels"});
        // Seconds become whole milliseconds, rounded, so 0.5 becomes 500.
        if (const auto s = checks.number(root, "", "settle-seconds", 0, 3600))
            plan.settleMs = static_cast<int>(std::lround(*s * 1000));
        if (const auto n = checks.whole(root, "", "samples", 1, 1000)) plan.samples = *n;
        if (const auto s = checks.number(root, "", "sample-interval-seconds", 0, 60))
            plan.sampleIntervalMs = static_cast<int>(std::lround(*s * 1000));
        if (const auto d = checks.choice(root, "", "direction", {"rising-falling", "rising"}))
            plan.direction = *d == "rising" ? Direction::Rising : Direction::RisingFalling;
        if (const auto w = checks.flag(root, "", "write-settings")) plan.writeSettings = *w;
        const Shared top = shared(root, "");
        const auto channels = checks.object(root, "", "channels", true);
        if (!channels) return;
        // The first pass only reports names other than CH1 to CH8, and values that are not
        // objects.
        for (auto it = channels->begin(); it != channels->end(); ++it) {
            const std::string name = it.key().toStdString();
            int channel = -1;
            for (int ch = 0; ch < schema::kChannels; ++ch)
                if (name == channelName(ch)) channel = ch;
            if (channel < 0) {
                checks.fail(JsonChecks::pathOf("channels", name), "unknown channel (CH1 to CH8)");
            } else if (!it.value().isObject()) {
                checks.fail("channels." + name, "expected an object");
            }
        }
        // Channels are read in number order, so plan.channels comes out sorted by channel whatever
        // the JSON order.
        for (int ch = 0; ch < schema::kChannels; ++ch) {
            const QJsonValue v = channels->value(QString::fromStdString(channelName(ch)));
            if (v.isObject()) readChannel(v.toObject(), ch, top);
        }
        if (channels->isEmpty()) checks.fail("channels", "expected at least one channel (CH1 to CH8)");
    }
};

} // namespace

ParsedPlan parsePlan(std::string_view json)
{
    // openJsonFile checks the format, version and size. The repeated-key errors it found seed the
    // checks, so they are reported along with the rest.
    auto opened = profile::openJsonFile(json, {kPlanFormat, kPlanVersion, kMaxPlanBytes, "an accuracy plan"});
    if (!opened) return Unexpected(std::move(opened.error()));
    Reader reader;
    reader.checks.errors = opened->repeated;
    reader.read(opened->root);
    // Any error at all fails the whole plan, with every error found returned together.
    if (!reader.checks.errors.empty()) return Unexpected(std::move(reader.checks.errors));
    return reader.plan;
}

Result<Plan, std::string> onlyChannels(Plan plan, const std::vector<int>& channels)
{
    // An empty list keeps the whole plan.
    if (channels.empty()) return plan;
    std::vector<ChannelPlan> kept;
    for (const int ch : channels) {
        const auto it = std::find_if(plan.channels.begin(), plan.channels.end(),
                                     [ch](const ChannelPlan& c) { return c.channel == ch; });
        if (it == plan.channels.end()) {
            std::string listed;
            for (const ChannelPlan& c : plan.channels) listed += (listed.empty() ? "" : ", ") + channelName(c.channel);
            // The error names the channels the plan does have, for example "CH3 is not in the plan
            // (it has CH1, CH2)".
            return Unexpected(channelName(ch) + " is not in the plan (it has " + listed + ")");
        }
        kept.push_back(*it);
    }
    // The kept channels are sorted into channel order, whatever order they were asked for in.
    std::sort(kept.begin(), kept.end(),
              [](const ChannelPlan& a, const ChannelPlan& b) { return a.channel < b.channel; });
    plan.channels = std::move(kept);
    return plan;
}

} // namespace velt::accuracy
