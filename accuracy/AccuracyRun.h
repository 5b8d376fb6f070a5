#pragma once
// The accuracy test of a module's channels against a process calibrator,
// as the command and the window share it. Channel after channel, point
// after point: the calibrator sources the point, the test waits the settle
// time (never less than the channel's conversion period), reads the
// channel's physical value and AD value as many times as the plan says,
// and judges the mean against the tolerance. The calibrator goes to
// standby at every end, whatever ended the test; settings the test wrote
// are put back while the module answers. An asynchronous state machine
// over the engine and the calibrator; every wait is a timer of the
// injected Clock. Results are data; the front end words them.

#include "accuracy/ModuleSettings.h"
#include "accuracy/Plan.h"
#include "accuracy/Points.h"
#include "base/Clock.h"
#include "base/Event.h"
#include "base/Lifetime.h"
#include "calibrator/Calibrator.h"
#include "engine/TransactionEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::accuracy {

enum class Phase {
    Idle,
    OpeningCalibrator, // reached, identified, put in standby
    ReadingSettings,   // the tested channels' input type, limits, rate and error output
    WritingSettings,   // write-settings: the plan's input type and limits
    Connecting,        // the output to the next channel (after standby)
    Setting,           // the point's value on the calibrator
    Settling,
    Sampling,
    Standby,   // ending: the output off
    Restoring, // ending: the settings written put back
    Ended,
};

enum class EndReason {
    None,
    Done,                  // every point tested
    Stopped,               // stop()
    ModuleLost,            // no reply, or the port went away (moduleFailure)
    CalibratorLost,        // it stopped answering or its line went away (calibratorFailure)
    CalibratorUnavailable, // not reached, identified or put in standby at the start (calibratorFailure)
    SettingsRefused,       // the module refused to give or take a setting the test needs (moduleFailure)
    Setup,                 // the module or the calibrator is not set up for the plan (setup)
};

struct SetupProblem {
    enum class Kind {
        Differs,       // the module holds moduleWord where the plan has planWord (without write-settings)
        NotKept,       // written, but read back as moduleWord
        Unreadable,    // the module refuses to give it, even on its own
        ConversionOff, // the channel's rate is off: it does not convert
        CannotSource,  // the calibrator's description has no command for the channel's input
    };
    Kind kind = Kind::Differs;
    int channel = 0;
    std::string key; // the setting, where there is one
    std::optional<std::uint16_t> moduleWord;
    std::uint16_t planWord = 0;
};

enum class StandbyState {
    NotNeeded, // never commanded
    Confirmed,
    NotConfirmed, // its output may still be on (standbyFailure says why; none: stopped before it answered)
};
enum class RestoreState { NotNeeded, Restored, NotRestored };

struct Summary {
    EndReason reason = EndReason::None;
    std::optional<engine::Failure> moduleFailure;
    std::optional<calibrator::Failure> calibratorFailure;
    std::vector<SetupProblem> setup;
    std::string identity; // the calibrator's, as it gave it
    int points = 0;       // in the plan
    int passed = 0;
    int failed = 0;           // on the module's readings
    int calibratorFailed = 0; // the calibrator did not confirm the value
    int notTested = 0;
    StandbyState standby = StandbyState::NotNeeded;
    std::optional<calibrator::Failure> standbyFailure;
    RestoreState restore = RestoreState::NotNeeded;
    std::vector<SettingValue> notRestored; // the test's values the module may still hold
    std::optional<engine::Failure> restoreFailure;
};

struct Status {
    Phase phase = Phase::Idle;
    int point = 0; // 1.. of all the test's points; 0 before the first
    int points = 0;
    std::optional<TestPoint> current;
    int settleMs = 0; // of the point in hand
    int sample = 0;   // 1.. while sampling
    int samples = 0;
};

class AccuracyRun {
public:
    AccuracyRun(engine::TransactionEngine& engine, Clock& clock, calibrator::Calibrator& calibrator, Plan plan,
                std::uint8_t address);
    // Gone while it runs, it sends nothing more, standby neither: its owner
    // stops it and lets it go once Ended has come.
    ~AccuracyRun();
    AccuracyRun(const AccuracyRun&) = delete;
    AccuracyRun& operator=(const AccuracyRun&) = delete;

    void start();
    // Ends the test: the point in hand is not judged, the output goes to
    // standby and written settings are put back. Stopped again while it
    // ends, it ends at once and says what it could not do.
    void stop();

    bool running() const { return status_.phase != Phase::Idle && status_.phase != Phase::Ended; }
    const Status& status() const { return status_; }
    const Summary& summary() const { return summary_; }
    const std::vector<PointResult>& results() const { return results_; }
    const Plan& plan() const { return plan_; }

    Event<const Status&> StatusChanged;
    Event<const std::string&> CalibratorIdentified;
    Event<const PointResult&> PointFinished;
    Event<const Summary&> Ended;

private:
    struct ChannelState {
        int periodMs = 0;           // of one conversion at its rate
        std::int16_t errorMark = 0; // its error output value
    };

    void setPhase(Phase phase);
    void wait(int ms, std::function<void()> then);
    void readSettings();
    void checkSettings(const std::vector<SettingValue>& values);
    void nextPoint();
    void connectTo(int channel);
    void skipChannel(const calibrator::Failure& failure);
    void setPoint();
    void sample(int k);
    void readAd(int k, std::uint32_t startedAt, double value);
    void finishPoint();
    bool recordPoint();
    void failPoint(Verdict verdict);
    void calibratorFailedAt(const calibrator::Failure& failure);
    void moduleAnsweredNot(const engine::Failure& failure);
    void end(EndReason reason);
    void restoreSettings();
    void leftUnrestored(const std::vector<SettingValue>& putBack);
    void finish();
    const ChannelPlan& channelOf(const TestPoint& point) const;
    std::vector<SettingValue> wantedSettings() const;

    engine::TransactionEngine& engine_;
    Clock& clock_;
    calibrator::Calibrator& calibrator_;
    Plan plan_;
    std::uint8_t address_;
    ModuleSettings settings_;
    std::vector<TestPoint> points_;
    std::map<int, ChannelState> channels_;
    std::size_t index_ = 0;
    std::optional<PointResult> current_;
    std::vector<PointResult> results_;
    std::vector<SettingValue> originals_; // of the settings the test writes
    std::vector<SettingValue> written_;   // what it wrote (or may have)
    bool calibratorOpened_ = false;
    bool ending_ = false;
    std::unique_ptr<Timer> timer_;
    Connection timerTick_;
    std::function<void()> afterWait_;
    Status status_;
    Summary summary_;
    Lifetime lifetime_; // renewed when the test ends and again if stopped then: older callbacks are stale
};

} // namespace velt::accuracy
