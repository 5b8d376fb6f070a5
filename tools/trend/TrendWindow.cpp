/*
 * Builds the live trend window and drives it from the Sampler's events. Each sample goes into
 * store_, may add one monitor line when the read outcome changes, goes to the CSV log while
 * recording, and triggers redraw unless paused. redraw thins the stored samples to the visible
 * time window and hands the result to the chart. A module change clears the store and thinner, and
 * the next input types set the units, titles and, while recording, the log's header. The start,
 * pause, range, span and channel controls all end in redraw or in a call on the sampler.
 */
#include "TrendWindow.h"

#include "ChannelColours.h"
#include "TrendChartSource.h"
#include "protocol/DisplayText.h"
#include "protocol/FrameCodec.h"
#include "protocol/ModbusException.h"
#include "protocol/ModuleSchema.h"
#include "readings/NiceRange.h"
#include "tools/common/FittedLabel.h"
#include "readings/TimeTicks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velt::trend {
namespace {

const QString kCursorHint = QStringLiteral("将鼠标移到曲线上查看时间和数值");

struct SpanChoice {
    const char* text;
    std::int64_t minutes;
};
// Listed in this order in the span box; spanMs turns the chosen index into milliseconds.
constexpr SpanChoice kSpans[] = {
    {"1 分钟", 1}, {"5 分钟", 5}, {"10 分钟", 10}, {"30 分钟", 30}, {"1 小时", 60},
    {"2 小时", 120}, {"6 小时", 360}, {"12 小时", 720}, {"24 小时", 1440},
};
constexpr int kDefaultSpan = 1;  // 5 minutes

// Status text for each link state; a value outside these cases gives an empty string.
QString linkText(readings::LinkState state)
{
    switch (state) {
    case readings::LinkState::Idle: return QStringLiteral("已停止");
    case readings::LinkState::Waiting: return QStringLiteral("等待应答…");
    case readings::LinkState::Online: return QStringLiteral("正常");
    case readings::LinkState::NoReply: return QStringLiteral("模块无应答");
    case readings::LinkState::Refused: return QStringLiteral("模块返回异常");
    case readings::LinkState::BadReply: return QStringLiteral("应答错误");
    case readings::LinkState::PortLost: return QStringLiteral("串口已断开");
    }
    return {};
}

// The monitor line for a read that got no values.
QString failureLine(const readings::TrendSample& s)
{
    switch (s.outcome()) {
    // Ok reaches here only when reads recover after a failure, since onSample writes a line only
    // when the outcome changes.
    case readings::ReadOutcome::Ok: return QStringLiteral("实时曲线: 模块恢复应答");
    case readings::ReadOutcome::NoReply: return QStringLiteral("实时曲线: 无应答");
    case readings::ReadOutcome::Exception:
        // The exception code in hex, then its name.
        return QStringLiteral("实时曲线: 异常应答 %1 %2")
            .arg(QString::fromStdString(protocol::Hex2(s.exceptionCode())), QString::fromStdString(protocol::exceptionName(s.exceptionCode())));
    case readings::ReadOutcome::BadReply: return QStringLiteral("实时曲线: 应答错误");
    case readings::ReadOutcome::PortLost: return QStringLiteral("实时曲线: 串口已断开");
    }
    return {};
}

QString timeText(std::int64_t epochMs)
{
    // Local time to the millisecond, for the cursor read-out.
    return QDateTime::fromMSecsSinceEpoch(epochMs).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

// A line "COM5 站 1" with id 7 gives "COM5 站 1 (ID 7)"; an empty line gives only the ID part, and a
// negative id reads as unknown.
QString moduleText(const readings::TrendModule& module)
{
    const QString where = QString::fromStdString(module.line);
    const QString id = module.id >= 0 ? QStringLiteral("ID %1").arg(module.id) : QStringLiteral("ID 未知");
    return where.isEmpty() ? id : where + QStringLiteral(" (") + id + QLatin1Char(')');
}

} // namespace

// messages_ and sampler_ are built from parts of seams_, which works because seams_ is declared
// before them and so is moved in first.
TrendWindow::TrendWindow(Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window),
      seams_(std::move(seams)),
      messages_(seams_.messages, this),
      sampler_(seams_.clock, seams_.read, seams_.wallNowMs, seams_.line)
{
    setObjectName("frmTrend");
    setWindowTitle(QStringLiteral("实时曲线"));
    resize(1100, 680);
    buildControls();
    // The Connection members keep these subscriptions for the window.
    sampled_ = sampler_.Sampled.subscribe([this](const readings::TrendSample& s) { onSample(s); });
    linkChanged_ = sampler_.LinkChanged.subscribe([this](readings::LinkState s) { onLink(s); });
    typesRead_ = sampler_.InputTypesRead.subscribe([this](const auto& types) { onInputTypes(types); });
    moduleChanged_ = sampler_.ModuleChanged.subscribe([this](const readings::TrendModule& m) { onModuleChanged(m); });
    // Sets the status line and start button from the sampler's state before any event arrives;
    // redraw then draws the chart with no samples yet.
    onLink(sampler_.link());
    redraw();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::buildControls()
{
    auto* top = buildTopRow();
    auto* channels = buildChannelRow();
    // buildBottomRow makes chart_, so it runs before chart_->widget() below and before
    // wireControls, which both use it.
    auto* bottom = buildBottomRow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(channels);
    layout->addWidget(chart_->widget(), 1);
    layout->addLayout(bottom);
    wireControls();
}

// Sampling, time span, pause, vertical range, recording and the monitor's frames.
QHBoxLayout* TrendWindow::buildTopRow()
{
    auto* top = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("开始"));
    start_->setObjectName("cmdTrendStart");
    start_->setCheckable(true);
    interval_ = new QDoubleSpinBox;
    interval_->setObjectName("TrendInterval");
    // The sampler's limits, shown in seconds.
    interval_->setRange(readings::Sampler::kMinIntervalMs / 1000.0, readings::Sampler::kMaxIntervalMs / 1000.0);
    interval_->setDecimals(1);
    interval_->setSingleStep(0.1);
    interval_->setSuffix(QStringLiteral(" 秒"));
    // Starts from the sampler's own interval, not a fixed value.
    interval_->setValue(sampler_.intervalMs() / 1000.0);
    span_ = new QComboBox;
    span_->setObjectName("TrendSpan");
    for (const auto& s : kSpans) span_->addItem(QString::fromUtf8(s.text));
    span_->setCurrentIndex(kDefaultSpan);
    pause_ = new QPushButton(QStringLiteral("暂停"));
    pause_->setObjectName("cmdTrendPause");
    pause_->setCheckable(true);
    pause_->setToolTip(QStringLiteral("冻结画面；采样和记录继续"));
    autoRange_ = new QCheckBox(QStringLiteral("自动纵轴"));
    autoRange_->setObjectName("TrendAutoRange");
    autoRange_->setChecked(true);
    rangeMin_ = new QDoubleSpinBox;
    rangeMax_ = new QDoubleSpinBox;
    rangeMin_->setObjectName("TrendRangeMin");
    rangeMax_->setObjectName("TrendRangeMax");
    for (auto* box : {rangeMin_, rangeMax_}) {
        box->setRange(-3276.8, 3276.7);
        box->setDecimals(1);
        // Disabled while auto range is checked; the autoRange_ handler enables them.
        box->setEnabled(false);
    }
    rangeMax_->setValue(100);
    rangeNote_ = new tools::FittedLabel;
    rangeNote_->setObjectName("TrendRangeNote");
    rangeNote_->setStyleSheet("color: #c00000;");
    // Hidden until showRangeNote has something to say.
    rangeNote_->setVisible(false);
    record_ = new QPushButton(QStringLiteral("记录到CSV…"));
    record_->setObjectName("cmdTrendRecord");
    logFrames_ = new QCheckBox(QStringLiteral("监视框显示曲线收发帧"));
    logFrames_->setObjectName("TrendLogFrames");
    logFrames_->setToolTip(QStringLiteral("错误总是显示在监视框"));

    top->addWidget(start_);
    top->addWidget(new QLabel(QStringLiteral("采样间隔")));
    top->addWidget(interval_);
    top->addWidget(new QLabel(QStringLiteral("显示范围")));
    top->addWidget(span_);
    top->addWidget(pause_);
    top->addSpacing(12);
    top->addWidget(autoRange_);
    top->addWidget(new QLabel(QStringLiteral("下限")));
    top->addWidget(rangeMin_);
    top->addWidget(new QLabel(QStringLiteral("上限")));
    top->addWidget(rangeMax_);
    top->addWidget(rangeNote_);
    top->addStretch();
    top->addWidget(record_);
    top->addWidget(logFrames_);
    return top;
}

// A box per channel in its colour, and the link's state.
QHBoxLayout* TrendWindow::buildChannelRow()
{
    auto* channels = new QHBoxLayout;
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        auto* box = new QCheckBox(QString("CH%1").arg(ch + 1));
        box->setObjectName(QString("TrendShowCH%1").arg(ch + 1));
        box->setChecked(true);
        box->setStyleSheet(QString("QCheckBox { color: %1; font-weight: bold; }").arg(channelColour(ch).name()));
        // Visibility feeds the thinning, the auto range and the common unit, so a toggle redraws
        // as well as hiding the series.
        connect(box, &QCheckBox::toggled, this, [this, ch](bool on) {
            chart_->setChannelVisible(ch, on);
            redraw();
        });
        // redraw, commonUnit and showCursor read these boxes' checked state.
        show_[static_cast<std::size_t>(ch)] = box;
        channels->addWidget(box);
    }
    channels->addStretch();
    channels->addWidget(new QLabel(QStringLiteral("状态:")));
    status_ = new tools::FittedLabel;
    status_->setObjectName("TrendStatus");
    status_->setMinimumWidth(120);
    channels->addWidget(status_);
    return channels;
}

