/*
 * A Qt window that shows one module's settings as two tables: channel settings with a column per
 * channel, and module settings in a single row ending with a clock column. It borrows the main
 * window's port through a WindowPortSession and reads every setting with a ReadJob. Cell edits are
 * kept in an OverviewModel and written by a ProfileWriteJob that checks the module ID first and
 * reads back the ordinary settings. binding_ records which module and line the table belongs to,
 * and writes are refused when that no longer matches the port. startSession disables the buttons,
 * each job's completion ends the session, and refresh repaints every cell from the model.
 */
#include "OverviewWindow.h"

#include "base/QtText.h"
#include "profile/ApplyPlan.h"
#include "profile/LabelStore.h"
#include "protocol/ResponseDecoder.h"
#include "tools/common/FrameLog.h"
#include "tools/common/ProfileFileBytes.h"
#include "tools/overview/CellEditor.h"
#include "tools/overview/RowLabels.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velt::overview {
namespace {

// Backgrounds used by refresh: pending edits, values read back differently from what was written,
// and cells that cannot be edited, including the clock.
const QColor kChangedColour(255, 230, 128);
const QColor kMismatchColour(255, 150, 150);
const QColor kReadOnlyColour(236, 236, 236);

// Used as the base window title, as the user name passed to WindowPortSession::open, and as the
// title of message boxes.
constexpr char kUser[] = "模块总览";
// Shared by the save and open file dialogs.
constexpr char kProfileFilter[] = "模块配置 (*.json);;所有文件 (*)";

// The tag and unit of a channel, asked in a small dialog.
std::optional<protocol::ChannelLabel> askLabel(QWidget* parent, int channel, const protocol::ChannelLabel& current)
{
    // The dialog lives on the stack, and both line edits are parented to it, so everything is
    // freed when the function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("CH%1 标签与单位").arg(channel + 1));
    auto* tag = new QLineEdit(qs(current.tag), &dialog);
    // The dialog's length limit matches the one editLabel checks. editLabel still checks with
    // labelRefusal, because editLabel_ may hold a different chooser.
    tag->setMaxLength(static_cast<int>(protocol::kMaxTagCharacters));
    tag->setPlaceholderText(QStringLiteral("如 进口压力"));
    auto* unit = new QLineEdit(qs(current.unit), &dialog);
    unit->setMaxLength(static_cast<int>(protocol::kMaxUnitCharacters));
    unit->setPlaceholderText(QStringLiteral("如 bar"));
    unit->setToolTip(QStringLiteral("温度输入的值总为 °C；模拟量输入的值在上下限之间，单位由此给出"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("标签"), tag);
    form->addRow(QStringLiteral("单位"), unit);
    form->addRow(buttons);
    dialog.setMinimumWidth(280);
    // Cancelling or closing the dialog returns nullopt, and editLabel then leaves the channel's
    // label as it was.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Surrounding spaces are trimmed from both fields, so a tag of only spaces becomes empty and
    // showHeaders treats it as no tag.
    return protocol::ChannelLabel{tag->text().trimmed().toStdString(), unit->text().trimmed().toStdString()};
}

} // namespace

// The order of steps matters: layOut places widgets that buildTables and buildButtons create, and
// showBinding writes to moduleLabel_, which only exists after layOut. The first refresh paints the
// still empty model.
OverviewWindow::OverviewWindow(tools::ToolContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(context), messages_(context.messages, this)
{
    setObjectName(QStringLiteral("frmOverview"));
    setWindowTitle(QString::fromUtf8(kUser));

    buildTables();
    buildButtons();
    layOut();

    // The default choosers open QFileDialog; setFileChoosers replaces the save and open choosers.
    chooseSave_ = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("保存配置"), QString(), QString::fromUtf8(kProfileFilter));
    };
    editLabel_ = [this](int channel, const protocol::ChannelLabel& current) { return askLabel(this, channel, current); };
    chooseOpen_ = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("载入配置"), QString(), QString::fromUtf8(kProfileFilter));
    };
    refresh();
    showBinding();
}

