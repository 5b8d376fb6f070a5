/*
 * Opens the help text in a separate, non-modal window owned by the given widget, and reuses that
 * window on later calls.
 */
#include "HelpPage.h"

#include "ui/AboutText.h"

#include <QTextBrowser>

namespace velt::ui {

QWidget* showHelpPage(QWidget& owner)
{
    // Only a direct child named helpPage is reused; a deeper descendant with that name is ignored.
    auto* page = owner.findChild<QTextBrowser*>(QStringLiteral("helpPage"), Qt::FindDirectChildrenOnly);
    if (!page) {
        page = new QTextBrowser(&owner);
        page->setObjectName(QStringLiteral("helpPage"));
        // The Qt::Window flag makes this child its own top-level window while the owner still
        // deletes it.
        page->setWindowFlag(Qt::Window);
        page->setWindowTitle(QStringLiteral("使用说明"));
        page->setHtml(QString::fromStdString(helpPageHtml()));
        page->resize(560, 420);
    }
    page->show();
    page->raise();
    return page;
}

} // namespace velt::ui
