#include "QtMessageSink.h"

#include "ui/AppInfo.h"

#include <QMessageBox>

namespace velt {

void QtMessageSink::showMessage(const std::string& text, MessageIcon icon, const std::string& title)
{
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Information: qicon = QMessageBox::Information; break;
    case MessageIcon::Warning: qicon = QMessageBox::Warning; break;
    case MessageIcon::Critical: qicon = QMessageBox::Critical; break;
    case MessageIcon::None: break;
    }
    const QString caption = QString::fromStdString(title.empty() ? std::string(kProgramTitle) : title);
    QMessageBox box(qicon, caption, QString::fromStdString(text), QMessageBox::Ok, parent_);
    box.exec();
}

} // namespace velt
