#pragma once
// 批量配置: one profile onto module after module at a bench. The operator
// chooses the profile (or takes the module on the line as the model), the
// station address new modules answer at, the address range to hand out and
// the record; 开始 takes the main window's port for as long as the batch
// runs. A large status line readable at arm's length, the counters and the
// batch's rows; 导出CSV and 打印报告 (a PDF, opened once written).

#include "base/MessageOwner.h"
#include "base/Result.h"
#include "commission/BatchStation.h"
#include "profile/ProfileReadItems.h"
#include "record/CommissionRecord.h"
#include "tools/common/ToolContext.h"
#include "tools/common/WindowPortSession.h"
#include "tools/commission/StatusView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velt::jobs { class ReadJob; }

namespace velt::batchwindow {

class WindowLine;

class BatchWindow : public QWidget {
    Q_OBJECT
public:
    using Store = std::unique_ptr<record::CommissionStore>;
    struct Seams {
        // A file to read or write; empty when the user cancelled.
        std::function<QString()> chooseProfile;
        std::function<QString()> chooseCsv;
        std::function<QString()> chooseReport;
        // Opens a written report with the desktop's viewer.
        std::function<bool(const QString& path)> openDocument; // false: no viewer started
        // The record named by the text (a file, or postgresql://...).
        std::function<Result<Store, std::string>(const std::string& target)> openRecord;
        // The record a new window proposes.
        std::string defaultRecord;
        // "2026-12-14 10:45", for the report.
        std::function<std::string()> now;
        // When a module is taken, ISO 8601 with offset; empty: the local time.
        std::function<std::string()> timestamp;
        std::string host;
        std::string user;
        std::string version;
        // The port's name as the user knows it ("COM5").
        std::function<std::string()> portName;
    };

    BatchWindow(tools::ToolContext& context, Seams seams, QWidget* parent = nullptr);
    ~BatchWindow() override;

    // The buttons' actions.
    void chooseProfile();
    void takeModuleAsModel();
    void start();
    void stop();
    void exportCsv();
    void printReport();

    // Tests put their own files, record and viewer here.
    Seams& seams() { return seams_; }
    bool running() const { return station_ && station_->running(); }
    bool holdsPort() const { return session_ != nullptr; }
    const std::vector<record::ModuleRow>& rows() const { return rows_; }
    // The profile in use; nullopt before one is chosen.
    const std::optional<commission::BatchOptions>& profile() const { return chosen_; }
    // Loads a profile file as the chooser would (tests and the command line).
    bool loadProfile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildSetupControls();
    void buildRunControls();
    void buildRowControls();
    void layOut();
    bool openSession();
    void endSoon();
    void endNow();
    void portTakenBack();
    void onStatus(const commission::Status& status);
    void onRow(const record::ModuleRow& row);
    void onRepeat(const commission::RepeatQuestion& question);
    void ask(const commission::RepeatQuestion& question);
    void soon(std::function<void()> job);
    void onEnded(const commission::Summary& summary);
    void onCutOffClosed(const std::vector<record::ModuleRow>& rows);
    void modelRead(std::vector<protocol::schema::SettingValue> values, std::optional<std::string> failure);
    void showStatus(const StatusView& view);
    void showCounters();
    void setRunning(bool running);
    void addRowToTable(const record::ModuleRow& row);
    std::string where() const;

    tools::ToolContext& context_;
    Seams seams_;
    OwnedMessages messages_; // the context's, shown over this window
    std::optional<commission::BatchOptions> chosen_;
    std::unique_ptr<tools::WindowPortSession> session_;
    std::unique_ptr<WindowLine> line_;
    Store store_;
    std::unique_ptr<commission::BatchStation> station_;
    std::unique_ptr<jobs::ReadJob> modelJob_;
    protocol::schema::BlockMemory blocks_;
    std::unique_ptr<Timer> later_; // ends the batch once its callbacks have returned
    Connection statusChanged_, rowFinished_, repeatAsked_, ended_, cutOffClosed_;
    std::vector<record::ModuleRow> rows_;
    std::optional<record::ModuleRow> cutOff_; // the row a stop finished as interrupted
    std::string batchId_;
    bool takenBack_ = false;
    bool endedSeen_ = false;
    Connection laterTick_;
    std::unique_ptr<Timer> soon_; // boxes, once the station's callback has returned
    std::vector<std::function<void()>> pending_;
    Connection soonTick_;
    int done_ = 0, failed_ = 0, skipped_ = 0;

    QLineEdit* profilePath_ = nullptr;
    QLabel* profileNote_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QPushButton* modelButton_ = nullptr;
    QSpinBox* address_ = nullptr;
    QCheckBox* assign_ = nullptr;
    QCheckBox* includeLine_ = nullptr;
    QSpinBox* assignFrom_ = nullptr;
    QSpinBox* assignTo_ = nullptr;
    QLineEdit* record_ = nullptr;
    QSpinBox* count_ = nullptr;
    QCheckBox* logFrames_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* counters_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* csvButton_ = nullptr;
    QPushButton* reportButton_ = nullptr;
};

} // namespace velt::batchwindow
