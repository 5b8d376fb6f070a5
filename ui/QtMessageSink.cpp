#include "QtMessageSink.h"

#include "base/MessageOwner.h"
#include "ui/AppInfo.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace velt::ui {

// Room a window manager takes beside the title: icon and buttons.
constexpr int kTitleBarExtra = 160;

void QtMessageSink::showMessage(const std::string& text, MessageIcon icon, const std::string& title)
{
    makeBox(text, icon, title)->exec();
}

std::unique_ptr<QMessageBox> QtMessageSink::makeBox(const std::string& text, MessageIcon icon,
                                                    const std::string& title) const
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Information: qicon = QMessageBox::Information; break;
    case MessageIcon::Warning: qicon = QMessageBox::Warning; break;
    case MessageIcon::Critical: qicon = QMessageBox::Critical; break;
    case MessageIcon::None: break;
    }
    auto* owner = qobject_cast<QWidget*>(MessageOwner::current());
    QWidget* parent = owner ? owner->window() : parent_;
    QString caption = QString::fromStdString(title);
    if (caption.isEmpty()) caption = owner ? owner->window()->windowTitle() : QString::fromUtf8(kProgramTitle);
    auto box = std::make_unique<QMessageBox>(qicon, caption, QString::fromStdString(text), QMessageBox::Ok, parent);
    // A short text makes a narrow box whose title the window manager cuts;
    // QMessageBox sizes itself to its contents, so a spacer holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(caption) + kTitleBarExtra;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    return box;
}

} // namespace velt::ui
