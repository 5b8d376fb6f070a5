/*
 * Draws a one-line bar on stderr: the constructor draws it at once, each step redraws it, and
 * finish or the destructor clears it. A disabled line prints nothing. A total below 1 counts as 1,
 * so the division never divides by zero.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cstdio>

namespace velt::cli {

namespace {
constexpr int kBarWidth = 30;
}

ProgressLine::ProgressLine(std::string label, int total, bool enabled)
    : label_(std::move(label)), total_(std::max(total, 1)), enabled_(enabled)
{
    draw();
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::step(int count)
{
    done_ = std::min(done_ + count, total_);
    draw();
}

void ProgressLine::draw() const
{
    if (!enabled_) return;
    // With 7 of 20 done, 7*30/20 gives 10 marks filled out of 30.
    const int filled = done_ * kBarWidth / total_;
    std::fprintf(stderr, "\r%s [%s%s] %d/%d", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), done_, total_);
    std::fflush(stderr);
}

void ProgressLine::clear()
{
    if (!enabled_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void ProgressLine::finish()
{
    if (!enabled_) return;
    // Disabling the line makes the later destructor, or any further step, print nothing.
    enabled_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace velt::cli
