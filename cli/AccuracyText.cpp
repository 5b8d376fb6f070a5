/*
 * Turns accuracy-test results into the command's text lines and JSON objects: per point, per
 * channel, and for setup problems, calibrator failures, how a run ended, operator instructions and
 * the running status. Point and channel output look their channel up in the plan by channel
 * number, so each result is expected to belong to a channel the plan lists. channelVerdicts
 * tallies the results per plan channel, and channelLine and channelJson render those tallies.
 * Numbers go through fixed for text and rounded for JSON, so a zero never shows a stray sign and
 * JSON carries no arithmetic noise. Channels are zero-based inside and shown one-based, from CH1
 * up.
 */
#include "cli/AccuracyText.h"

#include "accuracy/InputKinds.h"
#include "protocol/ModuleSchema.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velt::cli {
namespace {

using accuracy::PointResult;
using accuracy::Verdict;
using calibrator::Quantity;

std::string channelName(int channel)
{
    // Channels are zero-based here, so channel 0 prints as CH1.
    return "CH" + std::to_string(channel + 1);
}

std::string fixed(double v, int decimals, bool sign = false)
{
    char text[64];
    // %.*f takes the decimals from the argument list, and with sign a plus is printed for positive
    // values: fixed(0.2, 2, true) gives "+0.20".
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
    std::string out = text;
    // A value that rounds to zero at two or three decimals would show as -0.00 or +0.00; it
    // becomes ±0.00 when a sign was asked for and plain 0.00 otherwise. Other decimal counts pass
    // through as printed.
    if (out == "-0.00" || out == "+0.00" || out == "-0.000" || out == "+0.000")
        out = sign ? "±" + out.substr(1) : out.substr(1);
    return out;
}

// A number as JSON carries it: no noise from the arithmetic past the readings' resolution.
double rounded(double v, int decimals)
{
    // Scales, rounds to the nearest whole number with halves away from zero, and scales back:
    // rounded(1.23456, 2) goes 123.456, then 123, then 1.23.
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

bool thermocouple(std::uint16_t inputType)
{
    const auto* kind = accuracy::findInputKind(inputType);
    // An input type the kind table does not know counts as not a thermocouple, so its values get
    // no unit.
    return kind && kind->quantity == Quantity::Thermocouple;
}

const accuracy::ChannelPlan* channelPlan(const accuracy::Plan& plan, int channel)
{
    // Linear search by channel number that returns the first match, and null when the plan has no
    // such channel.
    for (const auto& c : plan.channels)
        if (c.channel == channel) return &c;
    return nullptr;
}

// A physical value: °C for a thermocouple, the user's own scale otherwise.
std::string physical(double v, const accuracy::ChannelPlan& c, bool sign = false)
{
    return fixed(v, 2, sign) + (thermocouple(c.inputType) ? " °C" : "");
}

int pointsOf(const accuracy::ChannelPlan& c, const accuracy::Plan& plan)
{
    // Falling points double the count when the plan runs both directions: five percents rising and
    // falling make ten points.
    return static_cast<int>(c.percents.size()) * (plan.direction == accuracy::Direction::RisingFalling ? 2 : 1);
}

std::string verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Pass: return "pass";
    case Verdict::OutOfTolerance: return "out-of-tolerance";
    case Verdict::NoReading: return "no-reading";
    case Verdict::ErrorMark: return "error-mark";
    case Verdict::CalibratorFailed: return "calibrator-failed";
    case Verdict::NotTested: return "not-tested";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

// Why a point failed, where it did not simply read out of tolerance.
std::string whyFailed(const PointResult& r)
{
    switch (r.verdict) {
    case Verdict::NoReading:
        // Uses the read failure's own description when one was kept, and "?" otherwise.
        return "no reading (" + (r.readFailure ? engine::describe(*r.readFailure) : std::string("?")) + ")";
    case Verdict::ErrorMark: return "the module showed its error mark (a broken sensor, or no conversion)";
    case Verdict::CalibratorFailed:
        return r.calibratorFailure ? calibratorWords(*r.calibratorFailure) : "calibrator error";
    // Pass, OutOfTolerance and NotTested give an empty string, which pointJson takes as no reason
    // to add.
    default: return "";
    }
}

std::string settingText(const std::string& key, std::uint16_t word)
{
    const auto* s = protocol::schema::findSetting(key);
    // Falls back to the raw register word in decimal when the schema has no setting under this
    // key.
    return s ? protocol::schema::plainValue(*s, word) : std::to_string(word);
}

} // namespace

std::string sourceText(const calibrator::Setpoint& s)
{
    switch (s.quantity) {
    // Decimals depend on the unit: three for mA and mV, four for V, and one for a thermocouple's
    // °C.
    case Quantity::Milliamps: return fixed(s.value, 3) + " mA";
    case Quantity::Millivolts: return fixed(s.value, 3) + " mV";
    case Quantity::Volts: return fixed(s.value, 4) + " V";
    case Quantity::Thermocouple:
        // The cold-junction note appears only when the junction is not internal.
        return s.thermocouple + " thermocouple at " + fixed(s.value, 1) + " °C"
            + (s.coldJunction.internal ? std::string()
                                       : " (cold junction fixed at " + fixed(s.coldJunction.celsius, 1) + " °C)");
    }
    return "";
}

std::string pointLine(const PointResult& r, const accuracy::Plan& plan)
{
    const accuracy::ChannelPlan& c = *channelPlan(plan, r.point.channel);
    // The channel's type names the thermocouple already.
    const std::string source = r.point.setpoint.quantity == Quantity::Thermocouple
        ? fixed(r.point.setpoint.value, 1) + " °C"
        : sourceText(r.point.setpoint);
    // The point number is shown against pointsOf, the channel's total over both directions.
    std::string out = channelName(c.channel) + " " + accuracy::inputTypeName(c.inputType) + " "
        + std::to_string(r.point.number) + "/" + std::to_string(pointsOf(c, plan))
        + (r.point.falling ? " falling " : " rising ") + source + ": nominal " + physical(r.point.nominal, c);
    // Only these two verdicts carry readings, so only they print mean, spread and error; error and
    // percent carry a sign, and the allowed band carries ±.
    if (r.verdict == Verdict::Pass || r.verdict == Verdict::OutOfTolerance) {
        out += ", mean " + physical(r.mean, c) + ", spread " + fixed(r.spread, 2) + ", error "
            + physical(r.error, c, true) + " (" + fixed(r.errorPercent, 3, true) + " % of span), allowed ±"
            + physical(r.allowed, c);
        return out + (r.verdict == Verdict::Pass ? ": pass" : ": FAIL");
    }
    // Every other verdict is a failure and takes its reason from whyFailed.
    return out + ": FAIL, " + whyFailed(r);
}

QJsonObject pointJson(const PointResult& r, const accuracy::Plan& plan)
{
    const accuracy::ChannelPlan& c = *channelPlan(plan, r.point.channel);
    QJsonArray values, ad;
    // Each reading is rounded to one decimal, while the A/D words go in as they are.
    for (const double v : r.values) values.append(rounded(v, 1));
    for (const auto w : r.ad) ad.append(w);
    // Mean, spread, error and A/D mean exist only when at least one reading came back, and are
    // JSON null otherwise; allowed is always written.
    const bool read = !r.values.empty();
    const QJsonValue none = QJsonValue::Null;
    QJsonObject o{
        {"channel", c.channel + 1},
        {"input_type", QString::fromStdString(accuracy::inputTypeName(c.inputType))},
        {"point", r.point.number},
        {"direction", r.point.falling ? "falling" : "rising"},
        {"percent", rounded(r.point.percent, 6)},
        {"source", rounded(r.point.setpoint.value, 6)},
        {"unit", QString::fromStdString(calibrator::quantityUnit(r.point.setpoint.quantity))},
        {"nominal", rounded(r.point.nominal, 4)},
        {"values", values},
        {"ad", ad},
        {"mean", read ? QJsonValue(rounded(r.mean, 4)) : none},
        {"spread", read ? QJsonValue(rounded(r.spread, 4)) : none},
        {"error", read ? QJsonValue(rounded(r.error, 4)) : none},
        {"error_percent", read ? QJsonValue(rounded(r.errorPercent, 4)) : none},
        {"ad_mean", read ? QJsonValue(rounded(r.adMean, 2)) : none},
        {"allowed", rounded(r.allowed, 4)},
        {"result", QString::fromStdString(verdictName(r.verdict))},
    };
    // The "why" key is added only for NoReading, ErrorMark and CalibratorFailed, the verdicts
    // whyFailed has words for.
    if (const std::string why = whyFailed(r); !why.empty()) o.insert("why", QString::fromStdString(why));
    return o;
}

std::string ChannelVerdict::word() const
{
    // A failure on the module outweighs everything else; a calibrator failure or an unreached
    // point leaves the channel not proven rather than passed.
    if (failed > 0) return "fail";
    if (calibratorFailed > 0 || notTested > 0) return "not proven";
    return "pass";
}

std::vector<ChannelVerdict> channelVerdicts(const accuracy::Plan& plan, const std::vector<PointResult>& results)
{
    // One verdict per plan channel, in plan order, and results for channels outside the plan are
    // ignored. largest points into results, so results must outlive the returned verdicts.
    std::vector<ChannelVerdict> out;
    for (const auto& c : plan.channels) {
        ChannelVerdict v;
        v.channel = c.channel;
        v.inputType = c.inputType;
        v.points = pointsOf(c, plan);
        for (const PointResult& r : results) {
            if (r.point.channel != c.channel) continue;
            if (r.verdict == Verdict::Pass) ++v.passed;
            else if (r.verdict == Verdict::CalibratorFailed) ++v.calibratorFailed;
            else ++v.failed;
            // Only points with readings compete for the largest error, compared by magnitude; on a
            // tie the earlier point stays.
            if (!r.values.empty() && (!v.largest || std::abs(r.error) > std::abs(v.largest->error))) v.largest = &r;
        }
        // Points the results never mention are the ones not reached: ten planned, seven passed and
        // one failed leave two.
        v.notTested = v.points - v.passed - v.failed - v.calibratorFailed;
        out.push_back(v);
    }
    return out;
}

std::string channelLine(const ChannelVerdict& v, const accuracy::Plan& plan)
{
    const accuracy::ChannelPlan& c = *channelPlan(plan, v.channel);
    std::string word = v.word();
    // The word is upper-cased for the text line, so "not proven" becomes "NOT PROVEN".
    std::transform(word.begin(), word.end(), word.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    // A percent-of-span tolerance is turned into physical units, so 0.5 % of a span of 16 gives
    // 0.08; otherwise the value is already physical.
    const double allowed = c.tolerance.percentOfSpan ? c.tolerance.value * c.span() / 100.0 : c.tolerance.value;
    std::string out = channelName(c.channel) + " " + accuracy::inputTypeName(c.inputType) + ": " + word + ", "
        + std::to_string(v.passed) + " of " + std::to_string(v.points) + " points within ±" + physical(allowed, c);
    if (v.failed > 0) out += ", " + std::to_string(v.failed) + " failed";
    if (v.calibratorFailed > 0) out += ", " + std::to_string(v.calibratorFailed) + " not tested for the calibrator";
    if (v.notTested > 0) out += ", " + std::to_string(v.notTested) + " not reached";
    // largest is null when no point of the channel was read, and then the clause is left out.
    if (v.largest) {
        out += " (largest error " + physical(v.largest->error, c, true) + " at " + fixed(v.largest->point.percent, 1)
            + " % " + (v.largest->point.falling ? "falling" : "rising") + ")";
    }
    return out;
}

QJsonObject channelJson(const ChannelVerdict& v)
{
    QJsonObject o{
        {"channel", v.channel + 1},
        {"input_type", QString::fromStdString(accuracy::inputTypeName(v.inputType))},
        {"result", QString::fromStdString(v.word() == "not proven" ? "not-proven" : v.word())},
        {"points", v.points},
        {"passed", v.passed},
        {"failed", v.failed},
        {"calibrator_failed", v.calibratorFailed},
        {"not_tested", v.notTested},
    };
    // The largest-error keys are present only when some point was read.
    if (v.largest) {
        o.insert("largest_error", rounded(v.largest->error, 4));
        o.insert("largest_error_percent", rounded(v.largest->errorPercent, 4));
    }
    return o;
}

std::string calibratorWords(const calibrator::Failure& f)
{
    switch (f.kind) {
    case calibrator::Failure::Kind::Refused: return "calibrator error: " + f.answer + " (after " + f.command + ")";
    case calibrator::Failure::Kind::NoAnswer: return "calibrator error: no answer to " + f.command + " in time";
    case calibrator::Failure::Kind::Lost: return "calibrator error: its line was lost (" + f.answer + ")";
    }
    return "calibrator error";
}

std::string setupWords(const accuracy::SetupProblem& p)
{
    using Kind = accuracy::SetupProblem::Kind;
    const std::string ch = channelName(p.channel) + ": ";
    // "?" is shown when the module's own word was not read.
    const std::string held = p.moduleWord ? settingText(p.key, *p.moduleWord) : std::string("?");
    switch (p.kind) {
    case Kind::Differs:
        return ch + "the module's " + p.key + " is " + held + ", the plan's " + settingText(p.key, p.planWord);
    case Kind::NotKept:
        return ch + p.key + " was written as " + settingText(p.key, p.planWord) + " but reads back " + held;
    case Kind::Unreadable: return ch + "the module refuses to give its " + p.key;
    case Kind::ConversionOff: return ch + "its conversion rate is off: it does not convert";
    case Kind::CannotSource: {
        // For CannotSource the plan word holds the input type, which gives both the quantity named
        // and the type shown.
        const auto* kind = accuracy::findInputKind(p.planWord);
        return ch + "the calibrator's description has no command to source "
            + (kind ? calibrator::quantityKey(kind->quantity) : std::string("it")) + " (for "
            + accuracy::inputTypeName(p.planWord) + ")";
    }
    }
    // Reached only for a kind outside the listed ones, and then only the channel prefix is
    // returned.
    return ch;
}

std::string endName(accuracy::EndReason reason)
{
    using R = accuracy::EndReason;
    switch (reason) {
    case R::None: return "none";
    case R::Done: return "done";
    case R::Stopped: return "interrupted";
    case R::ModuleLost: return "module-lost";
    case R::CalibratorLost: return "calibrator-lost";
    case R::CalibratorUnavailable: return "calibrator-unavailable";
    case R::SettingsRefused: return "settings-refused";
    case R::Setup: return "setup";
    }
    // Unlisted values print as none.
    return "none";
}

std::string endWords(const accuracy::Summary& s)
{
    using R = accuracy::EndReason;
    std::string setup;
    // Setup problems are joined with "; " so several fit on one line.
    for (const auto& p : s.setup) setup += (setup.empty() ? "" : "; ") + setupWords(p);
    const std::string module = s.moduleFailure ? engine::describe(*s.moduleFailure) : std::string();
    const std::string cal = s.calibratorFailure ? calibratorWords(*s.calibratorFailure) : std::string();
    switch (s.reason) {
    case R::None:
    // A run that ended normally or not at all has nothing to explain, so the caller gets an empty
    // string.
    case R::Done: return "";
    case R::Stopped: return "stopped";
    case R::ModuleLost: return "the module stopped answering (" + module + ")";
    case R::CalibratorLost: return "the calibrator stopped answering: " + cal;
    case R::CalibratorUnavailable: return "the calibrator could not be reached: " + cal;
    // The module's own failure is preferred; without one, the setup problems explain the refusal.
    case R::SettingsRefused: return "the module refused a setting the test needs: " + (module.empty() ? setup : module);
    case R::Setup: return "not set up as the plan says: " + setup;
    }
    return "";
}

std::string instructionWords(const calibrator::Instruction& i)
{
    switch (i.kind) {
    case calibrator::Instruction::Kind::Set:
        // Set reuses sourceText, so the operator sees the same units and decimals as the point
        // lines.
        return "set " + sourceText(i.setpoint) + " on " + channelName(i.channel) + ", output on";
    case calibrator::Instruction::Kind::Connect: return "connect the calibrator's output to " + channelName(i.channel);
    case calibrator::Instruction::Kind::Standby: return "switch the calibrator's output off (standby)";
    }
    return "";
}

std::string statusWords(const accuracy::Status& s)
{
    using P = accuracy::Phase;
    std::string point;
    // The point prefix is built only when a point is current, and only the per-point phases
    // prepend it.
    if (s.current) {
        point = channelName(s.current->channel) + " point " + std::to_string(s.point) + "/" + std::to_string(s.points)
            + " (" + sourceText(s.current->setpoint) + "): ";
    }
    switch (s.phase) {
    case P::OpeningCalibrator: return "reaching the calibrator…";
    case P::ReadingSettings: return "reading the module's settings…";
    case P::WritingSettings: return "writing the plan's input types and ranges…";
    case P::Connecting:
        // Without a current point there is no channel to name, so nothing is shown.
        return s.current ? "connecting the calibrator to " + channelName(s.current->channel) + "…" : "";
    case P::Setting: return point + "setting the calibrator…";
    // Milliseconds become seconds with one decimal, so 2500 gives "2.5 s".
    case P::Settling: return point + "settling " + fixed(s.settleMs / 1000.0, 1) + " s…";
    case P::Sampling: return point + "sample " + std::to_string(s.sample) + " of " + std::to_string(s.samples) + "…";
    case P::Standby: return "switching the calibrator to standby…";
    case P::Restoring: return "putting the module's settings back…";
    case P::Idle:
    // Idle and Ended show no status.
    case P::Ended: return "";
    }
    return "";
}

} // namespace velt::cli
