// The commissioning batch on virtual time against the simulator's own
// session: modules come and go on one line, and each row of the record
// must say what the simulator's log says happened to that module.

#include "commission/BatchRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace velt::test {
namespace {

using commission::EndReason;
using commission::Phase;
using record::ModuleResult;

// Five writes on a fresh module, no line settings.
const std::string kProfile = R"({"format": "velt4630-profile", "version": 1, "channels": {
  "CH1": {"upper-limit": 500, "lower-limit": -10},
  "CH2": {"upper-limit": 600},
  "CH3": {"upper-limit": 700},
  "CH4": {"upper-limit": 800}}})";

std::uint16_t upperLimitRegister(int channel)
{
    return protocol::schema::registerOf(*protocol::schema::findSetting("upper-limit"), channel);
}

TEST(BatchStation, ModulesComeAndGoEachRecordedAsTheLogSays)
{
    BatchRig rig;
    rig.arrivals = {101, 102};
    auto options = rig.options(kProfile);
    options.count = 2;
    auto& batch = rig.startBatch(options);
    rig.clock.advance(20000);

    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::Count);
    EXPECT_EQ(rig.summary->done, 2);
    EXPECT_EQ(rig.summary->failed + rig.summary->skipped, 0);
    ASSERT_EQ(rig.store.stored.size(), 2u);
    EXPECT_EQ(rig.writesPerArrival(), (std::vector<std::string>{"WWWWW", "WWWWW"}));
    for (std::size_t i = 0; i < 2; ++i) {
        const record::ModuleRow& row = rig.store.stored[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.moduleId, std::optional<std::uint16_t>(101 + i));
        EXPECT_EQ(row.result, ModuleResult::Verified);
        EXPECT_EQ(row.written, 5);
        EXPECT_EQ(row.failed, 0);
        EXPECT_EQ(row.stationBefore, 1);
        EXPECT_EQ(row.stationAfter, 1);
        EXPECT_EQ(row.batch, batch.batchId());
        EXPECT_EQ(row.port, "COM5");
        EXPECT_EQ(row.line, "9600 8N1");
        EXPECT_EQ(row.profileName, "bench.json");
        EXPECT_EQ(row.profileText, kProfile);
        EXPECT_EQ(row.profileSha256, commission::sha256Hex(kProfile));
        EXPECT_EQ(row.profileSha256.size(), 64u);
        EXPECT_GT(row.seconds, 0);
        EXPECT_LT(row.seconds, 2);
        EXPECT_EQ(rig.rows[i].id, row.id);
    }
    EXPECT_NE(rig.store.stored[0].time, "");
}

// A module that goes wrong: the row names how, with the counts the log shows.
TEST(BatchStation, AFailingModuleIsRecordedAsItFailed)
{
    struct Case {
        const char* name;
        std::vector<sim::FaultRule> faults;
        int leaveAfterWrites; // -1: stays
        ModuleResult result;
        int written;
        int failed;
        std::string log;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"read-back differs", {{sim::FaultKind::IgnoreWrite, upperLimitRegister(2)}}, -1, ModuleResult::Mismatch, 5, 0,
         "WWWIW", "channels.CH3.upper-limit reads 100 (wanted 700)"},
        {"taken off midway", {}, 2, ModuleResult::NoReply, 2, 3, "WW--", "writing channels.CH2.upper-limit (it may have taken effect); 2 written, 2 not sent"},
        {"refuses a write", {{sim::FaultKind::Exception, 3, 5}}, -1, ModuleResult::Exception, 0, 5, "",
         "refused channels.CH1.lower-limit: exception 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig(c.faults);
        rig.arrivals = {7};
        int writes = 0;
        rig.line.beforeWrite = [&](std::span<const std::uint8_t> b) {
            if (b.size() > 1 && b[1] == 0x06 && c.leaveAfterWrites >= 0 && writes++ == c.leaveAfterWrites) rig.leave();
        };
        auto options = rig.options(kProfile);
        options.count = 1;
        rig.startBatch(options);
        rig.clock.advance(20000);

        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, EndReason::Count);
        EXPECT_EQ(rig.summary->failed, 1);
        ASSERT_EQ(rig.store.stored.size(), 1u);
        const record::ModuleRow& row = rig.store.stored[0];
        EXPECT_EQ(row.result, c.result);
        EXPECT_EQ(row.written, c.written);
        EXPECT_EQ(row.failed, c.failed);
        EXPECT_THAT(row.detail, testing::HasSubstr(c.detail));
        if (!c.log.empty()) {
            EXPECT_EQ(rig.writesPerArrival(), std::vector<std::string>{c.log});
        }
        if (c.result == ModuleResult::Mismatch) {
            ASSERT_EQ(row.mismatches.size(), 1u);
            EXPECT_EQ(row.mismatches[0].setting, "channels.CH3.upper-limit");
            EXPECT_EQ(row.mismatches[0].wanted, "700");
            EXPECT_EQ(row.mismatches[0].found, "100");
        }
    }
}

