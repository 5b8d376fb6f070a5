// settings: every setting that get and set take, from the module schema,
// so that a script or a person can see what to type.
#include "cli/Commands.h"

#include "cli/Output.h"
#include "cli/SettingChoice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstdio>

namespace velt::cli {
namespace {

// Shortest text that std::to_chars gives for v, such as "20" for 20.0 or "0.1" for 0.1. If the
// conversion reports an error, the cell is left empty.
std::string numberText(double v)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string accessOf(const protocol::schema::Setting& s)
{
    if (gettable(s) && settable(s)) return "get, set";
    return gettable(s) ? "get" : "set";
}

// A missing value becomes JSON null, so every object carries min, max and resolution keys even
// when the schema gives none.
QJsonValue orNull(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }


CommandResult runSettings(const Common& common)
{
    Table table{{"KEY", "DESCRIPTION", "SCOPE", "ACCESS", "RANGE", "RESOLUTION", "UNIT", "VALUES"}, {}};
    QJsonArray array;
    for (const protocol::schema::Setting& s : protocol::schema::settings()) {
        // A setting that neither get nor set can reach is left out of both the table and the JSON.
        if (!gettable(s) && !settable(s)) continue;
        const auto range = protocol::schema::typedRange(s);
        const auto step = protocol::schema::resolutionOf(s);
        const auto names = protocol::schema::offeredNames(s);
        const std::string scope = s.scope == protocol::schema::Scope::Channel ? "channel" : "module";
        std::string values;
        QJsonArray valueArray;
        // In the table, offered names are joined by single spaces (names A and B give "A B"); in
        // the JSON they stay separate strings.
        for (const auto name : names) {
            values += (values.empty() ? "" : " ") + std::string(name);
            valueArray.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
        // A range prints as "min..max", so 0 and 20 give "0..20". A missing range or resolution
        // leaves its cell empty.
        table.rows.push_back({std::string(s.key), std::string(s.label), scope, accessOf(s),
                              range ? numberText(range->min) + ".." + numberText(range->max) : "",
                              step ? numberText(*step) : "", std::string(s.unit), values});
        array.append(QJsonObject{
            {"key", QString::fromUtf8(s.key.data(), static_cast<qsizetype>(s.key.size()))},
            {"description", QString::fromUtf8(s.label.data(), static_cast<qsizetype>(s.label.size()))},
            {"scope", QString::fromStdString(scope)},
            {"get", gettable(s)},
            {"set", settable(s)},
            {"min", orNull(range ? std::optional(range->min) : std::nullopt)},
            {"max", orNull(range ? std::optional(range->max) : std::nullopt)},
            {"resolution", orNull(step)},
            {"unit", QString::fromUtf8(s.unit.data(), static_cast<qsizetype>(s.unit.size()))},
            {"values", valueArray},
        });
    }
    // With --json, only the indented array goes to stdout, written as raw bytes; the table and the
    // note below are not printed.
    if (common.json) {
        const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        return ExitCode::Ok;
    }
    print(common, table);
    // The note about typing values comes only after the readable table.
    std::printf("\nset needs --channel 1..8 or all for a channel setting. List values are typed as listed (in any\n"
                "case) or as the window shows them (4~20mA, NONE). Actions have commands of their own:\n"
                "velt4630 clock get|sync, velt4630 record on|off, velt4630 restart.\n");
    return ExitCode::Ok;
}

} // namespace

void setupSettings(CLI::App& app, ParsedLine& line)
{
    auto* sub = app.add_subcommand("settings", "list every setting: scope, range, resolution, unit, values");
    addJsonFlag(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common] { return runSettings(common); });
}

} // namespace velt::cli