// The chart, and below it the cursor's reading, the module and the recording.
QHBoxLayout* TrendWindow::buildBottomRow()
{
    // Made with no parent; its widget gets one when buildControls adds it to the layout.
    chart_ = makeTrendChart(nullptr);
    // The read-out, the module and the recording share one line: long texts elide.
    cursor_ = new tools::FittedLabel;
    cursor_->setText(kCursorHint);
    cursor_->setObjectName("TrendCursor");
    // Elides in the middle so both ends of a long file path stay visible.
    recordState_ = new tools::FittedLabel(nullptr, Qt::ElideMiddle);
    recordState_->setText(QStringLiteral("未记录"));
    recordState_->setObjectName("TrendRecordState");
    module_ = new tools::FittedLabel;
    module_->setObjectName("TrendModule");

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cursor_, 1);
    bottom->addWidget(module_);
    bottom->addSpacing(24);
    bottom->addWidget(recordState_);
    return bottom;
}

void TrendWindow::wireControls()
{
    connect(start_, &QPushButton::toggled, this, [this](bool on) { startOrStop(on); });
    // lround keeps tenths exact: 0.3 s, held as 0.29999…, still gives 300 ms.
    connect(interval_, &QDoubleSpinBox::valueChanged, this,
            [this](double s) { sampler_.setIntervalMs(static_cast<int>(std::lround(s * 1000))); });
    connect(span_, &QComboBox::currentIndexChanged, this, [this] {
        // Spans over one hour (2 hours and up) label dates as well; exactly one hour keeps
        // seconds.
        chart_->setTimeFormat(spanMs() > 3'600'000 ? "MM-dd HH:mm" : "HH:mm:ss");
        redraw();
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool on) {
        paused_ = on;
        // Freezes the right edge at the newest sample's time, or the clock when there is none; it
        // is set on resume too, but redraw reads it only while paused_.
        pausedAt_ = store_.empty() ? seams_.wallNowMs() : store_.samples().back().epochMs;
        pause_->setText(on ? QStringLiteral("继续") : QStringLiteral("暂停"));
        redraw();
    });
    connect(autoRange_, &QCheckBox::toggled, this, [this](bool on) {
        rangeMin_->setEnabled(!on);
        rangeMax_->setEnabled(!on);
        redraw();
    });
    for (auto* box : {rangeMin_, rangeMax_}) connect(box, &QDoubleSpinBox::valueChanged, this, [this] { redraw(); });
    connect(record_, &QPushButton::clicked, this, [this] { toggleRecording(); });
    chart_->onCursorMoved([this](double t) { showCursor(t); });
}

