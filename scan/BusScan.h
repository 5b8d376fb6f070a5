#pragma once
// 总线扫描 as an asynchronous job: every port and rate asked for, each on a
// port of the scan's own, every station address of a range; a station that
// answers the ID read is a find, and the input types of its eight channels
// are read too. Progress counts addresses; cancel() ends it at once.

#include "base/Clock.h"
#include "engine/LineTiming.h"
#include "engine/OwnPort.h"
#include "engine/TransactionEngine.h"
#include "profile/SettingsReader.h"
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
    int firstAddress = 1;
    int lastAddress = 247;
    engine::Parity parity = engine::Parity::None;
    int stopBits = 1;

    int addressCount() const { return lastAddress >= firstAddress ? lastAddress - firstAddress + 1 : 0; }
    int total() const { return static_cast<int>(ports.size() * bauds.size()) * addressCount(); }
};

// A range "1-247" or a single address; nullopt for anything else or
// addresses outside 1..247.
std::optional<std::pair<int, int>> parseAddressRange(std::string_view text);

struct ScanHit {
    int port = 0;
    long baud = 0;
    int address = 0;
    std::optional<std::uint16_t> id;     // nullopt: the station refused the ID read
    std::vector<std::string> inputTypes; // CH1..CH8 in the window's terms; "?" where unread
};

struct ScanSummary {
    int found = 0;
    bool cancelled = false;
    std::vector<std::string> problems; // e.g. "COM3 无法打开"
};

class BusScan {
public:
    using Progress = std::function<void(int done, int total, const std::string& where)>;
    using Found = std::function<void(const ScanHit&)>;
    using Done = std::function<void(const ScanSummary&)>;

    BusScan(Clock& clock, SerialLibrary& library, ScanPlan plan);
    ~BusScan();

    void start(Progress progress, Found found, Done done);
    void cancel();
    bool running() const { return running_; }

private:
    void openNextLine();
    void probeNext();
    void idAnswered(const engine::Outcome& outcome);
    void readTypes();
    void typesAnswered(const engine::Outcome& outcome);
    void addressDone();
    void finish();
    void closeLine();

    Clock& clock_;
    SerialLibrary& library_;
    ScanPlan plan_;
    Progress progress_;
    Found found_;
    Done done_;
    ScanSummary summary_;

    std::size_t lineIndex_ = 0; // port * bauds + baud, the next to open
    int address_ = 0;
    int doneCount_ = 0;
    ScanHit hit_;
    std::unique_ptr<engine::OwnPort> port_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    std::unique_ptr<profile::BlockMemory> blocks_;
    std::unique_ptr<profile::SettingsReader> types_;
    std::unique_ptr<Timer> step_; // moves on outside the engine's callbacks
    Connection stepTick_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velt::scan