// The channels' settings, a column per channel, and the module's in one row below.
void OverviewWindow::buildTables()
{
    // There is one row per channel setting and one column per channel.
    channelTable_ = new QTableWidget(static_cast<int>(model_.channelRows().size()), protocol::schema::kChannels, this);
    channelTable_->setObjectName(QStringLiteral("channelTable"));
    // The module's settings below, side by side in one row.
    moduleTable_ = new QTableWidget(1, static_cast<int>(model_.moduleRows().size()) + 1, this);
    moduleTable_->setObjectName(QStringLiteral("moduleTable"));
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        auto* head = new QTableWidgetItem(QStringLiteral("CH%1").arg(ch + 1));
        head->setToolTip(QStringLiteral("双击设置此通道的标签与单位（只保存在本机，不写入模块）"));
        channelTable_->setHorizontalHeaderItem(ch, head);
    }
    connect(channelTable_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int ch) { editLabel(ch); });

    // Each item stores its setting key and channel in item roles. cellChanged and refresh use them
    // to find the model cell, so the item's position in the table is never used for that lookup.
    auto place = [](QTableWidget* table, int row, int column, const protocol::schema::Setting* s, int channel) {
        auto* item = new QTableWidgetItem;
        item->setData(kKeyRole, qs(s->key));
        item->setData(kChannelRole, channel);
        // Settings the schema marks read-only cannot be opened for editing.
        if (!s->writable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    };
    for (std::size_t r = 0; r < model_.channelRows().size(); ++r) {
        const protocol::schema::Setting* s = model_.channelRows()[r];
        channelTable_->setVerticalHeaderItem(static_cast<int>(r), new QTableWidgetItem(qs(rowLabel(s->key))));
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) place(channelTable_, static_cast<int>(r), ch, s, ch);
    }
    moduleTable_->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("模块")));
    for (std::size_t c = 0; c < model_.moduleRows().size(); ++c) {
        const protocol::schema::Setting* s = model_.moduleRows()[c];
        moduleTable_->setHorizontalHeaderItem(static_cast<int>(c), new QTableWidgetItem(qs(rowLabel(s->key))));
        place(moduleTable_, 0, static_cast<int>(c), s, 0);
    }
    // The clock column comes after all module settings. For example, with five module settings it
    // is column 5.
    const int clockColumn = static_cast<int>(model_.moduleRows().size());
    moduleTable_->setHorizontalHeaderItem(clockColumn, new QTableWidgetItem(qs(rowLabel("clock"))));
    place(moduleTable_, 0, clockColumn, &protocol::schema::setting(protocol::schema::SettingId::Clock), 0);
    // The clock cell is never editable, whatever the schema says, because refresh fills it from
    // clockText_ rather than from the model.
    moduleTable_->item(0, clockColumn)->setFlags(moduleTable_->item(0, clockColumn)->flags() & ~Qt::ItemIsEditable);

    for (QTableWidget* table : {channelTable_, moduleTable_}) {
        table->setItemDelegate(new CellEditor(table));
        table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
        // Every text change raises itemChanged, including the ones refresh makes itself. refresh
        // sets refreshing_ so that cellChanged ignores those.
        connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { cellChanged(item); });
    }
    channelTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    moduleTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    moduleTable_->horizontalHeader()->setStretchLastSection(true);
    // The height fits the header, exactly one row and the frame, plus two pixels, so the single
    // row shows without a scrollbar.
    moduleTable_->setFixedHeight(moduleTable_->horizontalHeader()->sizeHint().height() + moduleTable_->rowHeight(0)
                                 + 2 * moduleTable_->frameWidth() + 2);
}

void OverviewWindow::buildButtons()
{
    readButton_ = new QPushButton(QStringLiteral("全部读取"), this);
    readButton_->setObjectName(QStringLiteral("readAllButton"));
    writeButton_ = new QPushButton(QStringLiteral("写入修改"), this);
    writeButton_->setObjectName(QStringLiteral("writeButton"));
    saveButton_ = new QPushButton(QStringLiteral("保存配置…"), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    loadButton_ = new QPushButton(QStringLiteral("载入配置…"), this);
    loadButton_->setObjectName(QStringLiteral("loadButton"));
    connect(readButton_, &QPushButton::clicked, this, [this] { readAll(); });
    connect(writeButton_, &QPushButton::clicked, this, [this] { writeChanges(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveProfile(); });
    connect(loadButton_, &QPushButton::clicked, this, [this] { loadProfile(); });

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 1 at value 0 shows an empty bar until showProgress sets real numbers.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
}

void OverviewWindow::layOut()
{
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {readButton_, writeButton_, saveButton_, loadButton_}) buttons->addWidget(b);
    buttons->addStretch();
    moduleLabel_ = new QLabel(this);
    moduleLabel_->setObjectName(QStringLiteral("moduleLabel"));
    moduleLabel_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(moduleLabel_);
    // Stretch factor 1 gives any extra height to the channel table. The module table keeps its
    // fixed height.
    column->addWidget(channelTable_, 1);
    column->addWidget(moduleTable_);
    column->addLayout(buttons);
    column->addWidget(progress_);
    column->addWidget(status_);
    resize(980, 520);
}

OverviewWindow::~OverviewWindow()
{
    // Ending an open session through portTakenBack stops a running job and reports any partial
    // write before the window goes.
    if (session_) portTakenBack();
}

void OverviewWindow::setFileChoosers(FileChooser save, FileChooser open)
{
    chooseSave_ = std::move(save);
    chooseOpen_ = std::move(open);
}

void OverviewWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window gives the port back on the same path the main window uses, then always
    // accepts the close.
    if (session_) portTakenBack();
    event->accept();
}

// The main window may have moved to another port or station meanwhile.
void OverviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showBinding();
}

void OverviewWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The binding is re-checked whenever the window becomes active, because the port or station
    // may have changed while another window had focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) showBinding();
}

