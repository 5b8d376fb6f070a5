#pragma once
// A main window over a virtual clock, the recording serial fake, a message
// recorder and a settings file of its own in a temporary folder.

#include "base/VirtualClock.h"
#include "protocol/FrameCodec.h"
#include "support/FakeSerialLibrary.h"
#include "support/Recorders.h"
#include "ui/MonitorBox.h"
#include "ui/frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <functional>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>

// Readable failure messages for Qt values.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace velt::test {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : settings(dir.filePath(QStringLiteral("velt4630-tool.conf")), QSettings::IniFormat) {}

    ui::frmMain& load() { return load(serial); }
    ui::frmMain& load(serial::SerialLibrary& library)
    {
        window.reset(); // one window at a time, as in the program
        window = std::make_unique<ui::frmMain>(clock, library, messages, settings, [this](int port) {
            return deviceOf ? deviceOf(port) : "/dev/ttyFAKE" + std::to_string(port);
        });
        return *window;
    }

    // Opens the port of a ComboPort entry at a Combt entry (5 is 9600).
    void openPort(int portEntry = 0, int baudEntry = 5)
    {
        list("ComboPort")->setCurrentIndex(portEntry);
        list("Combt")->setCurrentIndex(baudEntry);
        button("cmdOpenPort")->click();
        ASSERT_TRUE(window->oComm().PortOpen());
    }

    void setText(const char* control, const char* text) { window->apply(protocol::FieldUpdate::setText(control, text)); }

    // The device behind each port as the window's port map has it; set before load.
    std::function<std::string(int)> deviceOf;

    // What every text box, label and list shows, by name.
    std::map<QString, QString> shownValues() const
    {
        std::map<QString, QString> out;
        for (const auto* box : window->findChildren<QLineEdit*>()) out[box->objectName()] = box->text();
        for (const auto* label : window->findChildren<QLabel*>()) out[label->objectName()] = label->text();
        for (const auto* combo : window->findChildren<QComboBox*>())
            out[combo->objectName()] = QString::number(combo->currentIndex());
        return out;
    }

    QComboBox* list(const char* name) const { return window->findChild<QComboBox*>(QString::fromUtf8(name)); }
    QPushButton* button(const char* name) const { return window->button(name); }
    QString monitorText() const { return window->txtMonitor().toPlainText(); }
    QStringList entries(const char* name) const
    {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i) out << list(name)->itemText(i);
        return out;
    }

    QTemporaryDir dir;
    QSettings settings;
    VirtualClock clock;
    FakeSerialLibrary serial;
    RecordingMessageSink messages;
    std::unique_ptr<ui::frmMain> window;
};

} // namespace velt::test
