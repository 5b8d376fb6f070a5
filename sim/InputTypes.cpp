/*
 * Joins a fixed table of electrical ranges with the type codes of the schema's input-type list,
 * matched by position. It also converts a reading in a type's unit into the three AD register
 * words, each rounded and clamped to its register's range.
 */
#include "InputTypes.h"

#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velt::sim {
namespace {

struct Physics {
    Family family;
    double low;
    double high;
    double mvPerDegree;
};

// In the order of the module's input type list, whose codes they take.
constexpr std::array<Physics, 17> kPhysics{{
    {Family::Thermocouple, -100, 100, 0.041}, // K
    {Family::Thermocouple, -100, 100, 0.052}, // J
    {Family::Thermocouple, -100, 100, 0.006}, // R
    {Family::Thermocouple, -100, 100, 0.006}, // S
    {Family::Thermocouple, -100, 100, 0.043}, // T
    {Family::Thermocouple, -100, 100, 0.061}, // E
    {Family::Thermocouple, -100, 100, 0.001}, // B
    {Family::Thermocouple, -100, 100, 0.027}, // N
    {Family::Millivolt, 0, 100, 0},
    {Family::Millivolt, -100, 100, 0},
    {Family::Volt, 0, 1, 0},
    {Family::Volt, -1, 1, 0},
    {Family::Volt, 0, 2, 0},
    {Family::Volt, -2, 2, 0},
    {Family::Milliamp, 0, 20, 0},
    {Family::Milliamp, -20, 20, 0},
    {Family::Milliamp, 4, 20, 0},
}};

// Built once, on the first call. entries[i] is read for each of the 17 rows, so the list must hold
// at least that many, in the table's order.
const std::array<InputType, kPhysics.size()>& types()
{
    static const auto table = [] {
        const auto entries = protocol::schema::findList("input-type")->entries;
        std::array<InputType, kPhysics.size()> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const Physics& p = kPhysics[i];
            t[i] = {static_cast<std::uint8_t>(entries[i].code), p.family, p.low, p.high, p.mvPerDegree};
        }
        return t;
    }();
    return table;
}

std::uint16_t clampU16(double v)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

std::int16_t clampS16(double v)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// The larger magnitude of the two range ends: 2 for 0..2 V, 1 for -1..1 V, 100 for thermocouples.
double fullScale(const InputType& t)
{
    return std::max(std::abs(t.low), std::abs(t.high));
}

} // namespace

const InputType* findInputType(std::uint8_t code)
{
    for (const auto& t : types()) {
        if (t.code == code) return &t;
    }
    return nullptr;
}

bool isBipolar(const InputType& t)
{
    return t.low < 0;
}

bool isLoop420(const InputType& t)
{
    return t.family == Family::Milliamp && t.low > 0;
}

// Example for -1..1 V: 0.5 V gives 32768 + 0.5 × 32768 = 49152, and +1 V gives 65536, clamped to
// 65535. For 4-20 mA, 12 mA gives 32767.5, rounded to 32768.
std::uint16_t adProtocol1(const InputType& t, double e)
{
    if (isLoop420(t)) return clampU16((e - 4.0) * 65535.0 / 16.0);
    return clampU16(32768.0 + e / fullScale(t) * 32768.0);
}

std::uint16_t adProtocol2(const InputType& t, double e)
{
    if (isLoop420(t)) return clampU16((e - 4.0) * 65535.0 / 16.0);
    // Negative readings clamp to 0: -0.5 V on -1..1 V reads 0, and +0.5 V reads 16383.5, rounded
    // to 16384.
    if (isBipolar(t)) return static_cast<std::uint16_t>(std::clamp(std::lround(e / fullScale(t) * 32767.0), 0L, 32767L));
    return clampU16(e / fullScale(t) * 65535.0);
}

std::int16_t adVortan(const InputType& t, double e)
{
    // 12 mA on a 4-20 mA input gives 8 × 20000 / 16 = 10000; 1.5 mV on a millivolt or thermocouple
    // input gives 150.
    if (isLoop420(t)) return clampS16((e - 4.0) * 20000.0 / 16.0);
    switch (t.family) {
    case Family::Thermocouple:
    case Family::Millivolt: return clampS16(e * 100.0);
    case Family::Volt: return clampS16(e * 10000.0);
    case Family::Milliamp: return clampS16(e * 1000.0);
    }
    return 0;
}

} // namespace velt::sim