std::optional<ModuleLine> OverviewWindow::lineNow() const
{
    // There is no line when the port is closed, when no station callback is set, or when the
    // callback gives no address. A table bound to a module then reads as belonging to a closed
    // port.
    if (!context_.port.PortOpen()) return std::nullopt;
    const auto station = context_.stationAddress ? context_.stationAddress() : std::nullopt;
    if (!station) return std::nullopt;
    const int port = context_.port.PortNo();
    return ModuleLine{port, context_.library.sio_getbaud(port), context_.port.LineMode(), *station};
}

void OverviewWindow::showBinding()
{
    const auto now = lineNow();
    QString text;
    bool outOfDate = false;
    // showBinding has four states: no module read; module read but port closed; module read but
    // the line no longer matches (refusal gives the reason); and module read on a matching line.
    if (!binding_.holdsModule()) {
        text = QStringLiteral("表格未读取模块");
    } else if (!now) {
        text = QStringLiteral("表格属于 %1（串口未打开）").arg(qs(binding_.name()));
    } else if (const auto why = binding_.refusal(now)) {
        // Name what changed; the same port and station on both sides tell nothing.
        const std::string changed = binding_.changeTo(*now);
        text = changed.empty() ? QStringLiteral("表格已过时，当前为 %1: %2").arg(qs(lineName(*now)), qs(*why))
                               : QStringLiteral("表格已过时（%1）: %2").arg(qs(changed), qs(*why));
        outOfDate = true;
    } else {
        text = QStringLiteral("模块: %1").arg(qs(binding_.name()));
    }
    moduleLabel_->setText(text);
    // Only the out-of-date state is shown in bold red. The other states clear the style sheet.
    moduleLabel_->setStyleSheet(outOfDate ? QStringLiteral("color: #c00000; font-weight: bold;") : QString());
    // The window title carries the bound module's name only while the table holds a module.
    setWindowTitle(binding_.holdsModule() ? QStringLiteral("%1 - %2").arg(QString::fromUtf8(kUser), qs(binding_.name()))
                                          : QString::fromUtf8(kUser));
}

// Column heads name each channel as the user does, with the unit of its value.
void OverviewWindow::showHeaders()
{
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        const protocol::ChannelLabel& label = labels_[static_cast<std::size_t>(ch)];
        // A pending edit to the input type wins over the module's value, so the unit in the header
        // follows the edit before it is written. With neither value there is no unit.
        const Cell* type = model_.cell("input-type", ch);
        const auto code = type->wanted ? type->wanted : type->module;
        const std::string unit = code ? protocol::physicalUnit(*code, label) : std::string();
        // A tag goes on a line of its own, so that eight fit across.
        std::string title = protocol::channelTitle(ch, {}, unit);
        if (!label.tag.empty())
            title = protocol::channelName(ch, {}) + "\n" + label.tag + (unit.empty() ? "" : " (" + unit + ")");
        channelTable_->horizontalHeaderItem(ch)->setText(qs(title));
    }
}

// Labels from a loaded profile go with the module the table holds; without
// one they wait for the next read.
void OverviewWindow::keepLabels()
{
    // Without settings storage or a bound module ID, nothing happens and labelsPending_ stays set.
    // The labels are then kept until a later call finds an ID.
    if (!context_.settings || !binding_.id()) return;
    // Pending labels (from editing or a profile) are stored under the module ID. Otherwise the
    // labels stored for that ID replace the table's, which is how a read of another module shows
    // that module's labels.
    if (labelsPending_) profile::saveLabels(*context_.settings, *binding_.id(), labels_);
    else labels_ = profile::loadLabels(*context_.settings, *binding_.id());
    labelsPending_ = false;
}

std::optional<std::uint8_t> OverviewWindow::address()
{
    // If there is no station callback, or the callback gives no address, the user is warned that
    // the station address must be between 0 and 255.
    const auto station = context_.stationAddress ? context_.stationAddress() : std::nullopt;
    if (!station) {
        messages_.showMessage(protocol::schema::rangeMessage("站地址", "0~255", true), MessageIcon::Warning, "");
        return std::nullopt;
    }
    // The cast keeps the low eight bits of the station number.
    return static_cast<std::uint8_t>(*station);
}

bool OverviewWindow::startSession()
{
    // Only one session runs at a time. A second request returns false without a message.
    if (session_) return false;
    // The callback runs portTakenBack when the main window closes its port or itself while this
    // window holds the port.
    auto opened = tools::WindowPortSession::open(context_, kUser, [this] { portTakenBack(); });
    if (!opened) {
        messages_.showMessage(opened.error(), MessageIcon::Information, "");
        return false;
    }
    session_ = std::move(*opened);
    // All four buttons stay disabled while a job runs, so reads, writes, saves and loads cannot
    // overlap. endSession enables them again.
    for (QPushButton* b : {readButton_, writeButton_, saveButton_, loadButton_}) b->setEnabled(false);
    return true;
}

void OverviewWindow::endSession()
{
    // The jobs are released before the session whose engine they were built on.
    readJob_.reset();
    writeJob_.reset();
    session_.reset();
    for (QPushButton* b : {readButton_, writeButton_, saveButton_, loadButton_}) b->setEnabled(true);
}

