/*
 * Builds the fixed-size main window from the layout table, wires its local buttons and then runs
 * the load, which creates the port object, the request pipeline, the no-reply watch and the port
 * arbiter, and fills the port list with the ports that opened. Controls are never stored but found
 * by object name on each use. The port list is read again when it is about to drop down or after a
 * settled system announcement, but only while no port is open and no scan runs; otherwise
 * portsStale_ defers it to portClosed. Every open, by button or by a tool's reopen, ends in
 * reportOpen, which saves both list indexes. Unload tears things down in a fixed order: tool
 * windows, arbiter, watch, port, detector, pipeline, port object, timers.
 */
#include "frmMain.h"

#include "ui/AppInfo.h"
#include "ui/Fonts.h"
#include "ui/LayoutBuilder.h"
#include "ui/LocalActions.h"
#include "ui/MainWindowLayout.h"
#include "ui/MonitorBox.h"
#include "ui/PortPanel.h"
#include "ui/WindowIcon.h"
#include "ui/WindowPalette.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace velt::ui {
namespace {

// These keys hold list indexes, not a port number or a rate, so restoring reads them back as
// positions in whatever list is shown at that time.
const QString kComPortKey = QStringLiteral("Config/ComPort");
const QString kBaudrateKey = QStringLiteral("Config/Baudrate");

#ifdef Q_OS_LINUX
constexpr bool kOnLinux = true;
#else
constexpr bool kOnLinux = false;
#endif

// The list opens by a click or by its keys (F4, Alt+Up/Down, Space).
bool opensPopup(const QEvent& event)
{
    // Only the left button counts, so a right click on the list does not read the ports again.
    if (event.type() == QEvent::MouseButtonPress) return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
    if (event.type() != QEvent::KeyPress) return false;
    const auto& key = static_cast<const QKeyEvent&>(event);
    const bool alt = key.modifiers() & Qt::AltModifier;
    // F4 and Space count with any modifiers; only the arrow keys need Alt.
    return key.key() == Qt::Key_F4 || key.key() == Qt::Key_Space
           || (alt && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down));
}

std::optional<std::string> savedValue(const QSettings& settings, const QString& key)
{
    // An absent key is kept apart from any stored text; the restore functions then fall back to -1
    // for the port and 0 for the rate.
    if (!settings.contains(key)) return std::nullopt;
    return settings.value(key).toString().toStdString();
}

} // namespace

