#pragma once
// A vertical range that ends on round numbers, with ticks at 1, 2, 2.5 or
// 5 times a power of ten, so that the axis labels read well and the range
// stays put while the values move inside it.

namespace velt::readings {

struct NiceRange {
    double min;
    double max;
    int ticks;  // labels, both ends included
    bool operator==(const NiceRange&) const = default;
};

// Covers [lo, hi] with about targetTicks labels; an empty range is widened.
NiceRange niceRange(double lo, double hi, int targetTicks = 6);

// The range the user typed (下限, 上限), made drawable: bounds the wrong
// way round are swapped, equal ones widened to round numbers around them;
// no more ticks than labels of one decimal can tell apart.
struct ManualRange {
    enum class Fix { None, Swapped, Widened };
    NiceRange range;
    Fix fix = Fix::None;
    bool operator==(const ManualRange&) const = default;
};
ManualRange manualRange(double lo, double hi, int targetTicks = 6);

} // namespace velt::readings
