/*
 * Keeps at most one awaited continuation: ask stores it and raises Asked, confirm runs it once,
 * and withdraw drops it, raising Withdrawn only if one was held.
 */
#include "calibrator/Calibrator.h"

#include <utility>

namespace velt::calibrator {

void Operator::ask(const Instruction& instruction, std::function<void()> then)
{
    then_ = std::move(then);
    Asked(instruction, true);
}

void Operator::tell(const Instruction& instruction)
{
    Asked(instruction, false);
}

void Operator::confirm()
{
    if (auto then = std::exchange(then_, nullptr)) then();
}

void Operator::withdraw()
{
    if (!std::exchange(then_, nullptr)) return;
    Withdrawn();
}

} // namespace velt::calibrator
