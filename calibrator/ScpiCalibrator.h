#pragma once
// A calibrator worked over its remote interface as its description says:
// commands sent as lines, each run confirmed by the error query (drained
// of every error queued, the first one reported), queries answered within
// the description's time on the injected Clock. Without a route command
// the operator is asked to connect the output to each channel.

#include "base/Clock.h"
#include "base/Lifetime.h"
#include "calibrator/Calibrator.h"
#include "calibrator/Description.h"
#include "calibrator/TextLink.h"

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace velt::calibrator {

class ScpiCalibrator : public Calibrator {
public:
    ScpiCalibrator(Description description, TextLink& link, Clock& clock, Operator& person);
    ~ScpiCalibrator() override;

    void open(Opened done) override;
    bool canSource(Quantity quantity) const override { return description_.sources.contains(quantity); }
    void connect(int channel, Done done) override;
    void source(const Setpoint& setpoint, Done done) override;
    void standby(Done done) override;
    void cancel() override;

    const Description& description() const { return description_; }

private:
    using Answered = std::function<void(const std::optional<std::string>& answer)>;
    void run(std::vector<std::string> commands, Done done);
    void sendFrom(std::shared_ptr<std::vector<std::string>> commands, std::size_t next, Done done);
    void confirm(const std::string& after, Done done);
    void drain(const std::string& after, const std::string& first, int left, Done done);
    void query(const std::string& text, Answered then);
    bool send(const std::string& command);
    void received(const std::string& line);
    Failure lostAt(const std::string& command) const;

    Description description_;
    TextLink& link_;
    Clock& clock_;
    Operator& operator_;
    std::regex noError_;
    std::unique_ptr<Timer> answerTimer_;
    Connection answerTick_;
    Connection lineConnection_;
    Connection lostConnection_;
    struct Pending {
        std::string query;
        Answered then;
    };
    std::optional<Pending> pending_;
    std::optional<std::string> lost_; // why the link went away
    int staleAnswers_ = 0;            // of queries cancelled while they waited
    std::uint32_t staleUntil_ = 0;    // tick after which they can no longer come
    bool outputOn_ = false;
    Lifetime lifetime_; // renewed by cancel(): what was pending is dropped
};

} // namespace velt::calibrator