bool TrendWindow::logFrames() const
{
    return logFrames_->isChecked();
}

std::int64_t TrendWindow::spanMs() const
{
    // Clamped so an index of -1 (no selection) reads the first span; index 1 gives 5 × 60 000 =
    // 300 000 ms.
    return kSpans[std::clamp(span_->currentIndex(), 0, int(std::size(kSpans)) - 1)].minutes * 60'000;
}

void TrendWindow::onSample(const readings::TrendSample& sample)
{
    // Stored even while paused, so resuming shows what arrived meanwhile.
    store_.add(sample);
    // One line per change of outcome, not per sample: NoReply, NoReply, Ok writes a no-reply line,
    // then a recovered line. The first Ok after start writes nothing, since lastOutcome_ begins as
    // Ok.
    if (sample.outcome() != lastOutcome_) seams_.monitor.AppendMonitor(failureLine(sample).toStdString());
    lastOutcome_ = sample.outcome();
    if (log_) {
        // A write error stops recording but not sampling.
        if (const std::string error = log_->append(sample); !error.empty()) recordingFailed(error);
    }
    if (!paused_) redraw();
}

void TrendWindow::startOrStop(bool start)
{
    if (start) {
        // The port is taken before the sampler starts. On failure the button is unchecked with its
        // signals blocked, so toggled does not call back in here to stop a sampler that never
        // started.
        if (const auto taken = seams_.takePort(); !taken) {
            const QSignalBlocker block(start_);
            start_->setChecked(false);
            messages_.showMessage(taken.error(), MessageIcon::Information, "");
            return;
        }
        sampler_.start();
    } else {
        sampler_.stop();
    }
    start_->setText(start ? QStringLiteral("停止") : QStringLiteral("开始"));
}

