/*
 * Installs, for a guard's lifetime, one SIGINT and SIGTERM handler that only stores the signal
 * number in a process-wide flag; commands poll it through interruptingSignal, and the destructor
 * puts back the handlers saved on entry.
 */
#include "cli/Interruption.h"

#include <csignal>

namespace velt::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void noteSignal(int signal)
{
    caught = signal; // nothing else is safe here
}

struct sigaction previousInt {};
struct sigaction previousTerm {};

} // namespace

InterruptionGuard::InterruptionGuard()
{
    // Cleared so a signal caught under an earlier guard does not count for this one.
    caught = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // the second signal is not caught
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

InterruptionGuard::~InterruptionGuard()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

int interruptingSignal()
{
    return caught;
}

ExitCode interruptedExitCode(int signal)
{
    // Any signal other than SIGTERM maps to Interrupted.
    return signal == SIGTERM ? ExitCode::Terminated : ExitCode::Interrupted;
}

const char* signalName(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : "Ctrl-C (SIGINT)";
}

} // namespace velt::cli