TEST(BatchStation, AModuleDoneBeforeIsAskedAbout)
{
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again);
        BatchRig rig;
        rig.arrivals = {101, 101, 102};
        auto options = rig.options(kProfile);
        options.count = 2;
        std::vector<commission::RepeatQuestion> asked;
        auto& batch = rig.startBatch(options);
        const auto sub = batch.RepeatAsked.subscribe([&](const commission::RepeatQuestion& q) {
            asked.push_back(q);
            batch.confirm(again);
        });
        rig.clock.advance(30000);

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].moduleId, 101);
        EXPECT_EQ(asked[0].doneAt, rig.store.stored[0].time.substr(11, 5));
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, EndReason::Count);
        EXPECT_EQ(rig.summary->done, 2);
        EXPECT_EQ(rig.summary->skipped, again ? 0 : 1);
        ASSERT_EQ(rig.store.stored.size(), again ? 2u : 3u);
        EXPECT_EQ(rig.store.stored[1].moduleId, std::optional<std::uint16_t>(101));
        EXPECT_EQ(rig.store.stored[1].result, again ? ModuleResult::Verified : ModuleResult::Skipped);
        // A skipped module is not written to; the batch goes on to the next.
        EXPECT_EQ(rig.writesPerArrival(), again ? (std::vector<std::string>{"WWWWW", "WWWWW"})
                                                : (std::vector<std::string>{"WWWWW", "", "WWWWW"}));
    }
}

// Two modules given the next free addresses, the line moved with them and
// back for the next; a third finds the range used up.
TEST(BatchStation, AssignedAddressesAndLineSettingsFollowTheModule)
{
    const std::string profile = R"({"format": "velt4630-profile", "version": 1,
      "module": {"baud": "19200"}, "channels": {"CH1": {"upper-limit": 500}}})";
    BatchRig rig;
    rig.arrivals = {101, 102, 103};
    rig.store.handedOut = {17}; // by another bench sharing the record
    auto options = rig.options(profile);
    options.assign = commission::AddressRange{17, 19};
    rig.startBatch(options);
    rig.clock.advance(40000);

    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::RangeUsedUp);
    EXPECT_EQ(rig.summary->done, 2);
    ASSERT_EQ(rig.store.stored.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const record::ModuleRow& row = rig.store.stored[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.result, ModuleResult::Verified) << row.detail;
        EXPECT_EQ(row.stationBefore, 1);
        EXPECT_EQ(row.stationAfter, 18 + static_cast<int>(i));
        EXPECT_EQ(row.written, 3); // the limit, then the address, then the rate
    }
    // Out to 19200 after each module's rate was written, back to 9600 after it left.
    ASSERT_EQ(rig.moves.size(), 4u);
    EXPECT_EQ(rig.moves[0].baud, 19200);
    EXPECT_EQ(rig.moves[1].baud, 9600);
    EXPECT_EQ(rig.moves[1].address, 1);
}