// CustomizeWindowHint drops the default title-bar buttons, so only the system menu and the close
// button come back; there is no minimize or maximize.
frmMain::frmMain(Clock& clock, serial::SerialLibrary& library, MessageSink& messages, QSettings& settings,
                 PortCatalog ports, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      clock_(clock), library_(library), messages_(messages), settings_(settings), ports_(std::move(ports)),
      timerPCComm_(clock.createTimer()), Timer1_(clock.createTimer()), portSettle_(clock.createTimer())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf8(kProgramTitle) + QLatin1Char(' ') + QString::fromUtf8(kMakerUrl));
    setWindowIcon(makeWindowIcon());
    // The QWidget base already exists with the desktop palette, hence the overload that also gives
    // this window the light palette.
    holdLightPalette(*this);
    registerFontSubstitutes();
    setFont(layoutFont(kDefaultFontPt));

    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("clientArea"));
    clientArea_->setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    // Creates the named controls that list(), button() and control() later look up; every lookup
    // below depends on this having run.
    buildLayout(*clientArea_, mainWindowLayout());
    buildMenuBar();
    // The window takes exactly the menu bar and the client area, and the
    // operator cannot resize it.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    frame->setMenuBar(menuBar_);
    frame->addWidget(clientArea_);
    // Forces the layout now so that rect() below already has the final fixed size used for
    // centring.
    frame->activate();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres on the primary screen's available area; with no screen, Qt's default position
        // stays.
        move(screen->availableGeometry().center() - rect().center());
    }

    // Looked up before Form_Load, which hands the monitor to the pipeline and the no-reply watch.
    txtMonitor_ = findChild<MonitorBox*>(QStringLiteral("txtMonitor"));

    Timer1_->setInterval(windowrequests::RequestPipeline::kSettleMs);
    Timer1_->setEnabled(false);
    portSettle_->setInterval(kPortSettleMs);
    portSettle_->setEnabled(false);
    // The tick stops the timer first, so each start reads the list once, however many
    // announcements restarted it.
    onPortSettle_ = portSettle_->Tick.subscribe([this] {
        portSettle_->stop();
        refreshPortList();
    });

    connect(button("Command23"), &QPushButton::clicked, this, [this] { txtMonitor_->clearToSpace(); });
    connect(button("Command24"), &QPushButton::clicked, this, [this] { apply(protocol::FieldUpdate::setText("Fullset", kFullsetResetText)); });
    connect(button("Command26"), &QPushButton::clicked, this, [this] { apply(protocol::FieldUpdate::setText("ERRoutdata", kErrOutResetText)); });
    connect(button("Command61"), &QPushButton::clicked, this, [this] { nowToDateFields(); });
    QComboBox* bt = list("bt");
    // The rate is guarded on each index change and again when the list loses focus (see
    // eventFilter).
    connect(bt, &QComboBox::currentIndexChanged, this, [this] { guardModuleBaud(); });
    // The filters catch focus loss on bt and the presses that drop down ComboPort.
    bt->installEventFilter(this);
    list("ComboPort")->installEventFilter(this);
    connect(button("cmdOpenPort"), &QPushButton::clicked, this, [this] { cmdOpenPort_Click(); });
    connect(button("cmdClosePort"), &QPushButton::clicked, this, [this] { cmdClosePort_Click(); });
    connect(button("Command1"), &QPushButton::clicked, this, [this] { runAutoFind(); });
    // The press handlers check requests_, which Form_Load creates next.
    connectRequestButtons();

    // Must stay last: the load selects list entries and writes to the monitor, so it needs the
    // built layout and txtMonitor_.
    Form_Load();
}

frmMain::~frmMain()
{
    // Returns at once when closeEvent already unloaded, since oComm_ is null by then.
    Form_Unload();
}

void frmMain::Form_Load()
{
    oAC_ = autofind::cAutoComm::create(clock_); // idle until Auto-find replaces it
    oComm_ = std::make_unique<serial::cComm>(library_, clock_);
    onPortLost_ = oComm_->OnPortLost.subscribe([this] { oComm_OnPortLost(); });
    // The pipeline is built on oComm_, Timer1 and the monitor; unload resets it before the port
    // object goes.
    pipeline_ = std::make_unique<windowrequests::RequestPipeline>(*oComm_, *Timer1_, *txtMonitor_, messages_);
    pipeline_->AllowMonitor = true;
    noReply_ = std::make_unique<windowrequests::NoReplyWatch>(*oComm_, clock_, *txtMonitor_);
    // A tool that takes the port reads the line itself; a reply to the
    // window's last request would be its stale input.
    onPortTaken_ = portUse_.Taken.subscribe([this] { noReply_->cancel(); });
    // Tools take the port object through portUse_ from here on; unload lends nullptr before the
    // port closes.
    portUse_.lend(oComm_.get());
    onPortReopened_ = portUse_.Reopened.subscribe([this](const serial::PortReopened& r) { portReopened(r); });
    // After pipeline_ exists, since it sets the pipeline's decoder.
    loadRequestButtons();

    // First entries: one stop bit and no parity, the same mapping reopenPort uses.
    list("StopBit")->setCurrentIndex(0);
    list("Parity")->setCurrentIndex(0);
    list("CHx")->setCurrentIndex(0);
    oComm_->InitObject(*timerPCComm_);
    // No port is open yet, so the port list and open button are enabled and close is disabled.
    SetButtonState();

    std::vector<std::int32_t> ports;
    // Only the first count entries are openable ports; reportRefusedDevices takes the vector's
    // size as the highest port number it checks.
    const std::int32_t count = oComm_->GetComPortList(ports);
    const auto refused = reportRefusedDevices(ports, count);
    // With no openable port a box names the refused devices, and ComboPort is left as the layout
    // made it.
    if (count == 0) {
        messages_.showMessage(noPortMessage(refused, kOnLinux), MessageIcon::Information, "警告");
    } else {
        // A saved index must fall inside the list: saved "1" with two ports selects the second;
        // saved "3" gives -1, no selection.
        fillPortList(ports, count, restoredPortIndex(savedValue(settings_, kComPortKey), count));
    }

    QComboBox* combt = list("Combt");
    // Checked against the rate list's own count; a saved index past its end falls back to the
    // first entry, 0.
    combt->setCurrentIndex(restoredBaudIndex(savedValue(settings_, kBaudrateKey), combt->count()));
}

