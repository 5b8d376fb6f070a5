/*
 * A window that commissions modules one after another with one profile, recording a row per
 * module. The profile comes from a file or from reading the module at station A. start() opens a
 * WindowPortSession on the main window's port and builds a WindowLine and a BatchStation over it.
 * The station's signals report status, finished rows, repeat questions, cut-off rows and the end
 * back to the window. Message boxes and teardown are put off through two 1 ms timers, so nothing
 * blocks or is destroyed while a station or job callback is still on the stack. The kept rows feed
 * the CSV export and the PDF report.
 */
#include "BatchWindow.h"

#include "base/QtText.h"
#include "jobs/ModuleJobs.h"
#include "profile/ApplyPlan.h"
#include "record/RowText.h"
#include "tools/common/FittedLabel.h"
#include "tools/common/FrameLog.h"
#include "tools/common/ProfileFileBytes.h"
#include "tools/commission/BatchReport.h"
#include "tools/commission/RowTexts.h"
#include "tools/commission/WindowLine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velt::batchwindow {
namespace {

// Used as the window title, the caption of message boxes and the prefix of monitor lines.
constexpr char kUser[] = "批量配置";

// A value outside the listed tones gets an empty style.
const char* toneStyle(Tone tone)
{
    switch (tone) {
    case Tone::Waiting: return "color: #ffffff; background: #4a6a8a;";
    case Tone::Working: return "color: #000000; background: #f0b000;";
    case Tone::Done: return "color: #ffffff; background: #1e8a3a;";
    case Tone::Failed: return "color: #ffffff; background: #c0141e;";
    case Tone::Ended: return "color: #000000; background: #d8d8d8;";
    }
    return "";
}

// 32 bytes hold the 16-character "YYYY-MM-DD HH:MM" with room to spare. snprintf truncates rather
// than overrunning if the fields are wider.
std::string localTimestamp(const LocalTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

} // namespace

BatchWindow::BatchWindow(tools::ToolContext& context, Seams seams, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), seams_(std::move(seams)), messages_(context.messages, this)
{
    setObjectName(QStringLiteral("frmBatch"));
    setWindowTitle(QString::fromUtf8(kUser));
    // later_ runs endNow on the next tick, so a callback can ask for teardown without destroying
    // its caller.
    later_ = context_.clock.createTimer();
    later_->setInterval(1);
    // Not destroyed while it ticks: the station and the session are.
    laterTick_ = later_->Tick.subscribe([this] {
        // Stopped first so the timer fires once per start.
        later_->stop();
        endNow();
    });
    soon_ = context_.clock.createTimer();
    soon_->setInterval(1);
    // soon_ runs the jobs queued by soon() on the next tick.
    soonTick_ = soon_->Tick.subscribe([this] {
        soon_->stop();
        // The queue is taken whole, so a job that calls soon() again lands in a fresh queue for
        // the next tick instead of the vector being iterated.
        auto work = std::exchange(pending_, {});
        for (auto& job : work) job();
    });
    buildControls();
    showStatus(StatusView{"未开始", "选择配置后按 开始", Tone::Ended});
    showCounters();
}

BatchWindow::~BatchWindow()
{
    // Ends any model read or batch and frees the port session before the widgets go.
    stop();
}

void BatchWindow::buildControls()
{
    buildSetupControls();
    buildRunControls();
    buildRowControls();
    layOut();
    resize(860, 680);
}

// The profile, where modules answer, the address pool, the record and the count.
void BatchWindow::buildSetupControls()
{
    profilePath_ = new QLineEdit(this);
    profilePath_->setObjectName(QStringLiteral("batchProfile"));
    profilePath_->setReadOnly(true);
    profilePath_->setPlaceholderText(QStringLiteral("未选择配置"));
    chooseButton_ = new QPushButton(QStringLiteral("选择配置…"), this);
    chooseButton_->setObjectName(QStringLiteral("chooseProfile"));
    modelButton_ = new QPushButton(QStringLiteral("以当前模块为样板"), this);
    modelButton_->setObjectName(QStringLiteral("takeModel"));
    modelButton_->setToolTip(QStringLiteral("读取站地址A上的模块的全部设置，作为本批的配置"));
    profileNote_ = new tools::FittedLabel(this, Qt::ElideMiddle);
    profileNote_->setObjectName(QStringLiteral("profileNote"));

    address_ = new QSpinBox(this);
    address_->setObjectName(QStringLiteral("batchAddress"));
    // Station spin boxes take 1..247.
    address_->setRange(1, 247);
    address_->setValue(1);
    address_->setToolTip(QStringLiteral("新模块应答的站地址"));
    assign_ = new QCheckBox(QStringLiteral("自动分配地址"), this);
    assign_->setObjectName(QStringLiteral("batchAssign"));
    assignFrom_ = new QSpinBox(this);
    assignFrom_->setObjectName(QStringLiteral("batchAssignFrom"));
    assignTo_ = new QSpinBox(this);
    assignTo_->setObjectName(QStringLiteral("batchAssignTo"));
    for (QSpinBox* box : {assignFrom_, assignTo_}) {
        box->setRange(1, 247);
        box->setEnabled(false);
    }
    assignFrom_->setValue(2);
    assignTo_->setValue(247);
    includeLine_ = new QCheckBox(QStringLiteral("写入通讯设置"), this);
    includeLine_->setObjectName(QStringLiteral("batchIncludeLine"));
    includeLine_->setToolTip(QStringLiteral("同时写入配置中的站地址、波特率、校验位和停止位（最后写入）；不勾选时模块保持原来的通讯设置"));
    // The range boxes follow the checkbox here. setRunning keeps the same rule while idle.
    connect(assign_, &QCheckBox::toggled, this, [this](bool on) {
        assignFrom_->setEnabled(on);
        assignTo_->setEnabled(on);
    });
    record_ = new QLineEdit(qs(seams_.defaultRecord), this);
    record_->setObjectName(QStringLiteral("batchRecord"));
    record_->setToolTip(QStringLiteral("SQLite 文件路径，或 postgresql://用户@主机/数据库（多台工位共用）"));
    count_ = new QSpinBox(this);
    count_->setObjectName(QStringLiteral("batchCount"));
    // 0 shows as 不限 and is passed on unchanged as options.count.
    count_->setRange(0, 100000);
    count_->setSpecialValueText(QStringLiteral("不限"));
    logFrames_ = new QCheckBox(QStringLiteral("显示通讯帧"), this);
    logFrames_->setObjectName(QStringLiteral("batchLogFrames"));
    logFrames_->setToolTip(QStringLiteral("等待模块时每次查询都会显示；错误总是显示在监视框"));
}

// Start and stop, and the big status of the module in hand.
void BatchWindow::buildRunControls()
{
    startButton_ = new QPushButton(QStringLiteral("开始"), this);
    startButton_->setObjectName(QStringLiteral("batchStart"));
    stopButton_ = new QPushButton(QStringLiteral("停止"), this);
    stopButton_->setObjectName(QStringLiteral("batchStop"));
    stopButton_->setEnabled(false);

    status_ = new tools::FittedLabel(this);
    status_->setObjectName(QStringLiteral("batchStatus"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumHeight(96);
    status_->setContentsMargins(16, 0, 16, 0); // a long status stops short of the edges
    QFont big = status_->font();
    big.setPointSize(28);
    big.setBold(true);
    status_->setFont(big);
    detail_ = new tools::FittedLabel(this);
    detail_->setObjectName(QStringLiteral("batchDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    counters_ = new QLabel(this);
    counters_->setObjectName(QStringLiteral("batchCounters"));
    counters_->setAlignment(Qt::AlignCenter);
    QFont counterFont = counters_->font();
    counterFont.setPointSize(16);
    counters_->setFont(counterFont);
}

// A row per module, and its exports.
void BatchWindow::buildRowControls()
{
    // The eight columns match the report's heads.
    table_ = new QTableWidget(0, 8, this);
    table_->setObjectName(QStringLiteral("batchRows"));
    table_->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("时间"), QStringLiteral("模块ID"),
                                       QStringLiteral("站地址"), QStringLiteral("结果"), QStringLiteral("写入/失败"),
                                       QStringLiteral("用时(秒)"), QStringLiteral("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The reason column takes the spare width; the others fit their contents.
    table_->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);

    csvButton_ = new QPushButton(QStringLiteral("导出CSV"), this);
    csvButton_->setObjectName(QStringLiteral("exportCsv"));
    reportButton_ = new QPushButton(QStringLiteral("打印报告"), this);
    reportButton_->setObjectName(QStringLiteral("printReport"));
}

void BatchWindow::layOut()
{
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseProfile(); });
    connect(modelButton_, &QPushButton::clicked, this, [this] { takeModuleAsModel(); });
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stop(); });
    connect(csvButton_, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(reportButton_, &QPushButton::clicked, this, [this] { printReport(); });

    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(profilePath_, 1);
    profileRow->addWidget(chooseButton_);
    profileRow->addWidget(modelButton_);
    auto* assignRow = new QHBoxLayout;
    assignRow->addWidget(assign_);
    assignRow->addWidget(assignFrom_);
    assignRow->addWidget(new QLabel(QStringLiteral("至"), this));
    assignRow->addWidget(assignTo_);
    assignRow->addSpacing(12);
    assignRow->addWidget(includeLine_);
    assignRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("配置"), profileRow);
    form->addRow(QString(), profileNote_);
    form->addRow(QStringLiteral("站地址A"), address_);
    form->addRow(QStringLiteral("地址"), assignRow);
    form->addRow(QStringLiteral("记录"), record_);
    form->addRow(QStringLiteral("数量"), count_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(logFrames_);
    buttons->addStretch();
    buttons->addWidget(csvButton_);
    buttons->addWidget(reportButton_);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    column->addWidget(status_);
    column->addWidget(detail_);
    column->addWidget(counters_);
    column->addWidget(table_, 1);
}

void BatchWindow::closeEvent(QCloseEvent* event)
{
    // A close always ends the batch and the port session first.
    stop();
    event->accept();
}

void BatchWindow::chooseProfile()
{
    // Ignored while a read or batch holds the port, or when no chooser seam is given.
    if (holdsPort() || !seams_.chooseProfile) return;
    const QString path = seams_.chooseProfile();
    if (!path.isEmpty()) loadProfile(path);
}

bool BatchWindow::loadProfile(const QString& path)
{
    const auto read = tools::readProfileBytes(path);
    // On any failure chosen_ keeps the previously chosen profile.
    if (!read) {
        messages_.showMessage(read.error(), MessageIcon::Warning, kUser);
        return false;
    }
    const std::string text(read->constData(), static_cast<std::size_t>(read->size()));
    profile::ParsedProfile parsed = profile::parseProfile(text);
    if (!parsed) {
        std::string message = "配置文件有误，未选用:";
        // Each parse error goes on its own line of the warning.
        for (const profile::ProfileError& e : parsed.error()) message += "\n" + e.text();
        messages_.showMessage(message, MessageIcon::Warning, kUser);
        return false;
    }
    commission::BatchOptions options;
    options.profile = std::move(*parsed);
    options.profileName = QFileInfo(path).fileName().toStdString();
    // The exact file text is kept, so the SHA-256 shown and recorded is that of the file as read.
    options.profileText = text;
    chosen_ = std::move(options);
    profilePath_->setText(path);
    profileNote_->setText(QStringLiteral("%1 项设置，SHA-256 %2")
                              .arg(chosen_->profile.values.size())
                              .arg(qs(commission::sha256Hex(chosen_->profileText))));
    return true;
}

std::string BatchWindow::where() const
{
    // Empty when no port-name seam is given.
    return seams_.portName ? seams_.portName() : std::string();
}

bool BatchWindow::openSession()
{
    // portTakenBack is called if the main window takes the port back while the session is open.
    auto opened = tools::WindowPortSession::open(context_, kUser, [this] { portTakenBack(); });
    if (!opened) {
        messages_.showMessage(opened.error(), MessageIcon::Information, "");
        return false;
    }
    session_ = std::move(*opened);
    // The checkbox is read at each frame, so toggling it takes effect during a run.
    session_->logFramesWhen([this] { return logFrames_->isChecked(); });
    // Cleared so onEnded does not carry over a take-back from an earlier run.
    takenBack_ = false;
    return true;
}

void BatchWindow::takeModuleAsModel()
{
    if (holdsPort() || !openSession()) return;
    setRunning(true);
    showStatus(StatusView{"正在读取样板模块", "站地址 " + std::to_string(address_->value()), Tone::Working});
    // modelJob_ is kept so stop() can halt the read.
    modelJob_ = std::make_unique<jobs::ReadJob>(session_->engine(), static_cast<std::uint8_t>(address_->value()),
                                                profile::profileReadItems(), blocks_);
    modelJob_->start([](int, int) {}, [this](const jobs::ReadJob::Result& result) {
        std::optional<std::string> failure;
        // A transport failure is reported first, then a stop, then unreadable items. Only a read
        // with none of these becomes the profile.
        if (result.failure && result.failure->failure)
            failure = tools::failureText(*result.failure->failure, session_->engine().settings().timeoutMs);
        else if (result.stopped)
            failure = "串口已关闭";
        else if (!result.unreadable.empty())
            failure = "有 " + std::to_string(result.unreadable.size()) + " 项设置读不出";
        modelRead(result.values, failure);
    });
}

void BatchWindow::modelRead(std::vector<protocol::schema::SettingValue> values, std::optional<std::string> failure)
{
    // endSoon, not endNow, because this runs inside the job's own callback; the job is destroyed
    // on the next tick.
    endSoon();
    // A failed read leaves chosen_ as it was.
    if (failure) {
        showStatus(StatusView{"样板读取失败", *failure + "，配置未改变", Tone::Failed});
        return;
    }
    commission::BatchOptions options;
    options.profile.values = std::move(values);
    // Text is generated from the values so there is something to hash, as for a file.
    options.profileText = profile::writeProfile(options.profile);
    // A timestamp makes each model's name distinct.
    options.profileName = "样板模块 " + (seams_.now ? seams_.now() : localTimestamp(context_.clock.localNow()));
    chosen_ = std::move(options);
    profilePath_->setText(qs(chosen_->profileName));
    profileNote_->setText(QStringLiteral("%1 项设置，SHA-256 %2")
                              .arg(chosen_->profile.values.size())
                              .arg(qs(commission::sha256Hex(chosen_->profileText))));
    showStatus(StatusView{"样板已读取", std::to_string(chosen_->profile.values.size()) + " 项设置，按 开始", Tone::Ended});
}

void BatchWindow::start()
{
    // The checks run before the port is touched; the session is opened last, so a failed check
    // leaves the port with the main window.
    if (holdsPort()) return;
    if (!chosen_) {
        messages_.showMessage("请先选择配置，或以当前模块为样板", MessageIcon::Information, kUser);
        return;
    }
    if (assign_->isChecked() && assignFrom_->value() > assignTo_->value()) {
        messages_.showMessage("地址范围应从小到大，如 2 至 247", MessageIcon::Warning, kUser);
        return;
    }
    // With no record seam the press does nothing and shows nothing.
    if (!seams_.openRecord) return;
    auto store = seams_.openRecord(record_->text().trimmed().toStdString());
    if (!store) {
        messages_.showMessage("无法打开记录: " + store.error(), MessageIcon::Warning, kUser);
        return;
    }
    // If the session cannot open, the store just opened is dropped with the local result.
    if (!openSession()) return;
    store_ = std::move(*store);

    // A copy, so chosen_ keeps every value for the next start.
    commission::BatchOptions options = *chosen_;
    // As the command: the profile's station address and line only when asked.
    options.profile.values = profile::valuesToWrite(options.profile.values, includeLine_->isChecked());
    options.station = address_->value();
    if (assign_->isChecked()) options.assign = commission::AddressRange{assignFrom_->value(), assignTo_->value()};
    options.count = count_->value();
    options.port = where();
    const int port = context_.port.PortNo();
    // The baud rate is read from the main window's port as it is now open.
    options.line.baud = context_.library.sio_getbaud(port);
    // Parity falls back to 0 and stop bits to 1 when the context gives no accessor.
    options.line.parity = context_.parity ? static_cast<int>(context_.parity()) : 0;
    options.line.stopBits = context_.stopBits ? context_.stopBits() : 1;
    options.line.address = options.station;
    options.host = seams_.host;
    options.user = seams_.user;
    options.version = seams_.version;
    if (seams_.timestamp) options.timestamp = seams_.timestamp;

    // line_ and station_ refer to the session and the store, so endNow resets them before those.
    line_ = std::make_unique<WindowLine>(context_, *session_);
    station_ = std::make_unique<commission::BatchStation>(session_->engine(), context_.clock, *store_, *line_,
                                                          std::move(options));
    // The connections are kept as members so endNow can cut them before the station is destroyed.
    statusChanged_ = station_->StatusChanged.subscribe([this](const commission::Status& s) { onStatus(s); });
    rowFinished_ = station_->RowFinished.subscribe([this](const record::ModuleRow& row) { onRow(row); });
    repeatAsked_ = station_->RepeatAsked.subscribe([this](const commission::RepeatQuestion& q) { onRepeat(q); });
    ended_ = station_->Ended.subscribe([this](const commission::Summary& s) { onEnded(s); });
    cutOffClosed_ = station_->CutOffClosed.subscribe([this](const std::vector<record::ModuleRow>& rows) {
        onCutOffClosed(rows);
    });
    // Per-batch state is reset before start so counters and the table begin empty.
    rows_.clear();
    cutOff_.reset();
    table_->setRowCount(0);
    done_ = failed_ = skipped_ = 0;
    showCounters();
    setRunning(true);
    // Kept for the report, which may be printed after the station is gone.
    batchId_ = station_->batchId();
    station_->start();
}

void BatchWindow::stop()
{
    if (modelJob_ && modelJob_->running()) modelJob_->stop();
    if (station_ && station_->running()) {
        // Cleared so it shows whether station_->stop() emitted Ended itself. If not, onEnded runs
        // here with the summary, so every stop shows an end status.
        endedSeen_ = false;
        station_->stop();
        if (!endedSeen_) onEnded(station_->summary());
    }
    // Not inside the station's callbacks here: it can go at once.
    endNow();
}

// The main window closes its port (or itself): the batch ends here and
// says what it left, before the port goes.
void BatchWindow::portTakenBack()
{
    // Read by onEnded to say why the batch stopped.
    takenBack_ = true;
    stop();
}

void BatchWindow::onStatus(const commission::Status& status)
{
    // A status with no view leaves the display as it is.
    if (const auto view = phaseView(status, where())) showStatus(*view);
}

void BatchWindow::onRow(const record::ModuleRow& row)
{
    rows_.push_back(row);
    addRowToTable(row);
    // Anything neither done nor skipped counts as failed, Interrupted included.
    if (record::isDone(row)) ++done_;
    else if (row.result == record::ModuleResult::Skipped) ++skipped_;
    else ++failed_;
    // The latest interrupted row is passed to endView when the batch ends.
    if (row.result == record::ModuleResult::Interrupted) cutOff_ = row;
    showCounters();
    showStatus(rowView(row));
    // Interrupted rows are left out here. Other failures go to the monitor with ID, result and
    // reason.
    if (isFailure(row.result) && row.result != record::ModuleResult::Interrupted)
        context_.monitor.AppendMonitor(std::string(kUser) + ": " + idText(row) + " " + resultText(row.result) + " "
                                       + row.detail);
}

// Boxes wait for the station's callback to return: a box runs the event
// loop, where 停止 may end the station that is calling.
void BatchWindow::soon(std::function<void()> job)
{
    // Jobs queued before the tick all run in order on that one tick.
    pending_.push_back(std::move(job));
    soon_->start();
}

void BatchWindow::onRepeat(const commission::RepeatQuestion& question)
{
    // The question is copied into the job, since the reference is only good during the callback.
    soon([this, question] { ask(question); });
}

void BatchWindow::ask(const commission::RepeatQuestion& question)
{
    // By the time the job runs the station may be gone or past this question, so nothing is asked
    // then.
    if (!station_ || station_->status().phase != commission::Phase::AskingAboutRepeat) return;
    const std::string text = "ID " + std::to_string(question.moduleId) + " 已在本批中于 " + question.doneAt
                             + " 做过。\n是否再写入一次？";
    const bool again = context_.confirm && context_.confirm(text);
    // Checked again because the box ran the event loop, where 停止 may have reset station_.
    if (station_ && station_->status().phase == commission::Phase::AskingAboutRepeat) station_->confirm(again);
}

// The program ended last time with these modules in hand; the record now says so.
void BatchWindow::onCutOffClosed(const std::vector<record::ModuleRow>& rows)
{
    if (rows.empty()) return;
    std::string text = "上次程序结束时有 " + std::to_string(rows.size()) + " 个模块未做完，已在记录中标为中断:";
    for (const record::ModuleRow& row : rows)
        // Where it stopped was never recorded.
        text += "\n" + row.time + " ID " + idText(row) + "，写到哪一项未知";
    context_.monitor.AppendMonitor(std::string(kUser) + ": " + text);
    // Logged at once; the box waits until the station's callback has returned.
    soon([this, text] { messages_.showMessage(text, MessageIcon::Warning, kUser); });
}

void BatchWindow::onEnded(const commission::Summary& summary)
{
    // Lets stop() see that Ended already ran.
    endedSeen_ = true;
    StatusView view = endView(summary, cutOff_);
    if (takenBack_) view.big = "串口已被主窗口收回，批量已停止";
    showStatus(view);
    context_.monitor.AppendMonitor(std::string(kUser) + ": " + view.big + "。" + view.detail);
    // A box is shown only when the port was taken back while a module was cut off.
    if (takenBack_ && cutOff_) {
        const std::string text = view.big + "\n" + view.detail;
        soon([this, text] { messages_.showMessage(text, MessageIcon::Warning, kUser); });
    }
    // onEnded normally runs inside the station's Ended callback, so teardown waits for the next
    // tick.
    endSoon();
}

void BatchWindow::endSoon()
{
    // Controls come back at once; the objects go on later_'s tick.
    setRunning(false);
    later_->start();
}

void BatchWindow::endNow()
{
    // Stopped so a teardown already queued does not run again.
    later_->stop();
    // Cut before the reset so destroying the station emits nothing into the window.
    statusChanged_.disconnect();
    rowFinished_.disconnect();
    repeatAsked_.disconnect();
    ended_.disconnect();
    cutOffClosed_.disconnect();
    // The station and the model job are reset before the line and the session they use; the store
    // goes last.
    station_.reset();
    modelJob_.reset();
    line_.reset();
    session_.reset();
    store_.reset();
    setRunning(false);
}

void BatchWindow::setRunning(bool running)
{
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{chooseButton_, modelButton_, address_, assign_, includeLine_, record_, count_})
        w->setEnabled(!running);
    // The range boxes also need the assign box checked.
    assignFrom_->setEnabled(!running && assign_->isChecked());
    assignTo_->setEnabled(!running && assign_->isChecked());
}

void BatchWindow::showStatus(const StatusView& view)
{
    status_->setText(qs(view.big));
    status_->setStyleSheet(QString::fromUtf8(toneStyle(view.tone)));
    // Exposes the tone as a dynamic property so it can be read back apart from the style text.
    status_->setProperty("tone", static_cast<int>(view.tone));
    detail_->setText(qs(view.detail));
}

void BatchWindow::showCounters()
{
    counters_->setText(qs(countersText(done_, failed_, skipped_)));
}

void BatchWindow::addRowToTable(const record::ModuleRow& row)
{
    // The row number is the table position plus one, matching the report's numbering of rows_.
    const int r = table_->rowCount();
    table_->insertRow(r);
    const QStringList cells{QString::number(r + 1), qs(clockOf(row.time)), qs(idText(row)), qs(stationsText(row)),
                            qs(resultText(row.result)), qs(countsText(row)), qs(secondsText(row.seconds)),
                            qs(row.detail)};
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // Failed results are red and Verified green; the others keep the default colour.
        if (c == 4 && isFailure(row.result)) item->setForeground(QColor(0xc0, 0x14, 0x1e));
        if (c == 4 && row.result == record::ModuleResult::Verified) item->setForeground(QColor(0x1e, 0x8a, 0x3a));
        table_->setItem(r, c, item);
    }
    table_->scrollToBottom();
}

