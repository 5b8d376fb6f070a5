/*
 * Simulates the module's registers: line settings, per-channel setup, a running clock and a
 * recording counter. Readings are computed afresh from the caller's nowMs, not stored.
 * Holding-register reads and writes map each register through the schema to a Setting and an
 * offset within it, and readOne and store then switch on the setting. write() checks every value
 * before storing any, so a refused write changes nothing. Readings come from a sourced signal when
 * one is set, and otherwise from a slow sine over the uptime since the last start.
 */
#include "ModuleModel.h"

#include "sim/InputTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace velt::sim {

namespace {

using protocol::schema::Setting;
using Id = protocol::schema::SettingId;

constexpr int kCh = protocol::schema::kChannels;

// Seconds of one sine period of the channel signals.
constexpr double kSignalPeriodMs = 60000.0;
// A sourced 4-20 mA loop below this current is read as open.
constexpr double kOpenLoopMilliamps = 3.6;

// What an input sees of a sourced signal, in its own unit (thermocouples:
// mV). A signal of a kind the input does not take reads as nothing.
double seenElectrical(const InputType& t, const SourcedSignal& signal)
{
    using Kind = SourcedSignal::Kind;
    switch (t.family) {
    case Family::Milliamp: return signal.kind == Kind::Current ? signal.value : 0;
    case Family::Volt: return signal.kind == Kind::Voltage ? signal.value : 0;
    case Family::Millivolt:
    case Family::Thermocouple:
        // Voltage signals are in volts and are turned into mV for these inputs.
        if (signal.kind == Kind::Voltage) return signal.value * 1000.0;
        if (signal.kind == Kind::Thermocouple) {
            const InputType* simulated = findInputType(signal.thermocouple);
            // A sourced thermocouple is converted with the sensitivity of its own type, and
            // reading() divides by the input's. Example: 100 °C of type K gives 4.1 mV, which a
            // type J input reads as 78.8 °C (physical 788). An unknown type code gives 0.
            return simulated ? signal.value * simulated->mvPerDegree : 0;
        }
        return 0;
    }
    return 0;
}


// Clock registers in order: year, month, day, hour, minute, weekday, second.
int clockField(const LocalTime& t, int i)
{
    switch (i) {
    // The year register keeps only two digits: 2024 reads as 24, then as BCD 0x24.
    case 0: return t.year % 100;
    case 1: return t.month;
    case 2: return t.day;
    case 3: return t.hour;
    case 4: return t.minute;
    case 5: return t.weekday;
    default: return t.second;
    }
}

void setClockField(LocalTime& t, int i, int v)
{
    switch (i) {
    case 0: t.year = 2000 + v; break;
    case 1: t.month = v; break;
    case 2: t.day = v; break;
    case 3: t.hour = v; break;
    case 4: t.minute = v; break;
    case 5: t.weekday = v; break;
    default: t.second = v; break;
    }
}

} // namespace

int baudCodeOfRate(int rate)
{
    // The module's list names each rate it has by its number.
    for (const protocol::schema::ListEntry& e : protocol::schema::findList("baud")->entries) {
        // Compares the list text with the rate written in decimal; -1 when no entry names that
        // rate.
        if (e.text == std::to_string(rate)) return e.code;
    }
    return -1;
}

// The holding register r, or nullptr when the module has none there.
const Setting* holdingAt(std::uint32_t r, int& offset)
{
    // A run near the top of the address space reaches numbers above 0xFFFF, which have no
    // register. offset receives the index within a multi-register setting.
    return r <= 0xFFFF ? protocol::schema::settingAt(static_cast<std::uint16_t>(r), false, offset) : nullptr;
}

ModuleModel::ModuleModel(const ModuleConfig& config, const LocalTime& clockStart, std::uint64_t nowMs)
    : address_(config.address), baudCode_(config.baudCode), clock_(clockStart, nowMs), bootMs_(nowMs),
      rng_(config.seed ? config.seed : 1)
{
    // A mix of inputs, so that every kind of reading shows on a fresh module.
    constexpr std::array<std::uint8_t, kCh> kTypes{0x10, 0x11, 0x14, 0x17, 0x22, 0x27, 0x40, 0x42};
    for (int ch = 0; ch < kCh; ++ch) channels_[static_cast<std::size_t>(ch)].inputType = kTypes[static_cast<std::size_t>(ch)];
    randomId_ = config.id ? config.id : nextRandomId();
}