void TrendWindow::onLink(readings::LinkState state)
{
    status_->setText(linkText(state));
    // Idle, Waiting and Online count as normal; the other four states turn the status red and
    // repeat its text as a banner over the chart.
    const bool trouble = state == readings::LinkState::NoReply || state == readings::LinkState::PortLost || state == readings::LinkState::Refused ||
                         state == readings::LinkState::BadReply;
    status_->setStyleSheet(trouble ? "color: #c00000; font-weight: bold;" : "");
    chart_->setBanner(trouble ? linkText(state) : QString());
    // When the button and sampler_.running() differ, the button follows the sampler with signals
    // blocked, so this sync neither starts nor stops sampling.
    if (start_->isChecked() != sampler_.running()) {
        const QSignalBlocker block(start_);
        start_->setChecked(sampler_.running());
        start_->setText(sampler_.running() ? QStringLiteral("停止") : QStringLiteral("开始"));
    }
}

void TrendWindow::onModuleChanged(const readings::TrendModule& module)
{
    // One module's curves never run on into another's.
    store_.clear();
    thinner_.emplace();
    // The next onInputTypes reads this flag to make the log start a new module's section rather
    // than only write a new header.
    newModule_ = true;
    cursor_->setText(kCursorHint);
    // No redraw here: the next sample or input-type event draws the cleared store.
    seams_.monitor.AppendMonitor("实时曲线: 换了模块 " + moduleText(module).toStdString() + "，曲线重新开始");
}

void TrendWindow::onInputTypes(const std::array<int, protocol::schema::kChannels>& types)
{
    const readings::TrendModule& module = sampler_.module();
    // A module whose ID is unknown (negative) gets empty labels rather than some other module's.
    labels_ = module.id >= 0 ? seams_.labelsOf(static_cast<std::uint16_t>(module.id)) : protocol::ChannelLabels{};
    module_->setText(moduleText(module));
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        const auto& label = labels_[static_cast<std::size_t>(ch)];
        // The unit comes from the channel's input type together with the user's label.
        const std::string unit = protocol::physicalUnit(types[static_cast<std::size_t>(ch)], label);
        units_[static_cast<std::size_t>(ch)] = QString::fromStdString(unit);
        const QString title = QString::fromStdString(protocol::channelTitle(ch, label, unit));
        chart_->setChannelTitle(ch, title);
        // The same title goes to the legend and to the channel's box.
        show_[static_cast<std::size_t>(ch)]->setText(title);
    }
    // Units or module changed while recording: the log gets a new header line.
    if (log_) {
        const std::string error =
            newModule_ ? log_->startModule(types, labels_) : log_->setChannels(types, labels_);
        if (!error.empty()) recordingFailed(error);
    }
    // Cleared even when not recording, so a later module change starts from false again.
    newModule_ = false;
    if (!paused_) redraw();
}

