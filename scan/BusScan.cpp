/*
 * Walks the plan one line at a time, a line being one port at one rate, and gives each line its
 * own port and transaction engine. On each line, every planned address gets an ID read, and a find
 * also gets its input-type reads. submit sends one request and hands its outcome to idAnswered or
 * typesAnswered, and those move on through addressDone. A line that ends, fails to open or loses
 * its port restarts the step timer, and the timer's tick opens the next line outside the engine's
 * callback. finish stops the timer, renews lifetime_ so that replies still pending are dropped,
 * closes the line and hands over the summary.
 */
#include "BusScan.h"

#include "protocol/AddressRange.h"
#include "protocol/ModbusException.h"
#include "protocol/ModuleSchema.h"

#include <algorithm>

namespace velt::scan {
namespace {

// The default addresses run from 1 to 247, and parseAddressRange refuses anything above 247.
constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 247;

// The input types come as a block of eight (21 bytes) where the ID came
// in 7: the scan timeout grows by the line time of the difference.
int typesTimeoutMs(int idTimeoutMs, long baud)
{
    constexpr int kExtraBytes = 14;
    constexpr int kBitsPerByte = 11;
    // Ceiling division of 14 bytes at 11 bits each: at 9600 bit/s, (154000 + 9599) / 9600 = 17, so
    // 17 ms is added; std::max keeps a baud of 0 from dividing by zero.
    return idTimeoutMs + static_cast<int>((kExtraBytes * kBitsPerByte * 1000 + baud - 1) / std::max(baud, 1L));
}

// Only a lost or closed port ends the line; a timeout or other failure just means no one answered
// at that address.
bool portGone(const engine::Outcome& outcome)
{
    return outcome.failure
        && (outcome.failure->kind == engine::ErrorKind::PortLost || outcome.failure->kind == engine::ErrorKind::PortClosed);
}

} // namespace

std::vector<int> ScanPlan::defaultAddresses()
{
    std::vector<int> all;
    for (int a = kLowestAddress; a <= kHighestAddress; ++a) all.push_back(a);
    return all;
}

std::optional<std::pair<int, int>> parseAddressRange(std::string_view text)
{
    const auto spans = protocol::parseAddressSpans(text, kHighestAddress);
    if (!spans || spans->size() != 1) return std::nullopt;
    return std::pair{spans->front().from, spans->front().to};
}

BusScan::BusScan(Clock& clock, serial::SerialLibrary& library, ScanPlan plan)
    : clock_(clock), library_(library), plan_(std::move(plan)), step_(clock.createTimer())
{
    // The tick stops the timer, so each start() gives exactly one openNextLine, 1 ms later.
    step_->setInterval(1);
    stepTick_ = step_->Tick.subscribe([this] {
        step_->stop();
        openNextLine();
    });
}

BusScan::~BusScan()
{
    // Renewed before the engine is destroyed, so no late reply reaches this object.
    lifetime_.renew();
    closeLine();
}

void BusScan::start(OnProgress progress, Found found, Done done)
{
    progress_ = std::move(progress);
    found_ = std::move(found);
    done_ = std::move(done);
    running_ = true;
    // The first line opens on the tick, not inside start().
    step_->start();
}

void BusScan::cancel()
{
    // A second cancel, or a cancel after the end, does nothing, so done_ is called once.
    if (!running_) return;
    summary_.cancelled = true;
    finish();
}

void BusScan::closeLine()
{
    // The engine goes before the port, because it was built over port_->line().
    types_.reset();
    engine_.reset();
    port_.reset();
}

bool ScanPlan::oneRate(int port) const
{
    return std::find(oneRatePorts.begin(), oneRatePorts.end(), port) != oneRatePorts.end();
}

int ScanPlan::total() const
{
    std::size_t lines = 0;
    // A one-rate port counts as one line, or as none when no rates are planned. For example, ports
    // {1,2} with two rates, port 2 one-rate and 247 addresses gives (2 + 1) * 247 = 741.
    for (const int port : ports) lines += oneRate(port) ? std::min<std::size_t>(bauds.size(), 1) : bauds.size();
    return static_cast<int>(lines * addresses.size());
}

void BusScan::openNextLine()
{
    closeLine();
    const std::size_t lines = plan_.ports.size() * plan_.bauds.size();
    // lineIndex_ is portIndex * rates + rateIndex; on a one-rate port, every rate after the first
    // is skipped.
    while (lineIndex_ < lines && lineIndex_ % plan_.bauds.size() != 0
           && plan_.oneRate(plan_.ports[lineIndex_ / plan_.bauds.size()]))
        ++lineIndex_;
    if (lineIndex_ >= lines || plan_.addresses.empty()) return finish();
    const int port = plan_.ports[lineIndex_ / plan_.bauds.size()];
    const long baud = plan_.bauds[lineIndex_ % plan_.bauds.size()];
    ++lineIndex_;
    const int addresses = static_cast<int>(plan_.addresses.size());

    port_ = std::make_unique<engine::OwnPort>(library_, clock_);
    const int opened = port_->open(port, static_cast<int>(baud), plan_.parity, plan_.stopBits);
    // All of the line's addresses count as done, so progress still reaches total().
    if (opened != serial::cComm::OpenOk) {
        summary_.problems.push_back({ScanProblem::Kind::NotOpened, port, baud, opened, 0, addresses});
        doneCount_ += addresses;
        if (progress_) progress_(doneCount_, plan_.total(), port);
        step_->start();
        return;
    }
    engine::Settings settings;
    // A plan timeout of 0 uses the scan timeout for this rate.
    settings.timeoutMs = plan_.timeoutMs > 0 ? plan_.timeoutMs : engine::scanTimeoutMs(baud);
    settings.retries = plan_.retries;
    settings.silenceMicros = port_->silenceMicros();
    engine_ = std::make_unique<engine::TransactionEngine>(clock_, port_->line(), settings);
    blocks_ = std::make_unique<protocol::schema::BlockMemory>();
    hit_ = ScanHit{port, baud, 0, std::nullopt, 0, {}};
    addressIndex_ = 0;
    probeNext();
}

void BusScan::submit(engine::Request request, void (BusScan::*handler)(const engine::Outcome&))
{
    ++requests_;
    // The handler runs only while the scan runs, and the guard drops replies from before the last
    // renew.
    engine_->submit(std::move(request), lifetime_.guard([this, handler](const engine::Outcome& outcome) {
        if (running_) (this->*handler)(outcome);
    }));
}

void BusScan::probeNext()
{
    hit_.address = plan_.addresses[addressIndex_];
    hit_.id.reset();
    hit_.refusedWith = 0;
    hit_.inputTypes.clear();
    const auto& id = protocol::schema::setting(protocol::schema::SettingId::RandomId);
    submit(*engine::readRegisters(static_cast<std::uint8_t>(hit_.address), id.readFunction, id.reg, 1),
           &BusScan::idAnswered);
}

void BusScan::idAnswered(const engine::Outcome& outcome)
{
    // A refusal is a find, because something is there; a gateway's code for finding no one counts
    // as silence, just like any other failure.
    if (portGone(outcome)) return lineLost();
    if (outcome.ok() && !outcome.registers().empty()) {
        hit_.id = outcome.registers().front();
    } else if (outcome.failure && outcome.failure->kind == engine::ErrorKind::Exception
               && !protocol::gatewayFoundNoOne(outcome.failure->exceptionCode)) {
        hit_.refusedWith = outcome.failure->exceptionCode;
    } else {
        return addressDone();
    }
    if (!plan_.readInputTypes) return reportFind();
    // This raises the timeout for the longer types reply; reportFind sets it back.
    engine_->settings().timeoutMs = typesTimeoutMs(engine_->settings().timeoutMs, hit_.baud);
    readTypes();
}

void BusScan::readTypes()
{
    const protocol::schema::Setting& type = protocol::schema::setting(protocol::schema::SettingId::InputType);
    // The reader turns the eight channels of InputType into as many requests as it needs, one at a
    // time through next().
    types_ = std::make_unique<protocol::schema::SettingsReader>(
        std::vector<protocol::schema::ReadItem>{{&type, {0, 1, 2, 3, 4, 5, 6, 7}}}, *blocks_);
    const auto next = types_->next();
    submit(*engine::readRegisters(static_cast<std::uint8_t>(hit_.address), next->function, next->start, next->count),
           &BusScan::typesAnswered);
}

void BusScan::typesAnswered(const engine::Outcome& outcome)
{
    if (portGone(outcome)) {
        // The ID already answered, so this is still a find.
        hit_.inputTypes.assign(protocol::schema::kChannels, "?"); // it answered: a find, its types unknown
        types_.reset();
        reportFind();
        return;
    }
    if (outcome.ok()) {
        const auto words = outcome.registers();
        types_->answered(words);
    } else if (outcome.failure && outcome.failure->kind == engine::ErrorKind::Exception) {
        types_->refused(outcome.failure->exceptionCode);
    } else {
        // Without the reader, every channel stays "?" below.
        types_.reset(); // it went quiet: the types stay unknown
    }
    if (types_ && types_->next()) {
        const auto next = types_->next();
        submit(*engine::readRegisters(static_cast<std::uint8_t>(hit_.address), next->function, next->start, next->count),
               &BusScan::typesAnswered);
        return;
    }
    const protocol::schema::Setting& type = protocol::schema::setting(protocol::schema::SettingId::InputType);
    // Every channel starts as "?", and only the values read are filled in; a channel outside 0..7
    // is ignored.
    hit_.inputTypes.assign(protocol::schema::kChannels, "?");
    if (types_) {
        for (const auto& v : types_->values()) {
            if (v.channel >= 0 && v.channel < protocol::schema::kChannels)
                hit_.inputTypes[static_cast<std::size_t>(v.channel)] = protocol::schema::formatValue(type, v.word);
        }
    }
    types_.reset();
    reportFind();
}

void BusScan::reportFind()
{
    ++summary_.found;
    if (found_) found_(hit_);
    // The found_ callback may cancel the scan, and then nothing more is asked.
    if (!running_) return;
    if (engine_) engine_->settings().timeoutMs = plan_.timeoutMs > 0 ? plan_.timeoutMs : engine::scanTimeoutMs(hit_.baud);
    addressDone();
}

void BusScan::addressDone()
{
    ++doneCount_;
    if (progress_) progress_(doneCount_, plan_.total(), hit_.port);
    if (!running_) return;
    if (++addressIndex_ < plan_.addresses.size()) return probeNext();
    // The timer defers the line switch, so the engine is not destroyed while its own callback is
    // still running.
    step_->start(); // the next line, once the engine's callback has returned
}

// The port went away: the rest of this line's addresses are not asked.
void BusScan::lineLost()
{
    // The address being asked counts too: with 247 addresses, a loss at index 10 leaves 237
    // unasked.
    const int unasked = static_cast<int>(plan_.addresses.size() - addressIndex_);
    summary_.problems.push_back({ScanProblem::Kind::Lost, hit_.port, hit_.baud, 0, hit_.address, unasked});
    doneCount_ += unasked;
    if (progress_) progress_(doneCount_, plan_.total(), hit_.port);
    if (running_) step_->start();
}

void BusScan::finish()
{
    // running_ goes false first, so any outcome still arriving is ignored; done_ comes last, once
    // the line is closed.
    running_ = false;
    step_->stop();
    lifetime_.renew();
    closeLine();
    if (done_) done_(summary_);
}

} // namespace velt::scan
