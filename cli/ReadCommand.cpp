// read: the live values of every channel and the module temperature, once
// or every few seconds, optionally appended to the reading log that the
// trend window writes too (readings/ReadingLog). Channels carry the user's
// tags and units that the window keeps for the module's ID.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/SettingChoice.h"
#include "cli/ModuleLabels.h"
#include "protocol/AdConversion.h"
#include "protocol/FrameCodec.h"
#include "readings/EngineReply.h"
#include "readings/ReadingLog.h"
#include "readings/TrendCsv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace velt::cli {
namespace {

struct ReadArgs {
    double watchSeconds = 0; // 0: once
    std::string csvFile;
};

using protocol::schema::SettingId;

struct ChannelReading {
    std::uint16_t inputType = 0;
    std::string type, value;
    std::string unit;   // of the physical value: °C, the user's unit or none
    std::string adUnit; // of the AD conversions: mV, V, mA or °C
    std::string name;   // "CH3 进口压力"
    std::string tag;
    std::string status = csv::kOk; // or "exception 02" when the module refused its value
    std::array<std::string, 3> raw, converted; // protocols 1, 2 and VORTAN
};

struct Reading {
    std::string time;
    std::vector<ChannelReading> channels;
    std::string temperature;
    // The physical values as the trend keeps a sample, for the log.
    readings::TrendSample sample;
    readings::InputTypes inputTypes{};
    protocol::ChannelLabels labels;
    std::optional<std::uint16_t> moduleId;
    std::optional<CommandFailure> refused; // what the module refused, if anything
};

// A reading, or the failure that ended it (no reply, a lost port, ...)
// with its outcome in the trend's terms.
struct Missed {
    CommandFailure failure;
    readings::RegisterReply reply;
};

std::variant<Reading, Missed> readOnce(ModuleSession& session)
{
    const auto& physical = protocol::schema::setting(SettingId::PhysicalValue);
    const auto& type = protocol::schema::setting(SettingId::InputType);
    const protocol::schema::Setting* ad[] = {&protocol::schema::setting(SettingId::AdProtocol1), &protocol::schema::setting(SettingId::AdProtocol2),
                                   &protocol::schema::setting(SettingId::AdVortan)};
    const protocol::AdProtocol protocols[] = {protocol::AdProtocol::One, protocol::AdProtocol::Two, protocol::AdProtocol::Vortan};
    const auto& temperature = protocol::schema::setting(SettingId::InternalTemperature);
    const auto& id = protocol::schema::setting(SettingId::RandomId);
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    auto read = session.readWhatAnswers(
        {{&type, all}, {&physical, all}, {ad[0], all}, {ad[1], all}, {ad[2], all}, {&temperature, {0}}, {&id, {0}}});
    if (read.failure) return Missed{*read.failure, readings::trendReply(session.lastReadFailure())};
    // The ID only finds the user's labels: a module that refuses it is read without them.
    std::erase_if(read.unreadable, [&id](const protocol::schema::SettingValue& v) { return v.key == id.key; });
    const auto& values = read.values;
    const std::string refusedText = read.unreadable.empty() ? "" : "exception " + protocol::Hex2(read.refusedWith);

    Reading r;
    r.sample.epochMs = QDateTime::currentMSecsSinceEpoch();
    r.sample.retried = read.retried;
    r.sample.refusedWith = read.refusedWith;
    r.time = csv::isoLocalTime(r.sample.epochMs);
    r.inputTypes.fill(-1);
    if (!read.unreadable.empty()) r.refused = session.refusal(read);
    auto find = [&](const protocol::schema::Setting& s, int ch) -> const protocol::schema::SettingValue* {
        for (const auto& v : values) {
            if (v.key == s.key && v.channel == ch) return &v;
        }
        return nullptr;
    };
    if (const auto* v = find(id, 0)) {
        r.moduleId = v->word;
        r.labels = storedLabels(v->word);
    }
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        ChannelReading c;
        const auto& label = r.labels[static_cast<std::size_t>(ch)];
        c.name = channelName(ch, label);
        c.tag = label.tag;
        const auto* t = find(type, ch);
        int typeIndex = -1;
        if (t) {
            c.inputType = t->word;
            r.inputTypes[static_cast<std::size_t>(ch)] = t->word;
            c.type = shownValue(type, t->word);
            c.unit = protocol::physicalUnit(t->word, label);
            c.adUnit = protocol::schema::unitOfInputType(t->word);
            if (const auto i = protocol::schema::entryOfCode(*protocol::schema::findList(type.list), t->word)) typeIndex = *i;
        } else {
            c.type = refusedText;
        }
        auto& tenths = r.sample.tenths[static_cast<std::size_t>(ch)];
        if (const auto* v = find(physical, ch)) {
            tenths = static_cast<std::int16_t>(v->word);
            c.value = tenths == protocol::schema::kPhysicalValueError ? readings::kErrorMark : shownValue(physical, v->word);
        } else {
            // Refused: no value, and never a 0 in the log.
            r.sample.refused |= static_cast<std::uint8_t>(1U << ch);
            c.value = refusedText;
            c.status = refusedText;
        }
        for (int p = 0; p < 3; ++p) {
            const auto* v = find(*ad[p], ch);
            if (!v) {
                c.raw[p] = refusedText;
                continue;
            }
            c.raw[p] = protocol::schema::formatValue(*ad[p], v->word);
            const int raw = protocols[p] == protocol::AdProtocol::Vortan ? static_cast<std::int16_t>(v->word) : v->word;
            c.converted[p] = protocol::adPlainText(protocols[p], raw, typeIndex).value_or("");
        }
        r.channels.push_back(c);
    }
    if (const auto* v = find(temperature, 0)) r.temperature = protocol::schema::formatValue(temperature, v->word);
    else r.temperature = refusedText;
    return r;
}

