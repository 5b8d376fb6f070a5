#pragma once
// The tool windows of a main window: made on first use from its menu,
// given the main window's port, monitor and controls, and ended with it.

#include "tools/common/ToolContext.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace velt {
namespace ui { class frmMain; }
namespace trend { class TrendWindow; }
namespace overview { class OverviewWindow; }
namespace scanwindow { class ScanWindow; }
namespace batchwindow { class BatchWindow; }
} // namespace velt

namespace velt::app {

// A plain QObject child of the window: no signals of its own.
class ToolWindows : public QObject {
public:
    using Confirm = std::function<bool(const std::string&)>;

    // Sets the menu handlers of window; lives as long as window (its child).
    // confirm asks yes/no questions (default: a question box).
    static ToolWindows* attach(ui::frmMain& window, Confirm confirm = {});

    overview::OverviewWindow& overview();
    scanwindow::ScanWindow& busScan();
    batchwindow::BatchWindow& batch();
    // A new trend window (several may be open; each deletes itself when
    // closed); nullptr, after a message box, when its chart is missing.
    trend::TrendWindow* openTrend();
    const tools::ToolContext& context() const { return *context_; }

private:
    ToolWindows(ui::frmMain& window, Confirm confirm);

    ui::frmMain& window_;
    std::unique_ptr<tools::ToolContext> context_;
    QPointer<overview::OverviewWindow> overview_;
    QPointer<scanwindow::ScanWindow> scan_;
    QPointer<batchwindow::BatchWindow> batch_;
};

} // namespace velt::app
