/*
 * Turns each setpoint into a Set instruction for the operator and reports success once the
 * operator confirms; standby is told and never awaited.
 */
#include "calibrator/ManualCalibrator.h"

namespace velt::calibrator {

void ManualCalibrator::source(const Setpoint& setpoint, Done done)
{
    Instruction set;
    set.kind = Instruction::Kind::Set;
    set.channel = setpoint.channel;
    set.setpoint = setpoint;
    operator_.ask(set, [done = std::move(done)] { done({}); });
}

void ManualCalibrator::standby(Done done)
{
    operator_.withdraw();
    operator_.tell({Instruction::Kind::Standby, 0, {}});
    done({});
}

} // namespace velt::calibrator
