#pragma once
// A channel's test points in the order they are set (rising, then the same
// falling), each with what the calibrator sources and the physical value
// the module should read; and a point's readings turned into its mean,
// spread, error and verdict.

#include "accuracy/Plan.h"
#include "calibrator/Calibrator.h"
#include "engine/Outcome.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velt::accuracy {

struct TestPoint {
    int channel = 0;
    int number = 0; // 1.. in its channel's order
    bool falling = false;
    double percent = 0; // of span
    double nominal = 0; // the physical value it should read
    calibrator::Setpoint setpoint;
};

std::vector<TestPoint> testPoints(const ChannelPlan& channel, Direction direction);

enum class Verdict {
    Pass,
    OutOfTolerance,
    NoReading,        // a read the module did not answer, or refused
    ErrorMark,        // it read its error output: a broken sensor, or no conversion
    CalibratorFailed, // the calibrator did not confirm the value: the module is not to blame
    NotTested,        // the test ended before it
};

// The module's own failings: a point that passed nothing about the calibrator.
bool moduleFailed(Verdict verdict);

struct PointResult {
    TestPoint point;
    Verdict verdict = Verdict::NotTested;
    std::vector<double> values{};    // physical values read, in order
    std::vector<std::uint16_t> ad{}; // the AD value (protocol 1) of each
    // Of the values read (none: all 0).
    double mean = 0;
    double spread = 0;       // largest less smallest
    double error = 0;        // mean less nominal
    double errorPercent = 0; // of span
    double adMean = 0;
    double allowed = 0;                                     // the tolerance in physical units
    std::optional<engine::Failure> readFailure{};           // NoReading
    std::optional<calibrator::Failure> calibratorFailure{}; // CalibratorFailed
};

// The statistics of what was read; the verdict Pass or OutOfTolerance
// when verdict is still NotTested (every sample read), else as it is.
void evaluate(PointResult& result, const ChannelPlan& channel);

} // namespace velt::accuracy