void frmMain::fillPortList(const std::vector<std::int32_t>& ports, std::int32_t count, int selected)
{
    QComboBox* comboPort = list("ComboPort");
    // Cleared first, so the tooltips set by index below line up with the new entries.
    comboPort->clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const int port = ports[static_cast<std::size_t>(i)];
        comboPort->addItem(QString::fromStdString(portEntryText(port)));
        // The catalog's tooltip wins; otherwise the device path, and an empty one leaves the entry
        // without a tooltip.
        const std::string tip = ports_.tooltip ? ports_.tooltip(port) : describe(port);
        if (!tip.empty()) comboPort->setItemData(i, QString::fromStdString(tip), Qt::ToolTipRole);
    }
    // With -1 no entry is chosen, so the open button finds no port number in the empty text and
    // does nothing.
    comboPort->setCurrentIndex(selected);
}

// Devices the user may not open are left out of the list, as ports that
// cannot be opened are; one line names them with the way in.
std::vector<std::string> frmMain::reportRefusedDevices(const std::vector<std::int32_t>& ports, std::int32_t count)
{
    std::vector<std::string> refused;
    std::vector<std::string> fresh;
    const auto listed = ports.begin() + count;
    // Port numbers run from 1 to the vector's size: with size 4, count 1 and ports[0] = 3, ports
    // 1, 2 and 4 are checked.
    for (int n = 1; n <= static_cast<int>(ports.size()); ++n) {
        // Skips listed ports and any port whose last open error was not a permission refusal.
        if (std::find(ports.begin(), listed, n) != listed || !library_.lastErrorIsPermission(n)) continue;
        const std::string device = describe(n);
        // A port with no known device is named by its entry text, e.g. COM2.
        const std::string name = device.empty() ? portEntryText(n) : device;
        refused.push_back(name);
        // refusedReported_ is keyed by device, so the monitor names a device once per session,
        // while the returned list, used for the no-port box, holds every refusal.
        if (refusedReported_.insert(device).second) fresh.push_back(name);
    }
    // An empty fresh list gives an empty line and nothing is written, so a reread with no new
    // refusals stays silent.
    const std::string line = permissionSkippedLine(fresh, kOnLinux);
    if (!line.empty()) txtMonitor_->AppendMonitor(line);
    return refused;
}

void frmMain::systemPortsChanged()
{
    // Announcements before load or after unload are ignored; loaded() is false then.
    if (!loaded()) return;
    portSettle_->stop(); // a burst of announcements settles once
    portSettle_->start();
}

