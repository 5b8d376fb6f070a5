/*
 * Turns fault text into FaultRule values and applies the rules to the module's replies. ParseFault
 * splits the text at commas into a head and options, splits the head at a colon into kind and
 * value, and checks both against kKinds and the per-kind ranges. FaultInjector::plan runs once per
 * reply: it counts the reply, collects the rules that fire, and builds the bursts in a fixed
 * order. ignores() vets write requests on its own and counts nothing. All rules share the reply
 * count and the xorshift state, so the same seed and the same run of replies give the same faults.
 */
#include "Faults.h"

#include "protocol/ModbusException.h"
#include "sim/SlaveProtocol.h"

#include <charconv>

namespace velt::sim {
namespace {

// One row of the kind table: needsArg makes the colon value required, and defaultArg is the arg a
// rule gets when no value is written (3 for noise, 0 for the rest).
struct Named {
    std::string_view name;
    FaultKind kind;
    bool needsArg;
    int defaultArg;
};

constexpr Named kKinds[] = {
    {"silent", FaultKind::Silent, false, 0},   {"crc", FaultKind::BadCrc, false, 0},
    {"split", FaultKind::Split, true, 0},      {"delay", FaultKind::Delay, true, 0},
    {"noise", FaultKind::Noise, false, 3},     {"exception", FaultKind::Exception, true, 0},
    {"ignore-write", FaultKind::IgnoreWrite, true, 0},
    {"singles", FaultKind::Singles, false, 0},    {"drop", FaultKind::Drop, false, 0},
};

// Accepts only text that is wholly a decimal int: empty text, a leading plus sign or trailing
// characters give nullopt. A minus sign passes here and is refused by ParseFault.
std::optional<int> toInt(std::string_view s)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int> toHex(std::string_view s)
{
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> toDouble(std::string_view s)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Always returns at least one part: "" gives one empty part and "a,,b" gives "a", "", "b", so
// parts[0] and head[0] below always exist.
std::vector<std::string_view> splitAt(std::string_view s, char c)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(c);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

} // namespace

Result<FaultRule, std::string> ParseFault(std::string_view text)
{
    const auto parts = splitAt(text, ',');
    const auto head = splitAt(parts[0], ':');
    const Named* named = nullptr;
    for (const auto& k : kKinds) {
        if (k.name == head[0]) named = &k;
    }
    if (!named) {
        std::string kinds;
        for (const auto& k : kKinds) kinds += (kinds.empty() ? "" : ", ") + std::string(k.name);
        return Unexpected<std::string>("unknown fault '" + std::string(head[0]) + "' (one of: " + kinds + ")");
    }
    FaultRule rule{named->kind, named->defaultArg};
    // A second colon is refused, as is a missing value for a kind that needs one; kinds that take
    // no value at all are refused below.
    if (head.size() > 2 || (named->needsArg && head.size() < 2)) {
        return Unexpected("fault '" + std::string(named->name) + "' needs " + (named->needsArg ? "one :value" : "no value"));
    }
    if (head.size() == 2) {
        const bool hex = named->kind == FaultKind::IgnoreWrite && head[1].substr(0, 2) == "0x";
        const auto v = hex ? toHex(head[1].substr(2)) : toInt(head[1]);
        // Ranges: exception codes 1..255, noise 1..256 bytes, ignore-write registers 0..0xFFFF,
        // and nothing negative; silent, crc and singles refuse any value.
        const bool ok = v && *v >= 0 && (named->kind != FaultKind::Exception || (*v >= 1 && *v <= 255))
            && (named->kind != FaultKind::Noise || (*v >= 1 && *v <= 256))
            && (named->kind != FaultKind::IgnoreWrite || *v <= 0xFFFF) && named->kind != FaultKind::Silent
            && named->kind != FaultKind::BadCrc && named->kind != FaultKind::Singles;
        if (!ok) {
            return Unexpected("bad value in fault '" + std::string(parts[0]) + "'");
        }
        rule.arg = *v;
    }
    // fires() never fires ignore-write on a reply; it acts through ignores() on every covered
    // write, so every= or p= could change nothing.
    if (named->kind == FaultKind::IgnoreWrite && parts.size() > 1) {
        return Unexpected("fault 'ignore-write' applies to every write to its register: no every= or p=");
    }
    // Each option must be every=N with N of 1 or more, or p from 0 to 1. A repeated option
    // overwrites the earlier one, and anything else, such as "every=0", is an error.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto kv = splitAt(parts[i], '=');
        if (kv.size() == 2 && kv[0] == "every") {
            const auto n = toInt(kv[1]);
            if (n && *n >= 1) {
                rule.every = *n;
                continue;
            }
        } else if (kv.size() == 2 && kv[0] == "p") {
            const auto p = toDouble(kv[1]);
            if (p && *p >= 0.0 && *p <= 1.0) {
                rule.probability = *p;
                continue;
            }
        }
        return Unexpected<std::string>("bad option '" + std::string(parts[i]) + "' in fault (every=N or p=0..1)");
    }
    return rule;
}

FaultInjector::FaultInjector(std::vector<FaultRule> faults, std::uint32_t seed)
    : faults_(std::move(faults)), rng_(seed ? seed : 1)
{
}

double FaultInjector::nextUnit()
{
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<double>(rng_) / 4294967296.0;
}

// Function 06 names one register in bytes 2-3; function 16 (0x10) adds a count in bytes 4-5.
// Example: 0x10 with start 100 and count 3 covers 100..102, so an ignore-write rule for 101
// matches. Shorter requests and other functions never match.
bool FaultInjector::ignores(std::span<const std::uint8_t> request) const
{
    if (request.size() < 6 || (request[1] != 0x06 && request[1] != 0x10)) return false;
    const int start = request[2] << 8 | request[3];
    const int count = request[1] == 0x06 ? 1 : (request[4] << 8 | request[5]);
    for (const FaultRule& f : faults_) {
        if (f.kind == FaultKind::IgnoreWrite && f.arg >= start && f.arg < start + count) return true;
    }
    return false;
}

bool FaultInjector::fires(std::size_t index)
{
    const FaultRule& f = faults_[index];
    if (f.kind == FaultKind::IgnoreWrite) return false; // not a fault on replies
    // plan() has already counted this reply, so every=3 fires on replies 3, 6, 9 and so on. A
    // certain rule draws no number below.
    if (replies_ % static_cast<std::uint64_t>(f.every) != 0) return false;
    if (f.probability >= 1.0) return true;
    return nextUnit() < f.probability;
}

ReplyPlan FaultInjector::plan(const protocol::Bytes& reply)
{
    ++replies_;
    std::vector<const FaultRule*> firing;
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        if (fires(i)) firing.push_back(&faults_[i]);
    }
    // The first firing rule of a kind wins: of two firing delay rules, only the one earlier in the
    // list counts.
    const auto find = [&](FaultKind k) -> const FaultRule* {
        for (const auto* f : firing) {
            if (f->kind == k) return f;
        }
        return nullptr;
    };