// Stopped while our end follows the module to its new rate: the line's
// answer comes after the end and is no call to go on.
TEST(BatchStation, ALineMoveAnsweredAfterAStopIsIgnored)
{
    const std::string profile = R"({"format": "velt4630-profile", "version": 1,
      "module": {"baud": "19200"}, "channels": {"CH1": {"upper-limit": 500}}})";
    BatchRig rig;
    rig.arrivals = {101};
    bool stopped = false;
    int sentAfterStop = 0;
    std::vector<Phase> phasesAfterStop;
    rig.line.beforeWrite = [&](std::span<const std::uint8_t>) { sentAfterStop += stopped ? 1 : 0; };
    rig.startBatch(rig.options(profile));
    const auto watch = rig.station->StatusChanged.subscribe([&](const commission::Status& s) {
        if (stopped) phasesAfterStop.push_back(s.phase);
        if (s.phase != Phase::MovingLine || stopped) return;
        rig.clock.schedule(1, [&] {
            rig.station->stop();
            stopped = true;
        });
    });
    rig.clock.advance(10000);

    ASSERT_TRUE(stopped);
    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::Stopped);
    EXPECT_EQ(rig.moves.size(), 1u);
    EXPECT_EQ(sentAfterStop, 0);
    EXPECT_TRUE(phasesAfterStop.empty());
    ASSERT_EQ(rig.store.stored.size(), 1u);
    EXPECT_EQ(rig.store.stored[0].result, ModuleResult::Interrupted);
}

// Stopped, or the adapter pulled, in the middle of the writes: the row is
// interrupted (not "no reply") and names what the module was left with.
TEST(BatchStation, AnInterruptionMidWriteEndsTheRowSayingWhatWasLeft)
{
    struct Case {
        const char* name;
        bool losePort;
        EndReason reason;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"stopped", false, EndReason::Stopped, "stopped; cut off writing channels.CH2.upper-limit (it may have taken effect); 2 written, "
                                               "2 not sent (channels.CH3.upper-limit, channels.CH4.upper-limit)"},
        {"port lost", true, EndReason::PortLost, "the port was lost: writing channels.CH2.upper-limit (it may have taken effect); "
                                                  "2 written, 2 not sent (channels.CH3.upper-limit, channels.CH4.upper-limit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig;
        rig.arrivals = {101};
        int writes = 0;
        rig.line.beforeWrite = [&](std::span<const std::uint8_t> b) {
            if (b.size() < 2 || b[1] != 0x06 || writes++ != 2) return;
            if (c.losePort) rig.line.lost = true;
            else rig.clock.schedule(1, [&] { rig.station->stop(); });
        };
        rig.startBatch(rig.options(kProfile));
        rig.clock.advance(10000);

        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, c.reason);
        EXPECT_EQ(rig.summary->failed, 1);
        ASSERT_EQ(rig.store.stored.size(), 1u);
        const record::ModuleRow& row = rig.store.stored[0];
        EXPECT_EQ(row.result, ModuleResult::Interrupted);
        EXPECT_EQ(row.written, 2);
        EXPECT_EQ(row.failed, 3);
        EXPECT_THAT(row.detail, testing::HasSubstr(c.detail));
        EXPECT_FALSE(rig.station->running());
    }
}

TEST(BatchStation, ARecordThatRefusesEndsTheBatchBeforeAnyWrite)
{
    BatchRig rig;
    rig.arrivals = {101};
    rig.store.refusal = "database is locked";
    rig.startBatch(rig.options(kProfile));
    rig.clock.advance(5000);

    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::RecordFailed);
    EXPECT_THAT(rig.summary->why, testing::HasSubstr("database is locked"));
    EXPECT_EQ(rig.writesPerArrival(), std::vector<std::string>{""});
}

} // namespace
} // namespace velt::test

namespace velt::test {
namespace {

TEST(BatchStation, ARowLeftInHandByACrashIsClosedAtTheStart)
{
    BatchRig rig;
    record::ModuleRow left;
    left.moduleId = 55;
    left.result = record::ModuleResult::InHand;
    ASSERT_TRUE(rig.store.begin(left));
    commission::BatchStation batch(*rig.engine, rig.clock, rig.store, rig, rig.options(kProfile));
    std::vector<record::ModuleRow> closed;
    const auto sub = batch.CutOffClosed.subscribe([&](const auto& rows) { closed = rows; });
    batch.start();

    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].moduleId, std::optional<std::uint16_t>(55));
    EXPECT_EQ(rig.store.stored[0].result, record::ModuleResult::Interrupted);
    EXPECT_TRUE(batch.running());
}

} // namespace
} // namespace velt::test