// The main window closes its port (or itself): what a write left undone
// is said before the port goes.
void OverviewWindow::portTakenBack()
{
    if (writeJob_ && writeJob_->running()) {
        // Stopping the write job returns the stage it reached, which decides what can still be
        // reported.
        const jobs::ProfileWriteJob::Result result = writeJob_->stop();
        if (result.stage == jobs::ProfileWriteJob::Stage::Writing) {
            const profile::ApplyReport part = partReport(*writeJob_, result, "串口已关闭");
            model_.setModuleValues(part.written); // each acknowledged by the module
            report(QStringLiteral("写入未完成，串口已关闭。") + qs(describeReport(part)));
            messages_.showMessage("写入未完成，串口已关闭。\n" + describeReport(part), MessageIcon::Warning, kUser);
        } else if (result.stage == jobs::ProfileWriteJob::Stage::ReadingBack) {
            // When the port went during the read-back, whatever was already read back is still
            // compared with the ordinary writes.
            markReadBack(result.readBack);
            report(QStringLiteral("读取未完成，串口已关闭。"));
        }
    } else if (readJob_ && readJob_->running()) {
        readJob_->stop();
        report(QStringLiteral("读取未完成，串口已关闭。"));
    }
    // The session always ends and the cells are repainted, whatever was running.
    endSession();
    refresh();
}

void OverviewWindow::readAll(std::function<void(bool)> then)
{
    // A missing station address or a busy session ends the read before anything is sent. In that
    // case the continuation `then` is never called.
    const auto station = address();
    if (!station || !startSession()) return;
    // address_ is kept for the whole job. readClock and portLine use it after this point.
    address_ = *station;
    std::vector<protocol::schema::ReadItem> items = profile::profileReadItems();
    // Live channel settings are read for channels 0 to 7, and read-only module settings for
    // channel 0 only.
    for (const protocol::schema::Setting* s : liveChannelSettings()) items.push_back({s, {0, 1, 2, 3, 4, 5, 6, 7}});
    for (const protocol::schema::Setting* s : readOnlyModuleSettings()) items.push_back({s, {0}});

    // The line is captured before the read starts, so the binding records the line the values
    // actually came from. Without a port or station, an empty ModuleLine is used.
    const ModuleLine line = lineNow().value_or(ModuleLine{});
    readJob_ = std::make_unique<jobs::ReadJob>(session_->engine(), address_, std::move(items), blocks_);
    showProgress(0, 1, QStringLiteral("读取中…"));
    readJob_->start([this](int done, int total) { showProgress(done, total, QStringLiteral("读取中…")); },
                    [this, line, then = std::move(then)](const jobs::ReadJob::Result& result) { readDone(result, line, then); });
}

void OverviewWindow::readDone(const jobs::ReadJob::Result& result, const ModuleLine& line, std::function<void(bool)> then)
{
    // A read counts as good only if it holds the module ID at channel 0. A complete read without
    // an ID is handled like a failure.
    const SettingValue* id = profile::findValue(result.values, "id", 0);
    if (result.failure || !id) {
        // Half a read would mix two modules' values: the table stays as it
        // was, marked out of date.
        std::string why = "模块未给出 ID";
        if (result.failure) {
            // logFailure and failureText are called only when there is a failure. The missing-ID
            // case keeps the default message.
            session_->logFailure(*result.failure);
            why = tools::failureText(*result.failure->failure, session_->engine().settings().timeoutMs);
        }
        endSession();
        binding_.readFailed();
        report(QStringLiteral("读取中断: %1，表格未更新").arg(qs(why)));
        refresh();
        showBinding();
        if (then) then(false);
        return;
    }
    QString dropped;
    // A different module ID or a different line starts a fresh model and empty labels, and the
    // dropped edits are mentioned if there were any. On the same module and line, pending edits
    // survive and only the module's values are updated.
    if (binding_.holdsModule() && (binding_.id() != id->word || !binding_.sameLine(line))) {
        if (!model_.changes().empty())
            dropped = QStringLiteral("；%1 的修改已放弃").arg(qs(binding_.name()));
        model_ = OverviewModel();
        labels_ = {};
        labelsPending_ = false;
    }
    model_.setModuleValues(result.values);
    model_.setUnreadable(result.unreadable);
    // The binding is set before keepLabels, because keepLabels needs the new ID to load or save
    // the labels.
    binding_.bind(line, id->word);
    keepLabels();
    // The clock is read while the session is still open. The session ends only in this
    // continuation, and then `then` receives true.
    readClock([this, then, dropped] {
        endSession();
        progress_->setValue(progress_->maximum());
        report(QStringLiteral("读取完成") + dropped);
        refresh();
        showBinding();
        if (then) then(true);
    });
}

