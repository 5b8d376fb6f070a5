/*
 * Keeps the calendar time written last and the instant it was written. It computes the current
 * time from the whole seconds elapsed since then, using the standard chrono calendar for day,
 * month and year carries. It also converts two-digit numbers to and from BCD.
 */
#include "ModuleClock.h"

#include <chrono>

namespace velt::sim {
namespace {

using namespace std::chrono;

year_month_day dateOf(const LocalTime& t)
{
    return year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
}

} // namespace

bool ModuleClock::valid(const LocalTime& t)
{
    // ok() rejects dates such as 31 April, or 29 February in a year that is not a leap year.
    return t.year >= 2000 && t.year <= 2099 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31
        && dateOf(t).ok() && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0
        && t.second <= 59 && t.weekday >= 1 && t.weekday <= 7;
}

void ModuleClock::set(const LocalTime& t, std::uint64_t nowMs)
{
    setTo_ = t;
    setAt_ = nowMs;
}

LocalTime ModuleClock::now(std::uint64_t nowMs) const
{
    const std::int64_t elapsed = static_cast<std::int64_t>((nowMs - setAt_) / 1000);
    const std::int64_t start = setTo_.hour * 3600 + setTo_.minute * 60 + setTo_.second;
    const std::int64_t total = start + elapsed;
    // Example: set to 23:59:30, then 45 s later the total is 86415, so one day passes and the time
    // is 00:00:15.
    const std::int64_t days = total / 86400;
    const std::int64_t secs = total % 86400;

    const sys_days date = sys_days{dateOf(setTo_)} + std::chrono::days{days};
    const year_month_day ymd{date};
    LocalTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<int>(secs / 3600);
    t.minute = static_cast<int>(secs / 60 % 60);
    t.second = static_cast<int>(secs % 60);
    // Weekday 7 plus one day gives (6 + 1) % 7 + 1 = 1.
    t.weekday = static_cast<int>((setTo_.weekday - 1 + days) % 7) + 1;
    // Past 2099 the two-digit year wraps like the module's.
    if (t.year > 2099) t.year = 2000 + t.year % 100;
    return t;
}

std::uint8_t toBcd(int n)
{
    n %= 100;
    return static_cast<std::uint8_t>((n / 10) * 16 + n % 10);
}

int fromBcd(std::uint8_t b)
{
    const int hi = b >> 4;
    const int lo = b & 0x0F;
    // 0x1A has a low digit of 10 and gives -1.
    if (hi > 9 || lo > 9) return -1;
    return hi * 10 + lo;
}

} // namespace velt::sim