    // dropped_ is rewritten on every call, so dropped() describes the latest plan only. A reply
    // shorter than two bytes also goes out as nothing.
    dropped_ = find(FaultKind::Drop) != nullptr;
    if (dropped_ || find(FaultKind::Silent) || reply.size() < 2) return {};
    protocol::Bytes bytes = reply;
    if (const auto* f = find(FaultKind::Exception)) {
        bytes = MakeExceptionReply(reply[0], static_cast<std::uint8_t>(reply[1] & 0x7F), static_cast<protocol::ExceptionCode>(f->arg));
    }
    // A read reply's byte count tells how many registers were asked for.
    if (find(FaultKind::Singles) && (reply[1] == 0x03 || reply[1] == 0x04) && reply.size() > 2 && reply[2] > 2)
        bytes = MakeExceptionReply(reply[0], reply[1], protocol::ExceptionCode::IllegalDataAddress);
    // Runs after exception and singles have chosen the bytes, so a bad CRC can land on an
    // exception reply too. It inverts every bit of the last byte, before any noise is put in
    // front.
    if (find(FaultKind::BadCrc)) bytes.back() ^= 0xFF;
    if (const auto* f = find(FaultKind::Noise)) {
        protocol::Bytes noise;
        for (int i = 0; i < f->arg; ++i) noise.push_back(static_cast<std::uint8_t>(nextUnit() * 256.0));
        bytes.insert(bytes.begin(), noise.begin(), noise.end());
    }
    ReplyPlan plan{{0, bytes}};
    if (const auto* f = find(FaultKind::Split); f && bytes.size() >= 2) {
        // The split cuts the bytes after noise is added, rounding down: 9 bytes go out as 4, then
        // 5 after arg ms.
        const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        plan = {{0, protocol::Bytes(bytes.begin(), bytes.begin() + half)}, {f->arg, protocol::Bytes(bytes.begin() + half, bytes.end())}};
    }
    // Delay moves only the first burst, so with a split the gap between the halves is kept.
    if (const auto* f = find(FaultKind::Delay)) plan.front().delayMs += f->arg;
    return plan;
}

} // namespace velt::sim