void frmMain::refreshPortList()
{
    // An open port or a running scan keeps its list; the flag makes portClosed read it on the next
    // close.
    if (!loaded() || oComm_->PortOpen() || autoFindRunning()) {
        portsStale_ = true;
        return;
    }
    portsStale_ = false;
    // The catalog reads the system first, so GetComPortList below sees devices that came or went.
    if (ports_.reread) ports_.reread();
    QComboBox* comboPort = list("ComboPort");
    // Kept by number, not by index: COM5 at index 2 stays chosen at index 1 after COM2 goes.
    const auto chosen = portOfEntry(comboPort->currentText().toStdString());
    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm_->GetComPortList(ports);
    // The refusal list is not used here: on a reread refusals reach the monitor only, not a box.
    reportRefusedDevices(ports, count);
    int selected = -1;
    // No chosen port, or one no longer listed, leaves -1 and no selection.
    for (std::int32_t i = 0; chosen && i < count; ++i) {
        if (ports[static_cast<std::size_t>(i)] == *chosen) selected = i;
    }
    fillPortList(ports, count, selected);
}

// Closed by the operator or by a lost device: a change announced while the
// port was open is taken in now.
void frmMain::portClosed()
{
    SetButtonState();
    // Auto-find comes back here, after reportOpen disabled it.
    button("Command1")->setEnabled(true);
    // Only a change announced while the port was busy causes a reread here.
    if (portsStale_) refreshPortList();
}

void frmMain::Form_Unload()
{
    // closeEvent and the destructor both unload; the first call leaves oComm_ null, so the second
    // does nothing.
    if (!oComm_) return;
    // Windows beside this one (tools, help) go with it; a tool reports what
    // it leaves undone before the port goes.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow()) w->close();
    }
    // The tool holding the port is stopped before the arbiter's signals are cut and its port
    // object withdrawn.
    portUse_.stopUser();
    onPortTaken_.disconnect();
    onPortReopened_.disconnect();
    portUse_.lend(nullptr);
    // The watch was built on the port object, so it goes before the port closes.
    noReply_.reset();
    oComm_->CloseComm();
    // The detector first: it borrows the port object and Timer1.
    oAC_.reset();
    // The detector's event connections go with it.
    oACEvents_.clear();
    // The request buttons were built on the pipeline, so they go before it.
    requests_.reset();
    pipeline_.reset();
    onPortLost_.disconnect();
    oComm_.reset(); // stops its poll timer
    // The timers are owned by the window and stop last, after everything that used them.
    Timer1_->stop();
    portSettle_->stop();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void frmMain::cmdOpenPort_Click()
{
    // A tool holding the port blocks the open, and portFree shows why.
    if (!portFree()) return;
    QComboBox* comboPort = list("ComboPort");
    QComboBox* combt = list("Combt");
    const auto port = portOfEntry(comboPort->currentText().toStdString());
    // An empty or foreign entry text opens nothing.
    if (!port) return;
    bool numeric = false;
    // The rate list's text is the baud itself; non-numeric text stops here without a message.
    const std::int32_t baud = combt->currentText().toInt(&numeric);
    if (!numeric) return;

    // Stop bits and parity go as list indexes, 0 being the first entry of each.
    const std::int32_t code = oComm_->OpenComm(*port, baud, list("StopBit")->currentIndex(), list("Parity")->currentIndex());
    reportOpen(*port, baud, code);
}

void frmMain::reportOpen(int port, std::int32_t baud, std::int32_t code)
{
    if (code != serial::cComm::OpenOk) {
        serial::OpenFailure failure;
        failure.port = port;
        failure.device = describe(port);
        failure.openCode = code;
        failure.baud = baud;
        // The library is asked for the last error of this port right after the open, while it
        // still describes this attempt.
        failure.reason = library_.lastError(port);
        failure.permissionDenied = library_.lastErrorIsPermission(port);
        failure.holder = library_.lastErrorHolder(port);
        txtMonitor_->AppendMonitor(openFailureLine(failure, kOnLinux));
    } else if (const std::string note = networkPortLine(port, describe(port)); !note.empty()) {
        txtMonitor_->AppendMonitor(note);
    }
    SetButtonState();
    // Saved whether or not the open succeeded, so a failed choice is still restored at the next
    // load.
    settings_.setValue(kComPortKey, QString::number(list("ComboPort")->currentIndex()));
    settings_.setValue(kBaudrateKey, QString::number(list("Combt")->currentIndex()));
    button("Command1")->setEnabled(false);
}

