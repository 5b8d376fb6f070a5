#pragma once
// The module's real-time clock: set to a calendar time at some instant, it
// runs on from there. The weekday is kept as written and steps with the date.

#include "base/Clock.h"

#include <cstdint>

namespace velt::sim {

class ModuleClock {
public:
    ModuleClock(const LocalTime& start, std::uint64_t nowMs) { set(start, nowMs); }

    // True when the fields form a real date and time with weekday 1..7 and a
    // year 2000..2099 (the module keeps two digits).
    static bool valid(const LocalTime& t);

    void set(const LocalTime& t, std::uint64_t nowMs);
    LocalTime now(std::uint64_t nowMs) const;

private:
    LocalTime setTo_;
    std::uint64_t setAt_ = 0;
};

// A number below 100 as two BCD digits (17 -> 0x17), and back; -1 for a
// byte that is not two decimal digits.
std::uint8_t toBcd(int n);
int fromBcd(std::uint8_t b);

} // namespace velt::sim
