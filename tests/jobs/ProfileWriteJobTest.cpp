// The profile write job on virtual time against a module that answers as
// each case tells it: where the job ends, and what it says was written, cut
// off and never sent, for the owners to put in their words.

#include "base/VirtualClock.h"
#include "jobs/ProfileWriteJob.h"
#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace velt::test {
namespace {

using jobs::ProfileWriteJob;
using End = ProfileWriteJob::End;
using Stage = ProfileWriteJob::Stage;
using protocol::schema::SettingValue;

constexpr std::uint16_t kId = 4321;
constexpr std::uint16_t kIdRegister = 0x0021;

// Registers on one station: a write is stored and echoed, a read answered
// from what is stored; its own station address moves with its write. The
// nth request (from 0) can go unanswered, be refused, or find another module.
class ScriptedModule : public engine::Line {
public:
    // Normal answers from the stored registers. Silent sends no reply, so the engine gives up
    // after one 100 ms timeout. Refused replies with the function code's high bit set and code
    // 0x02. OtherModule answers reads as Normal, except that the ID register gives kId + 1.
    enum class Answer { Normal, Silent, Refused, OtherModule };

    // The ID register is seeded with kId, which is what the tests pass as options.moduleId, so ID
    // reads match unless a case scripts OtherModule.
    explicit ScriptedModule(VirtualClock& clock) : clock_(clock) { registers_[kIdRegister] = kId; }

    bool isOpen() const override { return true; }
    // Drains at most len bytes of whatever replies have arrived so far and returns how many it
    // took; this is 0 when nothing is waiting.
    int read(std::uint8_t* buf, int len) override
    {
        int n = 0;
        for (; n < len && !rx_.empty(); ++n) {
            buf[n] = rx_.front();
            rx_.pop_front();
        }
        return n;
    }
    bool write(std::span<const std::uint8_t> bytes) override
    {
        const protocol::Bytes request(bytes.begin(), bytes.end());
        // Every request is recorded and counted, including silent and misaddressed ones, so nth
        // matches the request numbering the cases use.
        const std::size_t nth = requests.size();
        requests.push_back(request);
        // onRequest runs before the reply is scheduled. A test can therefore act one tick later,
        // while the reply (due two ticks later) is still on its way.
        if (onRequest) onRequest(nth);
        const auto found = script.find(nth);
        const Answer answer = found == script.end() ? Answer::Normal : found->second;
        // A request sent to any station but the module's current one goes unanswered. This is how
        // sends to an address the module has left fail.
        if (answer == Answer::Silent || request[0] != station) return true;
        protocol::Bytes reply = answerTo(request, answer);
        // The reply gets its CRC appended and lands two virtual ticks later; BytesArrived then
        // tells the engine there is data to read.
        clock_.schedule(2, [this, reply = protocol::WithCrc(reply)] {
            rx_.insert(rx_.end(), reply.begin(), reply.end());
            BytesArrived();
        });
        return true;
    }
    bool notifiesArrival() const override { return true; }

    std::map<std::size_t, Answer> script;
    std::function<void(std::size_t nth)> onRequest;
    std::vector<protocol::Bytes> requests;
    std::uint8_t station = 1;

private:
    // Assumes the six-byte request layout: station, function, register high and low, then a word
    // that is the new value for 0x06 and the register count for a read.
    protocol::Bytes answerTo(const protocol::Bytes& request, Answer answer)
    {
        const std::uint16_t reg = static_cast<std::uint16_t>(request[2] << 8 | request[3]);
        const std::uint16_t value = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
        if (answer == Answer::Refused) return {request[0], static_cast<std::uint8_t>(request[1] | 0x80), 0x02};
        if (request[1] == 0x06) {
            registers_[reg] = value;
            // Writing the station-address register moves the module at once. The echo still
            // carries the old station, and later requests must use the new one.
            if (reg == addressRegister()) station = static_cast<std::uint8_t>(value);
            return {request.begin(), request.begin() + 6};
        }
        // The byte count is twice the word count, e.g. a read of 3 registers gives 6. Registers
        // never written read as 0, because the map inserts them.
        protocol::Bytes reply{request[0], request[1], static_cast<std::uint8_t>(value * 2)};
        for (std::uint16_t r = reg; r < reg + value; ++r) {
            const std::uint16_t word = answer == Answer::OtherModule && r == kIdRegister ? kId + 1 : registers_[r];
            reply.push_back(static_cast<std::uint8_t>(word >> 8));
            reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
        }
        return reply;
    }
    static std::uint16_t addressRegister()
    {
        return protocol::schema::registerOf(protocol::schema::setting(protocol::schema::SettingId::StationAddress), 0);
    }

