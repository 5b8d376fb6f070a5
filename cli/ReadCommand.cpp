// read: the live values of every channel and the module temperature, once
// or every few seconds, optionally appended to the reading log that the
// trend window writes too (csvlog/, the trend's row format).
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/SettingChoice.h"
#include "csvlog/CsvRecorder.h"
#include "protocol/AdConversion.h"
#include "trend/EngineReply.h"
#include "trend/TrendCsv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <array>
#include <cstdio>

namespace velt::cli {
namespace {

using schema::SettingId;

struct ChannelReading {
    std::uint16_t inputType = 0;
    std::string type, value, unit;
    std::array<std::string, 3> raw, converted; // protocols 1, 2 and VORTAN
};

struct Reading {
    std::string time;
    std::vector<ChannelReading> channels;
    std::string temperature;
    // The physical values as the trend keeps a sample, for the log.
    TrendSample sample;
    std::array<int, kTrendChannels> inputTypes{};
};

std::variant<Reading, Failure> readOnce(ModuleSession& session)
{
    const auto& physical = schema::setting(SettingId::PhysicalValue);
    const auto& type = schema::setting(SettingId::InputType);
    const schema::Setting* ad[] = {&schema::setting(SettingId::AdProtocol1), &schema::setting(SettingId::AdProtocol2),
                                   &schema::setting(SettingId::AdVortan)};
    const AdProtocol protocols[] = {AdProtocol::One, AdProtocol::Two, AdProtocol::Vortan};
    const auto& temperature = schema::setting(SettingId::InternalTemperature);
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    auto read = session.read({{&type, all}, {&physical, all}, {ad[0], all}, {ad[1], all}, {ad[2], all}, {&temperature, {0}}});
    if (auto* f = std::get_if<Failure>(&read)) return *f;
    const auto& values = std::get<ModuleSession::Read>(read).values;

    Reading r;
    r.sample.epochMs = QDateTime::currentMSecsSinceEpoch();
    r.time = csv::isoLocalTime(r.sample.epochMs);
    r.inputTypes.fill(-1);
    auto find = [&](const schema::Setting& s, int ch) -> const schema::SettingValue* {
        for (const auto& v : values) {
            if (v.key == s.key && v.channel == ch) return &v;
        }
        return nullptr;
    };
    for (int ch = 0; ch < schema::kChannels; ++ch) {
        ChannelReading c;
        const auto* t = find(type, ch);
        int typeIndex = -1;
        if (t) {
            c.inputType = t->word;
            r.inputTypes[static_cast<std::size_t>(ch)] = t->word;
            c.type = shownValue(type, t->word);
            c.unit = schema::unitOfInputType(t->word);
            if (const auto i = schema::entryOfCode(*schema::findList(type.list), t->word)) typeIndex = *i;
        }
        // A value the module would not give out is logged as the error mark.
        auto& tenths = r.sample.tenths[static_cast<std::size_t>(ch)];
        tenths = schema::kPhysicalValueError;
        if (const auto* v = find(physical, ch)) {
            c.value = shownValue(physical, v->word);
            tenths = static_cast<std::int16_t>(v->word);
        }
        for (int p = 0; p < 3; ++p) {
            const auto* v = find(*ad[p], ch);
            if (!v) continue;
            c.raw[p] = schema::formatValue(*ad[p], v->word);
            const int raw = protocols[p] == AdProtocol::Vortan ? static_cast<std::int16_t>(v->word) : v->word;
            c.converted[p] = adPlainText(protocols[p], raw, typeIndex).value_or("");
        }
        r.channels.push_back(c);
    }
    if (const auto* v = find(temperature, 0)) r.temperature = schema::formatValue(temperature, v->word);
    return r;
}

void printReading(const Common& common, const Reading& r, bool watching)
{
    if (common.json) {
        QJsonArray channels;
        for (std::size_t i = 0; i < r.channels.size(); ++i) {
            const auto& c = r.channels[i];
            QJsonObject ad;
            const char* names[] = {"protocol-1", "protocol-2", "vortan"};
            for (int p = 0; p < 3; ++p) {
                // A converted value carries the channel's unit in the table; JSON has it once, as "unit".
                const std::string& converted = c.converted[p];
                const bool withUnit = !c.unit.empty() && converted.ends_with(c.unit);
                ad.insert(names[p], QJsonObject{{"raw", jsonValue(c.raw[p])},
                                                {"value", jsonValue(withUnit ? converted.substr(0, converted.size() - c.unit.size())
                                                                             : converted)}});
            }
            channels.append(QJsonObject{{"channel", QStringLiteral("CH%1").arg(i + 1)},
                                        {"input-type", QString::fromStdString(c.type)},
                                        {"value", jsonValue(c.value)},
                                        {"unit", QString::fromStdString(c.unit)},
                                        {"ad", ad}});
        }
        const QJsonObject object{{"time", QString::fromStdString(r.time)},
                                 {"channels", channels},
                                 {"temperature", jsonValue(r.temperature)}};
        const auto text = QJsonDocument(object).toJson(watching ? QJsonDocument::Compact : QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        if (watching) std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    Table table{{"CHANNEL", "TYPE", "VALUE", "UNIT", "AD1", "AD1 VALUE", "AD2", "AD2 VALUE", "VORTAN", "VORTAN VALUE"}, {}};
    for (std::size_t i = 0; i < r.channels.size(); ++i) {
        const auto& c = r.channels[i];
        table.rows.push_back({"CH" + std::to_string(i + 1), c.type, c.value, c.unit, c.raw[0], c.converted[0], c.raw[1],
                              c.converted[1], c.raw[2], c.converted[2]});
    }
    std::printf("%s\n%s", r.time.c_str(), renderTable(table).c_str());
    std::printf("module temperature: %s °C\n", r.temperature.c_str());
    if (watching) std::printf("\n");
    std::fflush(stdout);
}

// Appends readings to the log; a change of input types (and so of units)
// reopens it, which puts the new header above the rows that follow.
class ReadingLog {
public:
    explicit ReadingLog(std::string path) : path_(std::move(path)) {}

    std::optional<Failure> append(const Reading& r)
    {
        std::string error;
        if (!recorder_ || r.inputTypes != inputTypes_) {
            recorder_ = csv::Recorder::open(path_, trendColumns(r.inputTypes), error);
            inputTypes_ = r.inputTypes;
        }
        return write(r.time, r.sample, error);
    }

    // A read that failed: a row with its status and no values, under the
    // header of the last good reading.
    std::optional<Failure> appendFailed(const std::string& time, const TrendSample& sample)
    {
        std::string error;
        if (!recorder_) recorder_ = csv::Recorder::open(path_, trendColumns(inputTypes_), error);
        return write(time, sample, error);
    }

private:
    std::optional<Failure> write(const std::string& time, const TrendSample& sample, std::string error)
    {
        if (recorder_) error = recorder_->appendRow(time, trendCells(sample), trendStatus(sample));
        if (error.empty()) return std::nullopt;
        recorder_.reset();
        return Failure{ExitCode::Failure, "cannot write " + path_ + ": " + error};
    }

    std::string path_;
    std::unique_ptr<csv::Recorder> recorder_;
    std::array<int, kTrendChannels> inputTypes_ = unknownTypes();

    static std::array<int, kTrendChannels> unknownTypes()
    {
        std::array<int, kTrendChannels> types{};
        types.fill(-1);
        return types;
    }
};

// A read that failed while watching: the time and the status, where a
// reading would have been.
void printFailedReading(const Common& common, const std::string& time, const TrendSample& sample)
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

} // namespace

Outcome runRead(const Common& common, const ReadArgs& args)
{
    auto opened = ModuleSession::open(common.connection);
    if (auto* f = std::get_if<Failure>(&opened)) return *f;
    ModuleSession& session = *std::get<0>(opened);
    std::optional<ReadingLog> csv;
    if (!args.csvFile.empty()) csv.emplace(args.csvFile);
    QElapsedTimer started;
    started.start();
    // Readings keep to the grid of the interval; a reading that took longer
    // than the interval is followed at once by the next.
    for (qint64 n = 1;; ++n) {
        const qint64 askedAt = QDateTime::currentMSecsSinceEpoch();
        const auto reading = readOnce(session);
        if (const auto* f = std::get_if<Failure>(&reading)) {
            if (args.watchSeconds <= 0) return *f;
            // Watching goes on past a missed reading, which is shown and
            // logged as such; only a lost port ends it.
            reportFailure(*f);
            TrendSample failed;
            failed.epochMs = askedAt;
            const RegisterReply reply = trendReply(session.lastReadFailure());
            failed.outcome = reply.outcome;
            failed.exceptionCode = reply.exceptionCode;
            const std::string time = csv::isoLocalTime(failed.epochMs);
            if (csv) {
                if (const auto failure = csv->appendFailed(time, failed)) return *failure;
            }
            printFailedReading(common, time, failed);
            if (failed.outcome == ReadOutcome::PortLost) return *f;
        } else {
            const auto& r = std::get<Reading>(reading);
            // The log first: what was shown has been logged.
            if (csv) {
                if (const auto failure = csv->append(r)) return *failure;
            }
            printReading(common, r, args.watchSeconds > 0);
        }
        if (args.watchSeconds <= 0) return ExitCode::Ok;
        const auto interval = static_cast<qint64>(args.watchSeconds * 1000);
        n = std::max(n, started.elapsed() / std::max<qint64>(interval, 1));
        waitUntil(started, n * interval);
    }
}

} // namespace velt::cli
