#pragma once
// The program's start routine.

#include "frmSplash.h"
#include "ShellOpen.h"

#include <functional>

class QWidget;

namespace velt::app {

// Sets SplashPending, shows the splash without making it modal and returns
// it. The splash's countdown (or a click on its picture) calls
// makeMainWindow once and shows what it returns. Both windows delete
// themselves when closed, and the program ends when the last one closes.
frmSplash* Main(Clock& clock, std::function<QWidget*()> makeMainWindow,
                frmSplash::Opener opener = ShellOpen);

} // namespace velt::app