std::uint16_t ModuleModel::nextRandomId()
{
    // xorshift32: a fixed sequence per seed keeps runs repeatable.
    std::uint16_t id = 0;
    while (id == 0) {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        id = static_cast<std::uint16_t>(rng_ >> 8);
    }
    return id;
}

void ModuleModel::restart(std::uint64_t nowMs)
{
    // Settings, the clock and the recording live in non-volatile memory;
    // the running state starts over.
    bootMs_ = nowMs;
    // restarts_ counts each restart and the RandomId register gets a fresh draw. Resetting the
    // boot time starts the internal temperature and the sine signal over.
    randomId_ = nextRandomId();
    ++restarts_;
}

ChannelReading ModuleModel::reading(int ch, std::uint64_t nowMs) const
{
    const Channel& c = channels_.at(static_cast<std::size_t>(ch));
    const InputType* type = findInputType(c.inputType);
    ChannelReading r;
    // An unknown input type or conversion rate 0 reads as an error carrying the channel's error
    // output.
    if (!type || c.rate == 0) {
        r.error = true;
        r.physical = c.errorOutput;
        return r;
    }
    SensorState sensor = c.sensor;
    double physical = 0;
    if (c.source) {
        r.electrical = seenElectrical(*type, *c.source);
        if (type->family == Family::Thermocouple) {
            // Physical values are in tenths of a degree: 4.1 mV on type K is 100 °C, physical
            // 1000. This path applies no range clamp.
            physical = r.electrical / type->mvPerDegree * 10.0;
        } else {
            // A loop below 3.6 mA is open: a 4-20 mA input shows it so.
            if (isLoop420(*type) && r.electrical < kOpenLoopMilliamps) sensor = SensorState::Open;
            // Readings clamp to 10% of the span beyond each end: 4-20 mA spans 16, so readings
            // stay within 2.4..21.6 mA.
            const double overRange = (type->high - type->low) / 10.0;
            r.electrical = std::clamp(r.electrical, type->low - overRange, type->high + overRange);
            const double fraction = (r.electrical - type->low) / (type->high - type->low);
            // Example: lower 0, upper 1000, offset 0 and 12 mA on 4-20 mA give fraction 0.5 and
            // physical 500. A nonzero offset adds to the span.
            physical = c.lower + (static_cast<double>(c.upper) - c.lower + c.offset) * fraction;
        }
    } else {
        const double uptime = static_cast<double>(nowMs - bootMs_);
        // One period per 60 s of uptime, each channel a quarter of pi later, so the fraction
        // swings over 0.1..0.9.
        const double s = std::sin(2 * std::numbers::pi * uptime / kSignalPeriodMs + ch * std::numbers::pi / 4);
        const double fraction = 0.5 + 0.4 * s;
        if (type->family == Family::Thermocouple) {
            // Channel 2 swings between 40 and 50 °C around 45.
            const double celsius = 25.0 + 10.0 * ch + 5.0 * s;
            r.electrical = celsius * type->mvPerDegree;
            physical = celsius * 10.0;
        } else {
            r.electrical = type->low + (type->high - type->low) * fraction;
            physical = c.lower + (static_cast<double>(c.upper) - c.lower + c.offset) * fraction;
        }
    }
    // Calibration error: gain 1.01 and offset 0.5 turn 500 into 505 + 5 = 510, before rounding and
    // clamping to int16.
    physical = physical * c.error.gain + c.error.offset * 10.0;
    r.physical = static_cast<std::int16_t>(std::clamp(std::lround(physical), -32768L, 32767L));

    // An open sensor reads 0 and a short reads 110% of the range's top, such as 22 mA on 4-20 mA.
    // The AD words come from that, and then physical and VORTAN take their error values.
    switch (sensor) {
    case SensorState::Ok: break;
    case SensorState::Open: r.electrical = 0; break;
    case SensorState::Short: r.electrical = type->high * 1.1; break;
    }
    r.ad1 = adProtocol1(*type, r.electrical);
    r.ad2 = adProtocol2(*type, r.electrical);
    r.vortan = adVortan(*type, r.electrical);
    if (sensor != SensorState::Ok) {
        r.error = true;
        r.physical = c.errorOutput;
        r.vortan = sensor == SensorState::Open ? kVortanOpen : kVortanShort;
    }
    return r;
}

