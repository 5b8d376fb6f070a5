/*
 * Turns a checked reply into window updates by the pending request kind. The kind's setting is
 * looked up in the schema, and the reply is length-checked against what that setting reads. show
 * then picks a formatter, first by setting for readings with their own layout, then by scaling.
 * Words are read big-endian from byte 3, the first data byte; most formatters look only at the
 * first register, while the clock and record position read further.
 */
#include "ResponseDecoder.h"

#include "protocol/AdConversion.h"
#include "protocol/DisplayText.h"
#include "protocol/FrameCodec.h"
#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace velt::protocol {
namespace {

using Reply = std::span<const std::uint8_t>;
using Updates = std::vector<FieldUpdate>;

using schema::Scaling;
using schema::SettingId;

constexpr std::size_t kFirstDataByte = 3;
constexpr std::size_t kCrcBytes = 2;

// Big-endian word at byte i, unsigned: bytes 3 and 4 hold the first register.
unsigned U(Reply r, std::size_t i) { return static_cast<unsigned>(r[i] << 8 | r[i + 1]); }

// The same two bytes as a signed word, built by byte_to_Integer.
std::int16_t S(Reply r, std::size_t i)
{
    std::int16_t value = 0;
    byte_to_Integer(value, r[i], r[i + 1]);
    return value;
}

// The first register as signed tenths, formatted by tenthsText.
Updates tenths(const char* control, Reply r) { return {FieldUpdate::setText(control, tenthsText(S(r, 3)))}; }

Updates count(const char* control, unsigned value) { return {FieldUpdate::setText(control, std::to_string(value))}; }

// An index the window's list lacks yields no update, so the selection stays as it is.
Updates listEntry(const char* control, int index)
{
    if (!schema::listHas(control, index)) return {};
    return {FieldUpdate::select(control, index)};
}

// The raw AD number always fills the field; MAV changes only when adMavText yields a text for this
// protocol, reading and input type selection.
Updates adReading(const char* control, AdProtocol protocol, int raw, int inType)
{
    Updates out{FieldUpdate::setText(control, std::to_string(raw))};
    if (auto mav = adMavText(protocol, raw, inType)) out.push_back(FieldUpdate::setText("MAV", *mav));
    return out;
}

// Registers 0xF0 to 0xF6 hold year, month, day, hour, minute, weekday and
// second in their low bytes; the weekday is not shown.
Updates moduleClock(const char* control, Reply r)
{
    // Register k's low byte is at 4 + 2k: year 4, month 6, day 8, hour 10, minute 12, weekday 14
    // (skipped), second 16.
    const std::pair<std::size_t, const char*> parts[] = {
        {4, "年"}, {6, "月"}, {8, "日"}, {10, "时"}, {12, "分"}, {16, "秒"}};
    std::string text;
    for (const auto& [at, unit] : parts) text += std::to_string(bcdValue(r[at])) + unit;
    return {FieldUpdate::setText(control, text)};
}

Updates listCode(const schema::Setting& s, Reply r)
{
    const schema::List& list = *schema::findList(s.list);
    // Only the low byte of the first register, r[4], is taken as the code.
    auto entry = schema::entryOfCode(list, r[4]);
    // A type code the table does not know shows the first entry.
    if (!entry && s.id == SettingId::InputType) entry = 0;
    if (!entry) return {};
    return listEntry(std::string(list.control).c_str(), *entry);
}

Updates show(const schema::Setting& s, Reply r, int inType)
{
    const std::string field(s.field);
    const char* f = field.c_str();
    switch (s.id) {
    case SettingId::PhysicalValue:
        // -2048 is the module's error mark and shows as 错误 instead of as tenths.
        if (S(r, 3) == schema::kPhysicalValueError) return {FieldUpdate::setText(f, "错误")};
        return tenths(f, r);
    case SettingId::AdProtocol1: return adReading(f, AdProtocol::One, static_cast<int>(U(r, 3)), inType);
    case SettingId::AdProtocol2: return adReading(f, AdProtocol::Two, static_cast<int>(U(r, 3)), inType);
    case SettingId::AdVortan: return adReading(f, AdProtocol::Vortan, S(r, 3), inType);
    case SettingId::Clock: return moduleClock(f, r);
    case SettingId::RecordPosition: {
        // Two registers, high word first, in bytes 3 to 6.
        const auto position = static_cast<std::uint32_t>(r[3]) << 24 | static_cast<std::uint32_t>(r[4]) << 16 |
                              static_cast<std::uint32_t>(r[5]) << 8 | r[6];
        return {FieldUpdate::setText(f, std::to_string(position))};
    }
    default: break;
    }
    // Settings not caught above go by scaling; every other scaling shows the first register as an
    // unsigned number.
    switch (s.scaling) {
    case Scaling::Tenths:
    case Scaling::WholeTenths: return tenths(f, r);
    // The station address sits in the low byte, r[4].
    case Scaling::LowByte: return count(f, r[4]);
    case Scaling::ListCode: return listCode(s, r);
    default: return count(f, U(r, 3));
    }
}

} // namespace

std::size_t replyLengthNeeded(std::int32_t kind)
{
    const schema::Setting* s = schema::settingOfKind(kind);
    if (!s) return 0;
    // Example: a one-register read needs 3 + 2 + 2 = 7 bytes.
    return kFirstDataByte + 2 * static_cast<std::size_t>(schema::registersRead(*s)) + kCrcBytes;
}

std::vector<FieldUpdate> decode(std::int32_t kind, std::span<const std::uint8_t> reply, int inTypeIndex)
{
    const schema::Setting* s = schema::settingOfKind(kind);
    // Checked before show, whose formatters index the reply without bounds checks.
    if (!s || reply.size() < replyLengthNeeded(kind)) return {};
    return show(*s, reply, inTypeIndex);
}

} // namespace velt::protocol
