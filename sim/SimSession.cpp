/*
 * Runs one simulated line. receive() feeds bytes to the framer, the bus of modules serves each
 * finished frame, and the fault injector shapes the reply, which is queued with due times for the
 * writer. Two clock timers drive the rest: the quiet timer ends a frame whose length the framer
 * cannot tell, and the send timer writes queued bytes once they are due. Every time reading goes
 * through nowMs(), so the framer, faults and models share one millisecond count that starts at the
 * session's construction.
 */
#include "SimSession.h"

#include "sim/SlaveProtocol.h"

#include <algorithm>

namespace velt::sim {

SimSession::SimSession(std::span<ModuleModel> modules, Clock& clock, const SessionOptions& options, Writer writer)
    : modules_(modules), clock_(clock), options_(options), writer_(std::move(writer)),
      framer_(QuietTimeMs(options.baud)), faults_(options.faults, options.seed),
      quietTimer_(clock.createTimer()), sendTimer_(clock.createTimer()), lastTick_(clock.GetTickCount())
{
    quietTick_ = quietTimer_->Tick.subscribe([this] { onQuiet(); });
    sendTick_ = sendTimer_->Tick.subscribe([this] {
        sendTimer_->stop();
        flushDue();
    });
}

std::uint64_t SimSession::nowMs()
{
    // The tick counter wraps at 32 bits; the differences do not.
    const std::uint32_t tick = clock_.GetTickCount();
    // Unsigned 32-bit subtraction gives the true step across a wrap: lastTick_ 0xFFFFFFF0 and tick
    // 0x10 add 32 ms.
    elapsedMs_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return elapsedMs_;
}

void SimSession::receive(std::span<const std::uint8_t> bytes)
{
    for (const auto& frame : framer_.receive(bytes, nowMs())) serve(frame);
    // Armed after serving, so a trailing partial frame is still ended by onQuiet when no more
    // bytes arrive.
    armQuietTimer();
}

void SimSession::armQuietTimer()
{
    const auto deadline = framer_.quietDeadline();
    quietTimer_->stop();
    if (!deadline) return;
    const std::uint64_t now = nowMs();
    // At least 1 ms, also when the deadline has already passed; a deadline of 105 at now 103 waits
    // 2 ms.
    quietTimer_->setInterval(static_cast<int>(std::max<std::uint64_t>(1, *deadline > now ? *deadline - now : 1)));
    quietTimer_->start();
}

void SimSession::onQuiet()
{
    quietTimer_->stop();
    // If the quiet time has not quite run out, idle gives nothing and armQuietTimer waits for the
    // rest.
    if (auto frame = framer_.idle(nowMs())) serve(*frame);
    armQuietTimer();
}

void SimSession::serve(const protocol::Bytes& frame)
{
    if (log_) log_("RX " + protocol::BytesToHex(frame));
    if (lineCheck_ && !frame.empty()) {
        for (const ModuleModel& m : modules_) {
            // Only addressed modules are checked. A broadcast counts only on a one-module line,
            // the one case where ServeBus answers it. One failed check silences the whole request.
            const bool addressed = frame[0] == m.address() || (frame[0] == kBroadcastAddress && modules_.size() == 1);
            const auto why = addressed ? lineCheck_(m) : std::nullopt;
            if (why) {
                if (log_) log_("   not heard: " + *why);
                return;
            }
        }
    }
    std::optional<protocol::Bytes> reply;
    if (faults_.ignores(frame)) {
        // Answered by a copy, so that the reply is exactly the one a stored write gets.
        std::vector<ModuleModel> unchanged(modules_.begin(), modules_.end());
        reply = ServeBus(unchanged, frame, nowMs());
        if (log_) log_("   write not stored (fault)");
    } else {
        reply = ServeBus(modules_, frame, nowMs());
    }
    if (!reply) {
        if (log_) log_("   ignored");
        return;
    }
    const ReplyPlan plan = faults_.plan(*reply);
    // On a drop, the planned bursts are thrown away and nothing is queued.
    if (faults_.dropped()) {
        if (log_) log_("   connection dropped (fault)");
        if (drop_) drop_();
        return;
    }
    if (log_) {
        if (plan.empty()) log_("   no reply (fault)");
        for (const auto& burst : plan) {
            log_("TX " + (burst.delayMs ? "+" + std::to_string(burst.delayMs) + "ms " : std::string()) + protocol::BytesToHex(burst.bytes));
        }
    }
    enqueue(plan);
}

void SimSession::enqueue(const ReplyPlan& plan)
{
    // A character is 11 bits, so charMs is 11000/baud: 1.146 ms at 9600. Starting no earlier than
    // lineFreeMs_ keeps a new reply from overlapping bytes still queued.
    const double charMs = 11'000.0 / std::max(1, options_.baud);
    std::uint64_t t = std::max(nowMs(), lineFreeMs_);
    for (const auto& burst : plan) {
        t += static_cast<std::uint64_t>(burst.delayMs);
        if (!options_.pace) {
            queue_.push_back({t, burst.bytes});
            continue;
        }
        for (std::size_t i = 0; i < burst.bytes.size(); ++i) {
            // Due times are cut to whole ms. Bytes on the same ms share one write: at 115200,
            // bytes 0..10 are all due at t.
            const std::uint64_t due = t + static_cast<std::uint64_t>(static_cast<double>(i) * charMs);
            if (!queue_.empty() && queue_.back().dueMs == due) queue_.back().bytes.push_back(burst.bytes[i]);
            else queue_.push_back({due, protocol::Bytes{burst.bytes[i]}});
        }
        // The line stays busy for the burst's length, rounded up unless the fraction is under
        // 0.001: 8 bytes at 9600 take 9.17 ms, so t moves on by 10.
        t += static_cast<std::uint64_t>(static_cast<double>(burst.bytes.size()) * charMs + 0.999);
    }
    lineFreeMs_ = t;
    flushDue();
}

void SimSession::flushDue()
{
    const std::uint64_t now = nowMs();
    while (!queue_.empty() && queue_.front().dueMs <= now) {
        const protocol::Bytes bytes = std::move(queue_.front().bytes);
        queue_.pop_front();
        if (!bytes.empty()) writer_(bytes);
    }
    if (queue_.empty()) return;
    sendTimer_->stop();
    // The loop leaves the front entry due after now, so the interval is at least 1 ms.
    sendTimer_->setInterval(static_cast<int>(queue_.front().dueMs - now));
    sendTimer_->start();
}

} // namespace velt::sim
