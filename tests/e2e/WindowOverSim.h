#pragma once
// A test over the window and a simulated module started for it, with the
// port already opened through the port panel.

#include "protocol/FrameCodec.h"
#include "support/SimWindow.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velt::test {

class WindowOverSim : public ::testing::Test {
protected:
    // The module with these options; COM1 opened at 9600.
    void start(const QStringList& simArgs = {})
    {
        sim = std::make_unique<SimWindow>(simArgs);
        ASSERT_TRUE(sim->ready()) << "the simulated module did not start";
        ASSERT_TRUE(sim->openPort());
    }

    // Presses a set or action button; true when the module answered with the
    // request's own function, that is, it took the write.
    bool accepted(const char* button)
    {
        const int from = sim->monitorLineCount();
        if (!sim->press(button)) return false;
        const QStringList sent = sentSince(from);
        const QStringList received = sim->receivedSince(from);
        return sent.size() == 1 && received.size() == 1 && functionOf(sent[0]) == functionOf(received[0]);
    }

    QStringList sentSince(int from) const
    {
        const QStringList lines = sim->monitorLines(from);
        QStringList out;
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith(QStringLiteral("发送:"))) out << lines[i + 1].trimmed();
        }
        return out;
    }

    static QString functionOf(const QString& hexFrame) { return hexFrame.section(QLatin1Char(' '), 1, 1); }
    static bool matches(const QString& text, const char* pattern)
    {
        return QRegularExpression(QString::fromUtf8(pattern)).match(text).hasMatch();
    }

    std::unique_ptr<SimWindow> sim;
};

} // namespace velt::test
