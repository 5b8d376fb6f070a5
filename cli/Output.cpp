#include "cli/Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velt::cli {

QJsonValue jsonValue(const std::string& text, bool number)
{
    double value = 0;
    const char* end = text.data() + text.size();
    if (number && text.empty()) return QJsonValue(QJsonValue::Null); // nothing to show, not a text
    if (number) {
        const auto [stop, ec] = std::from_chars(text.data(), end, value);
        if (ec == std::errc() && stop == end && std::isfinite(value)) return value;
    }
    return QString::fromStdString(text);
}

std::string tableJson(const Table& table)
{
    QJsonArray rows;
    for (const auto& row : table.rows) {
        QJsonObject object;
        for (std::size_t i = 0; i < row.size() && i < table.header.size(); ++i)
            object.insert(QString::fromStdString(table.header[i]).toLower(), jsonValue(row[i].text, row[i].number));
        rows.append(object);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented).toStdString();
}

void print(const Common& common, const Table& table)
{
    const std::string text = common.json ? tableJson(table) : renderTable(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void reportFailure(const CommandFailure& failure)
{
    std::fprintf(stderr, "velt4630: %s\n", failure.message.c_str());
}

} // namespace velt::cli
