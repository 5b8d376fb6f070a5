/*
 * Tests a readings::Sampler against a fake module on a virtual clock, moving time only through
 * advance. The fixture builds the sampler on the fake's reader, with an epoch function offset from
 * the clock, and collects every Sampled sample and LinkChanged state into vectors. Each test
 * shapes the fake first: its delay, refused blocks, forced failures or register values. It then
 * starts the sampler, advances the clock and checks what came out. The checks cover the requests
 * the fake saw, the samples with their stamps and failures, and the link states.
 */
#include "FakeChannels.h"
#include "readings/Sampler.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

// Registers and the error mark restated from the module's register map.
constexpr std::uint16_t kInputType = 0x00DC;
constexpr std::uint16_t kPhysicalValue = 0x0028;
constexpr std::uint16_t kRandomId = 0x0021;
constexpr std::int16_t kPhysicalValueError = -2048;

// Added to the virtual time so stamps look like epoch milliseconds; stampsSinceEpoch takes it off
// again, so the first tick reads 0.
constexpr std::int64_t kEpoch = 1'800'000'000'000;

class SamplerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the fake needs the clock, and the sampler needs
    // both, so this order must stay.
    VirtualClock clock;
    test::FakeChannels module{clock};
    // The third argument gives each sample its epochMs, here the virtual clock's now plus kEpoch.
    readings::Sampler sampler{clock, module.reader(), [this] { return kEpoch + static_cast<std::int64_t>(clock.now()); }};
    std::vector<readings::TrendSample> samples;
    std::vector<readings::LinkState> links;
    // Kept as members for the fixture's whole life; both vectors are declared above, so they exist
    // before any handler can push into them.
    Connection a = sampler.Sampled.subscribe([this](const readings::TrendSample& s) { samples.push_back(s); });
    Connection b = sampler.LinkChanged.subscribe([this](readings::LinkState s) { links.push_back(s); });

    std::vector<std::int64_t> stampsSinceEpoch() const
    {
        std::vector<std::int64_t> out;
        for (const auto& s : samples) out.push_back(s.epochMs - kEpoch);
        return out;
    }
};

TEST_F(SamplerTest, ReadsIdAndTypesOnceThenOneBlockPerInterval)
{
    // At 1000 ms, ticks fall at 0, 1000, 2000 and 3000 before 3500, giving four samples. The ID
    // (one register) and the types (eight) are read only before the first, and each tick after
    // that reads one eight-register value block.
    sampler.setIntervalMs(1000);
    sampler.start();
    clock.advance(3500);

    EXPECT_EQ(stampsSinceEpoch(), (std::vector<std::int64_t>{0, 1000, 2000, 3000}));
    using R = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(module.requests, (std::vector<R>{{kRandomId, 1}, {kInputType, 8}, {kPhysicalValue, 8}, {kPhysicalValue, 8},
                                               {kPhysicalValue, 8}, {kPhysicalValue, 8}}));
    EXPECT_EQ(sampler.module().id, 48879);
    EXPECT_EQ(sampler.inputTypes()[0], 0x10);
    EXPECT_EQ(samples.back().tenths[2], 300);
    // No link change is recorded beyond Waiting and then Online once the first read succeeds.
    EXPECT_EQ(links, (std::vector<readings::LinkState>{readings::LinkState::Waiting, readings::LinkState::Online}));
}

TEST_F(SamplerTest, IntervalIsClampedToItsRange)
{
    // Pairs of asked and used: below 200 is raised to 200, above 60000 is lowered to 60000, and
    // values inside the range stay as asked.
    const std::pair<int, int> cases[] = {{100, 200}, {200, 200}, {5000, 5000}, {60'000, 60'000}, {90'000, 60'000}};
    for (const auto& [asked, used] : cases) {
        sampler.setIntervalMs(asked);
        // The asked value is streamed so a failing case says which one it was.
        EXPECT_EQ(sampler.intervalMs(), used) << asked;
    }
}