namespace velt::test {
namespace {

// The writes of an arrival that the module stored, one letter each, as writesPerArrival.
struct RowSeen {
    std::uint16_t id;
    ModuleResult result;
    int written;
    const char* detail;
};

// Another module put in the place of the one in hand, at the nth request
// the batch sends in a phase: each row names the module that got its
// writes, and none is verified that does not hold the profile.
TEST(BatchStation, AModuleSwappedInHandIsNeverRecordedAsTheFirst)
{
    struct Case {
        const char* name;
        bool assign;
        Phase phase;
        int nth;
        std::vector<RowSeen> rows;
        std::vector<std::string> log;
        std::vector<int> released;
    };
    const std::vector<Case> cases = {
        {"as its settings are read", true, Phase::Reading, 1,
         {{2001, ModuleResult::Swapped, 0, "the module changed while in hand: ID 2001 was taken, ID 2002 answered; 0 written, 6 not sent"},
          {2002, ModuleResult::Verified, 6, ""}},
         {"", "WWWWWW"}, {17}},
        {"midway through its settings", true, Phase::Reading, 2,
         {{2001, ModuleResult::Swapped, 0, "ID 2001 was taken, ID 2002 answered"}, {2002, ModuleResult::Verified, 6, ""}},
         {"", "WWWWWW"}, {17}},
        {"during the writes", true, Phase::Writing, 2,
         {{2001, ModuleResult::Swapped, 5, "ID 2002 answered; 5 written, 1 not sent (module.address)"},
          {2002, ModuleResult::Verified, 2, ""}},
         {"W", "WWWWWW"}, {17}},
        // The one in its place answers at the factory address, not at 17.
        {"after the move to the new address", true, Phase::Writing, 8,
         {{2001, ModuleResult::NoReply, 6, "reading its ID again: timeout; 6 written, 0 not sent"}},
         {"WWWWWW", ""}, {}},
        {"during the read-back", false, Phase::Verifying, 2,
         {{2001, ModuleResult::Swapped, 5, "ID 2001 was taken, ID 2002 answered; 5 written, 0 not sent"},
          {2002, ModuleResult::Verified, 5, ""}},
         {"WWWWW", "WWWWW"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig;
        rig.arrivals = {2001};
        auto options = rig.options(kProfile);
        options.count = 1;
        if (c.assign) options.assign = commission::AddressRange{17, 30};
        int seen = 0;
        rig.line.beforeWrite = [&](std::span<const std::uint8_t>) {
            if (rig.station->status().phase == c.phase && ++seen == c.nth) {
                rig.leave();
                rig.arrive(2002);
            }
        };
        rig.startBatch(options);
        rig.clock.advance(30000);

        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, EndReason::Count);
        ASSERT_EQ(rig.store.stored.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const record::ModuleRow& row = rig.store.stored[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(row.moduleId, std::optional<std::uint16_t>(c.rows[i].id));
            EXPECT_EQ(row.result, c.rows[i].result) << row.detail;
            EXPECT_EQ(row.written, c.rows[i].written);
            EXPECT_THAT(row.detail, testing::HasSubstr(c.rows[i].detail));
        }
        EXPECT_EQ(rig.writesPerArrival(), c.log);
        EXPECT_EQ(rig.store.released, c.released);
        // A swapped row is a failure, and the module after it is taken whatever --count says.
        EXPECT_EQ(rig.summary->done, c.rows.back().result == ModuleResult::Verified ? 1 : 0);
        EXPECT_EQ(rig.summary->failed, 1);
    }
}

// An address handed out goes back when its write never went out; once
// sent it stays claimed, taken or not.
TEST(BatchStation, AnAddressWhoseWriteWasNeverSentGoesBack)
{
    struct Case {
        const char* name;
        Phase phase;
        int nth;
        bool loseAddressWrite;
        std::vector<int> released;
        std::set<int> handedOut;
    };
    const std::vector<Case> cases = {
        {"stopped while reading", Phase::Reading, 1, false, {17}, {}},
        {"stopped during the writes", Phase::Writing, 3, false, {17}, {}},
        {"the address write unanswered", Phase::Writing, 7, true, {}, {17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig;
        rig.arrivals = {101};
        auto options = rig.options(kProfile);
        options.assign = commission::AddressRange{17, 30};
        int seen = 0;
        rig.line.beforeWrite = [&](std::span<const std::uint8_t>) {
            if (rig.station->status().phase != c.phase || ++seen != c.nth) return;
            if (c.loseAddressWrite) rig.leave();
            else rig.clock.schedule(1, [&] { rig.station->stop(); });
        };
        rig.startBatch(options);
        rig.clock.advance(30000);
        if (rig.station->running()) rig.station->stop();

        ASSERT_EQ(rig.store.stored.size(), 1u);
        EXPECT_NE(rig.store.stored[0].result, ModuleResult::Verified);
        EXPECT_EQ(rig.store.released, c.released);
        EXPECT_EQ(rig.store.handedOut, c.handedOut);
    }
}

} // namespace
} // namespace velt::test

namespace velt::test {
namespace {

std::uint16_t registerOfSetting(const char* key, int channel)
{
    return protocol::schema::registerOf(*protocol::schema::findSetting(key), channel);
}

// A module that failed is not done: put back on, it is written again
// without a question, whatever the operator would answer.
TEST(BatchStation, AModuleThatFailedIsNoRepeat)
{
    BatchRig rig;
    rig.arrivals = {7, 7};
    int writes = 0;
    rig.line.beforeWrite = [&](std::span<const std::uint8_t> b) {
        if (b.size() > 1 && b[1] == 0x06 && writes++ == 2) rig.leave();
    };
    auto options = rig.options(kProfile);
    options.count = 2;
    auto& batch = rig.startBatch(options);
    int asked = 0;
    const auto sub = batch.RepeatAsked.subscribe([&](const commission::RepeatQuestion&) {
        ++asked;
        batch.confirm(false);
    });
    rig.clock.advance(30000);

    EXPECT_EQ(asked, 0);
    ASSERT_EQ(rig.store.stored.size(), 2u);
    EXPECT_EQ(rig.store.stored[0].result, ModuleResult::NoReply);
    EXPECT_EQ(rig.store.stored[1].result, ModuleResult::Verified);
    EXPECT_EQ(rig.summary->done, 1);
}

// Every setting of the profile is read back, the ones already right too:
// a write that moves a neighbouring register is a mismatch.
TEST(BatchStation, AReadBackComparesTheSettingsNotWrittenToo)
{
    const std::string profile = R"({"format": "velt4630-profile", "version": 1, "channels": {
      "CH1": {"upper-limit": 500}, "CH2": {"upper-limit": 100}}})"; // CH2's is the factory value
    BatchRig rig;
    rig.arrivals = {7};
    const std::uint16_t ch1 = registerOfSetting("upper-limit", 0);
    rig.line.beforeWrite = [&](std::span<const std::uint8_t> b) {
        if (b.size() > 3 && b[1] == 0x06 && ((b[2] << 8) | b[3]) == ch1) {
            const std::uint16_t moved[] = {1234};
            rig.modules[0].write(registerOfSetting("upper-limit", 1), moved, rig.clock.now());
        }
    };
    auto options = rig.options(profile);
    options.count = 1;
    rig.startBatch(options);
    rig.clock.advance(20000);

    ASSERT_EQ(rig.store.stored.size(), 1u);
    const record::ModuleRow& row = rig.store.stored[0];
    EXPECT_EQ(row.result, ModuleResult::Mismatch);
    EXPECT_EQ(row.written, 1);
    ASSERT_EQ(row.mismatches.size(), 1u);
    EXPECT_EQ(row.mismatches[0].setting, "channels.CH2.upper-limit");
}

// A profile from dump holds the model's own address: with assigned
// addresses only the assigned one is written and wanted back.
TEST(BatchStation, AnAssignedAddressReplacesTheProfilesOwn)
{
    const std::string profile = R"({"format": "velt4630-profile", "version": 1, "module": {"address": 5},
      "channels": {"CH1": {"upper-limit": 500}}})";
    BatchRig rig;
    rig.arrivals = {7};
    auto options = rig.options(profile);
    options.count = 1;
    options.assign = commission::AddressRange{17, 30};
    rig.startBatch(options);
    rig.clock.advance(20000);

