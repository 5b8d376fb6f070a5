#pragma once
// 模块总览: the whole module in one table, CH1 to CH8 across, a row per
// channel setting and the live value, the module's settings below. Reads
// and writes go through the engine on the main window's open port, taken
// for the length of each job; the window never waits on the line.

#include "base/MessageOwner.h"
#include "profile/ProfileReadItems.h"
#include "tools/common/ToolContext.h"
#include "tools/common/WindowPortSession.h"
#include "tools/overview/ModuleBinding.h"
#include "jobs/ProfileWriteJob.h"
#include "tools/overview/ValueText.h"
#include "tools/overview/OverviewModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace velt::overview {

class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    // Asks for a file name; empty when the user gave none.
    using FileChooser = std::function<QString()>;
    // Asks for a channel's tag and unit; nullopt when the user cancelled.
    using LabelEditor = std::function<std::optional<protocol::ChannelLabel>(int channel, const protocol::ChannelLabel& current)>;

    OverviewWindow(tools::ToolContext& context, QWidget* parent = nullptr);
    ~OverviewWindow() override;

    // The buttons' actions. then runs once the job has ended (true: it went
    // through); a job that cannot start says why and does not call it.
    void readAll(std::function<void(bool)> then = {});
    void writeChanges(std::function<void(bool)> then = {});
    void saveProfile();
    void loadProfile();
    // The 文件 menu: read the module and save it; load a file, read the
    // module, show the differences and write them once confirmed.
    void readAllThenSave();
    void loadThenWrite();

    bool busy() const { return static_cast<bool>(session_); }
    const OverviewModel& model() const { return model_; }
    const ModuleBinding& binding() const { return binding_; }
    const protocol::ChannelLabels& labels() const { return labels_; }
    void setFileChoosers(FileChooser save, FileChooser open);
    void setLabelEditor(LabelEditor editor) { editLabel_ = std::move(editor); }
    // A double click on a channel's column head: its tag and unit.
    void editLabel(int channel);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Place {
        std::string key;
        int channel;
    };
    void buildTables();
    void buildButtons();
    void layOut();
    bool startSession();
    void endSession();
    void portTakenBack();
    void readClock(std::function<void()> then);
    void readDone(const jobs::ReadJob::Result& result, const ModuleLine& line, std::function<void(bool)> then);
    void startWriting(const profile::ApplyPlan& plan, std::function<void(bool)> then);
    protocol::LineSettings portLine() const;
    void markReadBack(const std::vector<SettingValue>& values);
    void writeEnded(const jobs::ProfileWriteJob::Result& result, std::function<void(bool)> then);
    void lineWritten(const jobs::ProfileWriteJob::Result& result, const profile::ApplyReport& part,
                     std::function<void(bool)> then);
    void finishWriting(std::function<void(bool)> then, bool ok, const QString& extra);
    std::optional<ModuleLine> lineNow() const;
    void showBinding();
    void showHeaders();
    void keepLabels();
    void takeLabels(const protocol::ChannelLabels& loaded);
    void followLine(const std::vector<SettingValue>& written);
    void offerReopen(const protocol::LineSettings& line);
    void cellChanged(QTableWidgetItem* item);
    void refresh();
    void showProgress(int done, int total, const QString& what);
    void report(const QString& text);
    std::optional<std::uint8_t> address();
    std::optional<profile::Profile> readProfileFile(const QString& path);

    tools::ToolContext& context_;
    OwnedMessages messages_; // the context's, shown over this window
    OverviewModel model_;
    ModuleBinding binding_;
    protocol::ChannelLabels labels_;
    bool labelsPending_ = false; // loaded from a profile, not yet kept for a module
    protocol::schema::BlockMemory blocks_;
    std::unique_ptr<tools::WindowPortSession> session_;
    std::unique_ptr<jobs::ReadJob> readJob_;
    std::unique_ptr<jobs::ProfileWriteJob> writeJob_;
    std::uint8_t address_ = 0;
    std::string clockText_;
    FileChooser chooseSave_;
    FileChooser chooseOpen_;
    LabelEditor editLabel_;
    bool refreshing_ = false;

    QTableWidget* channelTable_ = nullptr;
    QTableWidget* moduleTable_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QPushButton* writeButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* moduleLabel_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace velt::overview
