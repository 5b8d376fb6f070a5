#pragma once
// The main window with its tool windows over simulated modules on COM1, on
// virtual time: questions are answered by the test, files live in a
// temporary folder.

#include "app/ToolWindows.h"
#include "tools/SimulatedBus.h"
#include "tools/overview/CellEditor.h"
#include "tools/overview/OverviewWindow.h"
#include "tools/scan/ScanWindow.h"
#include "ui/MainWindowFixture.h"

#include <QProgressBar>
#include <QTableWidget>

#include <deque>
#include <string>

namespace velt::test {

class ToolTest : public MainWindowTest {
protected:
    explicit ToolTest(std::vector<std::uint8_t> stations = {1}, int port = 1) : bus(clock, std::move(stations), port) {}
    ~ToolTest() override { window.reset(); } // before the bus it uses

    void loadWithTools()
    {
        load(bus);
        tools = app::ToolWindows::attach(*window, [this](const std::string& question) {
            questions.push_back(question);
            const bool yes = answers.empty() ? false : answers.front();
            if (!answers.empty()) answers.pop_front();
            return yes;
        });
        setText("Slaveaddr", "1");
    }
    overview::OverviewWindow& overview() { return tools->overview(); }
    void runUntilIdle() { clock.advance(60'000); }

    QTableWidget* channelTable() { return overview().findChild<QTableWidget*>(QStringLiteral("channelTable")); }
    QTableWidget* moduleTable() { return overview().findChild<QTableWidget*>(QStringLiteral("moduleTable")); }
    QString status() { return overview().findChild<QLabel*>(QStringLiteral("status"))->text(); }
    // The table item of a setting on a channel (0 to 7), found by its key.
    QTableWidgetItem* item(const char* key, int channel = 0)
    {
        for (QTableWidget* table : {channelTable(), moduleTable()}) {
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    QTableWidgetItem* i = table->item(r, c);
                    if (i->data(overview::kKeyRole).toString() == QLatin1String(key)
                        && (table == moduleTable() || c == channel))
                        return i;
                }
            }
        }
        return nullptr;
    }
    overview::CellState state(const char* key, int channel = 0)
    {
        return overview().model().cell(key, channel)->state();
    }
    int monitorCount(const QString& text) const { return static_cast<int>(monitorText().count(text)); }

    SimulatedBus bus;
    app::ToolWindows* tools = nullptr;
    std::deque<bool> answers;
    std::vector<std::string> questions;
};

} // namespace velt::test
