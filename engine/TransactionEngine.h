#pragma once
// The transaction engine: one request in, one checked reply or one typed
// error out, in the order submitted. Before each send the bytes waiting on
// the line are discarded and counted, then the line must have been silent
// for the frame silence. A reply is complete when the length its request
// implies is in; timeout and retries per request.
//
// Late replies: after an attempt that timed out or got a bad reply (after
// a request sent more than once, or cancelled while awaiting), the module
// may still be sending. The next send, retry or new request, waits until
// the line has been quiet for one whole timeout. What arrives meanwhile is
// discarded and counted, but for a whole, checked answer to the request
// whose retry waits: nothing else went out since the line was last quiet,
// so it is that request's answer (marked late). When a request was sent
// again after a send went unanswered, the later copies' answers may come as
// late as the one taken: the next send waits until then, and for a quiet
// line after. A write's reply must also echo its request. The fault-free
// path pays nothing, and neither does a request to another station (a scan
// going on past a silent address): a late reply names its station, which
// the reply check holds against the station asked.
//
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
    void distrustLine(std::uint8_t station);
    void takeWhileQuiet();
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
    protocol::Bytes lateRx_; // gathered while waiting for a quiet line after a send
    std::uint64_t lastActivity_ = 0; // microseconds: last byte seen or written
    bool lineUsed_ = false;
    bool distrusted_ = false; // an attempt failed: a late reply may follow
    std::uint8_t distrustedStation_ = 0; // from this station (0: any)
    std::uint64_t distrustedAt_ = 0;     // microseconds: the quiet is measured from here on
    std::uint64_t holdUntil_ = 0; // microseconds: a late copy's answer may come until then
    std::uint64_t sentAt_ = 0;    // microseconds: the last send
    std::optional<std::uint64_t> firstUnansweredSend_; // of the running request
    protocol::net::DroppedReplies droppedBefore_;      // by the line, when it started
    bool reading_ = false;
    bool inSubmit_ = false;
    std::uint64_t staleTotal_ = 0;
    Lifetime lifetime_; // a callback may destroy the engine
};

} // namespace velt::engine
