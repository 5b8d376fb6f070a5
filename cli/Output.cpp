/*
 * Formats tables for standard output as either rendered text or a JSON array, and writes whole
 * files with failures phrased for the user. missingFolder can run before the module is asked
 * anything; writeWhole repeats it, then reports the first errno from opening, writing or closing.
 */
#include "cli/Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace velt::cli {

QJsonValue jsonValue(const std::string& text, bool number)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // An empty number cell becomes null, while empty text cells stay strings.
    if (number && text.empty()) return QJsonValue(QJsonValue::Null); // nothing to show, not a text
    if (number) {
        const auto [stop, ec] = std::from_chars(text.data(), end, value);
        // A partial parse such as "12 V", or a non-finite value such as "inf", stays a string,
        // since JSON has no such number.
        if (ec == std::errc() && stop == end && std::isfinite(value)) return value;
    }
    return QString::fromStdString(text);
}

std::string tableJson(const Table& table)
{
    QJsonArray rows;
    for (const auto& row : table.rows) {
        QJsonObject object;
        // Cells beyond the header are dropped and short rows lack keys; headers that differ only
        // in case share a key, and the later cell replaces the earlier.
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

bool isStandardOutput(const std::string& file)
{
    return file == "-";
}

std::string fileWord(const std::string& file)
{
    return isStandardOutput(file) ? "standard output" : file;
}

std::optional<CommandFailure> missingFolder(const std::string& file)
{
    if (isStandardOutput(file)) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    // A bare file name has an empty parent and means the current folder; an error from
    // is_directory counts as no folder.
    if (folder.empty() || std::filesystem::is_directory(folder, error)) return std::nullopt;
    const bool exists = std::filesystem::exists(folder, error);
    return CommandFailure{ExitCode::Failure, "cannot write " + file + ": "
                                                 + (exists ? folder.string() + " is not a folder" : "the folder " + folder.string() + " does not exist")};
}

Result<void, CommandFailure> writeWhole(const std::string& file, const std::string& text)
{
    if (const auto missing = missingFolder(file)) return Unexpected(*missing);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    int error = out ? 0 : errno;
    // A short write with errno still 0 is reported as EIO, so it never passes as success.
    if (out && std::fwrite(text.data(), 1, text.size(), out) != text.size()) error = errno ? errno : EIO;
    // Closing flushes buffered data, so its failure is reported too, unless an earlier error
    // already is.
    if (out && std::fclose(out) != 0 && error == 0) error = errno ? errno : EIO;
    if (error == 0) return {};
    return Unexpected(CommandFailure{ExitCode::Failure, "cannot write " + file + ": " + std::strerror(error)});
}

void reportFailure(const CommandFailure& failure)
{
    std::fprintf(stderr, "velt4630: %s\n", failure.message.c_str());
}

} // namespace velt::cli