void frmMain::cmdClosePort_Click()
{
    // Stops any tool and cancels the reply watch before closing, the same steps the lost-port path
    // takes.
    portUse_.stopUser();
    noReply_->cancel();
    oComm_->CloseComm();
    portClosed();
}

// The device went away under an open port; the port object has closed it.
// During a scan the detector owns the port and reports its own timeouts.
void frmMain::oComm_OnPortLost()
{
    if (autoFindRunning()) return;
    portUse_.stopUser();
    noReply_->cancel();
    // PortNo still names the port the object closed; describe may give "", which portLostLine
    // accepts.
    txtMonitor_->AppendMonitor(portLostLine(oComm_->PortNo(), describe(oComm_->PortNo())));
    portsStale_ = true; // the device has gone from the system's list
    portClosed();
}

bool frmMain::portFree()
{
    if (!portUse_.busy()) return true;
    // An empty title, which QtMessageSink replaces with the owner window's title.
    messages_.showMessage(serial::portBusyText(portUse_.user()), MessageIcon::Information, "");
    return false;
}

std::vector<int> frmMain::listedPorts() const
{
    std::vector<int> out;
    const QComboBox* comboPort = list("ComboPort");
    for (int i = 0; i < comboPort->count(); ++i) {
        // Entries that are not COMn are skipped, so the result can be shorter than the list.
        if (const auto port = portOfEntry(comboPort->itemText(i).toStdString())) out.push_back(*port);
    }
    return out;
}

void frmMain::selectConnection(int port, long baud, int address)
{
    QComboBox* comboPort = list("ComboPort");
    // Matched by exact entry text: port 3 looks for COM3.
    const int portEntry = comboPort->findText(QString::fromStdString(portEntryText(port)));
    if (portEntry >= 0) comboPort->setCurrentIndex(portEntry);
    QComboBox* combt = list("Combt");
    const int baudEntry = combt->findText(QString::number(baud));
    if (baudEntry >= 0) combt->setCurrentIndex(baudEntry);
    // The address is written even when the port or the rate was not found.
    apply(protocol::FieldUpdate::setText("Slaveaddr", std::to_string(address)));
}

bool frmMain::reopenPort(long baud, int parity, int stopBits)
{
    QComboBox* combt = list("Combt");
    const int entry = combt->findText(QString::number(baud));
    // Rejects before touching the port: an unlisted rate or a parity outside 0..2 returns false
    // with the port as it was.
    if (entry < 0 || parity < 0 || parity > 2) return false;
    // Closing goes through the button path, so tools stop and portClosed runs.
    if (oComm_->PortOpen()) cmdClosePort_Click();
    combt->setCurrentIndex(entry);
    list("Parity")->setCurrentIndex(parity);
    // Any stopBits other than 2 selects the first entry, one stop bit.
    list("StopBit")->setCurrentIndex(stopBits == 2 ? 1 : 0);
    cmdOpenPort_Click();
    // The open path can still refuse (busy port, bad entry, failed open), so the port object is
    // asked.
    return oComm_->PortOpen();
}

// The port stayed with its holder throughout: nothing here stops or
// takes it, the lists only follow.
void frmMain::portReopened(const serial::PortReopened& reopened)
{
    const protocol::LineSettings& line = reopened.line;
    QComboBox* combt = list("Combt");
    // An unlisted rate leaves the rate list as it was, while parity and stop bits are set
    // directly.
    if (const int entry = combt->findText(QString::number(line.baud)); entry >= 0) combt->setCurrentIndex(entry);
    list("Parity")->setCurrentIndex(line.parity);
    list("StopBit")->setCurrentIndex(line.stopBits == 2 ? 1 : 0);
    // Reported as an open by the button would be, which also saves the indexes and disables
    // Auto-find.
    reportOpen(oComm_->PortNo(), static_cast<std::int32_t>(line.baud), reopened.openCode);
}