void TrendWindow::recordingFailed(const std::string& error)
{
    // Copied first: stopRecording destroys log_, and the message still needs the path.
    const std::string path = log_->path();
    stopRecording();
    messages_.showMessage("无法写入记录文件 " + path + "：" + error + "\n记录已停止，曲线继续。",
                                MessageIcon::Warning, "实时曲线");
}

void TrendWindow::toggleRecording()
{
    if (log_) {
        stopRecording();
        return;
    }
    const QString path = seams_.chooseCsvFile();
    // An empty path means the user cancelled; nothing changes.
    if (path.isEmpty()) return;
    std::string error;
    // The header uses the types the sampler last read and the current labels; on failure open
    // returns null and fills error.
    log_ = readings::ReadingLog::open(path.toStdString(), sampler_.inputTypes(), labels_, error);
    if (!log_) {
        messages_.showMessage("无法写入记录文件 " + path.toStdString() + "：" + error, MessageIcon::Warning,
                                    "实时曲线");
        return;
    }
    record_->setText(QStringLiteral("停止记录"));
    recordState_->setText(QStringLiteral("正在记录: %1").arg(path));
}

void TrendWindow::stopRecording()
{
    // Also runs when nothing is recorded; resetting a null pointer does nothing.
    log_.reset();
    record_->setText(QStringLiteral("记录到CSV…"));
    recordState_->setText(QStringLiteral("未记录"));
}

void TrendWindow::redraw()
{
    // The right edge is pausedAt_ while paused; otherwise it is the newest stored sample, failed
    // reads included, or the clock when the store is empty.
    const std::int64_t newest =
        paused_ ? pausedAt_ : (store_.empty() ? seams_.wallNowMs() : store_.samples().back().epochMs);
    // About one bucket per two pixels of plot width. The time axis moves
    // on in steps of about a hundredth of the span, whole buckets, so that
    // between steps a new sample changes only the newest points.
    const int buckets = std::clamp(static_cast<int>(chart_->plotWidth() / 2), 200, 1000);
    const std::int64_t span = spanMs();
    // Worked: a plot 800 px wide gives 400 buckets; a 5 minute span gives width ceil(300 000 /
    // 400) = 750 ms and step 750 × (3000 / 750) = 3000 ms.
    const std::int64_t width = (span + buckets - 1) / buckets;
    const std::int64_t step = width * std::max<std::int64_t>(1, span / 100 / width);
    // Rounds newest down to a whole step, flooring for negatives too, then adds one step, so to
    // always lies after newest. Newest 1 000 001 234 gives to 1 000 002 000 and from 999 702 000;
    // newest −1 gives to 0.
    const std::int64_t to = (newest >= 0 ? newest / step : (newest - step + 1) / step) * step + step;
    const std::int64_t from = to - span;
    std::bitset<protocol::schema::kChannels> visible;
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) visible.set(static_cast<std::size_t>(ch), show_[static_cast<std::size_t>(ch)]->isChecked());
    // Only checked channels go into the thinned plot.
    const readings::TrendPlot plot = thinner_->plot(store_.samples(), from, to, buckets, visible);

    readings::NiceRange range{};
    if (autoRange_->isChecked()) {
        // Without a range in the plot, the axis falls back to 0 to 100.
        range = plot.hasRange ? readings::niceRange(plot.min, plot.max) : readings::niceRange(0, 100);
        showRangeNote({});
    } else {
        // manualRange may swap or widen the user's bounds; showRangeNote explains any such change
        // beside the boxes.
        const readings::ManualRange manual = readings::manualRange(rangeMin_->value(), rangeMax_->value());
        range = manual.range;
        showRangeNote(manual);
    }
    const double lo = range.min;
    const double hi = range.max;
    const int ticks = range.ticks;
    chart_->setValueTitle(commonUnit());
    // The offset in force at the right edge is used for every tick of the span.
    const int utcOffset = QDateTime::fromMSecsSinceEpoch(to).offsetFromUtc();
    chart_->setTimeTicks(readings::timeTicks(from, to, utcOffset).at);
    // to - step marks the start of the last step, the points a new sample can still change.
    chart_->show(plot, static_cast<double>(from), static_cast<double>(to), static_cast<double>(to - step), lo, hi, ticks);
}