void BatchWindow::exportCsv()
{
    // With no rows yet there is nothing to write.
    if (rows_.empty()) {
        messages_.showMessage("本批还没有记录", MessageIcon::Information, kUser);
        return;
    }
    const QString path = seams_.chooseCsv ? seams_.chooseCsv() : QString();
    if (path.isEmpty()) return;
    QFile file(path);
    const std::string csv = record::rowsCsv(rows_);
    // Opening, a short write and a failed flush all end in the same warning with the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) || !file.flush()) {
        messages_.showMessage("无法写入 " + path.toStdString() + ": " + file.errorString().toStdString(),
                              MessageIcon::Warning, kUser);
        return;
    }
    detail_->setText(QStringLiteral("已导出 %1 行到 %2").arg(rows_.size()).arg(path));
}

void BatchWindow::printReport()
{
    if (rows_.empty()) {
        messages_.showMessage("本批还没有记录", MessageIcon::Information, kUser);
        return;
    }
    const QString path = seams_.chooseReport ? seams_.chooseReport() : QString();
    if (path.isEmpty()) return;
    ReportContent content;
    // Uses the time seam when given, else the clock's local time.
    content.printedAt = seams_.now ? seams_.now() : localTimestamp(context_.clock.localNow());
    content.batch = batchId_;
    // The batch's own profile, whatever has been chosen since.
    content.profileName = rows_.front().profileName;
    content.profileSha256 = rows_.front().profileSha256;
    // Port and line also come from the first row, as recorded when the batch ran.
    content.port = rows_.front().port;
    content.line = rows_.front().line;
    content.rows = rows_;
    const auto written = writeBatchReport(content, path);
    if (!written) {
        messages_.showMessage(written.error(), MessageIcon::Warning, kUser);
        return;
    }
    // Where it is, also when no viewer opens it.
    const bool shown = seams_.openDocument && seams_.openDocument(path);
    detail_->setText(shown ? QStringLiteral("报告已保存到 %1").arg(path)
                           : QStringLiteral("报告已保存到 %1，未能打开查看程序").arg(path));
}

} // namespace velt::batchwindow
