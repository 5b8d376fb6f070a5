#include "ResponseDecoder.h"

#include "protocol/AdConversion.h"
#include "protocol/DisplayText.h"
#include "protocol/FrameCodec.h"
#include "protocol/InputTypes.h"
#include "protocol/ListSizes.h"
#include "protocol/RegisterMap.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace velt {
namespace {

using Reply = std::span<const std::uint8_t>;
using Updates = std::vector<FieldUpdate>;

constexpr std::size_t kCrcBytes = 2;

unsigned U(Reply r, std::size_t i) { return static_cast<unsigned>(r[i] << 8 | r[i + 1]); }

std::int16_t S(Reply r, std::size_t i)
{
    std::int16_t value = 0;
    byte_to_Integer(value, r[i], r[i + 1]);
    return value;
}

Updates tenths(const char* control, Reply r) { return {FieldUpdate::setText(control, tenthsText(S(r, 3)))}; }

Updates count(const char* control, unsigned value) { return {FieldUpdate::setText(control, std::to_string(value))}; }

Updates listEntry(const char* control, int index)
{
    if (!lists::has(control, index)) return {};
    return {FieldUpdate::select(control, index)};
}

Updates adReading(const char* control, AdProtocol protocol, int raw, int inType)
{
    Updates out{FieldUpdate::setText(control, std::to_string(raw))};
    if (auto mav = adMavText(protocol, raw, inType)) out.push_back(FieldUpdate::setText("MAV", *mav));
    return out;
}

Updates physicalValue(Reply r, int)
{
    if (S(r, 3) == reg::kPhysicalValueError) return {FieldUpdate::setText("Conversion_data", "错误")};
    return tenths("Conversion_data", r);
}

Updates inputType(Reply r, int)
{
    int index = 0; // a code the table does not know shows the first entry
    type_to_ListIndex(r[4], index);
    return listEntry("IN_Type", index);
}

Updates recordPosition(Reply r, int)
{
    const auto position = static_cast<std::uint32_t>(r[3]) << 24 | static_cast<std::uint32_t>(r[4]) << 16 |
                          static_cast<std::uint32_t>(r[5]) << 8 | r[6];
    return {FieldUpdate::setText("listnum", std::to_string(position))};
}

// Registers 0xF0 to 0xF6 hold year, month, day, hour, minute, weekday and
// second in their low bytes; the weekday is not shown.
Updates moduleClock(Reply r, int)
{
    const std::pair<std::size_t, const char*> parts[] = {
        {4, "年"}, {6, "月"}, {8, "日"}, {10, "时"}, {12, "分"}, {16, "秒"}};
    std::string text;
    for (const auto& [at, unit] : parts) text += std::to_string(bcdValue(r[at])) + unit;
    return {FieldUpdate::setText("readtime", text)};
}

struct KindLayout {
    std::int32_t kind;
    std::size_t lastByte; // the last reply byte the kind reads
    Updates (*show)(Reply, int inType);
};

const KindLayout kLayouts[] = {
    {3, 4, physicalValue},
    {4, 4, [](Reply r, int) { return tenths("Conversion_H", r); }},
    {5, 4, [](Reply r, int) { return tenths("Conversion_L", r); }},
    {6, 4, [](Reply r, int) { return tenths("Fullset", r); }},
    {52, 4, [](Reply r, int) { return tenths("ERRoutdata", r); }},
    {18, 4, [](Reply r, int) { return tenths("device_Temp", r); }},
    {7, 4, inputType},
    {8, 4, [](Reply r, int) { return count("random_ID", U(r, 3)); }},
    {9, 4, [](Reply r, int) { return count("baocuntime", U(r, 3)); }},
    {19, 4, [](Reply r, int) { return count("dateaddr", U(r, 3)); }},
    {13, 4, [](Reply r, int) { return count("fhGPRSaddr", r[4]); }},
    {10, 4, [](Reply r, int) { return listEntry("bt", r[4]); }},
    {14, 4, [](Reply r, int) { return listEntry("UP_speed", r[4]); }},
    {16, 4, [](Reply r, int) { return listEntry("disp_Type", r[4]); }},
    {50, 4, [](Reply r, int) { return listEntry("usart_stop", r[4]); }},
    {51, 4, [](Reply r, int) { return listEntry("usart_PS", r[4]); }},
    {17, 6, recordPosition},
    {12, 16, moduleClock},
    {11, 4, [](Reply r, int t) { return adReading("CH_data16Bit", AdProtocol::One, static_cast<int>(U(r, 3)), t); }},
    {20, 4, [](Reply r, int t) { return adReading("CH_data16BitX2", AdProtocol::Two, static_cast<int>(U(r, 3)), t); }},
    {21, 4, [](Reply r, int t) { return adReading("CH_data16BitVORTAN", AdProtocol::Vortan, S(r, 3), t); }},
};

const KindLayout* layoutOf(std::int32_t kind)
{
    const auto it = std::find_if(std::begin(kLayouts), std::end(kLayouts), [kind](const KindLayout& l) { return l.kind == kind; });
    return it == std::end(kLayouts) ? nullptr : &*it;
}

} // namespace

std::size_t replyLengthNeeded(std::int32_t kind)
{
    const KindLayout* layout = layoutOf(kind);
    return layout ? layout->lastByte + 1 + kCrcBytes : 0;
}

std::vector<FieldUpdate> decode(std::int32_t kind, std::span<const std::uint8_t> reply, int inTypeIndex)
{
    const KindLayout* layout = layoutOf(kind);
    if (!layout || reply.size() < replyLengthNeeded(kind)) return {};
    return layout->show(reply, inTypeIndex);
}

} // namespace velt