void printReading(const Common& common, const Reading& r, bool watching)
{
    if (common.json) {
        QJsonArray channels;
        for (std::size_t i = 0; i < r.channels.size(); ++i) {
            const auto& c = r.channels[i];
            QJsonObject ad{{"unit", QString::fromStdString(c.adUnit)}};
            const char* names[] = {"protocol-1", "protocol-2", "vortan"};
            for (int p = 0; p < 3; ++p) {
                // A converted value carries its unit in the table; JSON has it once, as the AD "unit".
                const std::string& converted = c.converted[p];
                const bool withUnit = !c.adUnit.empty() && converted.ends_with(c.adUnit);
                ad.insert(names[p], QJsonObject{{"raw", jsonValue(c.raw[p])},
                                                {"value", jsonValue(withUnit ? converted.substr(0, converted.size() - c.adUnit.size())
                                                                             : converted)}});
            }
            channels.append(QJsonObject{{"channel", QStringLiteral("CH%1").arg(i + 1)},
                                        {"tag", QString::fromStdString(c.tag)},
                                        {"input-type", QString::fromStdString(c.type)},
                                        {"value", jsonValue(c.value)},
                                        {"unit", QString::fromStdString(c.unit)},
                                        {"status", QString::fromStdString(c.status)},
                                        {"ad", ad}});
        }
        const QJsonObject object{{"time", QString::fromStdString(r.time)},
                                 {"status", QString::fromStdString(trendStatus(r.sample))},
                                 {"channels", channels},
                                 {"temperature", jsonValue(r.temperature)},
                                 {"id", r.moduleId ? QJsonValue(*r.moduleId) : QJsonValue()}};
        const auto text = QJsonDocument(object).toJson(watching ? QJsonDocument::Compact : QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        if (watching) std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    Table table{{"CHANNEL", "TYPE", "VALUE", "UNIT", "AD1", "AD1 VALUE", "AD2", "AD2 VALUE", "VORTAN", "VORTAN VALUE"}, {}};
    for (std::size_t i = 0; i < r.channels.size(); ++i) {
        const auto& c = r.channels[i];
        table.rows.push_back({c.name, c.type, c.value, c.unit, c.raw[0], c.converted[0], c.raw[1],
                              c.converted[1], c.raw[2], c.converted[2]});
    }
    std::printf("%s\n%s", r.time.c_str(), renderTable(table).c_str());
    std::printf("module temperature: %s%s\n", r.temperature.c_str(), r.temperature.rfind("exception", 0) == 0 ? "" : " °C");
    if (const std::string status = trendStatus(r.sample); status != csv::kOk) std::printf("status: %s\n", status.c_str());
    if (watching) std::printf("\n");
    std::fflush(stdout);
}

// A read that failed while watching: the time and the status, where a
// reading would have been.
void printFailedReading(const Common& common, const std::string& time, const readings::TrendSample& sample)
{
    if (common.json) {
        const QJsonObject object{{"time", QString::fromStdString(time)},
                                 {"status", QString::fromStdString(trendStatus(sample))}};
        const auto text = QJsonDocument(object).toJson(QJsonDocument::Compact);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fputc('\n', stdout);
    } else {
        std::printf("%s\n%s\n\n", time.c_str(), trendStatus(sample).c_str());
    }
    std::fflush(stdout);
}

void waitUntil(const QElapsedTimer& since, qint64 ms)
{
    const qint64 left = ms - since.elapsed();
    if (left <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}


CommandResult runRead(const Common& common, const ReadArgs& args)
{
    // The log on standard output takes the place of the table.
    const bool csvOnStdout = isStandardOutput(args.csvFile);
    if (csvOnStdout && common.json)
        return Unexpected(CommandFailure{ExitCode::Usage, "--csv - and --json would both print on standard output; give --csv a file"});
    if (const auto missing = args.csvFile.empty() ? std::nullopt : missingFolder(args.csvFile)) return Unexpected(*missing);
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;

    // The log follows the input types as they are read; a missed reading
    // goes under the header of the last known types.
    std::unique_ptr<readings::ReadingLog> log;
    auto logRow = [&](const readings::TrendSample& sample, const Reading* reading) -> std::optional<CommandFailure> {
        if (args.csvFile.empty()) return std::nullopt;
        std::string error;
        readings::InputTypes unknown;
        unknown.fill(-1);
        if (!log) log = readings::ReadingLog::open(args.csvFile, reading ? reading->inputTypes : unknown,
                                         reading ? reading->labels : protocol::ChannelLabels{}, error);
        else if (reading) error = log->setChannels(reading->inputTypes, reading->labels);
        if (log && error.empty()) error = log->append(sample);
        if (error.empty()) return std::nullopt;
        return CommandFailure{ExitCode::Failure, "cannot write " + fileWord(args.csvFile) + ": " + error + "; the reading of "
                                              + csv::isoLocalTime(sample.epochMs) + " was not logged"};
    };

    const bool watching = args.watchSeconds > 0;
    const qint64 interval = watching ? std::max<qint64>(std::llround(args.watchSeconds * 1000), 1) : 0;
    QElapsedTimer started;
    started.start();
    // Readings keep to the grid of the interval; a reading that took longer
    // than the interval is marked late and followed at once by the next.
    for (qint64 n = 1;; ++n) {
        const qint64 slot = (n - 1) * interval;
        const qint64 askedAt = QDateTime::currentMSecsSinceEpoch();
        auto reading = readOnce(session);
        if (const auto* missed = std::get_if<Missed>(&reading)) {
            if (!watching) return Unexpected(missed->failure);
            // Watching goes on past a missed reading, which is shown and
            // logged with its cause; only a lost port ends it.
            readings::TrendSample failed;
            failed.epochMs = askedAt;
            failed.failure = missed->reply.failure;
            if (const auto failure = logRow(failed, nullptr)) return Unexpected(*failure);
            if (!csvOnStdout) printFailedReading(common, csv::isoLocalTime(failed.epochMs), failed);
            if (failed.outcome() == readings::ReadOutcome::PortLost) return Unexpected(missed->failure); // reported on the way out
            reportFailure(missed->failure);
        } else {
            auto& r = std::get<Reading>(reading);
            r.sample.late = watching && started.elapsed() - slot > interval;
            if (r.refused && watching) reportFailure(*r.refused);
            // The log first: what was shown has been logged.
            if (const auto failure = logRow(r.sample, &r)) return Unexpected(*failure);
            if (!csvOnStdout) printReading(common, r, watching);
            if (!watching && r.refused) return Unexpected(*r.refused);
        }
        if (!watching) return ExitCode::Ok;
        n = std::max(n, started.elapsed() / interval);
        waitUntil(started, n * interval);
    }
}

} // namespace

void setupRead(CLI::App& app, ParsedLine& line)
{
    auto args = std::make_shared<ReadArgs>();
    auto* sub = app.add_subcommand("read", "read the live values of every channel and the module temperature");
    sub->add_option("-w,--watch", args->watchSeconds, "repeat every SECONDS until interrupted (with --json: JSON Lines, one object per reading)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // CLI11's own range check would print the largest double.
                try {
                    std::size_t used = 0;
                    if (std::stod(text, &used) > 0 && used == text.size()) return {};
                } catch (const std::exception&) {
                }
                return "'" + text + "' is not a number of seconds above 0";
            },
            "SECONDS"));
    sub->add_option("--csv", args->csvFile, "append one row per reading to FILE (-: stdout, in place of the table)")->type_name("FILE");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runRead(common, *args); });
}

} // namespace velt::cli
