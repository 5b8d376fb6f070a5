/*
 * Writes commissioning rows out as CSV text or as an indented JSON array. rowFieldNames fixes the
 * field order: cells lists a row's values in it for CSV, and rowsJson inserts each value under the
 * name at the same index. Mismatches are joined into one text cell in CSV but stay an array of
 * objects in JSON. An unknown module ID becomes an empty cell or null.
 */
#include "record/RowText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdio>

namespace velt::record {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

std::string secondsText(double seconds)
{
    char buffer[32];
    // Three decimals always: 1.5 gives "1.500".
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

// The cells of one row, in rowFieldNames' order, as CSV shows them.
std::vector<std::string> cells(const ModuleRow& row)
{
    // The order must match rowFieldNames exactly; a field added in one place but not the other
    // shifts every later column.
    return {std::to_string(row.id),
            row.time,
            row.batch,
            row.host,
            row.user,
            row.port,
            row.line,
            std::to_string(row.stationBefore),
            std::to_string(row.stationAfter),
            row.moduleId ? std::to_string(*row.moduleId) : std::string(),
            row.profileName,
            row.profileSha256,
            resultName(row.result),
            row.detail,
            std::to_string(row.written),
            std::to_string(row.failed),
            mismatchText(row.mismatches),
            secondsText(row.seconds),
            row.version,
            row.profileText};
}

} // namespace

const std::vector<std::string>& rowFieldNames()
{
    // Built once and returned by reference, so callers may keep the reference.
    static const std::vector<std::string> names{
        "id", "time", "batch", "host", "user", "port", "line", "station_before", "station_after", "module_id",
        "profile", "profile_sha256", "result", "detail", "written", "failed", "mismatches", "seconds", "version",
        "profile_text"};
    return names;
}

std::string csvCell(const std::string& text)
{
    // Only a cell holding a comma, quote, CR or LF is quoted; others pass unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string mismatchText(const std::vector<Mismatch>& mismatches)
{
    std::string joined;
    for (const Mismatch& mismatch : mismatches) {
        if (!joined.empty())
            joined += "; ";
        // Each entry reads like "channels.CH3.upper-limit: wanted 10, found 9".
        joined += mismatch.setting + ": wanted " + mismatch.wanted + ", found " + mismatch.found;
    }
    return joined;
}

std::string rowsCsv(const std::vector<ModuleRow>& rows)
{
    auto line = [](const std::vector<std::string>& values) {
        std::string out;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csvCell(values[i]);
        }
        // Every line, the header too, ends in CRLF.
        return out + "\r\n";
    };
    std::string out = line(rowFieldNames());
    for (const ModuleRow& row : rows)
        out += line(cells(row));
    return out;
}

std::string rowsJson(const std::vector<ModuleRow>& rows)
{
    // No rows give the compact "[]" line instead of the indented document.
    if (rows.empty())
        return "[]\n";
    QJsonArray array;
    for (const ModuleRow& row : rows) {
        QJsonArray mismatches;
        for (const Mismatch& mismatch : row.mismatches) {
            mismatches.append(QJsonObject{{QStringLiteral("setting"), text(mismatch.setting)},
                                          {QStringLiteral("wanted"), text(mismatch.wanted)},
                                          {QStringLiteral("found"), text(mismatch.found)}});
        }
        const auto& names = rowFieldNames();
        QJsonObject object;
        // Keys come from rowFieldNames by index, so the numbers below must follow its order.
        auto put = [&](std::size_t field, const QJsonValue& value) { object.insert(text(names[field]), value); };
        // The id goes in as a double, the number type JSON holds.
        put(0, double(row.id));
        put(1, text(row.time));
        put(2, text(row.batch));
        put(3, text(row.host));
        put(4, text(row.user));
        put(5, text(row.port));
        put(6, text(row.line));
        put(7, row.stationBefore);
        put(8, row.stationAfter);
        // An unknown module ID is null, not 0.
        put(9, row.moduleId ? QJsonValue(int(*row.moduleId)) : QJsonValue(QJsonValue::Null));
        put(10, text(row.profileName));
        put(11, text(row.profileSha256));
        put(12, text(resultName(row.result)));
        put(13, text(row.detail));
        put(14, row.written);
        put(15, row.failed);
        put(16, mismatches);
        put(17, row.seconds);
        put(18, text(row.version));
        put(19, text(row.profileText));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace velt::record
