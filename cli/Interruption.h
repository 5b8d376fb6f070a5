#pragma once
// Ctrl-C (SIGINT) and SIGTERM while a command writes to a module: the
// handler only notes the signal, the command stops after the request in
// flight and says what it did. A second signal of the same kind ends the
// program at once, as without the guard.

#include "cli/ExitCode.h"

namespace velt::cli {

class InterruptionGuard {
public:
    InterruptionGuard();  // installs the handlers
    ~InterruptionGuard(); // puts the previous ones back
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;
};

// The signal that arrived while a guard was in place; 0 for none.
int interruptingSignal();
// 130 for SIGINT, 143 for SIGTERM: 128 plus the signal, as a shell reports it.
ExitCode interruptedExitCode(int signal);
// "Ctrl-C (SIGINT)" or "SIGTERM".
const char* signalName(int signal);

} // namespace velt::cli
