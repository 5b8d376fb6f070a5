#pragma once
// A profile file as a window reads it: at most one byte past the profile
// limit (enough for parseProfile to refuse a file that is too large), or
// the window's message for why it was not read. Only a regular file is
// opened: a FIFO would block until a writer came, a device never end.

#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace velt::tools {

Result<QByteArray, std::string> readProfileBytes(const QString& path);

} // namespace velt::tools
