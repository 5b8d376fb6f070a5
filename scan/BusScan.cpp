#include "BusScan.h"

#include "protocol/ModuleSchema.h"

#include <charconv>

namespace velt::scan {
namespace {

std::optional<int> number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

constexpr int kLowestAddress = 1;
constexpr int kHighestAddress = 247;

} // namespace

std::optional<std::pair<int, int>> parseAddressRange(std::string_view text)
{
    const auto dash = text.find('-');
    const auto first = number(text.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : number(text.substr(dash + 1));
    if (!first || !last || *first < kLowestAddress || *last > kHighestAddress || *first > *last) return std::nullopt;
    return std::pair{*first, *last};
}

BusScan::BusScan(Clock& clock, SerialLibrary& library, ScanPlan plan)
    : clock_(clock), library_(library), plan_(std::move(plan)), step_(clock.createTimer())
{
    step_->setInterval(1);
    stepTick_ = step_->Tick.subscribe([this] {
        step_->stop();
        openNextLine();
    });
}

BusScan::~BusScan()
{
    *alive_ = false;
    closeLine();
}

void BusScan::start(Progress progress, Found found, Done done)
{
    progress_ = std::move(progress);
    found_ = std::move(found);
    done_ = std::move(done);
    running_ = true;
    step_->start();
}

void BusScan::cancel()
{
    if (!running_) return;
    summary_.cancelled = true;
    finish();
}

void BusScan::closeLine()
{
    types_.reset();
    engine_.reset();
    port_.reset();
}

void BusScan::openNextLine()
{
    closeLine();
    const std::size_t lines = plan_.ports.size() * plan_.bauds.size();
    if (lineIndex_ >= lines || plan_.addressCount() == 0) return finish();
    const int port = plan_.ports[lineIndex_ / plan_.bauds.size()];
    const long baud = plan_.bauds[lineIndex_ % plan_.bauds.size()];
    ++lineIndex_;

    port_ = std::make_unique<engine::OwnPort>(library_, clock_);
    if (port_->open(port, static_cast<int>(baud), plan_.parity, plan_.stopBits) != cComm::OpenOk) {
        summary_.problems.push_back("COM" + std::to_string(port) + " " + std::to_string(baud) + " 无法打开");
        doneCount_ += plan_.addressCount();
        if (progress_) progress_(doneCount_, plan_.total(), "COM" + std::to_string(port));
        step_->start();
        return;
    }
    engine::Settings settings;
    settings.timeoutMs = engine::scanTimeoutMs(baud);
    settings.retries = 0;
    settings.silenceMicros = port_->silenceMicros();
    engine_ = std::make_unique<engine::TransactionEngine>(clock_, port_->line(), settings);
    blocks_ = std::make_unique<profile::BlockMemory>();
    hit_ = ScanHit{port, baud, 0, std::nullopt, {}};
    address_ = plan_.firstAddress;
    probeNext();
}

void BusScan::probeNext()
{
    hit_.address = address_;
    hit_.id.reset();
    hit_.inputTypes.clear();
    const auto& id = schema::setting(schema::SettingId::RandomId);
    auto request = engine::readRegisters(static_cast<std::uint8_t>(address_), id.readFunction, id.reg, 1);
    engine_->submit(std::move(*request), [this, alive = alive_](const engine::Outcome& outcome) {
        if (*alive && running_) idAnswered(outcome);
    });
}

void BusScan::idAnswered(const engine::Outcome& outcome)
{
    if (outcome.ok() && !outcome.registers().empty()) {
        hit_.id = outcome.registers().front();
        return readTypes();
    }
    if (outcome.failure && outcome.failure->kind == engine::ErrorKind::Exception) return readTypes();
    addressDone();
}

void BusScan::readTypes()
{
    const schema::Setting& type = schema::setting(schema::SettingId::InputType);
    types_ = std::make_unique<profile::SettingsReader>(
        std::vector<profile::ReadItem>{{&type, {0, 1, 2, 3, 4, 5, 6, 7}}}, *blocks_);
    const auto next = types_->next();
    if (!next) return typesAnswered({});
    auto request = engine::readRegisters(static_cast<std::uint8_t>(address_), next->function, next->start, next->count);
    engine_->submit(std::move(*request), [this, alive = alive_](const engine::Outcome& outcome) {
        if (*alive && running_) typesAnswered(outcome);
    });
}

void BusScan::typesAnswered(const engine::Outcome& outcome)
{
    if (outcome.ok()) {
        const auto words = outcome.registers();
        types_->answered(words);
    } else if (outcome.failure && outcome.failure->kind == engine::ErrorKind::Exception) {
        types_->refused();
    } else {
        types_.reset(); // it went quiet: the types stay unknown
    }
    if (types_ && types_->next()) {
        const auto next = types_->next();
        auto request = engine::readRegisters(static_cast<std::uint8_t>(address_), next->function, next->start, next->count);
        engine_->submit(std::move(*request), [this, alive = alive_](const engine::Outcome& o) {
            if (*alive && running_) typesAnswered(o);
        });
        return;
    }
    const schema::Setting& type = schema::setting(schema::SettingId::InputType);
    hit_.inputTypes.assign(schema::kChannels, "?");
    if (types_) {
        for (const auto& v : types_->values()) {
            if (v.channel >= 0 && v.channel < schema::kChannels)
                hit_.inputTypes[static_cast<std::size_t>(v.channel)] = schema::formatValue(type, v.word);
        }
    }
    ++summary_.found;
    if (found_) found_(hit_);
    addressDone();
}

void BusScan::addressDone()
{
    ++doneCount_;
    if (progress_) progress_(doneCount_, plan_.total(), "COM" + std::to_string(hit_.port));
    if (!running_) return;
    if (++address_ <= plan_.lastAddress) return probeNext();
    step_->start(); // the next line, once the engine's callback has returned
}

void BusScan::finish()
{
    running_ = false;
    step_->stop();
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    closeLine();
    if (done_) done_(summary_);
}

} // namespace velt::scan