    ASSERT_EQ(rig.store.stored.size(), 1u);
    EXPECT_EQ(rig.store.stored[0].result, ModuleResult::Verified) << rig.store.stored[0].detail;
    EXPECT_EQ(rig.store.stored[0].stationAfter, 17);
    EXPECT_EQ(rig.store.stored[0].written, 2);
}

// A module that refuses reads of more than one register is read one by one.
TEST(BatchStation, AModuleRefusingBlockReadsIsReadAround)
{
    BatchRig rig({{sim::FaultKind::Singles}});
    rig.arrivals = {7};
    auto options = rig.options(kProfile);
    options.count = 1;
    rig.startBatch(options);
    rig.clock.advance(20000);

    ASSERT_EQ(rig.store.stored.size(), 1u);
    EXPECT_EQ(rig.store.stored[0].result, ModuleResult::Verified) << rig.store.stored[0].detail;
}

// A module is gone after silentPolls unanswered polls in a row, not one more.
TEST(BatchStation, AModuleIsGoneAfterTheSilentPollsOnly)
{
    for (const int silentPolls : {1, 2, 3}) {
        SCOPED_TRACE(silentPolls);
        BatchRig rig;
        rig.arrivals = {7};
        auto options = rig.options(kProfile);
        options.silentPolls = silentPolls;
        int unanswered = 0;
        rig.line.beforeWrite = [&](std::span<const std::uint8_t>) {
            if (rig.station->status().phase == Phase::WaitingForDeparture && !rig.bench.present()) ++unanswered;
        };
        rig.startBatch(options);
        rig.clock.advance(20000);

        EXPECT_EQ(unanswered, silentPolls);
        EXPECT_EQ(rig.station->status().phase, Phase::WaitingForModule);
    }
}

// The record that cannot store a module's end: that module is no done one.
TEST(BatchStation, ARowTheRecordCannotFinishIsAFailedModule)
{
    BatchRig rig;
    rig.arrivals = {7};
    auto& batch = rig.startBatch(rig.options(kProfile));
    const auto sub = batch.StatusChanged.subscribe([&](const commission::Status& s) {
        if (s.phase == Phase::Verifying) rig.store.refusal = "server closed the connection unexpectedly";
    });
    rig.clock.advance(20000);

    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::RecordFailed);
    EXPECT_EQ(rig.summary->done, 0);
    EXPECT_EQ(rig.summary->failed, 1);
    EXPECT_THAT(rig.summary->why, testing::HasSubstr("server closed the connection unexpectedly"));
    ASSERT_EQ(rig.rows.size(), 1u);
    EXPECT_EQ(rig.rows[0].result, ModuleResult::Verified); // what happened to the module
    EXPECT_FALSE(record::isDone(rig.rows[0]));
    EXPECT_EQ(rig.store.stored[0].result, ModuleResult::InHand);
}

} // namespace
} // namespace velt::test

