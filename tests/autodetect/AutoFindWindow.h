#pragma once
// The main window's side of Auto-find, cut down to what these tests need:
// its own Timer1 and OnComm handlers (the request pipeline, subscribed at
// load, so before any detector), and the command and event handlers that
// log each event, pick the found entries and drop the detector in AllOK.

#include "autodetect/AutoFind.h"
#include "autodetect/cAutoComm.h"
#include "pipeline/RequestPipeline.h"
#include "support/Recorders.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::test {

// The window's line baud-rate list.
inline const std::vector<std::string> kCombtEntries{"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                                    "19200", "38400", "43000", "56000", "57600", "115200"};

class AutoFindWindow {
public:
    AutoFindWindow(Clock& clock, cComm& oComm, Timer& Timer1, std::vector<std::string> comboPort)
        : clock_(clock), oComm_(oComm), Timer1_(Timer1), pipeline(oComm, Timer1, monitor, messages),
          ComboPort(std::move(comboPort))
    {
    }

    void Command1_Click()
    {
        Command1Enabled = false;
        pipeline.PendingRequest = RequestPipeline::kAutoFindOwnsPort;
        oAC = cAutoComm::create(clock_);
        detector = oAC;
        subs_.clear();
        subs_.push_back(oAC->StartDetect.subscribe([this](std::int32_t p, std::int32_t r) {
            monitor.AppendMonitor(autofind::StartDetectLine(p, r));
        }));
        subs_.push_back(oAC->EndDetect.subscribe([this](std::int32_t p, std::int32_t r, bool ok) {
            monitor.AppendMonitor(autofind::EndDetectLine(p, r, ok));
        }));
        subs_.push_back(oAC->RecvData.subscribe([this](const Bytes& data, bool& isContinue) {
            monitor.AppendMonitor(autofind::RecvDataLine(data));
            isContinue = false;
            if (auto i = autofind::FoundPortEntry(ComboPort, oAC->ComPort())) ComboPortSel = *i;
            if (auto i = autofind::FoundBaudEntry(kCombtEntries, oAC->Baudrate())) CombtSel = *i;
        }));
        subs_.push_back(oAC->AllOK.subscribe([this] {
            monitor.AppendMonitor(autofind::AllOKLine());
            oAC.reset();
            Command1Enabled = true;
        }));
        oAC->InitComm(oComm_, Timer1_, autofind::ProbeFrame());
        oAC->StartAutoDetect();
    }

private:
    Clock& clock_;
    cComm& oComm_;
    Timer& Timer1_;

public:
    RecordingMonitor monitor;
    RecordingMessageSink messages;
    RequestPipeline pipeline;
    std::vector<std::string> ComboPort;
    std::optional<int> ComboPortSel;
    std::optional<int> CombtSel;
    bool Command1Enabled = true;
    std::shared_ptr<cAutoComm> oAC;
    std::weak_ptr<cAutoComm> detector; // the last one made, to see it die

private:
    std::vector<Connection> subs_;
};

} // namespace velt::test