void OverviewWindow::readClock(std::function<void()> then)
{
    const protocol::schema::Setting& clock = protocol::schema::setting(protocol::schema::SettingId::Clock);
    // A single request reads every clock register at the stored station address.
    auto request = engine::readRegisters(address_, clock.readFunction, clock.reg, clock.registers);
    session_->engine().submit(std::move(*request), [this, then = std::move(then)](const engine::Outcome& outcome) {
        // clockText_ is cleared first, so a failed clock read shows an empty clock cell rather
        // than an old time.
        clockText_.clear();
        if (outcome.ok()) {
            // Only the decoded field named readtime supplies the clock text. Other fields are
            // ignored.
            for (const protocol::FieldUpdate& u : protocol::decode(code(protocol::RequestKind::Clock), outcome.reply, -1))
                if (u.control == "readtime") clockText_ = u.text;
        } else {
            session_->logFailure(outcome);
        }
        // The continuation runs whether or not the clock read succeeded, so the session always
        // ends.
        then();
    });
}

void OverviewWindow::writeChanges(std::function<void(bool)> then)
{
    // Writes are refused when no module is bound or the current line no longer matches the one it
    // was read on.
    if (const auto why = binding_.refusal(lineNow())) {
        report(qs(*why));
        showBinding();
        messages_.showMessage(*why, MessageIcon::Information, kUser);
        return;
    }
    const std::vector<SettingValue> changes = model_.changes();
    if (changes.empty()) {
        report(QStringLiteral("没有修改"));
        return;
    }
    // planApply orders the changes into writes. ProfileWriteJob::lineFrom later marks where the
    // line settings begin in that order.
    profile::ApplyPlan plan = profile::planApply(changes, nullptr, {true, true});
    std::vector<SettingValue> line;
    // Line settings are gathered only to ask the user about them.
    std::copy_if(plan.writes.begin(), plan.writes.end(), std::back_inserter(line),
                 [](const SettingValue& v) { return profile::isLineSetting(v.key); });
    if (!line.empty()) {
        const std::string question = "以下通讯设置将最后写入: " + describeValues(line)
                                     + "。\n写入后模块按新设置通讯，需以新设置重新打开串口。是否写入？";
        // Without a confirm callback, or when the user says no, only the line settings are
        // dropped. The ordinary settings are still written.
        if (!context_.confirm || !context_.confirm(question))
            std::erase_if(plan.writes, [](const SettingValue& v) { return profile::isLineSetting(v.key); });
    }
    // If only line settings were changed and the user declined them, there is nothing left to
    // write.
    if (plan.writes.empty()) {
        report(QStringLiteral("未写入任何设置"));
        return;
    }
    const auto station = address();
    // The port is taken only after every question has been answered, so it is not held while
    // dialogs are open.
    if (!station || !startSession()) return;
    address_ = *station;
    startWriting(plan, std::move(then));
}

// The module on the line may have been swapped since the read: its ID is
// asked again before anything is written. The ordinary settings are read
// back before the line settings take the module away from this port; those
// are written as they are, and the main window is offered to follow.
void OverviewWindow::startWriting(const profile::ApplyPlan& plan, std::function<void(bool)> then)
{
    jobs::ProfileWriteJob::Options options;
    // The job is given the main window's current serial parameters at the stored station.
    options.at = portLine();
    options.moduleId = binding_.id();
    options.idChecks = jobs::ProfileWriteJob::IdChecks::BeforeWriting;
    options.readBack = jobs::ProfileWriteJob::ReadBack::OrdinaryBeforeLine;
    writeJob_ = std::make_unique<jobs::ProfileWriteJob>(session_->engine(), blocks_, plan, options);
    // writes() lists the ordinary settings first, from index 0 up to lineFrom, and the line
    // settings after that.
    const std::size_t lineFrom = writeJob_->lineFrom();
    const std::size_t all = writeJob_->writes().size();
    jobs::ProfileWriteJob::Hooks hooks;
    hooks.checkingId = [this] { showProgress(0, 1, QStringLiteral("核对模块 ID…")); };
    // Only the ordinary phase resets the bar, to a range ending at the batch's end index.
    hooks.writing = [this, lineFrom](std::size_t from, std::size_t to) {
        if (from < lineFrom) showProgress(0, static_cast<int>(to), QStringLiteral("写入中…"));
    };
    // Each phase gets its own bar. For example, with 10 writes and lineFrom 8, done=5 shows 5 of
    // 8, and done=9 shows 1 of 2 with the communication-settings label.
    hooks.written = [this, lineFrom, all](std::size_t done) {
        if (done <= lineFrom) showProgress(static_cast<int>(done), static_cast<int>(lineFrom), QStringLiteral("写入中…"));
        else showProgress(static_cast<int>(done - lineFrom), static_cast<int>(all - lineFrom), QStringLiteral("写入通讯设置…"));
    };
    hooks.readProgress = [this](int done, int total) { showProgress(done, total, QStringLiteral("读回校验…")); };
    // Cells are marked as soon as the read-back arrives. A failed read-back is logged, but the
    // values that did arrive are still compared.
    hooks.readBack = [this](const jobs::ReadJob::Result& read) {
        markReadBack(read.values);
        if (read.failure) session_->logFailure(*read.failure);
    };
    writeJob_->start(std::move(hooks), [this, then = std::move(then)](const jobs::ProfileWriteJob::Result& result) {
        writeEnded(result, then);
    });
}

