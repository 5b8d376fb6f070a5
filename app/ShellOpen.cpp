/*
 * Hands a document or address to Qt's desktop services and drops the show command.
 */
#include "ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace velt::app {

void ShellOpen(const QString& document, const QString& directory, int showCommand)
{
    (void)showCommand;
    // A relative path resolves against directory.
    const QUrl url = QUrl::fromUserInput(document, directory);
    if (!url.isValid() || url.isEmpty()) return;
    (void)QDesktopServices::openUrl(url);
}

} // namespace velt::app