std::uint32_t ModuleModel::recordPosition(std::uint64_t nowMs) const
{
    if (!recording_) return recordBase_;
    // Example: base 10, interval 5 s, and 12 s since recording began give 12000 / 5000 = 2, so
    // position 12. check() keeps written intervals at 1 or more.
    return recordBase_ + static_cast<std::uint32_t>((nowMs - recordSince_) / (interval_ * 1000ULL));
}

std::uint16_t ModuleModel::readOne(const Setting& s, int i, std::uint64_t nowMs) const
{
    const auto u = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
    // For settings with more registers than channels, such as the clock, the index is clamped to
    // the last channel so c stays valid; only the per-channel cases use c.
    const Channel& c = channels_[static_cast<std::size_t>(std::min(i, kCh - 1))];
    switch (s.id) {
    case Id::AdProtocol1: return reading(i, nowMs).ad1;
    case Id::AdProtocol2: return reading(i, nowMs).ad2;
    case Id::DataPosition: return dataPosition_[static_cast<std::size_t>(i)];
    case Id::StationAddress: return address_;
    case Id::BaudRate: return baudCode_;
    case Id::InternalTemperature: {
        // Warms up from 25.0 towards 33.0 after each start.
        const double s = static_cast<double>(nowMs - bootMs_) / 1000.0;
        // Tenths of a degree: after 300 s, 80 × (1 - e^-1) ≈ 50.6 rounds to 51, giving 301 (30.1
        // °C).
        return u(static_cast<std::int16_t>(250 + std::lround(80.0 * (1.0 - std::exp(-s / 300.0)))));
    }
    case Id::RandomId: return randomId_;
    case Id::StopBits: return stopCode_;
    case Id::Parity: return parityCode_;
    case Id::Restart: return 0;
    case Id::PhysicalValue: return u(reading(i, nowMs).physical);
    case Id::UpperLimit: return u(c.upper);
    case Id::LowerLimit: return u(c.lower);
    case Id::InputType: return c.inputType;
    case Id::Clock: return toBcd(clockField(clock_.now(nowMs), i));
    case Id::DisplayType: return c.display;
    case Id::Recording: return recording_ ? 1 : 0;
    case Id::RecordInterval: return interval_;
    case Id::RecordPosition: {
        const std::uint32_t p = recordPosition(nowMs);
        // The position spans two registers: offset 0 holds the high word, offset 1 the low word.
        return static_cast<std::uint16_t>(i == 0 ? p >> 16 : p & 0xFFFF);
    }
    case Id::RecordMode: return c.recordMode;
    case Id::AdVortan: return u(reading(i, nowMs).vortan);
    case Id::ConversionRate: return c.rate;
    case Id::FullScaleOffset: return u(c.offset);
    case Id::ErrorOutput: return u(c.errorOutput);
    }
    return 0;
}

ModuleModel::Result ModuleModel::readHolding(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                                             std::vector<std::uint16_t>& out) const
{
    out.clear();
    // Counts outside 1..125 give exception 03. Any register in the run without a setting gives 02,
    // with out emptied.
    if (count < 1 || count > 125) return protocol::ExceptionCode::IllegalDataValue;
    for (std::uint32_t r = start; r < start + static_cast<std::uint32_t>(count); ++r) {
        int offset = 0;
        const Setting* s = holdingAt(r, offset);
        if (!s) {
            out.clear();
            return protocol::ExceptionCode::IllegalDataAddress;
        }
        out.push_back(readOne(*s, offset, nowMs));
    }
    return std::nullopt;
}

ModuleModel::Result ModuleModel::readInput(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                                           std::vector<std::uint16_t>& out) const
{
    out.clear();
    if (count < 1 || count > 125) return protocol::ExceptionCode::IllegalDataValue;
    // Input registers hold only the channels' AD protocol 2 words, from that setting's register
    // on. Start 6 past it with count 3 would need a ninth channel and is refused.
    const int first = start - static_cast<int>(protocol::schema::setting(Id::AdProtocol2).reg);
    if (first < 0 || first + count > kCh) return protocol::ExceptionCode::IllegalDataAddress;
    for (int ch = first; ch < first + count; ++ch) out.push_back(reading(ch, nowMs).ad2);
    return std::nullopt;
}

