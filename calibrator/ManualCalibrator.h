#pragma once
// A calibrator worked by hand: the operator is told what to set on which
// channel and says when it is done; standby is said, not waited for. It
// confirms nothing by itself, so every point rests on the operator's word.

#include "calibrator/Calibrator.h"

namespace velt::calibrator {

class ManualCalibrator : public Calibrator {
public:
    explicit ManualCalibrator(Operator& person) : operator_(person) { }

    void open(Opened done) override { done(std::string()); }
    bool canSource(Quantity) const override { return true; }
    // The set instruction names the channel.
    void connect(int, Done done) override { done({}); }
    void source(const Setpoint& setpoint, Done done) override;
    void standby(Done done) override;
    void cancel() override { operator_.withdraw(); }

private:
    Operator& operator_;
};

} // namespace velt::calibrator