    VirtualClock& clock_;
    std::deque<std::uint8_t> rx_;
    std::map<std::uint16_t, std::uint16_t> registers_;
};

// Wires a virtual clock, the scripted module as the line, and an engine with a 100 ms timeout, no
// retries and no silence gap, so a silent request fails after exactly one timeout.
struct JobRig {
    JobRig()
    {
        engine::Settings settings;
        settings.timeoutMs = 100;
        settings.retries = 0;
        settings.silenceMicros = 0;
        engine = std::make_unique<engine::TransactionEngine>(clock, module, settings);
    }

    // clock is declared before module because module holds a reference to it; the engine is built
    // in the constructor body, once both exist.
    VirtualClock clock;
    ScriptedModule module{clock};
    std::unique_ptr<engine::TransactionEngine> engine;
    protocol::schema::BlockMemory blocks;
};

// Channel 0 gives the bare key and any other channel is appended, e.g. {"upper-limit", 1} gives
// "upper-limit1", matching the case strings.
std::vector<std::string> keysOf(const std::vector<SettingValue>& values)
{
    std::vector<std::string> keys;
    for (const auto& v : values) keys.push_back(v.key + (v.channel ? std::to_string(v.channel) : ""));
    return keys;
}

// Three ordinary settings, then parity and the station address.
profile::ApplyPlan fivePlan()
{
    profile::ApplyPlan plan;
    plan.writes = {{"upper-limit", 0, 500}, {"upper-limit", 1, 600}, {"record-interval", 0, 30}, {"parity", 0, 2}, {"address", 0, 9}};
    plan.unchanged = {{"lower-limit", 0, 0}};
    return plan;
}

// Requests in order: 0 the ID; 1-3 the ordinary writes; 4 the ID; 5 parity
// (followed); 6 the ID; 7 the address (followed); 8 the ID; then the
// read-back, and the ID last.
TEST(ProfileWriteJob, WhereItEndsSaysWhatWasWrittenCutOffAndNeverSent)
{
    using Answer = ScriptedModule::Answer;
    struct Case {
        const char* name;
        std::map<std::size_t, Answer> script;
        // The stop is scheduled one tick after request stopAt is sent, which is before its reply
        // lands at two ticks.
        int stopAt = -1;  // stop() while this request is on its way
        // halt reports true once this many requests have been sent, so it is checked against
        // rig.module.requests.size().
        int haltAt = -1;  // halt before this request
        bool followFails = false;
        End end;
        Stage stage;
        std::size_t confirmed;
        const char* cut; // "" for none
        std::vector<std::string> notSent;
    };
    // Trace for "a write unanswered": request 2 is the second ordinary write (upper-limit, channel
    // 1). Only request 1 was confirmed, so confirmed is 1, upper-limit1 is cut, and the three
    // writes after it were never sent.
    const std::vector<Case> cases = {
        {"all through", {}, -1, -1, false, End::Done, Stage::CheckingId, 5, "", {}},
        {"a write unanswered", {{2, Answer::Silent}}, -1, -1, false, End::WriteFailed, Stage::Writing, 1, "upper-limit1",
         {"record-interval", "parity", "address"}},
        {"a write refused", {{2, Answer::Refused}}, -1, -1, false, End::WriteFailed, Stage::Writing, 1, "upper-limit1",
         {"record-interval", "parity", "address"}},
        {"the ID before writing unanswered", {{0, Answer::Silent}}, -1, -1, false, End::IdCheckFailed, Stage::CheckingId, 0, "",
         {"upper-limit", "upper-limit1", "record-interval", "parity", "address"}},
        {"another module after the ordinary writes", {{4, Answer::OtherModule}}, -1, -1, false, End::Swapped,
         Stage::CheckingId, 3, "", {"parity", "address"}},
        {"stopped during a line write", {}, 5, -1, false, End::Stopped, Stage::Writing, 3, "parity", {"address"}},
        {"stopped while asking the ID after it", {}, 6, -1, false, End::Stopped, Stage::CheckingId, 4, "", {"address"}},
        {"our end cannot follow the address", {}, -1, -1, true, End::NotFollowed, Stage::Following, 5, "", {}},
        {"halted between writes", {}, -1, 3, false, End::Halted, Stage::Writing, 2, "", {"record-interval", "parity", "address"}},
        {"halted after the last write", {}, -1, 9, false, End::Halted, Stage::CheckingId, 5, "", {}},
        {"the read-back unanswered", {{9, Answer::Silent}}, -1, -1, false, End::ReadBackFailed, Stage::ReadingBack, 5, "", {}},
        {"stopped in the read-back", {}, 9, -1, false, End::Stopped, Stage::ReadingBack, 5, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case resets the requests, registers, station and clock.
        JobRig rig;
        rig.module.script = c.script;
        ProfileWriteJob::Options options;
        options.at = {9600, 0, 1, 1};
        options.moduleId = kId;
        std::vector<protocol::LineSettings> followed;
        // Every requested line change is recorded and succeeds, except that a failing case rejects
        // the move to address 9. The parity change is therefore followed and the address change
        // ends the job as NotFollowed.
        options.follow = [&](const protocol::LineSettings& there, ProfileWriteJob::Followed done) {
            followed.push_back(there);
            if (c.followFails && there.address == 9) return done(Unexpected(std::string("no such rate")));
            done({});
        };
        options.halt = [&] { return c.haltAt >= 0 && rig.module.requests.size() >= static_cast<std::size_t>(c.haltAt); };
        ProfileWriteJob job(*rig.engine, rig.blocks, fivePlan(), options);
        std::optional<ProfileWriteJob::Result> result;
        rig.module.onRequest = [&](std::size_t nth) {
            if (static_cast<int>(nth) == c.stopAt) rig.clock.schedule(1, [&] { result = job.stop(); });
        };
        job.start({}, [&](const ProfileWriteJob::Result& r) { result = r; });
        // 5000 virtual ms is far more than the requests need, even where one of them waits out a
        // 100 ms timeout.
        rig.clock.advance(5000);

        ASSERT_TRUE(result);
        EXPECT_FALSE(job.running());
        EXPECT_EQ(result->end, c.end);
        EXPECT_EQ(result->stage, c.stage);
        EXPECT_EQ(result->confirmed, c.confirmed);
        EXPECT_EQ(result->cut ? keysOf({*result->cut})[0] : "", c.cut);
        // refused is expected only when request 2 is scripted as Refused.
        EXPECT_EQ(result->refused, c.script.count(2) && c.script.at(2) == Answer::Refused);
        EXPECT_EQ(keysOf(result->notSent), c.notSent);
        // Where the module talks: each line write that took, followed or not.
        const bool parity = result->confirmed >= 4, address = result->confirmed >= 5;
        EXPECT_EQ(result->at, (protocol::LineSettings{9600, parity ? 2 : 0, 1, address ? 9 : 1}));
        EXPECT_EQ(followed.size(), std::size_t(parity) + std::size_t(address));
        // Only a Swapped ending reports the ID that answered, which is the kId + 1 that
        // OtherModule gives.
        EXPECT_EQ(result->answeredId, c.end == End::Swapped ? std::optional<std::uint16_t>(kId + 1) : std::nullopt);
        EXPECT_TRUE(result->mismatches.empty());
    }
}

// Without a seam to follow it the line settings go to the station as it
// was, after the ordinary ones were read back; a failed read-back is said
// and the line settings go all the same.
TEST(ProfileWriteJob, UnfollowedLineSettingsGoAfterTheOrdinaryOnesAreReadBack)
{
    for (const bool readBackAnswered : {true, false}) {
        SCOPED_TRACE(readBackAnswered);
        JobRig rig;
        // Here request 4 is the read-back, since the ID is checked only before writing: the ID,
        // three writes, then the read.
        if (!readBackAnswered) rig.module.script[4] = ScriptedModule::Answer::Silent;
        ProfileWriteJob::Options options;
        options.at = {9600, 0, 1, 1};
        options.moduleId = kId;
        options.idChecks = ProfileWriteJob::IdChecks::BeforeWriting;
        options.readBack = ProfileWriteJob::ReadBack::OrdinaryBeforeLine;
        profile::ApplyPlan plan = fivePlan();
        plan.unchanged.clear();
        // Index 4 is the address write. Without it the station stays at 1, so the final parity
        // write goes to station 1.
        plan.writes.erase(plan.writes.begin() + 4); // the address: the station stays
        ProfileWriteJob job(*rig.engine, rig.blocks, plan, options);
        std::vector<std::optional<engine::Outcome>> readBacks;
        ProfileWriteJob::Hooks hooks;
        hooks.readBack = [&](const jobs::ReadJob::Result& read) { readBacks.push_back(read.failure); };
        std::optional<ProfileWriteJob::Result> result;
        job.start(std::move(hooks), [&](const ProfileWriteJob::Result& r) { result = r; });
        rig.clock.advance(5000);

        ASSERT_TRUE(result);
        EXPECT_EQ(result->end, End::Done);
        // confirmed is 4 even when the read-back fails, because the three ordinary writes and
        // parity all took.
        EXPECT_EQ(result->confirmed, 4u);
        ASSERT_EQ(readBacks.size(), 1u);
        EXPECT_EQ(readBacks[0].has_value(), !readBackAnswered);
        // The ID, three writes, the read-back, then parity to station 1, last.
        const auto& sent = rig.module.requests;
        ASSERT_GE(sent.size(), 6u);
        // The read-back and the request just before the last are not 0x06 writes, and the last
        // request is a write to station 1. This shows the line setting goes out after the
        // read-back.
        EXPECT_NE(sent[4][1], 0x06);
        EXPECT_EQ(protocol::BytesToHex(std::span(sent.back().data(), 2)), "01 06");
        EXPECT_NE(sent[sent.size() - 2][1], 0x06);
        EXPECT_EQ(result->at, (protocol::LineSettings{9600, 2, 1, 1}));
    }
}

} // namespace
} // namespace velt::test
