#pragma once
// The accuracy test in the command's words: a line per point, a summary
// per channel, the same as JSON, and what the operator is asked to do.

#include "accuracy/AccuracyRun.h"

#include <QJsonObject>

#include <string>
#include <vector>

namespace velt::cli {

// "CH8 4-20mA 3/10 rising 12.000 mA: nominal 50.00, mean 50.20, spread 0.00,
// error +0.20 (+0.200 % of span), allowed ±0.10: FAIL" (one line)
std::string pointLine(const accuracy::PointResult& result, const accuracy::Plan& plan);
QJsonObject pointJson(const accuracy::PointResult& result, const accuracy::Plan& plan);

// A channel's verdict over its points.
struct ChannelVerdict {
    int channel = 0;
    std::uint16_t inputType = 0;
    int points = 0;
    int passed = 0;
    int failed = 0; // on the module's readings
    int calibratorFailed = 0;
    int notTested = 0;
    const accuracy::PointResult* largest = nullptr; // the point with the largest error read
    // "pass", "fail" (a point failed on the module), "not proven" (the calibrator, or not reached)
    std::string word() const;
};
std::vector<ChannelVerdict> channelVerdicts(const accuracy::Plan& plan,
                                            const std::vector<accuracy::PointResult>& results);
// "CH8 4-20mA: PASS, 10 of 10 points within ±0.10 (largest error +0.05 at 75 % falling)"
std::string channelLine(const ChannelVerdict& verdict, const accuracy::Plan& plan);
QJsonObject channelJson(const ChannelVerdict& verdict);

// "calibrator error: -222,"Data out of range" (after SOUR:CURR 0.5)"
std::string calibratorWords(const calibrator::Failure& failure);
// "CH2: the module's input-type is J, the plan's 4-20mA"
std::string setupWords(const accuracy::SetupProblem& problem);
// How the test ended, when it did not run to its end: "the module stopped answering (timeout)".
std::string endWords(const accuracy::Summary& summary);
// "done", "interrupted", "module-lost", ...
std::string endName(accuracy::EndReason reason);

// "set 12.000 mA on CH8, output on", "connect the calibrator's output to CH3", ...
std::string instructionWords(const calibrator::Instruction& instruction);
// "12.000 mA", "300.0 °C (K)"
std::string sourceText(const calibrator::Setpoint& setpoint);

// What the status line shows while the test runs.
std::string statusWords(const accuracy::Status& status);

} // namespace velt::cli
