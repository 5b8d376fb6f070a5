#pragma once
// An accuracy test as a file (docs/accuracy.md): which channels, with which
// input type and physical range, the test points (in % of span or in the
// input's own unit, °C for thermocouples), rising then falling or one way,
// the settle time, samples per point and the tolerance, and whether the
// input type and range are written first and put back afterwards.
// Versioned JSON, read like a profile: every problem named by its place.

#include "base/Result.h"
#include "calibrator/Calibrator.h"
#include "profile/Profile.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velt::accuracy {

inline constexpr std::string_view kPlanFormat = "velt4630-accuracy-plan";
inline constexpr int kPlanVersion = 1;
inline constexpr std::size_t kMaxPlanBytes = 256 * 1024;

enum class Direction { Rising, RisingFalling };

struct Tolerance {
    bool percentOfSpan = true;
    double value = 0; // % of span, or in the channel's physical units
    bool operator==(const Tolerance&) const = default;
};

struct ChannelPlan {
    int channel = 0;              // 0..7
    std::uint16_t inputType = 0;  // the module's code
    double lower = 0;             // the physical range: the module's limits; for a
    double upper = 100;           // thermocouple the span of the test, in °C
    std::vector<double> percents; // the points, in % of span, rising
    Tolerance tolerance;
    calibrator::ColdJunction coldJunction;
    double span() const { return upper - lower; }
};

struct Plan {
    std::vector<ChannelPlan> channels; // by channel
    Direction direction = Direction::RisingFalling;
    int settleMs = 2000;
    int samples = 10;
    int sampleIntervalMs = 0; // 0: each conversion as it comes
    bool writeSettings = false;
};

using ParsedPlan = Result<Plan, std::vector<profile::ProfileError>>;
ParsedPlan parsePlan(std::string_view json);

// Only these channels (0..7) of the plan; each must be in it. Empty: all.
Result<Plan, std::string> onlyChannels(Plan plan, const std::vector<int>& channels);

} // namespace velt::accuracy
