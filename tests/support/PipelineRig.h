#pragma once
// The request spine on virtual time: a recording serial library, the port
// object with its poll timer, Timer1 and the pipeline logging into a
// recorder. Test fixtures derive from it.

#include "base/VirtualClock.h"
#include "windowrequests/RequestPipeline.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/Recorders.h"

#include <memory>

namespace velt::test {

struct PipelineRig {
    PipelineRig()
    {
        Timer1->setInterval(windowrequests::RequestPipeline::kSettleMs);
        comm.InitObject(*pollTimer);
        pipeline.AllowMonitor = true;
    }

    VirtualClock clock;
    FakeSerialLibrary lib;
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    std::unique_ptr<Timer> Timer1 = clock.createTimer();
    serial::cComm comm{lib, clock};
    RecordingMonitor monitor;
    RecordingMessageSink messages;
    windowrequests::RequestPipeline pipeline{comm, *Timer1, monitor, messages};
};

} // namespace velt::test