TEST_F(SamplerTest, ASlowModuleIsNeverAskedTwiceAtOnce)
{
    module.delayMs = 450;  // ID, types and values take 1350 ms of each 200 ms interval
    sampler.setIntervalMs(200);
    sampler.start();
    clock.advance(5000);

    // A maxInFlight of 1 shows that no request was sent while another was still pending.
    EXPECT_EQ(module.maxInFlight, 1);
    // Ticks that fall while a read is still pending are counted rather than queued.
    EXPECT_GT(sampler.skippedTicks(), 0);
    // Each read starts on the first tick after the previous one ended.
    EXPECT_EQ(stampsSinceEpoch().at(1) - stampsSinceEpoch().at(0), 1400);
}

TEST_F(SamplerTest, AModuleThatRefusesBlocksIsReadOneRegisterAtATime)
{
    // The fake refuses every read of more than one register.
    module.refuseBlocks = true;
    sampler.start();
    clock.advance(1500);

    ASSERT_EQ(samples.size(), 2u);
    EXPECT_TRUE(samples[0].ok());
    EXPECT_EQ(samples[1].tenths[7], 800);
    // First round: a refused block then singles for each table; second
    // round: singles straight away.
    std::size_t blocks = 0;
    for (const auto& [first, count] : module.requests) blocks += count > 1;
    EXPECT_EQ(blocks, 2u);
    // 27 requests: the ID read, the two refused blocks (types and values), then eight singles for
    // the types and eight for the values in the first round, and eight value singles in the
    // second.
    EXPECT_EQ(module.requests.size(), 1u + 2 + 8 + 8 + 8);
}

TEST_F(SamplerTest, ErrorMarkIsKeptAsAnErrorNotAValue)
{
    // Channel 3's value register holds the error mark; the sample must flag it rather than carry
    // it as a value of -204.8.
    module.setValue(3, kPhysicalValueError);
    sampler.start();
    clock.advance(150);

    ASSERT_EQ(samples.size(), 1u);
    EXPECT_TRUE(samples[0].errorMark(3));
    EXPECT_FALSE(samples[0].hasValue(3));
    // Only the marked channel loses its value; channel 2 in the same block keeps it.
    EXPECT_TRUE(samples[0].hasValue(2));
}

TEST_F(SamplerTest, FailedReadsAreSamplesAndTheTrendResumesWithFreshTypes)
{
    // Timeout maps to NoReply, both port kinds to PortLost, and both malformed-reply kinds to
    // BadReply.
    const struct {
        engine::ErrorKind kind;
        readings::LinkState link;
    } cases[] = {
        {engine::ErrorKind::Timeout, readings::LinkState::NoReply},
        {engine::ErrorKind::PortLost, readings::LinkState::PortLost},
        {engine::ErrorKind::PortClosed, readings::LinkState::PortLost},
        {engine::ErrorKind::BadCrc, readings::LinkState::BadReply},
        {engine::ErrorKind::WrongEcho, readings::LinkState::BadReply},
    };
    for (const auto& c : cases) {
        // Each case builds its own clock, fake and sampler, so no link state or types carry over;
        // its epoch is the bare clock time.
        VirtualClock vclock;
        test::FakeChannels fake{vclock};
        readings::Sampler s{vclock, fake.reader(), [&] { return static_cast<std::int64_t>(vclock.now()); }};
        std::vector<readings::TrendSample> got;
        Connection sub = s.Sampled.subscribe([&](const readings::TrendSample& x) { got.push_back(x); });
        s.start();
        vclock.advance(500);
        // Every reply now fails with this kind; in the next 2000 ms two ticks fail, giving got[1]
        // and got[2].
        fake.forced = readings::RegisterReply::failed(c.kind);
        vclock.advance(2000);
        EXPECT_EQ(s.link(), c.link);
        fake.forced.reset();
        // Changed while the replies fail, so only a fresh read of the types can see 0x42.
        fake.registers[kInputType] = 0x42;  // set up meanwhile as 4~20mA
        vclock.advance(1000);

        ASSERT_EQ(got.size(), 4u);
        EXPECT_TRUE(got[0].ok());
        EXPECT_EQ(got[1].failure, engine::Failure{c.kind}); // the engine's own kind, nothing lost on the way
        EXPECT_EQ(got[2].failure, engine::Failure{c.kind});
        EXPECT_TRUE(got[3].ok());
        EXPECT_EQ(s.link(), readings::LinkState::Online);
        // An outage of the line makes the types be read again; a garbled
        // reply does not.
        const bool outage = c.link != readings::LinkState::BadReply;
        EXPECT_EQ(s.inputTypes()[0], outage ? 0x42 : 0x10);
    }
}

