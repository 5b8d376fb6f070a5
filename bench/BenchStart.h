#pragma once
// The opening the window benchmarks share: off screen unless told
// otherwise, and counts from the command line.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace velt::bench {

// Off screen unless a platform is named or, when allowDisplay, a display is there.
inline void preferOffscreen(bool allowDisplay = false)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (allowDisplay && !qEnvironmentVariableIsEmpty("DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// argv[index] as a number, at least least; fallback when it is not given.
inline long countArg(int argc, char** argv, int index, long fallback, long least)
{
    return argc > index ? std::max(least, std::atol(argv[index])) : fallback;
}

} // namespace velt::bench