namespace velt::test {
namespace {

// A module put on is noticed soon after it can answer; on a line whose
// replies come later than a short poll waits (a gateway), still noticed.
TEST(BatchStation, ANewModuleIsNoticedSoon)
{
    struct Case {
        std::uint64_t replyDelayMs;
        std::uint64_t withinMs;
    };
    for (const Case c : {Case{2, 200}, Case{60, 1000}}) {
        SCOPED_TRACE(c.replyDelayMs);
        BatchRig rig;
        rig.line.replyDelayMs = c.replyDelayMs;
        rig.arrivals = {7};
        auto options = rig.options(kProfile);
        options.count = 1;
        auto& batch = rig.startBatch(options);
        std::optional<std::uint64_t> noticed;
        const auto sub = batch.StatusChanged.subscribe([&](const commission::Status& s) {
            if (s.phase == Phase::Reading && !noticed) noticed = rig.clock.now();
        });
        rig.clock.advance(20000);

        ASSERT_TRUE(noticed);
        EXPECT_LE(*noticed, rig.gapMs + c.withinMs) << "noticed after " << (*noticed - rig.gapMs) << " ms";
        ASSERT_EQ(rig.store.stored.size(), 1u);
        EXPECT_EQ(rig.store.stored[0].result, ModuleResult::Verified);
    }
}

} // namespace
} // namespace velt::test
