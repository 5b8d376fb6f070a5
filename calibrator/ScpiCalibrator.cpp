/*
 * Drives a calibrator through its description's command templates over a TextLink, with one query
 * in flight at a time. run sends the commands in order and waits for each query (a command ending
 * in '?'); confirm then asks the error query. On a bad answer, drain keeps asking until an answer
 * matches noError or the limit runs out, and reports the first error as Refused. Lines arrive
 * through received and go to the single pending query, while the answer timer or a lost link ends
 * that query with no answer. cancel drops the guarded callbacks and skips answers still owed to
 * abandoned queries.
 */
#include "calibrator/ScpiCalibrator.h"

namespace velt::calibrator {
namespace {

// Errors a calibrator may hold queued; more than this and it is not draining.
constexpr int kMostQueuedErrors = 16;

std::string joined(const std::vector<std::string>& commands)
{
    std::string out;
    // Joins the commands with "; " for failure text: {"A","B"} gives "A; B".
    for (const std::string& c : commands) out += (out.empty() ? "" : "; ") + c;
    return out;
}

} // namespace

ScpiCalibrator::ScpiCalibrator(Description description, TextLink& link, Clock& clock, Operator& person)
    : description_(std::move(description)), link_(link), clock_(clock), operator_(person),
      noError_(description_.noError), answerTimer_(clock.createTimer())
{
    answerTimer_->setInterval(description_.answerTimeoutMs);
    answerTick_ = answerTimer_->Tick.subscribe([this] {
        // The timer acts as a one-shot: it is stopped on its first tick, and the pending query
        // gets nullopt, which callers report as NoAnswer unless lost_ is set.
        answerTimer_->stop();
        if (auto p = std::exchange(pending_, std::nullopt)) p->then(std::nullopt);
    });
    lineConnection_ = link_.LineReceived.subscribe([this](const std::string& line) { received(line); });
    lostConnection_ = link_.Lost.subscribe([this](const std::string& why) {
        // lost_ is set before the pending query ends, so that query's callback reports Lost with
        // the reason instead of NoAnswer.
        lost_ = why;
        answerTimer_->stop();
        if (auto p = std::exchange(pending_, std::nullopt)) p->then(std::nullopt);
    });
}

ScpiCalibrator::~ScpiCalibrator() = default;

void ScpiCalibrator::open(Opened done)
{
    const auto identified = [this, done](const std::optional<std::string>& identity) {
        if (!identity) {
            if (lost_) return done(Unexpected(lostAt(description_.identify)));
            return done(Unexpected(Failure{Failure::Kind::NoAnswer, description_.identify, {}}));
        }
        // Errors left from before are not this test's: drained, not reported.
        drain(description_.errorQuery, "", kMostQueuedErrors,
              lifetime_.guard([this, done, id = *identity](const Result<void, Failure>& r) {
                  // Only Refused is passed over here. Silence or a lost link while draining still
                  // fails the opening.
                  if (!r && r.error().kind != Failure::Kind::Refused) return done(Unexpected(r.error()));
                  done(id);
              }));
    };
    for (const std::string& c : description_.onOpen) {
        if (!send(c)) return done(Unexpected(lostAt(c)));
    }
    // Without an identity query, identification succeeds with an empty identity, and the error
    // queue is still drained.
    if (description_.identify.empty()) return identified(std::string());
    query(description_.identify, identified);
}

void ScpiCalibrator::connect(int channel, Done done)
{
    if (description_.route.empty()) {
        Instruction connect;
        connect.kind = Instruction::Kind::Connect;
        connect.channel = channel;
        return operator_.ask(connect, [done = std::move(done)] { done({}); });
    }
    std::vector<std::string> commands;
    for (const std::string& c : description_.route)
        commands.push_back(filled(c, {.channel = std::to_string(channel + 1)}));
    run(std::move(commands), std::move(done));
}

void ScpiCalibrator::source(const Setpoint& setpoint, Done done)
{
    // at() throws std::out_of_range for a quantity the description has no source for; canSource
    // answers that question beforehand.
    const SourceCommands& source = description_.sources.at(setpoint.quantity);
    std::vector<std::string> commands;
    if (setpoint.quantity == Quantity::Thermocouple) {
        const ColdJunction& junction = setpoint.coldJunction;
        // Cold-junction commands come first, so the reference is set before the value.
        // {temperature} is filled with the junction's °C for the internal set too.
        for (const std::string& c :
             junction.internal ? description_.coldJunctionInternal : description_.coldJunctionFixed)
            commands.push_back(filled(c, {.temperature = commandNumber(junction.celsius)}));
    }
    // {value} is the setpoint times scale: a value of 12 with scale 0.001 gives "0.012".
    const Fill fill{.value = commandNumber(setpoint.value * source.scale), .type = setpoint.thermocouple};
    for (const std::string& c : source.commands) commands.push_back(filled(c, fill));
    const bool turnOn = !outputOn_;
    // Output-on commands go with every setpoint until a run that includes them succeeds. After a
    // failure they are sent again with the next setpoint.
    if (turnOn) commands.insert(commands.end(), description_.outputOn.begin(), description_.outputOn.end());
    run(std::move(commands), [this, turnOn, done = std::move(done)](const Result<void, Failure>& r) {
        if (r && turnOn) outputOn_ = true;
        done(r);
    });
}

void ScpiCalibrator::standby(Done done)
{
    // This withdraws any operator question left from connect. outputOn_ is cleared before the
    // commands run, so the next source turns the output on again even if this standby fails.
    operator_.withdraw();
    outputOn_ = false;
    run(description_.outputOff, std::move(done));
}

void ScpiCalibrator::cancel()
{
    // Renewing the lifetime silently drops every guarded done from run and open, so a cancelled
    // run never reports.
    lifetime_.renew();
    operator_.withdraw();
    if (pending_) {
        // Its answer may still come, ahead of the next query's.
        ++staleAnswers_;
        // With a 2000 ms timeout at tick 10000, staleUntil_ becomes 12000 and one line arriving
        // before then is discarded. Each further cancel moves the deadline and adds one more line
        // to skip.
        staleUntil_ = clock_.GetTickCount() + static_cast<std::uint32_t>(description_.answerTimeoutMs);
    }
    answerTimer_->stop();
    pending_.reset();
}

// The commands in order, a query among them waited for; then the error query.
void ScpiCalibrator::run(std::vector<std::string> commands, Done done)
{
    // The commands are shared because each query's callback resumes the loop from the next index.
    sendFrom(std::make_shared<std::vector<std::string>>(std::move(commands)), 0, lifetime_.guard(std::move(done)));
}

void ScpiCalibrator::sendFrom(std::shared_ptr<std::vector<std::string>> commands, std::size_t next, Done done)
{
    for (; next < commands->size(); ++next) {
        const std::string& c = (*commands)[next];
        // A command ending in '?' is a query. Only the arrival of its answer is awaited; the
        // answer itself is not checked.
        if (!c.ends_with('?')) {
            if (!send(c)) return done(Unexpected(lostAt(c)));
            continue;
        }
        return query(c, [this, commands, next, done](const std::optional<std::string>& answer) {
            if (!answer)
                return done(Unexpected(lost_ ? lostAt((*commands)[next])
                                             : Failure{Failure::Kind::NoAnswer, (*commands)[next], {}}));
            sendFrom(commands, next + 1, done);
        });
    }
    // This is reached only once every command has been sent. The joined text names the whole run
    // if the error query reports a failure.
    confirm(joined(*commands), std::move(done));
}

void ScpiCalibrator::confirm(const std::string& after, Done done)
{
    query(description_.errorQuery, [this, after, done](const std::optional<std::string>& answer) {
        if (!answer)
            return done(Unexpected(lost_ ? lostAt(description_.errorQuery)
                                         : Failure{Failure::Kind::NoAnswer, description_.errorQuery, {}}));
        // regex_search means the pattern only needs to match part of the answer.
        if (std::regex_search(*answer, noError_)) return done({});
        // The bad answer becomes the first error, and drain asks again up to kMostQueuedErrors
        // times.
        drain(after, *answer, kMostQueuedErrors, done);
    });
}

// Asks the error query until it says all is well, so that no error is
// left for the next run; done with the first one (if any).
void ScpiCalibrator::drain(const std::string& after, const std::string& first, int left, Done done)
{
    query(description_.errorQuery, [this, after, first, left, done](const std::optional<std::string>& answer) {
        if (!answer)
            return done(Unexpected(lost_ ? lostAt(description_.errorQuery)
                                         : Failure{Failure::Kind::NoAnswer, description_.errorQuery, {}}));
        const bool clear = std::regex_search(*answer, noError_);
        // Only the first answer that is not clear is kept; later ones are read and discarded.
        const std::string firstError = first.empty() && !clear ? *answer : first;
        // left counts asks: starting from 16, at most 16 answers are read, and then the first
        // error is reported even if the queue is still not clear.
        if (!clear && left > 1) return drain(after, firstError, left - 1, done);
        // An empty firstError means this answer was clear and no error came before it.
        if (firstError.empty()) return done({});
        done(Unexpected(Failure{Failure::Kind::Refused, after, firstError}));
    });
}

void ScpiCalibrator::query(const std::string& text, Answered then)
{
    // A failed send answers nullopt at once, so nothing is left pending.
    if (!send(text)) return then(std::nullopt);
    // Only one query is pending at a time; assigning here replaces any earlier one, whose then is
    // not called.
    pending_ = Pending{text, std::move(then)};
    answerTimer_->start();
}

bool ScpiCalibrator::send(const std::string& command)
{
    if (lost_) return false;
    return link_.send(command + description_.lineEnd);
}

void ScpiCalibrator::received(const std::string& line)
{
    if (staleAnswers_ > 0) {
        // The tick difference is cast to signed so the check holds across the 32-bit tick wrap:
        // staleUntil_ 5 at tick 0xFFFFFFF0 gives 21, so the line is still due.
        const bool due = static_cast<std::int32_t>(staleUntil_ - clock_.GetTickCount()) >= 0;
        --staleAnswers_;
        if (due) return; // the answer to a query given up on
        // Past the deadline the owed answers can no longer come, so the count is cleared and this
        // line is treated as an answer.
        staleAnswers_ = 0;
    }
    if (!pending_) return; // nothing asked: not an answer
    answerTimer_->stop();
    // pending_ is cleared before then runs, so then can start the next query.
    auto p = std::exchange(pending_, std::nullopt);
    p->then(line);
}

Failure ScpiCalibrator::lostAt(const std::string& command) const
{
    // When send failed without a Lost event, the reason falls back to a fixed text.
    return {Failure::Kind::Lost, command, lost_.value_or("the link is gone")};
}

} // namespace velt::calibrator
