#include "ModuleModel.h"

#include "protocol/RegisterMap.h"
#include "sim/InputTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velt::sim {

enum class ModuleModel::Kind {
    AdProtocol1, DataPosition, Address, Baud, Temperature, RandomId, StopBits, Parity, Restart,
    Physical, Upper, Lower, InputType, Clock, Display, Recording, Interval, RecordPosition,
    RecordMode, Vortan, Rate, Offset, ErrorOutput,
};

struct ModuleModel::Block {
    std::uint16_t base;
    std::uint16_t count;
    Kind kind;
    bool writable;
};

namespace {

constexpr int kCh = reg::kChannels;

// Seconds of one sine period of the channel signals.
constexpr double kSignalPeriodMs = 60000.0;

constexpr std::array<int, 12> kBaudRates{0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200};

// Clock registers in order: year, month, day, hour, minute, weekday, second.
int clockField(const LocalTime& t, int i)
{
    switch (i) {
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
    for (std::size_t i = 2; i < kBaudRates.size(); ++i) {
        if (kBaudRates[i] == rate) return static_cast<int>(i);
    }
    return -1;
}

const ModuleModel::Block* ModuleModel::findBlock(std::uint16_t r)
{
    static const std::array<Block, 23> kBlocks{{
        {reg::AdProtocol1, kCh, Kind::AdProtocol1, false},
        {reg::DataPosition, 3, Kind::DataPosition, true},
        {reg::StationAddress, 1, Kind::Address, true},
        {reg::BaudRate, 1, Kind::Baud, true},
        {reg::InternalTemperature, 1, Kind::Temperature, false},
        {reg::RandomId, 1, Kind::RandomId, false},
        {reg::StopBits, 1, Kind::StopBits, true},
        {reg::Parity, 1, Kind::Parity, true},
        {reg::Restart, 1, Kind::Restart, true},
        {reg::PhysicalValue, kCh, Kind::Physical, false},
        {reg::UpperLimit, kCh, Kind::Upper, true},
        {reg::LowerLimit, kCh, Kind::Lower, true},
        {reg::InputType, kCh, Kind::InputType, true},
        {reg::Clock, 7, Kind::Clock, true},
        {reg::DisplayType, kCh, Kind::Display, true},
        {reg::Recording, 1, Kind::Recording, true},
        {reg::RecordInterval, 1, Kind::Interval, true},
        {reg::RecordPosition, 2, Kind::RecordPosition, false},
        {reg::RecordMode, kCh, Kind::RecordMode, true},
        {reg::AdVortan, kCh, Kind::Vortan, false},
        {reg::ConversionRate, kCh, Kind::Rate, true},
        {reg::FullScaleOffset, kCh, Kind::Offset, true},
        {reg::ErrorOutput, kCh, Kind::ErrorOutput, true},
    }};
    for (const auto& b : kBlocks) {
        if (r >= b.base && r < b.base + b.count) return &b;
    }
    return nullptr;
}

ModuleModel::ModuleModel(const ModuleConfig& config, const LocalTime& clockStart, std::uint64_t nowMs)
    : address_(config.address), baudCode_(config.baudCode), clock_(clockStart, nowMs), bootMs_(nowMs),
      rng_(config.seed ? config.seed : 1)
{
    // A mix of inputs, so that every kind of reading shows on a fresh module.
    constexpr std::array<std::uint8_t, kCh> kTypes{0x10, 0x11, 0x14, 0x17, 0x22, 0x27, 0x40, 0x42};
    for (int ch = 0; ch < kCh; ++ch) channels_[static_cast<std::size_t>(ch)].inputType = kTypes[static_cast<std::size_t>(ch)];
    randomId_ = nextRandomId();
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
    randomId_ = nextRandomId();
    ++restarts_;
}

ChannelReading ModuleModel::reading(int ch, std::uint64_t nowMs) const
{
    const Channel& c = channels_.at(static_cast<std::size_t>(ch));
    const InputType* type = findInputType(c.inputType);
    ChannelReading r;
    if (!type || c.rate == 0) {
        r.error = true;
        r.physical = c.errorOutput;
        return r;
    }
    const double uptime = static_cast<double>(nowMs - bootMs_);
    const double s = std::sin(2 * std::numbers::pi * uptime / kSignalPeriodMs + ch * std::numbers::pi / 4);
    const double fraction = 0.5 + 0.4 * s;
    double physical = 0;
    if (type->family == Family::Thermocouple) {
        const double celsius = 25.0 + 10.0 * ch + 5.0 * s;
        r.electrical = celsius * type->mvPerDegree;
        physical = celsius * 10.0;
    } else {
        r.electrical = type->low + (type->high - type->low) * fraction;
        physical = c.lower + (static_cast<double>(c.upper) - c.lower + c.offset) * fraction;
    }
    r.physical = static_cast<std::int16_t>(std::clamp(std::lround(physical), -32768L, 32767L));

    switch (c.sensor) {
    case SensorState::Ok: break;
    case SensorState::Open: r.electrical = 0; break;
    case SensorState::Short: r.electrical = type->high * 1.1; break;
    }
    r.ad1 = adProtocol1(*type, r.electrical);
    r.ad2 = adProtocol2(*type, r.electrical);
    r.vortan = adVortan(*type, r.electrical);
    if (c.sensor != SensorState::Ok) {
        r.error = true;
        r.physical = c.errorOutput;
        r.vortan = c.sensor == SensorState::Open ? kVortanOpen : kVortanShort;
    }
    return r;
}

std::uint32_t ModuleModel::recordPosition(std::uint64_t nowMs) const
{
    if (!recording_) return recordBase_;
    return recordBase_ + static_cast<std::uint32_t>((nowMs - recordSince_) / (interval_ * 1000ULL));
}

std::uint16_t ModuleModel::readOne(const Block& b, int i, std::uint64_t nowMs) const
{
    const auto u = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
    const Channel& c = channels_[static_cast<std::size_t>(std::min(i, kCh - 1))];
    switch (b.kind) {
    case Kind::AdProtocol1: return reading(i, nowMs).ad1;
    case Kind::DataPosition: return dataPosition_[static_cast<std::size_t>(i)];
    case Kind::Address: return address_;
    case Kind::Baud: return baudCode_;
    case Kind::Temperature: {
        // Warms up from 25.0 towards 33.0 after each start.
        const double s = static_cast<double>(nowMs - bootMs_) / 1000.0;
        return u(static_cast<std::int16_t>(250 + std::lround(80.0 * (1.0 - std::exp(-s / 300.0)))));
    }
    case Kind::RandomId: return randomId_;
    case Kind::StopBits: return stopCode_;
    case Kind::Parity: return parityCode_;
    case Kind::Restart: return 0;
    case Kind::Physical: return u(reading(i, nowMs).physical);
    case Kind::Upper: return u(c.upper);
    case Kind::Lower: return u(c.lower);
    case Kind::InputType: return c.inputType;
    case Kind::Clock: return toBcd(clockField(clock_.now(nowMs), i));
    case Kind::Display: return c.display;
    case Kind::Recording: return recording_ ? 1 : 0;
    case Kind::Interval: return interval_;
    case Kind::RecordPosition: {
        const std::uint32_t p = recordPosition(nowMs);
        return static_cast<std::uint16_t>(i == 0 ? p >> 16 : p & 0xFFFF);
    }
    case Kind::RecordMode: return c.recordMode;
    case Kind::Vortan: return u(reading(i, nowMs).vortan);
    case Kind::Rate: return c.rate;
    case Kind::Offset: return u(c.offset);
    case Kind::ErrorOutput: return u(c.errorOutput);
    }
    return 0;
}

ModuleModel::Result ModuleModel::readHolding(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                                             std::vector<std::uint16_t>& out) const
{
    out.clear();
    if (count < 1 || count > 125) return ExceptionCode::IllegalDataValue;
    for (std::uint32_t r = start; r < start + static_cast<std::uint32_t>(count); ++r) {
        const Block* b = r <= 0xFFFF ? findBlock(static_cast<std::uint16_t>(r)) : nullptr;
        if (!b) {
            out.clear();
            return ExceptionCode::IllegalDataAddress;
        }
        out.push_back(readOne(*b, static_cast<int>(r - b->base), nowMs));
    }
    return std::nullopt;
}

ModuleModel::Result ModuleModel::readInput(std::uint16_t start, std::uint16_t count, std::uint64_t nowMs,
                                           std::vector<std::uint16_t>& out) const
{
    out.clear();
    if (count < 1 || count > 125) return ExceptionCode::IllegalDataValue;
    const int first = start - static_cast<int>(reg::AdProtocol2);
    if (first < 0 || first + count > kCh) return ExceptionCode::IllegalDataAddress;
    for (int ch = first; ch < first + count; ++ch) out.push_back(reading(ch, nowMs).ad2);
    return std::nullopt;
}

ModuleModel::Result ModuleModel::check(const Block& b, int, std::uint16_t v) const
{
    const auto within = [v](int lo, int hi) -> Result {
        if (v >= lo && v <= hi) return std::nullopt;
        return ExceptionCode::IllegalDataValue;
    };
    switch (b.kind) {
    case Kind::Address: return within(1, 247);
    case Kind::Baud: return within(2, 11);
    case Kind::StopBits:
    case Kind::Parity: return within(0, 2);
    case Kind::Restart: return within(reg::kRestartConfirmValue, reg::kRestartConfirmValue);
    case Kind::InputType:
        if (v <= 0xFF && findInputType(static_cast<std::uint8_t>(v))) return std::nullopt;
        return ExceptionCode::IllegalDataValue;
    case Kind::Display:
    case Kind::Recording:
    case Kind::RecordMode: return within(0, 1);
    case Kind::Interval: return within(1, 0xFFFF);
    case Kind::Rate: return within(0, 8);
    case Kind::Clock: // the date as a whole is checked by write()
        return v <= 0xFF && fromBcd(static_cast<std::uint8_t>(v)) >= 0 ? Result{} : ExceptionCode::IllegalDataValue;
    default: return std::nullopt;
    }
}

void ModuleModel::store(const Block& b, int i, std::uint16_t v, std::uint64_t nowMs)
{
    const auto s = static_cast<std::int16_t>(v);
    Channel& c = channels_[static_cast<std::size_t>(std::min(i, kCh - 1))];
    switch (b.kind) {
    case Kind::DataPosition: dataPosition_[static_cast<std::size_t>(i)] = v; break;
    case Kind::Address: address_ = static_cast<std::uint8_t>(v); break;
    case Kind::Baud: baudCode_ = v; break;
    case Kind::StopBits: stopCode_ = v; break;
    case Kind::Parity: parityCode_ = v; break;
    case Kind::Upper: c.upper = s; break;
    case Kind::Lower: c.lower = s; break;
    case Kind::InputType: c.inputType = static_cast<std::uint8_t>(v); break;
    case Kind::Display: c.display = v; break;
    case Kind::RecordMode: c.recordMode = v; break;
    case Kind::Rate: c.rate = v; break;
    case Kind::Offset: c.offset = s; break;
    case Kind::ErrorOutput: c.errorOutput = s; break;
    case Kind::Recording:
        if ((v == 1) != recording_) {
            recordBase_ = recordPosition(nowMs);
            recordSince_ = nowMs;
            recording_ = v == 1;
        }
        break;
    case Kind::Interval:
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
    if (values.empty() || values.size() > 123) return ExceptionCode::IllegalDataValue;
    std::vector<const Block*> blocks;
    LocalTime time = clock_.now(nowMs);
    bool clockWritten = false;
    bool restartAsked = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const std::uint32_t r = start + static_cast<std::uint32_t>(k);
        const Block* b = r <= 0xFFFF ? findBlock(static_cast<std::uint16_t>(r)) : nullptr;
        if (!b || !b->writable) return ExceptionCode::IllegalDataAddress;
        const int i = static_cast<int>(r - b->base);
        if (const auto bad = check(*b, i, values[k])) return bad;
        if (b->kind == Kind::Clock) {
            setClockField(time, i, fromBcd(static_cast<std::uint8_t>(values[k])));
            clockWritten = true;
        }
        restartAsked = restartAsked || b->kind == Kind::Restart;
        blocks.push_back(b);
    }
    if (clockWritten && !ModuleClock::valid(time)) return ExceptionCode::IllegalDataValue;

    for (std::size_t k = 0; k < values.size(); ++k) {
        store(*blocks[k], static_cast<int>(start + k - blocks[k]->base), values[k], nowMs);
    }
    if (clockWritten) clock_.set(time, nowMs);
    if (restartAsked) restart(nowMs);
    return std::nullopt;
}

} // namespace velt::sim