std::string frmMain::describe(int port) const
{
    // Without a device function no port has a device.
    return ports_.device ? ports_.device(port) : std::string();
}

void frmMain::SetButtonState()
{
    // A null port object (before load or during unload) counts as closed.
    const bool open = oComm_ && oComm_->PortOpen();
    list("ComboPort")->setEnabled(!open);
    button("cmdOpenPort")->setEnabled(!open);
    button("cmdClosePort")->setEnabled(open);
}

void frmMain::guardModuleBaud()
{
    QComboBox* bt = list("bt");
    const int guarded = protocol::guardModuleBaudIndex(bt->currentIndex());
    // Set only on a change: the setCurrentIndex re-enters through currentIndexChanged, finds the
    // index allowed and stops there.
    if (guarded != bt->currentIndex()) bt->setCurrentIndex(guarded);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == list("bt")) guardModuleBaud();
    // Keeps the Auto-find menu entry in step with Command1 whenever Command1's enabled state
    // changes; menuBar_ is checked because the entry lives in it.
    if (event->type() == QEvent::EnabledChange && watched == button("Command1") && menuBar_) {
        menuAction(MenuCommand::AutoFind)->setEnabled(button("Command1")->isEnabled());
    }
    // Read again just before the list drops down, so it shows the current ports; refreshPortList
    // declines while the port is open or a scan runs.
    if (watched == list("ComboPort") && opensPopup(*event)) refreshPortList();
    // Nothing is consumed: the base returns false, so the list still opens and the keys still act.
    return QWidget::eventFilter(watched, event);
}

void frmMain::nowToDateFields()
{
    // One reading of the clock, so that the six fields name one instant.
    const auto fields = dateFieldsOf(clock_.localNow());
    // Index 0..5 gives the names date1 to date6.
    for (std::size_t i = 0; i < fields.size(); ++i) apply(protocol::FieldUpdate::setText("date" + std::to_string(i + 1), fields[i]));
}

QWidget* frmMain::control(const std::string& name) const
{
    // Looks through all descendants by object name; null when none matches.
    return findChild<QWidget*>(QString::fromStdString(name));
}

QComboBox* frmMain::list(const char* name) const
{
    return findChild<QComboBox*>(QString::fromUtf8(name));
}

QPushButton* frmMain::button(const std::string& name) const
{
    return findChild<QPushButton*>(QString::fromStdString(name));
}

std::string frmMain::text(const std::string& name) const
{
    const QWidget* w = control(name);
    if (const auto* box = qobject_cast<const QLineEdit*>(w)) return box->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text().toStdString();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText().toStdString();
    // Other widget kinds, or no control of that name, give an empty text.
    return {};
}

int frmMain::selection(const std::string& name) const
{
    const auto* combo = qobject_cast<const QComboBox*>(control(name));
    // -1 both for no selection and for a name that is not a list.
    return combo ? combo->currentIndex() : -1;
}

bool frmMain::apply(const protocol::FieldUpdate& update)
{
    QWidget* w = control(update.control);
    if (update.kind == protocol::FieldUpdate::Kind::Selection) {
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!combo) return false;
        // An out-of-range index clears the selection rather than being rejected, and still returns
        // true.
        combo->setCurrentIndex(update.index >= 0 && update.index < combo->count() ? update.index : -1);
        return true;
    }
    const QString text = QString::fromStdString(update.text);
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        box->setText(text);
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        return true;
    }
    // A control of another kind, or no control of that name, gives false.
    return false;
}

} // namespace velt::ui