TEST_F(SamplerTest, ExceptionsOnSingleReadsFailTheSample)
{
    module.refuseBlocks = true;
    // The value register of channel 5 is removed, so its single read is answered with exception
    // 0x02 and the whole sample fails.
    module.registers.erase(static_cast<std::uint16_t>(kPhysicalValue + 5));
    sampler.start();
    // 2000 ms, enough for at least one round of singles.
    clock.advance(100 * 20);

    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].failure, (engine::Failure{engine::ErrorKind::Exception, 0x02}));
    // An exception reply leaves the link Refused, not NoReply or BadReply.
    EXPECT_EQ(sampler.link(), readings::LinkState::Refused);
}

TEST_F(SamplerTest, StopEndsTheTicksAndALateReplyIsStillASample)
{
    sampler.start();
    clock.advance(1010);  // second read in flight
    sampler.stop();
    clock.advance(5000);

    // Two samples: the tick at 0 and the read already pending at stop, whose reply still arrives;
    // no tick after stop adds a third, and the link is Idle.
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_EQ(sampler.link(), readings::LinkState::Idle);
}

// Another module is another chart: the line (port, station) or the ID
// changed. The same module again after an outage is not.
TEST_F(SamplerTest, AnotherModuleIsToldBeforeItsTypes)
{
    std::string line = "COM1 站 1";
    // The fourth argument gives the line the sampler reports in ModuleChanged; the test changes it
    // through the captured string.
    readings::Sampler s{clock, module.reader(), [this] { return static_cast<std::int64_t>(clock.now()); }, [&] { return line; }};
    std::vector<std::string> events;
    Connection c1 = s.ModuleChanged.subscribe([&](const readings::TrendModule& m) {
        events.push_back("module " + m.line + " " + std::to_string(m.id));
    });
    Connection c2 = s.InputTypesRead.subscribe([&](const auto&) { events.push_back("types"); });
    s.start();
    clock.advance(500);
    // The first module seen raises no ModuleChanged, only its types.
    EXPECT_EQ(events, (std::vector<std::string>{"types"}));

    module.forced = readings::RegisterReply::failed(engine::ErrorKind::Timeout);
    clock.advance(1000);
    module.forced.reset();
    clock.advance(1000);  // the same module answers again
    EXPECT_EQ(events, (std::vector<std::string>{"types", "types"}));

    line = "COM1 站 5";  // the window's station address changed
    clock.advance(1000);
    // A changed line raises ModuleChanged with the new line and the same ID, then the types are
    // read again.
    EXPECT_EQ(events, (std::vector<std::string>{"types", "types", "module COM1 站 5 48879", "types"}));

    module.forced = readings::RegisterReply::failed(engine::ErrorKind::Timeout);
    clock.advance(1000);
    module.forced.reset();
    module.registers[kRandomId] = 7317;  // swapped during the outage
    clock.advance(1000);
    EXPECT_EQ(events.back(), "types");
    // A new ID after an outage is another module: ModuleChanged comes just before the types event.
    EXPECT_EQ(events.at(events.size() - 2), "module COM1 站 5 7317");

    module.registers.erase(kRandomId);  // a module without an ID is still sampled
    s.stop();
    // Stop and start again make the sampler read the ID and types anew; with the ID register gone
    // the ID is -1, yet sampling goes on and the link is Online.
    s.start();
    clock.advance(500);
    EXPECT_EQ(s.module().id, -1);
    EXPECT_EQ(s.link(), readings::LinkState::Online);
}

TEST_F(SamplerTest, ARepliesAfterTheSamplerIsGoneAreDropped)
{
    // The sampler is destroyed before the clock moves, while its first read is pending.
    auto owned = std::make_unique<readings::Sampler>(clock, module.reader(), [] { return std::int64_t{0}; });
    int seen = 0;
    // This subscription outlives the sampler; seen staying 0 shows the pending reply reached no
    // handler.
    Connection sub = owned->Sampled.subscribe([&](const readings::TrendSample&) { ++seen; });
    owned->start();
    owned.reset();
    clock.advance(1000);
    EXPECT_EQ(seen, 0);
}

} // namespace
} // namespace velt