// The main window's port at the station the table writes to.
protocol::LineSettings OverviewWindow::portLine() const
{
    const int port = context_.port.PortNo();
    // address_ is used rather than the main window's address, so the result is meaningful only
    // after readAll or writeChanges has stored it.
    return {context_.library.sio_getbaud(port), static_cast<int>(context_.parity()), context_.stopBits(), address_};
}

void OverviewWindow::markReadBack(const std::vector<SettingValue>& values)
{
    const auto& writes = writeJob_->writes();
    // Only the ordinary writes before lineFrom are compared with the read-back values. Line
    // settings cannot be read back on this line.
    model_.markWritten({writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writeJob_->lineFrom())}, values);
}

void OverviewWindow::writeEnded(const jobs::ProfileWriteJob::Result& result, std::function<void(bool)> then)
{
    using End = jobs::ProfileWriteJob::End;
    const int timeoutMs = session_->engine().settings().timeoutMs;
    // The failure is logged before the outcome is judged, so every case below has it in the log.
    if (result.failure) session_->logFailure(*result.failure);
    std::optional<std::string> refusal;
    // A failed ID check ends the write before any setting has been sent.
    if (result.end == End::IdCheckFailed)
        refusal = "核对模块 ID 失败（" + tools::failureText(*result.failure->failure, timeoutMs) + "），未写入任何设置";
    if (result.end == End::Swapped) {
        // After a swapped module is detected, the binding is marked failed, so later writes are
        // refused until the table is read again.
        binding_.readFailed();
        refusal = "站 " + std::to_string(address_) + " 的模块 ID 为 " + std::to_string(*result.answeredId) + "，"
                  + binding_.refusal(lineNow()).value_or("");
    }
    if (refusal) {
        endSession();
        report(qs(*refusal));
        showBinding();
        messages_.showMessage(*refusal, MessageIcon::Warning, kUser);
        if (then) then(false);
        return;
    }
    const std::string failure = result.failure ? writeFailureText(*result.failure->failure, timeoutMs) : "";
    const profile::ApplyReport part = partReport(*writeJob_, result, failure);
    // A write cut off before any line setting was confirmed keeps only the values the module
    // acknowledged, and the line is untouched.
    if (result.cut && result.confirmed < writeJob_->lineFrom()) {
        model_.setModuleValues(part.written);
        endSession();
        report(QStringLiteral("写入中断。") + qs(describeReport(part)));
        refresh();
        if (then) then(false);
        return;
    }
    // Without line settings, the write is complete at this point and counts as successful, subject
    // to the read-back mismatches.
    if (writeJob_->lineFrom() == writeJob_->writes().size()) return finishWriting(std::move(then), true, {});
    lineWritten(result, part, std::move(then));
}

// The module answers line settings at its old ones and then changes over:
// they cannot be read back on this line.
void OverviewWindow::lineWritten(const jobs::ProfileWriteJob::Result& result, const profile::ApplyReport& part,
                                 std::function<void(bool)> then)
{
    // The port settings are captured before followLine can move the station address.
    const protocol::LineSettings before = portLine();
    model_.setModuleValues(part.written);
    // When a new station address was written, the binding and the main window's address follow it.
    followLine(part.written);
    protocol::LineSettings after = result.at;
    after.address = before.address; // the main window follows the address already
    // Reopening is offered only when the baud rate, parity or stop bits differ from the port's
    // current settings.
    const bool reopen = after != before;
    if (result.cut) {
        // A cut during the line settings still records what was acknowledged, but reports the
        // write as unsuccessful.
        finishWriting(std::move(then), false, QStringLiteral("。") + qs(describeReport(part)));
    } else {
        finishWriting(std::move(then), true,
                      QStringLiteral("。通讯设置已写入: ") + qs(describeValues(part.written))
                          + (reopen ? QStringLiteral("，请按新设置重新打开串口") : QString()));
    }
    // The offer comes after finishWriting, so the session is already closed when the main window
    // reopens the port.
    if (reopen) offerReopen(after);
}

void OverviewWindow::finishWriting(std::function<void(bool)> then, bool ok, const QString& extra)
{
    int mismatches = 0;
    // Mismatches are counted over every cell, so one left from an earlier read-back also counts.
    for (const Cell& c : model_.cells()) mismatches += c.state() == CellState::Mismatch ? 1 : 0;
    endSession();
    if (ok) progress_->setValue(progress_->maximum());
    QString text = mismatches ? QStringLiteral("写入完成，%1 项读回不符").arg(mismatches) : QStringLiteral("写入完成，读回一致");
    report(text + extra);
    refresh();
    // The continuation gets true only for a completed write with no mismatch.
    if (then) then(ok && mismatches == 0);
}

