#pragma once
// The tool windows of a main window: made on first use from its menu,
// given the main window's port, monitor and controls, and ended with it.

#include "tools/common/ToolContext.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace velt {

class frmMain;
class TrendWindow;
namespace overview { class OverviewWindow; }
namespace scan { class ScanWindow; }
namespace batchwindow { class BatchWindow; }

// A plain QObject child of the window: no signals of its own.
class ToolWindows : public QObject {
public:
    using Confirm = std::function<bool(const std::string&)>;

    // Sets the menu handlers of window; lives as long as window (its child).
    // confirm asks yes/no questions (default: a question box).
    static ToolWindows* attach(frmMain& window, Confirm confirm = {});

    overview::OverviewWindow& overview();
    scan::ScanWindow& busScan();
    batchwindow::BatchWindow& batch();
    // A new trend window (several may be open; each deletes itself when
    // closed); nullptr, after a message box, when its chart is missing.
    TrendWindow* openTrend();
    const tools::ToolContext& context() const { return *context_; }

private:
    ToolWindows(frmMain& window, Confirm confirm);

    frmMain& window_;
    std::unique_ptr<tools::ToolContext> context_;
    QPointer<overview::OverviewWindow> overview_;
    QPointer<scan::ScanWindow> scan_;
    QPointer<batchwindow::BatchWindow> batch_;
};

} // namespace velt
