#include "cli/Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace velt::cli {

std::string tableJson(const Table& table)
{
    QJsonArray rows;
    for (const auto& row : table.rows) {
        QJsonObject object;
        for (std::size_t i = 0; i < row.size() && i < table.header.size(); ++i)
            object.insert(QString::fromStdString(table.header[i]).toLower(), QString::fromStdString(row[i]));
        rows.append(object);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented).toStdString();
}

void print(const Common& common, const Table& table)
{
    const std::string text = common.json ? tableJson(table) : renderTable(table);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void reportFailure(const Failure& failure)
{
    std::fprintf(stderr, "velt4630: %s\n", failure.message.c_str());
}

} // namespace velt::cli
