#pragma once
// The main window: the layout table's controls, the window's own small
// actions, the port panel, and the request pipeline over the window's port
// object. Constructing the window is its load: the port object is made, the
// openable ports listed and the last choice restored before it is shown.
// Closing it (or destroying it) is its unload.
//
// The read, set and action buttons and Auto-find are wired in their own
// files (RequestWiring.cpp, AutoFindCommand.cpp), the menu bar in
// MenuWiring.cpp. The menu bar stands above the client area, which holds
// the laid-out controls; the window is as much taller as the menu bar.

#include "autodetect/cAutoComm.h"
#include "base/Clock.h"
#include "base/Event.h"
#include "base/MessageSink.h"
#include "protocol/Form.h"
#include "windowrequests/NoReplyWatch.h"
#include "windowrequests/RequestButtons.h"
#include "windowrequests/RequestPipeline.h"
#include "serial/PortArbiter.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"
#include "ui/MainMenu.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class QAction;
class QComboBox;
class QMenuBar;
class QPushButton;
class QSettings;

namespace velt::ui {

class MonitorBox;

// What the window knows of the system's ports beyond their numbers.
struct PortCatalog {
    PortCatalog() = default;
    // The device alone, for tests and simple callers.
    template <class F>
        requires std::is_invocable_r_v<std::string, F, int>
    PortCatalog(F device) : device(std::move(device)) {}

    // The device behind a port number, e.g. "/dev/ttyUSB0" (open-failure
    // and lost-port lines).
    std::function<std::string(int port)> device;
    // The port list entry's tooltip; the device when unset.
    std::function<std::string(int port)> tooltip;
    // Reads the system's ports again (numbers already given stay).
    std::function<void()> reread;
};

class frmMain : public QWidget, public protocol::FormValues {
    Q_OBJECT
public:
    // Time the system's device files take to settle after an announcement
    // (the node first, then its group and links).
    static constexpr int kPortSettleMs = 500;

    frmMain(Clock& clock, serial::SerialLibrary& library, MessageSink& messages, QSettings& settings,
            PortCatalog ports, QWidget* parent = nullptr);
    ~frmMain() override;

    // FormValues: read controls by name.
    std::string text(const std::string& control) const override;
    int selection(const std::string& control) const override;
    // Writes a text box or label, or selects a list entry; false when no
    // control of that name can take the update.
    bool apply(const protocol::FieldUpdate& update);

    // Valid from load to unload.
    windowrequests::RequestPipeline& pipeline() { return *pipeline_; }
    serial::cComm& oComm() { return *oComm_; }
    Timer& Timer1() { return *Timer1_; }
    Timer& timerPCComm() { return *timerPCComm_; }
    MonitorBox& txtMonitor() { return *txtMonitor_; }
    QPushButton* button(const std::string& name) const;
    bool loaded() const { return oComm_ != nullptr; }
    // Tool windows take the port here; the window's own requests, the open
    // button and Auto-find stand back while one holds it.
    serial::PortArbiter& portUse() { return portUse_; }
    MessageSink& messages() { return messages_; }
    Clock& clock() { return clock_; }
    serial::SerialLibrary& library() { return library_; }
    QSettings& settings() { return settings_; }
    // Port numbers of the port list, in its order.
    std::vector<int> listedPorts() const;
    // Selects the port and rate in the port panel and types the station
    // address, ready for the open button; an unlisted port or rate leaves
    // its list as it was.
    void selectConnection(int port, long baud, int address);
    // The device behind a port number, as the port map has it; "" when none.
    std::string describe(int port) const;
    // Closes the open port and opens it again at these settings (parity 0
    // none, 1 odd, 2 even; 1 or 2 stop bits), as the user would with the
    // lists and buttons; true when it is open again.
    bool reopenPort(long baud, int parity, int stopBits);

    // The laid-out controls' parent, 703 x 777 pixels at 96 dpi.
    QWidget* clientArea() const { return clientArea_; }
    QMenuBar* menuBar() const { return menuBar_; }
    QAction* menuAction(MenuCommand command) const;
    // Runs handler when the entry is chosen, and enables the entry; an
    // empty handler disables it again.
    void setMenuHandler(MenuCommand command, std::function<void()> handler);

    void SetButtonState();

    // The system announced a device change: the port list is read again
    // once things settle, and not while the port is open or a scan runs
    // (then at the next close).
    void systemPortsChanged();
    // Reads the ports again and lists those that open, keeping the chosen
    // port by number.
    void refreshPortList();

    // Auto-find, as a click on the hidden Command1 runs it. Does nothing and
    // returns false while that button is disabled (the port is open, or a
    // scan runs), so a caller cannot do what the button would refuse.
    bool runAutoFind();
    bool autoFindRunning() const;
    // The current auto-detector; empty once a scan has ended.
    const std::shared_ptr<autofind::cAutoComm>& oAC() const { return oAC_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void cmdOpenPort_Click();
    // What the open button says of an open, whoever opened the port.
    void reportOpen(int port, std::int32_t baud, std::int32_t code);
    void cmdClosePort_Click();
    // A tool holding the port moved it to other line settings: shown here.
    void portReopened(const serial::PortReopened& reopened);
    void oComm_OnPortLost();
    void connectRequestButtons();
    void pressRequestButton(const std::string& name);
    // False, with a message, while a tool holds the port.
    bool portFree();
    void buildMenuBar();
    void showAbout();
    void loadRequestButtons();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_RecvData(const autofind::cAutoComm& detector, const protocol::Bytes& outData, bool& isContinue);
    void oAC_AllOK();
    void fillPortList(const std::vector<std::int32_t>& ports, std::int32_t count, int selected);
    // The devices left out for lack of permission; the new ones are named
    // in the monitor.
    std::vector<std::string> reportRefusedDevices(const std::vector<std::int32_t>& ports, std::int32_t count);
    void portClosed();
    void guardModuleBaud();
    void nowToDateFields();
    QWidget* control(const std::string& name) const;
    QComboBox* list(const char* name) const;

    Clock& clock_;
    serial::SerialLibrary& library_;
    MessageSink& messages_;
    QSettings& settings_;
    PortCatalog ports_;
    MonitorBox* txtMonitor_ = nullptr;
    QWidget* clientArea_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::map<MenuCommand, std::function<void()>> menuHandlers_;
    std::set<std::string> refusedReported_; // devices named once per session
    bool portsStale_ = false;

    // Declared before oComm_: the port object stops its poll timer when it
    // ends, so the timer must outlive it.
    std::unique_ptr<Timer> timerPCComm_;
    std::unique_ptr<Timer> Timer1_;
    std::unique_ptr<Timer> portSettle_;
    Connection onPortSettle_;
    std::unique_ptr<serial::cComm> oComm_;
    Connection onPortLost_;
    // Released before oComm_ at unload; a detector holds itself while one of
    // its handlers runs, so oAC_ may be cleared from inside its events.
    std::shared_ptr<autofind::cAutoComm> oAC_;
    std::vector<Connection> oACEvents_;
    std::unique_ptr<windowrequests::RequestPipeline> pipeline_;
    std::unique_ptr<windowrequests::NoReplyWatch> noReply_;
    serial::PortArbiter portUse_;
    Connection onPortTaken_;
    Connection onPortReopened_;
    std::unique_ptr<windowrequests::RequestButtons> requests_;
};

} // namespace velt::ui
