#pragma once
// 总线扫描: ports, rates and a range of station addresses to try, progress
// and a cancel button, and the modules found. Choosing a find selects its
// port, rate and station address in the main window. The scan opens ports
// of its own, so the main window's port must be closed, and stays closed
// (the window's open button waits) while it runs.

#include "base/MessageOwner.h"
#include "serial/PortArbiter.h"
#include "tools/common/ToolContext.h"
#include "scan/BusScan.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace velt::scanwindow {

class ScanWindow : public QWidget {
    Q_OBJECT
public:
    ScanWindow(tools::ToolContext& context, QWidget* parent = nullptr);
    ~ScanWindow() override;

    // The ports and rates ticked, the address range typed; nullopt (with a
    // message) when something is missing or out of range.
    std::optional<scan::ScanPlan> plan();
    void start();
    void cancel();
    bool running() const { return scan_ && scan_->running(); }
    const std::vector<scan::ScanHit>& hits() const { return hits_; }
    // Selects the find's port, rate and address in the main window.
    void choose(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void found(const scan::ScanHit& hit);
    void finished(const scan::ScanSummary& summary);
    void fillPorts();
    void buildChoices();
    void buildButtons();
    void buildResults();
    void layOut();

    tools::ToolContext& context_;
    OwnedMessages messages_; // the context's, shown over this window
    std::unique_ptr<scan::BusScan> scan_;
    std::optional<serial::PortLease> lease_;
    std::vector<scan::ScanHit> hits_;

    QListWidget* ports_ = nullptr;
    QListWidget* bauds_ = nullptr;
    QLineEdit* addresses_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QTableWidget* results_ = nullptr;
};

} // namespace velt::scanwindow
