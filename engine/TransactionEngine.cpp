#include "TransactionEngine.h"

#include "engine/ReplyCheck.h"

#include <algorithm>
#include <array>

namespace velt::engine {

namespace {
constexpr std::uint8_t kGatewayTargetSilent = 0x0B;
}

TransactionEngine::TransactionEngine(Clock& clock, Line& line, Settings settings)
    : clock_(clock), line_(line), settings_(settings), timer_(clock.createTimer()), poll_(clock.createTimer()),
      deliver_(clock.createTimer())
{
    timerTick_ = timer_->Tick.subscribe([this] { onTimer(); });
    pollTick_ = poll_->Tick.subscribe([this] { onArrival(); });
    deliverTick_ = deliver_->Tick.subscribe([this] { deliverFinished(); });
    arrival_ = line_.BytesArrived.subscribe([this] { onArrival(); });
    deliver_->setInterval(1);
}

TransactionEngine::~TransactionEngine() = default;

void TransactionEngine::submit(Request request, Callback done)
{
    queue_.push_back(Job{std::move(request), std::move(done), {}, ++submitted_});
    inSubmit_ = true;
    startNext();
    inSubmit_ = false;
}

void TransactionEngine::cancelAll()
{
    if (state_ == State::Awaiting) unsettle(*current_);
    timer_->stop();
    setPolling(false);
    state_ = State::Idle;
    waitDeadline_.reset();
    if (current_) {
        queue_.push_front(std::move(*current_));
        current_.reset();
    }
    for (auto& job : queue_) {
        job.outcome.failure = Failure{ErrorKind::Cancelled};
        finished_.push_back(std::move(job));
    }
    queue_.clear();
    if (!finished_.empty()) deliver_->start();
}

void TransactionEngine::startNext()
{
    if (current_ || queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    firstUnansweredSend_.reset();
    settleFirst_ = false;
    askedAgain_ = false;
    waitDeadline_.reset();
    droppedBefore_ = line_.droppedReplies();
    prepareSend();
}

void TransactionEngine::prepareSend()
{
    if (!line_.isOpen()) return finish(Failure{ErrorKind::PortClosed});
    protocol::Bytes waiting;
    if (!readInto(waiting, Drain::All)) return finish(Failure{ErrorKind::PortLost});
    countStale(waiting.size());
    waitNoise_ += waiting.size();

    const std::uint64_t now = clock_.microsecondsNow();
    // Quiet for a whole timeout since the last send that may be answered: nothing more comes.
    if (!unsettled_.empty() && now >= settledAt()) {
        unsettled_.clear();
        holdUntil_ = 0;
    }
    // A retry is exposed to nothing but its own copies' answers.
    const bool settle = !unsettled_.empty()
                        && (settleFirst_ || (current_->outcome.attempts == 0 && couldTakeUnsettledAnswer(current_->request)));
    const std::uint64_t sendAt = settle ? settledAt() : lastActivity_ + settings_.silenceMicros;
    if (lineUsed_ && now < sendAt) {
        if (!waitDeadline_) {
            waitDeadline_ = sendAt + quietNeededMicros();
            waitStart_ = now;
            waitNoise_ = 0;
        }
        if (now >= *waitDeadline_) {
            Failure noisy{ErrorKind::NeverQuiet};
            noisy.noiseBytes = waitNoise_;
            noisy.noiseMs = static_cast<std::uint32_t>((now - waitStart_) / 1000);
            return finish(noisy);
        }
        state_ = State::Silence;
        armTimer(std::min(sendAt, *waitDeadline_) - now);
        // Bytes that come restart the wait from when they came, also on a
        // line that has to be asked.
        setPolling(!line_.notifiesArrival());
        return;
    }
    if (settle) {
        unsettled_.clear();
        holdUntil_ = 0;
        settleFirst_ = false;
    }
    waitDeadline_.reset();

    state_ = State::Awaiting;
    rx_.clear();
    ++current_->outcome.attempts;
    const bool written = current_->outcome.attempts > 1 ? line_.writeAgain(current_->request.frame)
                                                        : line_.write(current_->request.frame);
    lastActivity_ = clock_.microsecondsNow();
    sentAt_ = lastActivity_;
    lineUsed_ = true;
    FrameSent(current_->request.frame);
    if (!written) return finish(Failure{line_.isOpen() ? ErrorKind::PortLost : ErrorKind::PortClosed});
    armTimer(std::uint64_t{static_cast<std::uint32_t>(std::max(settings_.timeoutMs, 1))} * 1000);
    setPolling(!line_.notifiesArrival());
}

bool TransactionEngine::readInto(protocol::Bytes& into, Drain drain)
{
    reading_ = true;
    std::array<std::uint8_t, 256> buf{};
    const std::size_t before = into.size();
    bool alive = true;
    for (;;) {
        const int n = line_.read(buf.data(), static_cast<int>(buf.size()));
        if (n == Line::kLost) {
            alive = false;
            break;
        }
        if (n <= 0) break;
        into.insert(into.end(), buf.begin(), buf.begin() + n);
        if (drain == Drain::Announced && n < static_cast<int>(buf.size())) break;
    }
    if (into.size() > before) {
        lastActivity_ = clock_.microsecondsNow();
        lineUsed_ = true;
    }
    reading_ = false;
    return alive;
}

std::uint64_t TransactionEngine::quietNeededMicros() const
{
    const std::uint64_t silence = settings_.silenceMicros;
    return std::max(silence, std::uint64_t{static_cast<std::uint32_t>(std::max(settings_.timeoutMs, 1))} * 1000);
}

std::uint64_t TransactionEngine::settledAt() const
{
    return std::max({lastActivity_, unsettledAt_, holdUntil_}) + quietNeededMicros();
}

void TransactionEngine::unsettle(const Job& job)
{
    lineUsed_ = true;
    if (line_.tellsLateReplies()) return;
    unsettledAt_ = clock_.microsecondsNow();
    const auto same = [&](const Unsettled& u) { return u.job == job.number; };
    if (std::none_of(unsettled_.begin(), unsettled_.end(), same)) unsettled_.push_back({job.number, job.request});
}

namespace {

bool sameStation(const Request& a, const Request& b)
{
    return a.address() == b.address() || a.address() == 0 || b.address() == 0;
}

// Whether the reply check could take an answer to `earlier` for one to `later`.
bool answerFits(const Request& earlier, const Request& later)
{
    if (!sameStation(earlier, later) || earlier.function() != later.function()) return false;
    switch (later.function()) {
    case kWriteSingle: return earlier.frame == later.frame; // the echo is the whole request
    case kWriteMultiple:
        return std::equal(earlier.frame.begin() + 2, earlier.frame.begin() + 6, later.frame.begin() + 2);
    default: return earlier.replyLength == later.replyLength;
    }
}

} // namespace

bool TransactionEngine::couldTakeUnsettledAnswer(const Request& request) const
{
    return std::any_of(unsettled_.begin(), unsettled_.end(), [&](const Unsettled& u) {
        return u.job != current_->number && answerFits(u.request, request);
    });
}

bool TransactionEngine::couldTakeUnsettledException(const Request& request) const
{
    return std::any_of(unsettled_.begin(), unsettled_.end(), [&](const Unsettled& u) {
        return u.job != current_->number && sameStation(u.request, request) && u.request.function() == request.function();
    });
}

void TransactionEngine::countStale(std::size_t bytes)
{
    if (current_) current_->outcome.staleBytes += bytes;
    staleTotal_ += bytes;
}

void TransactionEngine::onArrival()
{
    // A backend may announce bytes from inside our own read: that read
    // takes them.
    if (reading_) return;
    // Waiting for a quiet line: what comes now is discarded and restarts the wait.
    if (state_ == State::Silence) return prepareSend();
    if (state_ != State::Awaiting) return;
    const Drain drain = line_.notifiesArrival() ? Drain::Announced : Drain::All;
    if (!readInto(rx_, drain)) return finish(Failure{ErrorKind::PortLost});
    evaluate();
}

void TransactionEngine::onTimer()
{
    timer_->stop();
    if (state_ == State::Silence) return prepareSend();
    if (state_ != State::Awaiting) return;
    if (!readInto(rx_, Drain::All)) return finish(Failure{ErrorKind::PortLost});
    if (evaluate()) return;
    // A port closed under a running request ends it, without retries.
    if (!line_.isOpen()) return finish(Failure{ErrorKind::PortClosed});
    if (!firstUnansweredSend_) firstUnansweredSend_ = sentAt_;
    attemptFailed(Failure{ErrorKind::Timeout});
}

bool TransactionEngine::evaluate()
{
    const Verdict verdict = checkReply(current_->request, rx_);
    if (verdict.state == Verdict::Incomplete) return false;
    if (verdict.length > 0 && rx_.size() > verdict.length) {
        // Bytes behind a complete reply belong to nothing we asked.
        const std::size_t surplus = rx_.size() - verdict.length;
        countStale(surplus);
        rx_.resize(verdict.length);
    }
    if (verdict.state == Verdict::Complete) {
        current_->outcome.late = firstUnansweredSend_.has_value();
        finish(std::nullopt);
    } else if (verdict.failure->kind != ErrorKind::Exception || verdict.failure->exceptionCode == kGatewayTargetSilent) {
        // A gateway's "the target did not answer" is a lost reply on its far side: tried again.
        attemptFailed(*verdict.failure);
    } else if (!askedAgain_ && couldTakeUnsettledException(current_->request)) {
        // It may be another request's: ask again once they have settled.
        askedAgain_ = settleFirst_ = true;
        attemptFailed(*verdict.failure);
    } else {
        current_->outcome.late = firstUnansweredSend_.has_value();
        finish(verdict.failure);
    }
    return true;
}

void TransactionEngine::attemptFailed(Failure failure)
{
    unsettle(*current_);
    const int extra = askedAgain_ ? 1 : 0;
    if (current_->outcome.attempts <= settings_.retries + extra) {
        if (!rx_.empty()) ReplyReceived(rx_);
        timer_->stop();
        setPolling(false);
        return prepareSend();
    }
    finish(failure);
}

void TransactionEngine::finish(std::optional<Failure> failure)
{
    timer_->stop();
    waitDeadline_.reset();
    setPolling(false);
    state_ = State::Idle;
    Job job = std::move(*current_);
    current_.reset();
    // An exception is an answer: what else came meanwhile does not matter.
    if (failure && failure->kind != ErrorKind::Exception) failure->dropped = line_.droppedReplies().since(droppedBefore_);
    job.outcome.failure = failure;
    // Every copy of a request sent more than once may still be answered.
    if (job.outcome.attempts > 1) unsettle(job);
    // An answer came for one of several sends, of which one or more went
    // unanswered: it may be the first one's, as late as it came then, and
    // the last send's answer may be as late again.
    const bool answered = !failure || failure->kind == ErrorKind::Exception;
    if (answered && job.outcome.attempts > 1 && firstUnansweredSend_)
        holdUntil_ = sentAt_ + (clock_.microsecondsNow() - *firstUnansweredSend_);
    job.outcome.reply = std::move(rx_);
    rx_.clear();
    const auto watch = lifetime_.watch();
    if (!job.outcome.reply.empty()) ReplyReceived(job.outcome.reply);
    if (!watch) return;
    // Results keep their order; none is handed over inside submit().
    if (inSubmit_ || !finished_.empty()) {
        finished_.push_back(std::move(job));
        deliver_->start();
    } else if (job.done) {
        job.done(job.outcome);
        if (!watch) return;
    }
    startNext();
}

void TransactionEngine::deliverFinished()
{
    deliver_->stop();
    const auto watch = lifetime_.watch();
    while (!finished_.empty()) {
        Job job = std::move(finished_.front());
        finished_.pop_front();
        if (job.done) job.done(job.outcome);
        if (!watch) return;
    }
    startNext();
}

void TransactionEngine::armTimer(std::uint64_t micros)
{
    timer_->stop();
    timer_->setInterval(static_cast<int>(std::max<std::uint64_t>(1, (micros + 999) / 1000)));
    timer_->start();
}

void TransactionEngine::setPolling(bool on)
{
    if (!on) return poll_->stop();
    poll_->setInterval(std::max(settings_.pollIntervalMs, 1));
    poll_->start();
}

} // namespace velt::engine