// The module talks at its new line settings now: the main window's port
// can follow it, and the table stays the module's.
void OverviewWindow::offerReopen(const protocol::LineSettings& line)
{
    // The parity code is clamped to 0 to 2 before it indexes the names. For example, a code of 5
    // shows the last name.
    static constexpr const char* kParity[] = {"无校验", "奇校验", "偶校验"};
    const std::string question = "模块现按 " + std::to_string(line.baud) + " bit/s、"
                                 + kParity[std::clamp(line.parity, 0, 2)] + "、" + std::to_string(line.stopBits)
                                 + " 位停止位通讯。是否以新设置重新打开串口？";
    // Both callbacks are needed. If either is missing, or the user declines, the port stays as it
    // is.
    if (!context_.confirm || !context_.reopenPort || !context_.confirm(question)) return;
    const auto id = binding_.id();
    // It is recorded whether the table matched the old line, so that after a successful reopen it
    // can be bound to the new line with the same module ID.
    const bool current = !binding_.refusal(lineNow());
    if (!context_.reopenPort(line)) {
        report(QStringLiteral("串口未能按新设置重新打开，请在主窗口中打开"));
        showBinding();
        return;
    }
    if (current && id) binding_.bind(*lineNow(), *id);
    report(QStringLiteral("串口已按新设置重新打开"));
    showBinding();
}

std::optional<profile::Profile> OverviewWindow::readProfileFile(const QString& path)
{
    // Reading and parsing errors are shown here, and the table is left unchanged in both cases.
    const auto read = tools::readProfileBytes(path);
    if (!read) {
        messages_.showMessage(read.error(), MessageIcon::Warning, kUser);
        return std::nullopt;
    }
    const QByteArray& bytes = *read;
    profile::ParsedProfile parsed = profile::parseProfile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed) {
        std::string text = "配置文件有误，未作任何改动: " + path.toStdString();
        // Every parse error is listed, each on its own line, under the file's path.
        for (const profile::ProfileError& e : parsed.error()) text += "\n" + e.text();
        messages_.showMessage(text, MessageIcon::Warning, kUser);
        return std::nullopt;
    }
    return std::move(*parsed);
}

void OverviewWindow::loadProfile()
{
    const QString path = chooseOpen_ ? chooseOpen_() : QString();
    if (path.isEmpty()) return;
    const auto loaded = readProfileFile(path);
    if (!loaded) return;
    // The model takes the profile's values and returns how many differ from the module. The
    // differing count is only reported, not acted on here.
    const int differing = model_.loadProfile(*loaded);
    takeLabels(loaded->labels);
    refresh();
    report(QStringLiteral("已载入 %1: %2 项与模块不同").arg(path).arg(differing));
}

void OverviewWindow::saveProfile()
{
    bool withEdits = true;
    // The question is asked only when edits are pending and a confirm callback exists. Without the
    // callback, edits are saved.
    if (const auto edits = model_.changes(); !edits.empty() && context_.confirm) {
        withEdits = context_.confirm("表格中有 " + std::to_string(edits.size())
                                     + " 项修改尚未写入模块。\n是: 保存修改后的值\n否: 保存模块中的值");
    }
    const QString path = chooseSave_ ? chooseSave_() : QString();
    if (path.isEmpty()) return;
    profile::Profile shown = model_.shownProfile(withEdits);
    // The table's channel labels go into the saved profile along with the values.
    shown.labels = labels_;
    const std::string json = profile::writeProfile(shown);
    QFile file(path);
    // A file that fails to open or a short write gives a message box instead of the status line
    // and monitor entry.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(json.data(), static_cast<qint64>(json.size())) != static_cast<qint64>(json.size())) {
        messages_.showMessage("无法写入文件 " + path.toStdString() + ": " + file.errorString().toStdString(),
                                      MessageIcon::Warning, kUser);
        return;
    }
    report(QStringLiteral("已保存 %1").arg(path));
    const std::string whose = binding_.holdsModule() ? binding_.name() + " 的" : std::string();
    // The monitor entry names the module when the table holds one.
    context_.monitor.AppendMonitor(whose + "模块配置已保存到 " + path.toStdString());
}

void OverviewWindow::readAllThenSave()
{
    // Saving follows only a successful read, by which time the session has ended and the buttons
    // are enabled again.
    readAll([this](bool ok) {
        if (ok) saveProfile();
    });
}

void OverviewWindow::loadThenWrite()
{
    const QString path = chooseOpen_ ? chooseOpen_() : QString();
    if (path.isEmpty()) return;
    const auto loaded = readProfileFile(path);
    if (!loaded) return;
    // The file is chosen and parsed before the read, and the read comes first so the comparison
    // uses the module's current values. The profile is copied into the continuation.
    readAll([this, profile = *loaded, path](bool ok) {
        if (!ok) return;
        const int differing = model_.loadProfile(profile);
        takeLabels(profile.labels);
        refresh();
        if (differing == 0) {
            report(QStringLiteral("模块与配置 %1 一致，无需写入").arg(path));
            return;
        }
        const std::string question = "配置与模块有 " + std::to_string(differing) + " 项不同（已标出）。是否写入模块？";
        // Without a confirm callback, nothing is written. The differences stay marked in the
        // table.
        if (context_.confirm && context_.confirm(question)) writeChanges();
    });
}

