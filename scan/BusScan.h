#pragma once
// The bus scan, for the window's 总线扫描 and the command's scan alike: every
// port and rate asked for, each on a port of the scan's own, every station
// address asked for. A station that answers the ID read is a find, and so
// is one that refuses it with an exception (it is there); the input types
// of its eight channels are read too when asked. Each address gets one
// request with the short scan timeout and no retry, so a silent address
// costs one timeout. Finds are reported as they come; progress counts
// addresses; cancel() ends it at once. A port lost midway ends its line and
// is reported, the scan goes on with the next.

#include "base/Clock.h"
#include "base/Lifetime.h"
#include "engine/LineTiming.h"
#include "engine/OwnPort.h"
#include "engine/TransactionEngine.h"
#include "protocol/SettingsReader.h"
#include "serial/SerialLibrary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::scan {

struct ScanPlan {
    std::vector<int> ports;  // 1 is COM1
    std::vector<long> bauds;
    std::vector<int> addresses{defaultAddresses()};
    engine::Parity parity = engine::Parity::None;
    int stopBits = 1;
    int timeoutMs = 0;       // 0: engine::scanTimeoutMs of each rate
    int retries = 0;
    bool readInputTypes = true;
    // Ports where the rate means nothing (network lines): scanned once, at
    // the first rate.
    std::vector<int> oneRatePorts;

    bool oneRate(int port) const;
    int total() const;
    static std::vector<int> defaultAddresses();
};

// A range "1-247" or a single address; nullopt for anything else or
// addresses outside 1..247.
std::optional<std::pair<int, int>> parseAddressRange(std::string_view text);

struct ScanHit {
    int port = 0;
    long baud = 0;
    int address = 0;
    std::optional<std::uint16_t> id;     // nullopt: the station refused the ID read
    std::uint8_t refusedWith = 0;        // its exception code then
    std::vector<std::string> inputTypes; // CH1..CH8 in the window's terms; "?" where unread; empty when not asked
};

// A line the scan could not finish.
struct ScanProblem {
    enum class Kind { NotOpened, Lost };
    Kind kind = Kind::NotOpened;
    int port = 0;
    long baud = 0;
    int openCode = 0;      // NotOpened: the port object's open code
    int lostAtAddress = 0; // Lost: the address being asked; it and those after went unasked
    int unasked = 0;       // addresses of the line never asked
};

struct ScanSummary {
    int found = 0;
    bool cancelled = false;
    std::vector<ScanProblem> problems;
};

class BusScan {
public:
    using OnProgress = std::function<void(int done, int total, int port)>;
    using Found = std::function<void(const ScanHit&)>;
    using Done = std::function<void(const ScanSummary&)>;

    BusScan(Clock& clock, serial::SerialLibrary& library, ScanPlan plan);
    ~BusScan();

    void start(OnProgress progress, Found found, Done done);
    void cancel();
    bool running() const { return running_; }
    // Requests sent so far, over every line.
    int requests() const { return requests_; }

private:
    void openNextLine();
    void probeNext();
    void idAnswered(const engine::Outcome& outcome);
    void readTypes();
    void typesAnswered(const engine::Outcome& outcome);
    void reportFind();
    void addressDone();
    void lineLost();
    void finish();
    void closeLine();
    void submit(engine::Request request, void (BusScan::*handler)(const engine::Outcome&));

    Clock& clock_;
    serial::SerialLibrary& library_;
    ScanPlan plan_;
    OnProgress progress_;
    Found found_;
    Done done_;
    ScanSummary summary_;

    std::size_t lineIndex_ = 0; // port * bauds + baud, the next to open
    std::size_t addressIndex_ = 0;
    int doneCount_ = 0;
    int requests_ = 0;
    ScanHit hit_;
    std::unique_ptr<engine::OwnPort> port_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    std::unique_ptr<protocol::schema::BlockMemory> blocks_;
    std::unique_ptr<protocol::schema::SettingsReader> types_;
    std::unique_ptr<Timer> step_; // moves on outside the engine's callbacks
    Connection stepTick_;
    bool running_ = false;
    Lifetime lifetime_; // renewed at the end of a scan: later replies are stale
};

} // namespace velt::scan
