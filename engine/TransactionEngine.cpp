#include "TransactionEngine.h"

#include "engine/ReplyCheck.h"

#include <algorithm>
#include <array>

namespace velt::engine {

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
    queue_.push_back(Job{std::move(request), std::move(done), {}});
    inSubmit_ = true;
    startNext();
    inSubmit_ = false;
}

void TransactionEngine::cancelAll()
{
    if (state_ == State::Awaiting) distrustLine(current_->request.address());
    countStale(lateRx_.size());
    lateRx_.clear();
    timer_->stop();
    setPolling(false);
    state_ = State::Idle;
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
    droppedBefore_ = line_.droppedReplies();
    prepareSend();
}

void TransactionEngine::prepareSend()
{
    if (!line_.isOpen()) return finish(Failure{ErrorKind::PortClosed});
    protocol::Bytes waiting;
    if (!readInto(waiting, Drain::All)) return finish(Failure{ErrorKind::PortLost});
    countStale(waiting.size());

    const std::uint64_t now = clock_.microsecondsNow();
    // A late reply comes from the station asked: a request to another one
    // cannot take it for its answer (its address differs), so it need not wait.
    const std::uint8_t to = current_->request.address();
    const bool guarded = distrusted_ && (to == 0 || distrustedStation_ == 0 || to == distrustedStation_);
    const std::uint64_t sendAt = guarded ? std::max({lastActivity_, distrustedAt_, holdUntil_}) + quietNeededMicros()
                                         : lastActivity_ + settings_.silenceMicros;
    if (lineUsed_ && now < sendAt) {
        state_ = State::Silence;
        armTimer(sendAt - now);
        // Late bytes restart the wait from when they came, also on a
        // line that has to be asked.
        setPolling(guarded && !line_.notifiesArrival());
        return;
    }
    if (guarded) {
        distrusted_ = false;
        holdUntil_ = 0;
    }
    countStale(lateRx_.size()); // the start of an answer that never came whole
    lateRx_.clear();

    state_ = State::Awaiting;
    rx_.clear();
    ++current_->outcome.attempts;
    const bool written = line_.write(current_->request.frame);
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

void TransactionEngine::distrustLine(std::uint8_t station)
{
    distrusted_ = true;
    distrustedStation_ = station;
    distrustedAt_ = clock_.microsecondsNow();
    lineUsed_ = true;
}

void TransactionEngine::takeWhileQuiet()
{
    protocol::Bytes late;
    if (!readInto(late, Drain::All)) return finish(Failure{ErrorKind::PortLost});
    if (late.empty()) return;
    if (current_->outcome.attempts == 0) return countStale(late.size());
    // Nothing but this request has gone out since the line was last quiet,
    // so a whole, checked answer to it is its answer, late as it is.
    lateRx_.insert(lateRx_.end(), late.begin(), late.end());
    const Verdict verdict = checkReply(current_->request, lateRx_);
    if (verdict.state == Verdict::Incomplete) return;
    const bool answer = verdict.state == Verdict::Complete || verdict.failure->kind == ErrorKind::Exception;
    if (!answer) {
        countStale(lateRx_.size());
        lateRx_.clear();
        return;
    }
    countStale(lateRx_.size() - verdict.length);
    lateRx_.resize(verdict.length);
    rx_ = std::move(lateRx_);
    lateRx_.clear();
    current_->outcome.late = true;
    finish(verdict.failure);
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
    // Waiting for a quiet line: what comes now restarts the wait, unless
    // it answers the request that was sent.
    if (state_ == State::Silence && distrusted_) return takeWhileQuiet();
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
        finish(std::nullopt);
    } else if (verdict.failure->kind == ErrorKind::Exception) {
        finish(verdict.failure);
    } else {
        attemptFailed(*verdict.failure);
    }
    return true;
}

void TransactionEngine::attemptFailed(Failure failure)
{
    distrustLine(current_->request.address());
    if (current_->outcome.attempts <= settings_.retries) {
        if (!rx_.empty()) ReplyReceived(rx_);
        timer_->stop();
        setPolling(false);
        return prepareSend();
    }
    finish(failure);
}

void TransactionEngine::finish(std::optional<Failure> failure)
{
    countStale(lateRx_.size());
    lateRx_.clear();
    timer_->stop();
    setPolling(false);
    state_ = State::Idle;
    Job job = std::move(*current_);
    current_.reset();
    // An exception is an answer: what else came meanwhile does not matter.
    if (failure && failure->kind != ErrorKind::Exception) failure->dropped = line_.droppedReplies().since(droppedBefore_);
    job.outcome.failure = failure;
    // Every copy of a request sent more than once may still be answered.
    if (job.outcome.attempts > 1) distrustLine(job.request.address());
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