ModuleModel::Result ModuleModel::check(const Setting& s, std::uint16_t v) const
{
    const auto within = [v](int lo, int hi) -> Result {
        if (v >= lo && v <= hi) return std::nullopt;
        return protocol::ExceptionCode::IllegalDataValue;
    };
    switch (s.id) {
    case Id::StationAddress: return within(1, 254);
    case Id::BaudRate: return within(2, 11);
    case Id::StopBits:
    case Id::Parity: return within(0, 2);
    case Id::Restart: return within(protocol::schema::kRestartConfirmValue, protocol::schema::kRestartConfirmValue);
    case Id::InputType:
        if (v <= 0xFF && findInputType(static_cast<std::uint8_t>(v))) return std::nullopt;
        return protocol::ExceptionCode::IllegalDataValue;
    case Id::DisplayType:
    case Id::Recording:
    case Id::RecordMode: return within(0, 1);
    case Id::RecordInterval: return within(1, 0xFFFF);
    case Id::ConversionRate: return within(0, 8);
    case Id::Clock: // the date as a whole is checked by write()
        // Each clock byte needs two decimal digits. 0x60 passes here as 60 minutes and is refused
        // when write() validates the whole time.
        return v <= 0xFF && fromBcd(static_cast<std::uint8_t>(v)) >= 0 ? Result{} : protocol::ExceptionCode::IllegalDataValue;
    default: return std::nullopt;
    }
}

void ModuleModel::store(const Setting& setting, int i, std::uint16_t v, std::uint64_t nowMs)
{
    // Signed settings take the register bits as int16, so 0xFFFF stores -1.
    const auto s = static_cast<std::int16_t>(v);
    Channel& c = channels_[static_cast<std::size_t>(std::min(i, kCh - 1))];
    switch (setting.id) {
    case Id::DataPosition: dataPosition_[static_cast<std::size_t>(i)] = v; break;
    case Id::StationAddress: address_ = static_cast<std::uint8_t>(v); break;
    case Id::BaudRate: baudCode_ = v; break;
    case Id::StopBits: stopCode_ = v; break;
    case Id::Parity: parityCode_ = v; break;
    case Id::UpperLimit: c.upper = s; break;
    case Id::LowerLimit: c.lower = s; break;
    case Id::InputType: c.inputType = static_cast<std::uint8_t>(v); break;
    case Id::DisplayType: c.display = v; break;
    case Id::RecordMode: c.recordMode = v; break;
    case Id::ConversionRate: c.rate = v; break;
    case Id::FullScaleOffset: c.offset = s; break;
    case Id::ErrorOutput: c.errorOutput = s; break;
    case Id::Recording:
        // Only a change folds the count so far into recordBase_; writing the current state again
        // leaves the count running.
        if ((v == 1) != recording_) {
            recordBase_ = recordPosition(nowMs);
            recordSince_ = nowMs;
            recording_ = v == 1;
        }
        break;
    case Id::RecordInterval:
        // Records already made stay counted; the next one is a full interval away.
        recordBase_ = recordPosition(nowMs);
        recordSince_ = nowMs;
        interval_ = v;
        break;
    default: break; // clock and restart are applied by write()
    }
}

ModuleModel::Result ModuleModel::write(std::uint16_t start, std::span<const std::uint16_t> values, std::uint64_t nowMs)
{
    // At most 123 values, the Modbus limit for one write-multiple request.
    if (values.empty() || values.size() > 123) return protocol::ExceptionCode::IllegalDataValue;
    std::vector<std::pair<const Setting*, int>> targets;
    // Clock fields are merged onto the current time, so writing only the minute keeps the other
    // fields.
    LocalTime time = clock_.now(nowMs);
    bool clockWritten = false;
    bool restartAsked = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        int i = 0;
        const Setting* s = holdingAt(start + static_cast<std::uint32_t>(k), i);
        if (!s || !s->writable) return protocol::ExceptionCode::IllegalDataAddress;
        if (const auto bad = check(*s, values[k])) return bad;
        if (s->id == Id::Clock) {
            setClockField(time, i, fromBcd(static_cast<std::uint8_t>(values[k])));
            clockWritten = true;
        }
        restartAsked = restartAsked || s->id == Id::Restart;
        targets.emplace_back(s, i);
    }
    // Checked as a whole: writing day 31 while the month is April refuses the whole write, and
    // nothing is stored.
    if (clockWritten && !ModuleClock::valid(time)) return protocol::ExceptionCode::IllegalDataValue;

    for (std::size_t k = 0; k < values.size(); ++k) {
        store(*targets[k].first, targets[k].second, values[k], nowMs);
    }
    // The clock is set after the stores, and the restart comes last.
    if (clockWritten) clock_.set(time, nowMs);
    if (restartAsked) restart(nowMs);
    return std::nullopt;
}

} // namespace velt::sim
