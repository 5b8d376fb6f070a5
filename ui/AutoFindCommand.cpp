// Auto-find on frmMain: the hidden Command1 lends the window's port object
// and Timer1 to a fresh detector, logs its progress and selects the port and
// rate a module answered at, ready for the open button.

#include "frmMain.h"

#include "autodetect/AutoFind.h"
#include "protocol/NetworkLine.h"
#include "ui/MonitorBox.h"

#include <QComboBox>
#include <QPushButton>

namespace velt::ui {
namespace {

std::vector<std::string> entriesOf(const QComboBox& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) out.push_back(list.itemText(i).toStdString());
    return out;
}

} // namespace

bool frmMain::runAutoFind()
{
    QPushButton* command1 = button("Command1");
    if (!loaded() || !command1->isEnabled()) return false;
    if (!portFree()) return false;
    // The scan goes over the ports present now, adapters plugged in late too.
    refreshPortList();

    apply(protocol::FieldUpdate::select("bt", 0));
    apply(protocol::FieldUpdate::setText("fhGPRSaddr", " "));
    command1->setEnabled(false);
    pipeline_->PendingRequest = windowrequests::RequestPipeline::kAutoFindOwnsPort;

    oAC_ = autofind::cAutoComm::create(clock_);
    autofind::cAutoComm& detector = *oAC_;
    oACEvents_.clear();
    // The handlers take the detector from the event itself: it is alive
    // while it raises one, even after the window has let go of it.
    oACEvents_.push_back(detector.StartDetect.subscribe(
        [this](std::int32_t port, std::int32_t rate) { oAC_StartDetect(port, rate); }));
    oACEvents_.push_back(detector.EndDetect.subscribe(
        [this](std::int32_t port, std::int32_t rate, bool isOK) { oAC_EndDetect(port, rate, isOK); }));
    oACEvents_.push_back(detector.RecvData.subscribe(
        [this, &detector](const protocol::Bytes& data, bool& isContinue) { oAC_RecvData(detector, data, isContinue); }));
    oACEvents_.push_back(detector.AllOK.subscribe([this] { oAC_AllOK(); }));

    // Subscribes to Timer1 after the pipeline did at load, so the window's
    // tick handler (which stops the timer) runs before the detector's.
    detector.InitComm(*oComm_, *Timer1_, autofind::ProbeFrame());
    detector.setOneProbePorts([this](std::int32_t port) { return protocol::net::looksLikeNetworkLine(describe(port)); });
    detector.StartAutoDetect();
    return true;
}

bool frmMain::autoFindRunning() const
{
    // The idle detector made at load never started; a scan's detector is
    // released when it ends.
    return oAC_ && oAC_->DetectState() != autofind::cAutoComm::DetectStep::Idle;
}

void frmMain::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate)
{
    txtMonitor_->AppendMonitor(autofind::StartDetectLine(CurCommPort, CurBaudrate));
}

void frmMain::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK)
{
    txtMonitor_->AppendMonitor(autofind::EndDetectLine(CurCommPort, CurBaudrate, isOK));
}

void frmMain::oAC_RecvData(const autofind::cAutoComm& detector, const protocol::Bytes& outData, bool& isContinue)
{
    txtMonitor_->AppendMonitor(autofind::RecvDataLine(outData));
    isContinue = false;
    // By number, not position: the list holds only the ports that opened at load.
    QComboBox* comboPort = list("ComboPort");
    if (const auto entry = autofind::FoundPortEntry(entriesOf(*comboPort), detector.ComPort()))
        comboPort->setCurrentIndex(*entry);
    QComboBox* combt = list("Combt");
    if (const auto entry = autofind::FoundBaudEntry(entriesOf(*combt), detector.Baudrate()))
        combt->setCurrentIndex(*entry);
}

void frmMain::oAC_AllOK()
{
    txtMonitor_->AppendMonitor(autofind::AllOKLine());
    oAC_.reset(); // the detector lives on until its tick handler returns
    // The scan leaves its own step (10 ms after a scan that found nothing);
    // replies then settle as before, so a reply in bursts is taken whole.
    Timer1_->setInterval(windowrequests::RequestPipeline::kSettleMs);
    button("Command1")->setEnabled(true);
    if (portsStale_ && !oComm_->PortOpen()) refreshPortList(); // announced during the scan
}

} // namespace velt::ui
