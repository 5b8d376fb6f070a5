#include "base/Lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velt {
namespace {

// An owner whose callback may delete it, as a tool does when its work ends.
struct Owner {
    Owner(std::vector<int>& s, std::unique_ptr<Owner>& h) : seen(&s), holder(&h) {}
    std::vector<int>* seen;
    std::unique_ptr<Owner>* holder;
    Lifetime lifetime;

    std::function<void(int)> callback()
    {
        return lifetime.guard([this](int n) {
            seen->push_back(n);
            if (n == 0) holder->reset(); // the last one lets go of its owner
        });
    }
};

TEST(Lifetime, ACallbackRunsOnlyWhileItsOwnerLivesAndTheOwnerMayEndInsideIt)
{
    std::vector<int> seen;
    std::unique_ptr<Owner> owner;
    owner = std::make_unique<Owner>(seen, owner);
    const auto first = owner->callback();
    const auto watch = owner->lifetime.watch();
    first(1);
    first(0); // destroys the owner from inside
    EXPECT_FALSE(owner);
    EXPECT_FALSE(watch);
    first(2); // a late reply: ignored, nothing touched
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

TEST(Lifetime, RenewMakesEarlierCallbacksStaleAndLaterOnesRun)
{
    int calls = 0;
    Lifetime lifetime;
    const auto before = lifetime.guard([&](int) { ++calls; });
    lifetime.renew();
    const auto after = lifetime.guard([&](int) { calls += 10; });
    before(1);
    after(1);
    EXPECT_EQ(calls, 10);
}

} // namespace
} // namespace velt
