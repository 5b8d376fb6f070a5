#pragma once
// The transaction engine: one request in, one checked reply or one typed
// error out, in the order submitted. Before each send the bytes waiting on
// the line are discarded and counted, then the line must have been silent
// for the frame silence. A reply is complete when the length its request
// implies is in; timeout and retries per request.
//
// Late replies: a send that got no whole, good reply within its timeout
// may still be answered later, and that answer must never be taken for
// another request's. The request stays "unsettled" until the line has been
// quiet for one whole timeout after its last send (after a request answered
// only at a later send, from when the earlier copies' answers could still
// come: as late again as the one taken). Meanwhile:
// - A retry goes out once the line has been quiet for the frame silence:
//   every copy is the same request, so any whole, checked answer that comes
//   is its answer (marked late when it came after a timeout).
// - Another request goes out at once unless it could take an unsettled
//   one's answer for its own: the same station (or either is 0) and
//   function, and a reply that the check cannot tell apart (a read of the
//   same length; a multiple write of the same start and count; a single
//   write's echo names its register and value, so never). Such a request
//   waits until the unsettled ones have settled; what comes meanwhile is
//   discarded and counted.
// - An exception names no register: one that comes for a request while an
//   unsettled request of the same station and function may still be
//   answered is not taken; the request waits for them to settle and asks
//   again.
// A line that never hands over an answer to an earlier request (Modbus
// TCP's transaction id) needs none of this. Bounds: a wait for the line to
// go quiet lasts at most one timeout beyond when the send was due; bytes
// that keep it busy longer end the request with NeverQuiet, unsent. So a
// request ends within (retries + 1) x 2 timeouts of the start of its turn,
// plus the settling of earlier ones, whatever arrives; dropped bytes are
// counted, not kept. A write's reply must also echo its request.

// Asynchronous: submit() queues and returns; the callback runs later from
// the event loop (a timer or a "bytes arrived" notice), never inside
// submit(). A callback may submit the next request, which is then sent at
// once if the line allows. Time comes from the injected Clock, so the same
// code runs on virtual time in tests.
//
// A failure other than an exception carries the replies the line itself
// dropped while its request ran (a Modbus TCP line drops those whose header
// does not fit), so that a gateway that answers wrongly is told from a
// silent one.

#include "base/Clock.h"
#include "base/Event.h"
#include "base/Lifetime.h"
#include "engine/Line.h"
#include "engine/Outcome.h"
#include "engine/Request.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velt::engine {

struct Settings {
    int timeoutMs = 1000; // from the end of the write to the last reply byte
    int retries = 2;      // further sends after a failed attempt
    // Silence before each send (frameSilenceMicros() of the line); 0 for a
    // line without a rate of its own, such as a pseudo-terminal pair.
    std::uint32_t silenceMicros = 1750;
    int pollIntervalMs = 1; // for lines that do not notify arrivals
};

class TransactionEngine {
public:
    using Callback = std::function<void(const Outcome&)>;

    TransactionEngine(Clock& clock, Line& line, Settings settings = {});
    ~TransactionEngine();
    TransactionEngine(const TransactionEngine&) = delete;
    TransactionEngine& operator=(const TransactionEngine&) = delete;

    void submit(Request request, Callback done);
    // Ends every queued and running request with Cancelled (callbacks from
    // the event loop, as always). A reply still on its way is stale then.
    void cancelAll();
    bool idle() const { return !current_ && queue_.empty() && finished_.empty(); }

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    // Waiting bytes discarded before sends, since the engine was made.
    std::uint64_t staleBytes() const { return staleTotal_; }

    // For a monitor: every frame written, and what each attempt gathered
    // (a complete reply or the bytes that failed a check).
    Event<const protocol::Bytes&> FrameSent;
    Event<const protocol::Bytes&> ReplyReceived;

private:
    struct Job {
        Request request;
        Callback done;
        Outcome outcome;
        std::uint64_t number = 0; // of the submit, from 1
    };
    enum class State { Idle, Silence, Awaiting };

    void startNext();
    void prepareSend();
    void onTimer();
    void onArrival();
    // All: until the line has nothing more (before a send, on a poll, at
    // the timeout). Announced: what a notice announced, up to a short read;
    // bytes after those raise a notice of their own, so asking the device
    // again would only cost a call.
    enum class Drain { All, Announced };
    bool readInto(protocol::Bytes& into, Drain drain);
    bool evaluate(); // true when the attempt ended
    void attemptFailed(Failure failure);
    struct Unsettled {
        std::uint64_t job; // its own copies' answers are a request's own
        Request request;
    };
    void unsettle(const Job& job);
    bool couldTakeUnsettledAnswer(const Request& request) const;
    bool couldTakeUnsettledException(const Request& request) const;
    std::uint64_t settledAt() const;
    void discardWhileWaiting();
    void countStale(std::size_t bytes);
    std::uint64_t quietNeededMicros() const;
    void finish(std::optional<Failure> failure);
    void deliverFinished();
    void armTimer(std::uint64_t micros);
    void setPolling(bool on);

    Clock& clock_;
    Line& line_;
    Settings settings_;
    std::unique_ptr<Timer> timer_;    // silence, then the timeout
    std::unique_ptr<Timer> poll_;     // reads on lines that do not notify
    std::unique_ptr<Timer> deliver_;  // callbacks that must not run inside a call
    Connection timerTick_;
    Connection pollTick_;
    Connection deliverTick_;
    Connection arrival_;

    std::deque<Job> queue_;
    std::optional<Job> current_;
    std::deque<Job> finished_;
    State state_ = State::Idle;
    protocol::Bytes rx_;
    std::uint64_t lastActivity_ = 0; // microseconds: last byte seen or written
    bool lineUsed_ = false;
    std::vector<Unsettled> unsettled_;  // requests whose sends may still be answered
    std::uint64_t unsettledAt_ = 0;     // microseconds: the last of their sends or failures
    std::uint64_t holdUntil_ = 0; // microseconds: a late copy's answer may come until then
    bool settleFirst_ = false;    // the running request met an exception it could not be sure of
    bool askedAgain_ = false;     // and was sent once more for it, outside its retries
    std::optional<std::uint64_t> waitDeadline_; // microseconds: the running wait for a quiet line ends by then
    std::uint64_t waitStart_ = 0;
    std::uint64_t waitNoise_ = 0; // bytes that came during that wait
    std::uint64_t submitted_ = 0;
    std::uint64_t sentAt_ = 0;    // microseconds: the last send
    std::optional<std::uint64_t> firstUnansweredSend_; // of the running request
    protocol::net::DroppedReplies droppedBefore_;      // by the line, when it started
    bool reading_ = false;
    bool inSubmit_ = false;
    std::uint64_t staleTotal_ = 0;
    Lifetime lifetime_; // a callback may destroy the engine
};

} // namespace velt::engine
