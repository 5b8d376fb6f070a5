// accuracy: each channel of the plan tested against a process calibrator,
// one line per point and a verdict per channel; the calibrator in standby
// at every end.
#include "cli/Commands.h"

#include "accuracy/AccuracyRun.h"
#include "calibrator/Address.h"
#include "calibrator/ManualCalibrator.h"
#include "calibrator/QtTextLinks.h"
#include "calibrator/ScpiCalibrator.h"
#include "cli/AccuracyText.h"
#include "cli/Interruption.h"
#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/PortOpening.h"
#include "cli/Terminal.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <termios.h>
#include <unistd.h>

namespace velt::cli {
namespace {

// Filled by CLI11 for the accuracy subcommand. calibrator defaults to manual, and an empty
// channels string means every channel of the plan.
struct AccuracyArgs {
    std::string plan;
    std::string calibrator = "manual";
    std::string calibratorFile; // its description; empty: the simulated calibrator's
    std::string channels;
};

// How long openLink waits for a TCP calibrator to accept the connection before it fails.
constexpr int kConnectWaitMs = 3000;

// A file read whole, refused before it is opened when it is no regular file.
Result<std::string, CommandFailure> readSmallFile(const std::string& file, std::size_t maxBytes)
{
    // A failed status query, such as for a missing file, leaves the status as not found, so that
    // file goes on to the open and read below.
    std::error_code unknown;
    const auto status = std::filesystem::status(file, unknown);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Unexpected(CommandFailure{ExitCode::Usage, file + " is not a regular file"});
    std::ifstream in(file, std::ios::binary);
    // One byte more than the limit is read, so an oversize file gives maxBytes+1 bytes and can be
    // told apart from one exactly at the limit.
    std::string content(maxBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // gcount is the number of bytes actually read. A short file leaves the stream at eof and fail,
    // which is not treated as an error.
    content.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // Only a stream that never opened, or one that hit bad, counts as unreadable; a missing file
    // fails here with ExitCode::Failure.
    if (in.bad() || !in.is_open()) return Unexpected(CommandFailure{ExitCode::Failure, "cannot read " + file});
    return content;
}

std::string problems(const std::vector<profile::ProfileError>& errors)
{
    std::string text;
    // Each problem goes on its own indented line after the message that introduces the list.
    for (const auto& e : errors) text += "\n  " + e.text();
    return text;
}

// "1,3,5-8", "CH2,CH4", "all": 0-based, each once.
std::optional<std::vector<int>> channelList(const std::string& text)
{
    // Without --channels the result is an empty list rather than a failure.
    if (text.empty()) return std::vector<int>{};
    std::vector<int> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t dash = item.find('-');
        // Each side of a dash goes through parseChannels, which may yield several channels for a
        // word like "all". A range needs exactly one channel on each side.
        const auto first = parseChannels(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseChannels(item.substr(dash + 1));
        // An empty item, as in "1,,3" or after a trailing comma, fails the whole list.
        if (!first || !last || item.empty() || (dash != std::string::npos && (first->size() != 1 || last->size() != 1)))
            return std::nullopt;
        // Worked example: "1,3,5-8" gives 0, 2, 4, 5, 6, 7. A channel named twice keeps its first
        // position.
        for (int ch = first->front(); ch <= last->back(); ++ch) {
            if (std::find(out.begin(), out.end(), ch) == out.end()) out.push_back(ch);
        }
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

Result<calibrator::Description, CommandFailure> loadDescription(const std::string& file)
{
    // The command starts from the simulated calibrator's text, which is used as it stands when no
    // file is given.
    std::string text(calibrator::simulatedDescriptionText());
    if (!file.empty()) {
        // A missing file is a usage error here, before readSmallFile would report it as
        // unreadable.
        if (!std::filesystem::exists(file))
            return Unexpected(CommandFailure{ExitCode::Usage, "--calibrator-file: " + file + " does not exist"});
        auto read = readSmallFile(file, calibrator::kMaxDescriptionBytes);
        if (!read) return Unexpected(read.error());
        text = std::move(*read);
    }
    auto parsed = calibrator::parseDescription(text);
    if (!parsed)
        return Unexpected(CommandFailure{
            ExitCode::Usage,
            file + " is not a usable calibrator description; nothing was done:" + problems(parsed.error())});
    return *parsed;
}

using LinkResult = Result<std::unique_ptr<calibrator::TextLink>, std::string>;

// The calibrator's line: its serial port, or its socket (waited for here).
LinkResult openLink(const calibrator::Address& address, const calibrator::Description& description)
{
    // A serial port opens at once, while a socket needs the event loop.
    if (address.kind == calibrator::Address::Kind::Serial)
        return calibrator::openSerialLink(devicePathFor(address.device), description.serial);
    std::optional<LinkResult> opened;
    QEventLoop loop;
    calibrator::openTcpLink(address.host, address.port, kConnectWaitMs, [&](LinkResult link) {
        opened.emplace(std::move(link));
        loop.quit();
    });
    // openTcpLink always reports from the event loop, so opened is still empty here and the nested
    // loop runs until the callback quits it. kConnectWaitMs bounds the wait.
    if (!opened) loop.exec();
    return std::move(*opened);
}

std::string compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string settingsLeft(const std::vector<protocol::schema::SettingValue>& values)
{
    std::string out;
    for (const auto& v : values) {
        const auto* s = protocol::schema::findSetting(v.key);
        // Channels are shown 1-based. The word is shown through the schema when the key is known,
        // otherwise as a raw number.
        out += (out.empty() ? "" : ", ") + std::string("CH") + std::to_string(v.channel + 1) + " " + v.key + " "
            + (s ? protocol::schema::plainValue(*s, v.word) : std::to_string(v.word));
    }
    return out;
}

// The operator's answers: a line on standard input each. On a terminal
// only Enter pressed after the question counts (a key pressed twice must
// not confirm a value nobody set); from a pipe each line answers the next
// question, so that a script can drive it.
class OperatorInput {
public:
    OperatorInput(calibrator::Operator& person, std::function<void()> ended)
        : person_(person), ended_(std::move(ended)), terminal_(::isatty(STDIN_FILENO))
    {
    }

    void awaitLine()
    {
        // tcflush discards whatever was typed before the question, and the count of lines already
        // read is reset with it.
        if (terminal_) {
            ::tcflush(STDIN_FILENO, TCIFLUSH);
            lines_ = 0;
        }
        // The notifier is created on the first question, so standard input is not watched before
        // anything is asked.
        if (!notifier_) {
            notifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
        }
        // A line already read, as from a pipe, answers at once. After end of input with no line
        // left, the run is ended.
        if (lines_ > 0) return answer();
        if (closed_) return ended_();
        // Once enabled, the notifier stays on, so lines that arrive between questions are counted;
        // on a terminal the next awaitLine drops them.
        notifier_->setEnabled(true);
    }

private:
    void readable()
    {
        char buf[256];
        // n counts bytes, and every newline among them is one answer, so a read of two newlines
        // counts two.
        const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
        // On end of input or a read error, standard input is no longer watched, and a question
        // already waiting with nothing to answer it ends the run.
        if (n <= 0) {
            notifier_->setEnabled(false);
            closed_ = true;
            if (person_.waiting() && lines_ == 0) ended_();
            return;
        }
        lines_ += static_cast<int>(std::count(buf, buf + n, '\n'));
        answer();
    }

    void answer()
    {
        // A line that arrives with no question waiting stays counted for the next question.
        if (lines_ == 0 || !person_.waiting()) return;
        --lines_;
        person_.confirm();
    }

    calibrator::Operator& person_;
    std::function<void()> ended_;
    bool terminal_;
    bool closed_ = false;
    int lines_ = 0; // read, not yet taken as an answer
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Everything that can be refused without the module is checked first: plan, channels, address and
// description. A usage error therefore returns before any module session is opened.
CommandResult runAccuracy(const Common& common, const AccuracyArgs& args)
{
    auto planText = readSmallFile(args.plan, accuracy::kMaxPlanBytes);
    if (!planText) return Unexpected(planText.error());
    auto parsed = accuracy::parsePlan(*planText);
    if (!parsed)
        return Unexpected(
            CommandFailure{ExitCode::Usage,
                           args.plan + " is not a usable accuracy plan; nothing was done:" + problems(parsed.error())});
    const auto channels = channelList(args.channels);
    if (!channels)
        return Unexpected(CommandFailure{
            ExitCode::Usage, "--channels: '" + args.channels + "' is not a list of channels 1-8 (e.g. 1,3,5-8)"});
    auto chosen = accuracy::onlyChannels(*parsed, *channels);
    if (!chosen) return Unexpected(CommandFailure{ExitCode::Usage, "--channels: " + chosen.error()});
    const accuracy::Plan plan = std::move(*chosen);
    const auto address = calibrator::parseAddress(args.calibrator);
    if (!address) return Unexpected(CommandFailure{ExitCode::Usage, "--calibrator: " + address.error()});
    const bool byHand = address->kind == calibrator::Address::Kind::Manual;
    // A description file given together with manual is refused rather than ignored.
    if (byHand && !args.calibratorFile.empty())
        return Unexpected(CommandFailure{
            ExitCode::Usage, "--calibrator-file describes a remote calibrator; --calibrator manual has none"});
    // This runs for manual too. With no file, the built-in simulated description is parsed.
    const auto description = loadDescription(args.calibratorFile);
    if (!description) return Unexpected(description.error());

    const InterruptionGuard guard;
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;

    QtClock clock;
    calibrator::Operator person;
    std::unique_ptr<calibrator::TextLink> link;
    std::unique_ptr<calibrator::Calibrator> calibrator;
    if (byHand) {
        calibrator = std::make_unique<calibrator::ManualCalibrator>(person);
    } else {
        // Failing to reach the calibrator exits Incomplete; the module session is already open at
        // this point, but no point has run.
        auto reached = openLink(*address, *description);
        if (!reached)
            return Unexpected(CommandFailure{ExitCode::Incomplete,
                                             "the calibrator at " + calibrator::addressText(*address)
                                                 + " cannot be reached: " + reached.error()});
        link = std::move(*reached);
        // link is declared before calibrator, so it is destroyed after the ScpiCalibrator that
        // refers to it.
        calibrator = std::make_unique<calibrator::ScpiCalibrator>(*description, *link, clock, person);
    }
    // run is declared after the session, the clock and the calibrator, so it is destroyed before
    // all of them.
    accuracy::AccuracyRun run(session.engine(), clock, *calibrator, plan, session.address());

    // The status on one line of stderr, on a terminal only; each printed line clears it first.
    const bool progress = interactive();
    // "\r\033[K" returns to column 0 and erases the line, so the status never mixes with a printed
    // line.
    const auto clearProgress = [&] {
        if (progress) std::fputs("\r\033[K", stderr);
    };
    const auto status = run.StatusChanged.subscribe([&](const accuracy::Status& s) {
        if (!progress) return;
        // The status is drawn without a newline, so the next status overwrites it.
        std::fprintf(stderr, "\r\033[K%s", statusWords(s).c_str());
        std::fflush(stderr);
    });
    const auto identified = run.CalibratorIdentified.subscribe([&](const std::string& identity) {
        clearProgress();
        if (byHand) std::fprintf(stderr, "velt4630: calibrator: by hand; each value is asked for here\n");
        else
            std::fprintf(stderr, "velt4630: calibrator: %s at %s\n",
                         identity.empty() ? "(no identity)" : identity.c_str(),
                         calibrator::addressText(*address).c_str());
    });
    bool inputEnded = false;
    // End of standard input while a value is awaited stops the run, and inputEnded chooses the
    // exit message below.
    OperatorInput input(person, [&] {
        inputEnded = true;
        run.stop();
    });
    const auto asked = person.Asked.subscribe([&](const calibrator::Instruction& instruction, bool awaits) {
        clearProgress();
        std::fprintf(stderr, "velt4630: %s%s\n", instructionWords(instruction).c_str(),
                     awaits ? ", then press Enter" : "");
        std::fflush(stderr);
        // Only an instruction that awaits an answer reads a line; a told instruction such as
        // standby is only printed.
        if (awaits) input.awaitLine();
    });
    const auto points = run.PointFinished.subscribe([&](const accuracy::PointResult& r) {
        clearProgress();
        // With --json, each point is one compact JSON object per line; otherwise it is a text
        // line.
        std::printf("%s\n", common.json ? compactJson(pointJson(r, plan)).c_str() : pointLine(r, plan).c_str());
        std::fflush(stdout);
    });

    QEventLoop loop;
    const auto ended = run.Ended.subscribe([&](const accuracy::Summary&) { loop.quit(); });
    QTimer signalWatch;
    bool stopAsked = false;
    // Signals are polled every 50 ms from the event loop. stop is asked once, and the loop then
    // waits for the run's own end.
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (!interruptingSignal() || stopAsked) return;
        stopAsked = true;
        run.stop();
    });
    signalWatch.start(50);
    run.start();
    // start may end the run at once, and a quit before exec would be lost, so the loop is entered
    // only while the run is still going.
    if (run.running()) loop.exec();
    clearProgress();

    const accuracy::Summary& summary = run.summary();
    const auto verdicts = channelVerdicts(plan, run.results());
    if (common.json) {
        QJsonArray channelArray;
        for (const auto& v : verdicts) channelArray.append(channelJson(v));
        QJsonObject s{{"ended", QString::fromStdString(endName(summary.reason))},
                      {"points", summary.points},
                      {"passed", summary.passed},
                      {"failed", summary.failed},
                      {"calibrator_failed", summary.calibratorFailed},
                      {"not_tested", summary.notTested},
                      {"calibrator", QString::fromStdString(byHand ? "manual" : summary.identity)},
                      {"standby",
                       summary.standby == accuracy::StandbyState::Confirmed          ? "confirmed"
                           : summary.standby == accuracy::StandbyState::NotConfirmed ? "not-confirmed"
                                                                                     : "not-needed"},
                      {"settings",
                       summary.restore == accuracy::RestoreState::Restored          ? "restored"
                           : summary.restore == accuracy::RestoreState::NotRestored ? "not-restored"
                                                                                    : "untouched"},
                      {"channels", channelArray}};
        // A stop carries no why, because its reason is given by the exit message.
        if (const std::string why = endWords(summary); !why.empty() && summary.reason != accuracy::EndReason::Stopped)
            s.insert("why", QString::fromStdString(why));
        std::printf("%s\n", compactJson(QJsonObject{{"summary", s}}).c_str());
    } else if (!run.results().empty() || summary.reason == accuracy::EndReason::Done) {
        for (const auto& v : verdicts) std::printf("%s\n", channelLine(v, plan).c_str());
        std::string counts = std::to_string(summary.points) + " points: " + std::to_string(summary.passed) + " passed";
        if (summary.failed > 0) counts += ", " + std::to_string(summary.failed) + " failed";
        if (summary.calibratorFailed > 0)
            counts += ", " + std::to_string(summary.calibratorFailed) + " not tested for the calibrator";
        if (summary.notTested > 0) counts += ", " + std::to_string(summary.notTested) + " not reached";
        std::printf("%s\n", counts.c_str());
    }
    std::fflush(stdout);

    // The standby warning is printed whatever the end, before the exit code is chosen.
    if (summary.standby == accuracy::StandbyState::NotConfirmed) {
        const std::string why
            = summary.standbyFailure ? calibratorWords(*summary.standbyFailure) : "stopped before it answered";
        std::fprintf(stderr,
                     "velt4630: the calibrator did not confirm standby (%s); its output may still be on: switch it off "
                     "by hand\n",
                     why.c_str());
    }
    if (summary.restore == accuracy::RestoreState::NotRestored)
        std::fprintf(stderr, "velt4630: not put back, the module may still hold: %s\n",
                     settingsLeft(summary.notRestored).c_str());

    // tested counts the points reached: 10 points with 3 not reached gives "7 of 10 points
    // tested".
    const std::string tested = std::to_string(summary.points - summary.notTested) + " of "
        + std::to_string(summary.points) + " points tested";
    // An interrupting signal takes precedence over every end reason.
    if (const int signal = interruptingSignal())
        return Unexpected(CommandFailure{interruptedExitCode(signal),
                                         std::string("interrupted by ") + signalName(signal) + "; " + tested});
    using R = accuracy::EndReason;
    switch (summary.reason) {
    case R::Stopped:
        return Unexpected(CommandFailure{ExitCode::Incomplete,
                                         inputEnded ? "standard input ended while a value was asked for; " + tested
                                                    : "stopped; " + tested});
    case R::ModuleLost: return Unexpected(CommandFailure{ExitCode::NoReply, endWords(summary) + "; " + tested});
    case R::SettingsRefused: {
        // A refusal with no module failure recorded, or one whose kind is Exception, exits with
        // Exception; any other kind exits with NoReply.
        const bool exception = !summary.moduleFailure || summary.moduleFailure->kind == engine::ErrorKind::Exception;
        return Unexpected(CommandFailure{exception ? ExitCode::Exception : ExitCode::NoReply, endWords(summary)});
    }
    case R::CalibratorLost:
    case R::CalibratorUnavailable:
    case R::Setup: return Unexpected(CommandFailure{ExitCode::Incomplete, endWords(summary) + "; " + tested});
    case R::None:
    case R::Done: break;
    }
    // A completed run picks its exit code in a fixed order: failed points, points the calibrator
    // did not confirm, standby, then settings; the first that applies wins.
    if (summary.failed > 0)
        return Unexpected(CommandFailure{ExitCode::PointFailed,
                                         std::to_string(summary.failed) + " of " + std::to_string(summary.points)
                                             + " points failed (listed above)"});
    if (summary.calibratorFailed > 0)
        return Unexpected(CommandFailure{ExitCode::Incomplete,
                                         std::to_string(summary.calibratorFailed)
                                             + " points not tested: the calibrator did not confirm them"});
    if (summary.standby == accuracy::StandbyState::NotConfirmed)
        return Unexpected(CommandFailure{ExitCode::Incomplete, "the calibrator did not confirm standby"});
    if (summary.restore == accuracy::RestoreState::NotRestored)
        return Unexpected(CommandFailure{ExitCode::Incomplete, "the module's settings were not put back"});
    return ExitCode::Ok;
}

} // namespace

void setupAccuracy(CLI::App& app, ParsedLine& line)
{
    // The arguments are shared so that the callback, which runs after parsing, still holds the
    // parsed options.
    auto args = std::make_shared<AccuracyArgs>();
    auto* sub = app.add_subcommand("accuracy", "test each channel of a plan against a process calibrator");
    sub->add_option("plan", args->plan, "accuracy plan (JSON), see docs/accuracy.md")
        ->required()
        ->check(CLI::ExistingFile);
    sub->add_option("--calibrator", args->calibrator,
                    "manual (you set each value, then press Enter), scpi:DEVICE (serial port) or "
                    "scpi+tcp://HOST[:PORT] (raw socket, 5025 by default)")
        ->type_name("WHERE")
        ->capture_default_str();
    sub->add_option("--calibrator-file", args->calibratorFile,
                    "the calibrator's command set (JSON, see docs/calibrators/); default: velt4630-sim's")
        ->type_name("FILE");
    sub->add_option("--channels", args->channels, "only these channels of the plan, e.g. 1,3,5-8 (default: all)")
        ->type_name("LIST");
    sub->footer(
        std::string("Each point: the calibrator set, the settle time, the samples, the error against the tolerance;\n"
                    "the calibrator is put in standby at every end (Ctrl-C too). See docs/accuracy.md\n\n")
        + kExitCodeHelp);
    addModuleOptions(*sub, line.common);
    // runAccuracy runs only when this subcommand is chosen, by which time the common options have
    // been parsed.
    whenChosen(*sub, line, [&common = line.common, args] { return runAccuracy(common, *args); });
}

} // namespace velt::cli