void OverviewWindow::cellChanged(QTableWidgetItem* item)
{
    // Changes made by refresh itself are ignored.
    if (refreshing_) return;
    const std::string key = item->data(kKeyRole).toString().toStdString();
    const int channel = item->data(kChannelRole).toInt();
    // An invalid entry is reported. In either case, refresh then shows the model's text in the
    // cell rather than the typed text.
    const auto edited = model_.edit(key, channel, item->text().toStdString());
    if (const auto* invalid = std::get_if<protocol::InvalidInput>(&edited))
        messages_.showMessage(invalid->message, MessageIcon::Warning, "");
    refresh();
}

void OverviewWindow::refresh()
{
    // The flag stops cellChanged from treating the text set below as user edits. It is cleared
    // only after the headers are done.
    refreshing_ = true;
    for (QTableWidget* table : {channelTable_, moduleTable_}) {
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QTableWidgetItem* item = table->item(r, c);
                const std::string key = item->data(kKeyRole).toString().toStdString();
                // The clock cell is not in the model. It shows the last clock read and is always
                // grey.
                if (key == "clock") {
                    item->setText(qs(clockText_));
                    item->setBackground(kReadOnlyColour);
                    continue;
                }
                const Cell* cell = model_.cell(key, item->data(kChannelRole).toInt());
                item->setText(qs(cell->text()));
                QString tip;
                // Cells that cannot be edited are grey unless their state gives them another
                // colour.
                QBrush background = cell->editable() ? QBrush() : QBrush(kReadOnlyColour);
                switch (cell->state()) {
                case CellState::Changed:
                    background = kChangedColour;
                    // A changed cell's tooltip gives the module's value, or says that it is
                    // unknown before any read.
                    tip = cell->module ? QStringLiteral("模块中为 %1").arg(qs(protocol::schema::formatValue(*cell->setting, *cell->module)))
                                       : QStringLiteral("模块中的值未知");
                    break;
                case CellState::Mismatch:
                    background = kMismatchColour;
                    // A mismatch's tooltip shows the written value next to the value read back.
                    tip = QStringLiteral("写入 %1，读回 %2")
                              .arg(qs(protocol::schema::formatValue(*cell->setting, *cell->written)),
                                   qs(protocol::schema::formatValue(*cell->setting, *cell->module)));
                    break;
                case CellState::Unread:
                case CellState::Same: break;
                }
                item->setBackground(background);
                item->setToolTip(tip);
            }
        }
    }
    showHeaders();
    refreshing_ = false;
}

void OverviewWindow::editLabel(int channel)
{
    // Header indexes outside the channel range, or a missing chooser, are ignored.
    if (channel < 0 || channel >= protocol::schema::kChannels || !editLabel_) return;
    auto& label = labels_[static_cast<std::size_t>(channel)];
    const auto edited = editLabel_(channel, label);
    if (!edited) return;
    // The chooser may not enforce lengths, so the limits and the ban on control characters are
    // checked again here.
    if (protocol::labelRefusal(edited->tag, protocol::kMaxTagCharacters) || protocol::labelRefusal(edited->unit, protocol::kMaxUnitCharacters)) {
        messages_.showMessage("标签最多 " + std::to_string(protocol::kMaxTagCharacters) + " 个字符，单位最多 "
                                          + std::to_string(protocol::kMaxUnitCharacters) + " 个字符，不能含控制字符",
                                      MessageIcon::Warning, kUser);
        return;
    }
    label = *edited;
    // The label is marked pending, so keepLabels saves it if a module ID is bound, or keeps it for
    // the next read otherwise.
    labelsPending_ = true;
    keepLabels();
    showHeaders();
}

// A profile's labels replace the table's, channel by channel; a profile
// without them leaves the table's as they are.
void OverviewWindow::takeLabels(const protocol::ChannelLabels& loaded)
{
    // A profile with no label at all leaves the table's labels and the pending flag untouched.
    if (!protocol::anyLabel(loaded)) return;
    labels_ = protocol::withLabels(labels_, loaded);
    labelsPending_ = true;
    // The labels are stored now only if the table matches the current line. Otherwise they wait
    // until a read of the same module and line binds it.
    if (!binding_.refusal(lineNow())) keepLabels();
}

// A new station address written by the table: the module is reached there
// now, and so is the main window's.
void OverviewWindow::followLine(const std::vector<SettingValue>& written)
{
    // Only a written station address at channel 0 matters here. Other line settings leave the
    // binding alone.
    const SettingValue* station = profile::findValue(written, "address", 0);
    if (!station) return;
    // Only the low byte of the written word is taken as the address.
    const int address = station->word & 0xFF;
    binding_.moved(address);
    if (context_.setStationAddress) context_.setStationAddress(address);
}

void OverviewWindow::showProgress(int done, int total, const QString& what)
{
    // The range is never empty: a total of 0 becomes 1, and done is clamped to it. For example,
    // done=3 with total=2 shows 2 of 2.
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::min(done, std::max(total, 1)));
    status_->setText(what);
}

// Progress stays where the work stopped: only work done in full fills the bar.
void OverviewWindow::report(const QString& text)
{
    // Only the status text changes. The progress bar keeps its value.
    status_->setText(text);
}

} // namespace velt::overview
