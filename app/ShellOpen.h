#pragma once
// Opening a document or web address with the platform's default handler.

#include <QString>

namespace velt::app {

// Asks the desktop to open the document (a web address, or a file path
// taken relative to directory when that is not empty) with its default
// handler. The show command counts as the platform's window show commands
// do; the desktop services here cannot pass it on. Nothing is reported:
// when nothing can open the document, nothing happens.
void ShellOpen(const QString& document, const QString& directory, int showCommand);

} // namespace velt::app
