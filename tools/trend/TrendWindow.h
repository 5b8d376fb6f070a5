#pragma once
// 实时曲线: the live trend of the eight channels. Samples come from the
// Sampler over whatever read function the opener supplies (the engine on
// the main window's open port); the chart, the CSV log and the monitor
// lines are this window's part.

#include "base/Clock.h"
#include "base/MessageOwner.h"
#include "base/MessageSink.h"
#include "base/MonitorSink.h"
#include "base/Result.h"
#include "protocol/ChannelLabel.h"
#include "readings/NiceRange.h"
#include "readings/PlotThinning.h"
#include "readings/ReadingLog.h"
#include "readings/SampleStore.h"
#include "readings/Sampler.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace velt::trend {

class TrendPlotView;

class TrendWindow : public QWidget {
    Q_OBJECT
public:
    struct Seams {
        Clock& clock;
        readings::RegisterReader read;
        std::function<std::int64_t()> wallNowMs;
        MessageSink& messages;
        MonitorSink& monitor;
        std::function<QString()> chooseCsvFile;  // "" when the user cancels
        // Takes the port as sampling starts, or says why it cannot.
        std::function<Result<void, std::string>()> takePort = [] { return Result<void, std::string>(); };
        // Where the reads go now ("COM5 站 1"): another place is another module.
        std::function<std::string()> line = [] { return std::string(); };
        // The user's tags and units of the module with this random ID.
        std::function<protocol::ChannelLabels(std::uint16_t)> labelsOf = [](std::uint16_t) { return protocol::ChannelLabels{}; };
    };

    explicit TrendWindow(Seams seams, QWidget* parent = nullptr);
    ~TrendWindow() override;

    readings::Sampler& sampler() { return sampler_; }
    const readings::SampleStore& store() const { return store_; }
    TrendPlotView& chart() { return *chart_; }
    // Whether the trend's own frames go to the monitor box.
    bool logFrames() const;
    bool recording() const { return log_ != nullptr; }

    // Redraws now, as a new sample would (the figures time this).
    void redraw();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QHBoxLayout* buildTopRow();
    QHBoxLayout* buildChannelRow();
    QHBoxLayout* buildBottomRow();
    void wireControls();
    void onSample(const readings::TrendSample& sample);
    void startOrStop(bool start);
    void onLink(readings::LinkState state);
    void onInputTypes(const std::array<int, protocol::schema::kChannels>& types);
    void onModuleChanged(const readings::TrendModule& module);
    void showRangeNote(const readings::ManualRange& range);
    void toggleRecording();
    void stopRecording();
    void recordingFailed(const std::string& error);
    void showCursor(double epochMs);
    std::int64_t spanMs() const;
    // The unit all shown channels share; "" when they differ.
    QString commonUnit() const;

    Seams seams_;
    OwnedMessages messages_; // the seam's, shown over this window
    readings::Sampler sampler_;
    readings::SampleStore store_;
    std::optional<readings::PlotThinner> thinner_{std::in_place}; // made anew for a new module's chart
    std::unique_ptr<readings::ReadingLog> log_;
    bool newModule_ = false; // the log's next header starts another module's section
    protocol::ChannelLabels labels_;
    std::array<QString, protocol::schema::kChannels> units_; // of the physical values
    readings::ReadOutcome lastOutcome_ = readings::ReadOutcome::Ok;
    bool paused_ = false;
    std::int64_t pausedAt_ = 0;
    Connection sampled_, linkChanged_, typesRead_, moduleChanged_;

    TrendPlotView* chart_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* record_ = nullptr;
    QDoubleSpinBox* interval_ = nullptr;
    QComboBox* span_ = nullptr;
    QCheckBox* autoRange_ = nullptr;
    QDoubleSpinBox* rangeMin_ = nullptr;
    QDoubleSpinBox* rangeMax_ = nullptr;
    QLabel* rangeNote_ = nullptr;
    QCheckBox* logFrames_ = nullptr;
    std::array<QCheckBox*, protocol::schema::kChannels> show_{};
    QLabel* status_ = nullptr;
    QLabel* cursor_ = nullptr;
    QLabel* recordState_ = nullptr;
    QLabel* module_ = nullptr;
};

} // namespace velt::trend
