/*
 * Lends the trend's register reads the main window's port through a WindowPortSession. take and
 * release follow sampling; while sampling_ holds, read reopens a missing session, so a port taken
 * back by its window is taken again on the next read. Each submitted read waits in pending_ under
 * its own id until the engine answers or endSession answers it as Cancelled.
 */
#include "TrendPortLink.h"

#include "engine/Request.h"
#include "readings/EngineReply.h"

namespace velt::trend {

namespace {
constexpr char kUser[] = "实时曲线";
}

TrendPortLink::TrendPortLink(tools::ToolContext& context)
    : context_(context)
{
}

TrendPortLink::~TrendPortLink()
{
    // Replies owed below must not reach a link on its way out.
    lifetime_.renew();
    sampling_ = false;
    endSession();
}

Result<void, std::string> TrendPortLink::take()
{
    sampling_ = true;
    if (session_) return {};
    auto taken = openSession();
    // A failed open leaves the link not sampling and without a session, so a later read answers
    // PortClosed.
    if (!taken) sampling_ = false;
    return taken;
}

void TrendPortLink::release()
{
    // Clearing sampling_ before endSession keeps later reads from reopening the port.
    sampling_ = false;
    endSession();
}

Result<void, std::string> TrendPortLink::openSession()
{
    auto opened = tools::WindowPortSession::open(context_, kUser, [this] { endSession(); });
    if (!opened) return Unexpected(std::move(opened).error());
    session_ = std::move(*opened);
    session_->logFramesWhen([this] { return logFrames_(); });
    return {};
}

void TrendPortLink::endSession()
{
    session_.reset();
    // Swapped out before any handler runs, so a read started from a handler lands in a fresh map
    // and is not cancelled by this loop.
    auto owed = std::exchange(pending_, {});
    for (auto& [id, done] : owed) done(readings::RegisterReply::failed(engine::ErrorKind::Cancelled));
}

readings::RegisterReader TrendPortLink::reader()
{
    // watch is taken now; after the destructor renews lifetime_, calls through this reader answer
    // Cancelled without touching the link.
    return [this, watch = lifetime_.watch()](std::uint16_t first, std::uint16_t count, readings::ReplyHandler done) {
        if (watch) read(first, count, std::move(done));
        else done(readings::RegisterReply::failed(engine::ErrorKind::Cancelled));
    };
}

void TrendPortLink::read(std::uint16_t first, std::uint16_t count, readings::ReplyHandler done)
{
    // Taken back by a close: the port is ours again once it is open and free.
    if (!session_ && (!sampling_ || !openSession())) {
        done(readings::RegisterReply::failed(engine::ErrorKind::PortClosed));
        return;
    }
    const auto station =
        static_cast<std::uint8_t>(context_.stationAddress ? context_.stationAddress().value_or(0) : 0);
    auto request = engine::readRegisters(station, engine::kReadHolding, first, count);
    if (!request) {
        done(readings::RegisterReply::failed(engine::ErrorKind::WrongLength)); // a count no request can carry
        return;
    }
    const std::uint64_t id = nextRead_++;
    pending_.emplace(id, std::move(done));
    session_->engine().submit(*request, lifetime_.guard([this, id](const engine::Outcome& outcome) {
        const auto it = pending_.find(id);
        // A missing id means endSession already answered this read.
        if (it == pending_.end()) return;
        readings::ReplyHandler handler = std::move(it->second);
        pending_.erase(it);
        handler(readings::trendReply(outcome));
    }));
}

} // namespace velt::trend
