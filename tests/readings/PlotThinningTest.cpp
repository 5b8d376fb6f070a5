/*
 * These tests check the data path for drawing a trend. SampleStore keeps samples within a
 * retention window. thinForPlot turns a span of samples into runs of points for each channel,
 * broken at failed reads and error values, plus error marks, failed-read times and the value range
 * of the visible channels. PlotThinner, called again as samples arrive, must draw what thinForPlot
 * draws. niceRange, manualRange and timeTicks lay out the axes. Samples hold tenths and plots hold
 * whole units, so 10 tenths plot as 1.
 */
#include "readings/NiceRange.h"
#include "readings/PlotThinning.h"
#include "readings/TimeTicks.h"
#include "readings/SampleStore.h"

#include "protocol/ModuleSchema.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velt {
namespace {

// Gives every channel the same tenths.
readings::TrendSample sampleAt(std::int64_t ms, std::int16_t tenths)
{
    readings::TrendSample s;
    s.epochMs = ms;
    s.tenths.fill(tenths);
    return s;
}

readings::TrendSample failedAt(std::int64_t ms)
{
    readings::TrendSample s;
    s.epochMs = ms;
    s.failure = engine::Failure{engine::ErrorKind::Timeout};
    return s;
}

// Sets the low eight channel bits.
const std::bitset<protocol::schema::kChannels> kAll = 0xFF;

// With a retention of 10 s and the newest sample at 30000, the sample at exactly 20000 is kept, so
// 11 of the 31 remain.
TEST(SampleStoreTest, DropsWhatIsOlderThanTheRetention)
{
    readings::SampleStore store(10'000);
    for (std::int64_t t = 0; t <= 30'000; t += 1000) store.add(sampleAt(t, 1));
    EXPECT_EQ(store.samples().front().epochMs, 20'000);
    EXPECT_EQ(store.samples().size(), 11u);
}

// Six samples against 100 buckets are drawn unthinned. The failed read at 2000 breaks the run of
// every channel and is listed in failedReads. Channel 1's error value at 4000 breaks only its own
// run. It is marked at 3, the last value drawn before it.
TEST(PlotThinningTest, FewSamplesAreDrawnAsTheyCameWithGapsAndMarks)
{
    std::deque<readings::TrendSample> samples{sampleAt(0, 10), sampleAt(1000, 20), failedAt(2000), sampleAt(3000, 30),
                                    sampleAt(4000, 40), sampleAt(5000, 50)};
    samples[4].tenths[1] = protocol::schema::kPhysicalValueError;

    const readings::TrendPlot plot = readings::thinForPlot(samples, 0, 10'000, 100, kAll);

    using P = std::vector<readings::PlotPoint>;
    EXPECT_EQ(plot.channels[0].runs, (std::vector<P>{{{0, 1}, {1000, 2}}, {{3000, 3}, {4000, 4}, {5000, 5}}}));
    EXPECT_EQ(plot.channels[1].runs, (std::vector<P>{{{0, 1}, {1000, 2}}, {{3000, 3}}, {{5000, 5}}}));
    ASSERT_EQ(plot.channels[1].errorMarks.size(), 1u);
    EXPECT_EQ(plot.channels[1].errorMarks[0], (readings::PlotPoint{4000, 3}));
    EXPECT_TRUE(plot.channels[0].errorMarks.empty());
    EXPECT_EQ(plot.failedReads, (std::vector<double>{2000}));
    EXPECT_TRUE(plot.hasRange);
    EXPECT_EQ(plot.min, 1);
    EXPECT_EQ(plot.max, 5);
}

// Samples 3 to 6 are errors. They give one mark at 3000, at the last value's height of 5 tenths,
// and split the line into two runs. With 4 buckets of 2500 ms, the stretch still gives only one
// mark.
TEST(PlotThinningTest, AStretchOfErrorMarksGetsOneMarkWhereItBegins)
{
    std::deque<readings::TrendSample> samples;
    for (std::int64_t t = 0; t < 10; ++t) samples.push_back(sampleAt(t * 1000, t >= 3 && t < 7 ? protocol::schema::kPhysicalValueError : 5));
    const readings::TrendPlot plot = readings::thinForPlot(samples, 0, 10'000, 100, kAll);
    EXPECT_EQ(plot.channels[0].errorMarks, (std::vector<readings::PlotPoint>{{3000, 0.5}}));
    EXPECT_EQ(plot.channels[0].runs.size(), 2u);
    // Thinned, with buckets that hold values and errors both.
    const readings::TrendPlot thinned = readings::thinForPlot(samples, 0, 10'000, 4, kAll);
    EXPECT_EQ(thinned.channels[0].errorMarks, (std::vector<readings::PlotPoint>{{3000, 0.5}}));
}

TEST(NiceRangeTest, EndsOnRoundNumbers)
{
    const struct {
        double lo, hi;
        readings::NiceRange want;
    } cases[] = {
        {8.4, 254.0, {0, 300, 7}},
        {-3.2, 17.9, {-5, 20, 6}},
        {0.12, 0.93, {0, 1, 6}},
        {25.0, 25.0, {24.4, 25.6, 7}},
        {-204.8, -10, {-250, 0, 6}},
        {4.0, 20.0, {0, 20, 5}},
    };
    for (const auto& c : cases) {
        const readings::NiceRange got = readings::niceRange(c.lo, c.hi);
        EXPECT_NEAR(got.min, c.want.min, 1e-9) << c.lo << " " << c.hi;
        EXPECT_NEAR(got.max, c.want.max, 1e-9) << c.lo << " " << c.hi;
        EXPECT_EQ(got.ticks, c.want.ticks) << c.lo << " " << c.hi;
    }
}

// 下限 and 上限 as typed: the wrong way round they are swapped, equal they
// are widened, and no two labels of one decimal read the same.
TEST(NiceRangeTest, ATypedRangeIsMadeDrawable)
{
    using Fix = readings::ManualRange::Fix;
    // Typed ends are kept where possible. 50 to 50.1 gets only 2 ticks and 50 to 50.3 gets 4,
    // since a finer step would repeat labels of one decimal. Equal ends widen just as niceRange
    // does.
    const struct {
        double lo, hi;
        readings::ManualRange want;
    } cases[] = {
        {-50, 250, {{-50, 250, 6}, Fix::None}},
        {50, 10, {{10, 50, 6}, Fix::Swapped}},
        {50, 50, {{49.4, 50.6, 7}, Fix::Widened}},
        {50.0, 50.1, {{50.0, 50.1, 2}, Fix::None}},
        {50.3, 50.0, {{50.0, 50.3, 4}, Fix::Swapped}},
    };
    for (const auto& c : cases) {
        const readings::ManualRange got = readings::manualRange(c.lo, c.hi);
        EXPECT_NEAR(got.range.min, c.want.range.min, 1e-9) << c.lo << " " << c.hi;
        EXPECT_NEAR(got.range.max, c.want.range.max, 1e-9) << c.lo << " " << c.hi;
        EXPECT_EQ(got.range.ticks, c.want.range.ticks) << c.lo << " " << c.hi;
        EXPECT_EQ(got.fix, c.want.fix) << c.lo << " " << c.hi;
    }
}

// Time labels on round steps of the wall clock for each span the window
// offers, also when the span starts at an odd moment, in a zone east of UTC.
TEST(TimeTicksTest, LabelsFallOnRoundStepsOfLocalTime)
{
    // The offset is in seconds; Nepal's 20700 s is not a whole hour. The end time ends in 17300
    // ms, so no span starts on a step boundary.
    constexpr std::int64_t s = 1000, min = 60 * s, h = 60 * min;
    constexpr int kChina = 8 * 3600, kNepal = 5 * 3600 + 45 * 60;
    const struct {
        std::int64_t span, step;
    } cases[] = {
        {1 * min, 10 * s}, {5 * min, 1 * min}, {10 * min, 2 * min}, {30 * min, 5 * min},
        {1 * h, 10 * min}, {2 * h, 30 * min},  {6 * h, 1 * h},      {12 * h, 2 * h},  {24 * h, 6 * h},
    };
    for (const int offset : {0, kChina, kNepal}) {
        for (const auto& c : cases) {
            const std::int64_t to = 1'800'000'017'300;
            const readings::TimeTicks got = readings::timeTicks(to - c.span, to, offset);
            EXPECT_EQ(got.stepMs, c.step) << c.span;
            ASSERT_FALSE(got.at.empty()) << c.span;
            EXPECT_LE(got.at.size(), 7u) << c.span;
            EXPECT_GE(got.at.front(), to - c.span);
            EXPECT_LT(got.at.front() - c.step, to - c.span) << "the first tick is the first in the span";
            EXPECT_LE(got.at.back(), to);
            for (std::size_t i = 0; i < got.at.size(); ++i) {
                // Adding the zone offset in ms must put each tick on a whole step of local time.
                EXPECT_EQ((got.at[i] + offset * s) % c.step, 0) << c.span << " " << offset;
                if (i > 0) {
                    EXPECT_EQ(got.at[i] - got.at[i - 1], c.step);
                }
            }
        }
    }
}

// With no value before it, the mark has a NaN height and no range is set.
TEST(PlotThinningTest, AnErrorMarkBeforeAnyValueHasNoHeight)
{
    std::deque<readings::TrendSample> samples{sampleAt(0, protocol::schema::kPhysicalValueError)};
    const readings::TrendPlot plot = readings::thinForPlot(samples, 0, 1000, 10, kAll);
    ASSERT_EQ(plot.channels[0].errorMarks.size(), 1u);
    EXPECT_TRUE(std::isnan(plot.channels[0].errorMarks[0].v));
    EXPECT_FALSE(plot.hasRange);
}

TEST(PlotThinningTest, OnlyTheSpanAndTheVisibleChannelsAreDrawn)
{
    std::deque<readings::TrendSample> samples;
    for (std::int64_t t = 0; t < 10'000; t += 1000) samples.push_back(sampleAt(t, static_cast<std::int16_t>(t / 100)));
    samples[5].tenths[0] = 999;

    // Mask 0b10 shows channel 1 only. The span keeps both of its ends, 3000 and 6000. Channel 0's
    // spike of 99.9 at 5000 is hidden, so max stays 6 (60 tenths).
    const readings::TrendPlot plot = readings::thinForPlot(samples, 3000, 6000, 100, 0b10);

    EXPECT_TRUE(plot.channels[0].runs.empty());
    ASSERT_EQ(plot.channels[1].runs.size(), 1u);
    EXPECT_EQ(plot.channels[1].runs[0].front().t, 3000);
    EXPECT_EQ(plot.channels[1].runs[0].back().t, 6000);
    EXPECT_EQ(plot.max, 6);  // the hidden channel's spike does not stretch the range
}

// A day of one-second samples is 86400 samples in 1000 buckets, each giving at most a minimum and
// a maximum, so 2000 points at most. The 300.0 spike at sample 40000 must survive as the maximum.
// Sample 60000 fails alone; the 500 failures in a row from 70000 break the line.
TEST(PlotThinningTest, ADayIsThinnedToExtremesPerBucketAndKeepsItsSpikes)
{
    std::deque<readings::TrendSample> samples;
    const std::int64_t day = readings::SampleStore::kDayMs;
    for (std::int64_t t = 0; t < day; t += 1000) samples.push_back(sampleAt(t, static_cast<std::int16_t>((t / 1000) % 50)));
    samples[40'000].tenths[2] = 3000;
    samples[60'000] = failedAt(60'000'000);
    for (int i = 70'000; i < 70'500; ++i) samples[static_cast<std::size_t>(i)] = failedAt(i * 1000LL);

    const readings::TrendPlot plot = readings::thinForPlot(samples, 0, day, 1000, kAll);

    std::size_t points = 0;
    for (const auto& run : plot.channels[2].runs) points += run.size();
    EXPECT_LE(points, 2000u);
    EXPECT_EQ(plot.max, 300);
    // A lone failure inside a bucket marks it without breaking the line;
    // a long outage breaks it.
    EXPECT_EQ(plot.channels[2].runs.size(), 2u);
    EXPECT_EQ(plot.failedReads.front(), 60'000'000);
    EXPECT_GT(plot.failedReads.size(), 5u);
    for (const auto& run : plot.channels[2].runs) {
        for (std::size_t i = 1; i < run.size(); ++i) EXPECT_LT(run[i - 1].t, run[i].t);
    }
}

// Buckets sit on multiples of their width (1000 ms for both spans), not on the span start. So a
// point from the middle of plot a is also found in plot b.
TEST(PlotThinningTest, BucketsStayPutAsTheSpanMovesOn)
{
    std::deque<readings::TrendSample> samples;
    for (std::int64_t t = 0; t < 200'000; t += 100) samples.push_back(sampleAt(t, static_cast<std::int16_t>(t % 7)));
    const readings::TrendPlot a = readings::thinForPlot(samples, 0, 100'000, 100, kAll);
    const readings::TrendPlot b = readings::thinForPlot(samples, 1000, 101'000, 100, kAll);
    // Points of the shared middle part are the same.
    const auto& ra = a.channels[0].runs[0];
    const auto& rb = b.channels[0].runs[0];
    const readings::PlotPoint probe = ra[ra.size() / 2];
    EXPECT_NE(std::find(rb.begin(), rb.end(), probe), rb.end());
}

// Error marks are compared by count only, since a mark's height can be NaN, which never equals
// itself.
bool samePlot(const readings::TrendPlot& a, const readings::TrendPlot& b)
{
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        const auto& x = a.channels[static_cast<std::size_t>(ch)];
        const auto& y = b.channels[static_cast<std::size_t>(ch)];
        if (x.runs != y.runs || x.errorMarks.size() != y.errorMarks.size()) return false;
    }
    return a.failedReads == b.failedReads && a.min == b.min && a.max == b.max;
}

TEST(PlotThinningTest, TheRememberingThinnerDrawsWhatTheOneShotDraws)
{
    // Samples arrive one by one; the span moves on with them (its start on a
    // bucket boundary), with outages, error marks and a change of span.
    std::deque<readings::TrendSample> samples;
    readings::PlotThinner thinner;
    int checked = 0;
    for (std::int64_t i = 0; i < 6000; ++i) {
        // Every 97th sample fails, and every 89th puts an error value on channel 4, so outages and
        // marks fall at changing places.
        readings::TrendSample s = i % 97 == 5 ? failedAt(i * 1000) : sampleAt(i * 1000, static_cast<std::int16_t>((i * 37) % 101));
        if (i % 89 == 3) s.tenths[4] = protocol::schema::kPhysicalValueError;
        samples.push_back(s);
        const std::int64_t span = i < 4000 ? 1'000'000 : 2'000'000;
        const std::int64_t to = i * 1000;
        const std::int64_t width = span / 100;
        // The start rounds to a multiple of the bucket width: 10000 ms before i reaches 4000, and
        // 20000 ms once the span doubles.
        const std::int64_t from = (to - span) / width * width;
        const readings::TrendPlot remembered = thinner.plot(samples, from, from + span, 100, kAll);
        // Checks every 50th sample, which includes the span change at 4000, giving 120 checks.
        if (i % 50 == 0 || i == 4000) {
            ASSERT_TRUE(samePlot(remembered, readings::thinForPlot(samples, from, from + span, 100, kAll))) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
} // namespace velt