void TrendWindow::showRangeNote(const readings::ManualRange& range)
{
    const QString lo = QString::number(rangeMin_->value());
    const QString hi = QString::number(rangeMax_->value());
    const QString shown = QString::number(range.range.min) + QStringLiteral(" ~ ") + QString::number(range.range.max);
    QString note;
    // A note appears only for Swapped or Widened; any other fix clears the text and hides the
    // label.
    if (range.fix == readings::ManualRange::Fix::Swapped) {
        note = QStringLiteral("下限 %1 高于上限 %2，纵轴按 %3 显示").arg(lo, hi, shown);
    } else if (range.fix == readings::ManualRange::Fix::Widened) {
        note = QStringLiteral("下限等于上限 (%1)，纵轴按 %2 显示").arg(lo, shown);
    }
    rangeNote_->setText(note);
    rangeNote_->setVisible(!note.isEmpty());
}

QString TrendWindow::commonUnit() const
{
    // Unchecked channels are skipped. The first unit met while none is held is kept, and any later
    // checked channel with a different unit, empty included, makes the result empty: °C, °C gives
    // °C, but °C, bar gives "".
    QString unit;
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        if (!show_[static_cast<std::size_t>(ch)]->isChecked()) continue;
        const QString& u = units_[static_cast<std::size_t>(ch)];
        if (unit.isEmpty()) unit = u;
        else if (u != unit) return QString();
    }
    return unit;
}

void TrendWindow::showCursor(double epochMs)
{
    const auto& samples = store_.samples();
    // With no samples, the read-out keeps its last text.
    if (samples.empty()) return;
    const auto t = static_cast<std::int64_t>(std::llround(epochMs));
    // lower_bound needs the store ordered by epochMs; it finds the first sample at or after t.
    auto it = std::lower_bound(samples.begin(), samples.end(), t,
                               [](const readings::TrendSample& s, std::int64_t v) { return s.epochMs < v; });
    // Steps back to the earlier sample when t is past the end or strictly nearer to it. With
    // samples at 1000 and 2000, t 1400 picks 1000, and t 1500 picks 2000.
    if (it == samples.end() || (it != samples.begin() && t - std::prev(it)->epochMs < it->epochMs - t)) --it;
    QString text = timeText(it->epochMs);
    if (!it->ok()) {
        // A failed read shows its link state instead of channel values.
        text += "  " + linkText(readings::linkAfter(it->outcome()));
    } else {
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
            if (!show_[static_cast<std::size_t>(ch)]->isChecked()) continue;
            // A thin space between a number and its unit: "26.1 bar".
            const QString& unit = units_[static_cast<std::size_t>(ch)];
            const QString value = it->errorMark(ch)
                                      ? QStringLiteral("错误")
                                      : QString::fromStdString(protocol::tenthsText(it->tenths[static_cast<std::size_t>(ch)]))
                                            + (unit.isEmpty() ? QString() : QChar(0x2009) + unit);
            text += QStringLiteral("  %1 %2")
                        .arg(QString::fromStdString(channelName(ch, labels_[static_cast<std::size_t>(ch)])), value);
        }
    }
    cursor_->setText(text);
}

void TrendWindow::closeEvent(QCloseEvent* event)
{
    // Sampling stops and the log is dropped before the base class handles the close, so neither
    // goes on after the window closes.
    sampler_.stop();
    stopRecording();
    QWidget::closeEvent(event);
}

} // namespace velt::trend
