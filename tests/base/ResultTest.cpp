#include "base/Result.h"

#include <gtest/gtest.h>

#include <string>

namespace velt {
namespace {

struct Refusal {
    int code;
};

Result<std::string, Refusal> parse(int n)
{
    if (n < 0) return Unexpected(Refusal{n});
    return std::to_string(n);
}

TEST(Result, CarriesAValueOrItsLayersOwnFailure)
{
    const auto good = parse(7);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, "7");
    EXPECT_EQ(good->size(), 1u);
    EXPECT_EQ(good.value_or("none"), "7");

    const auto bad = parse(-2);
    ASSERT_FALSE(bad.has_value());
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error().code, -2);
    EXPECT_EQ(bad.value_or("none"), "none");
}

// Nothing to give back: only the failure tells, and it must read as false
// wherever a caller writes `if (!done)`.
TEST(Result, AVoidResultIsTrueOnlyWithoutAFailure)
{
    const Result<void, std::string> done;
    const Result<void, std::string> failed = Unexpected(std::string("no reply"));
    EXPECT_TRUE(done);
    EXPECT_TRUE(done.has_value());
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "no reply");
}

} // namespace
} // namespace velt
