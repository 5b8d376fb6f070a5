/*
 * Opens a versioned JSON file and checks its values in place, collecting each problem with the
 * path where it lies. openJsonFile refuses oversized text before parsing and reports a parse error
 * by line and column. It then requires an object with the expected format and a whole version from
 * 1 up to kind.version. Its result carries the root and, separately, the duplicate-key problems
 * for the caller to add. Each JsonChecks reader first checks presence through present, then the
 * value's type and range. On a bad value it appends to errors and returns nullopt, so a caller can
 * read every key and report all problems together.
 */
#include "profile/JsonChecks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velt::profile {
namespace {

// %g keeps at most six significant digits, so 3600 shows as "3600" and 0.5 as "0.5", while 1000000
// turns into "1e+06".
std::string shown(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string keyText(std::string_view key)
{
    // Quoted as values are, without the quotes: a key from a file is shown safely.
    const std::string q = quoted(key);
    // The suffix that quoted adds after the closing quote ("… (N bytes)") holds no quote. rfind
    // therefore finds the closing quote, and both quotes are dropped while the suffix is kept.
    const auto close = q.rfind('"');
    return q.substr(1, close - 1) + q.substr(close + 1);
}

} // namespace

std::string rangeWords(double lo, double hi, bool whole)
{
    return std::string(whole ? "a whole number" : "a number") + " from " + shown(lo) + " to " + shown(hi);
}

Result<OpenedJson, std::vector<ProfileError>> openJsonFile(std::string_view json, const FileKind& kind)
{
    // The size test comes before any parsing. KiB is rounded down by integer division, so a
    // maxBytes of 65536 reads "64 KiB".
    if (json.size() > kind.maxBytes)
        return Unexpected(
            std::vector<ProfileError>{{"(file)",
                                       "larger than " + std::to_string(kind.maxBytes / 1024) + " KiB, far more than "
                                           + std::string(kind.holds) + " holds; not read"}});
    QJsonParseError error{};
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt's offset lies just past the character that broke the parse.
        const auto at = static_cast<std::size_t>(std::max<qsizetype>(error.offset - 1, 0));
        const auto [line, column] = lineAndColumn(json, at);
        return Unexpected(std::vector<ProfileError>{{"", error.errorString().toStdString(), line, column}});
    }
    if (!document.isObject()) return Unexpected(std::vector<ProfileError>{{"(top)", "expected an object"}});
    std::vector<ProfileError> errors;
    const QJsonObject root = document.object();
    // Format and version problems are gathered together, so both show in one run.
    if (root.value("format").toString().toStdString() != kind.format)
        errors.push_back({"format", "expected \"" + std::string(kind.format) + "\""});
    const QJsonValue version = root.value("version");
    // The value must be a number, whole and at least 1: 2.5 fails the floor test and 0 fails the
    // lower bound. It is compared with kind.version only once it passes these tests.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1)
        errors.push_back({"version", "expected a whole number from 1"});
    else if (version.toDouble() > kind.version)
        errors.push_back({"version",
                          "version " + shown(version.toDouble()) + " is newer than this program reads ("
                              + std::to_string(kind.version) + ")"});
    // Returning here means duplicate keys are looked for only in a file of the right format and
    // version.
    if (!errors.empty()) return Unexpected(std::move(errors));
    // duplicateKeys walks the raw text, because QJsonObject keeps only one of two equal keys.
    return OpenedJson{root, duplicateKeys(json)};
}

void JsonChecks::fail(const std::string& where, std::string message)
{
    errors.push_back({where, std::move(message)});
}

std::string JsonChecks::pathOf(const std::string& where, std::string_view key)
{
    // At the top, where is empty and the path is just the key. For example, where "channels.CH3"
    // and key "points" give "channels.CH3.points".
    return where.empty() ? keyText(key) : where + "." + keyText(key);
}

void JsonChecks::onlyKeys(const QJsonObject& object, const std::string& where,
                          std::initializer_list<std::string_view> allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = it.key().toStdString();
        // Every key outside allowed is reported, not only the first one.
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) fail(pathOf(where, key), "unknown key");
    }
}

bool JsonChecks::present(const QJsonObject& object, const std::string& where, std::string_view key, bool required)
{
    // The key is converted with its explicit length, since a string_view need not end in a null
    // character.
    if (object.contains(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())))) return true;
    if (required) fail(pathOf(where, key), "missing");
    return false;
}

std::optional<double> JsonChecks::number(const QJsonObject& object, const std::string& where, std::string_view key,
                                         double lo, double hi, bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // A value that is not a number and a value outside [lo, hi] get the same message. For example,
    // 4000 against 0 to 3600 gives "expected a number from 0 to 3600".
    if (!v.isDouble() || v.toDouble() < lo || v.toDouble() > hi) {
        fail(pathOf(where, key), "expected " + rangeWords(lo, hi, false));
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<int> JsonChecks::whole(const QJsonObject& object, const std::string& where, std::string_view key, int lo,
                                     int hi, bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // 2.0 passes and 2.5 fails the floor test. The bounds are compared as doubles, so toInt only
    // sees a whole number in range.
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < lo || v.toDouble() > hi) {
        fail(pathOf(where, key), "expected " + rangeWords(lo, hi, true));
        return std::nullopt;
    }
    return v.toInt();
}

std::optional<bool> JsonChecks::flag(const QJsonObject& object, const std::string& where, std::string_view key)
{
    // A flag is never required: when it is absent, the result is nullopt without an error.
    if (!present(object, where, key, false)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (!v.isBool()) {
        fail(pathOf(where, key), "expected true or false");
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<std::string> JsonChecks::text(const QJsonObject& object, const std::string& where, std::string_view key,
                                            bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // An empty string fails with the same message as a value that is not a string.
    if (!v.isString() || v.toString().isEmpty()) {
        fail(pathOf(where, key), "expected a string that is not empty");
        return std::nullopt;
    }
    return v.toString().toStdString();
}

std::optional<std::string> JsonChecks::choice(const QJsonObject& object, const std::string& where, std::string_view key,
                                              std::initializer_list<std::string_view> choices, bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    // given stays empty for a value that is not a string, and only a string value is quoted in the
    // message.
    const std::string given = v.isString() ? v.toString().toStdString() : std::string();
    if (v.isString() && std::find(choices.begin(), choices.end(), given) != choices.end()) return given;
    std::string list;
    // Builds the list of choices for the message. For example, choices a and b with the value "c"
    // give: "c": expected one of "a", "b".
    for (const std::string_view c : choices) list += (list.empty() ? "\"" : ", \"") + std::string(c) + "\"";
    fail(pathOf(where, key), (v.isString() ? quoted(given) + ": " : std::string()) + "expected one of " + list);
    return std::nullopt;
}

std::optional<std::vector<std::string>> JsonChecks::texts(const QJsonObject& object, const std::string& where,
                                                          std::string_view key, bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    const std::string path = pathOf(where, key);
    // A single string that is not empty becomes a one-element vector. An empty string falls
    // through and fails the array test below.
    if (v.isString() && !v.toString().isEmpty()) return std::vector<std::string>{v.toString().toStdString()};
    if (!v.isArray()) {
        fail(path, "expected a string or an array of strings");
        return std::nullopt;
    }
    std::vector<std::string> out;
    const QJsonArray array = v.toArray();
    // The first bad element ends the read with its index in the path, such as "points[2]". An
    // empty array gives an empty vector without error.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isString() || array[i].toString().isEmpty()) {
            fail(path + "[" + std::to_string(i) + "]", "expected a string that is not empty");
            return std::nullopt;
        }
        out.push_back(array[i].toString().toStdString());
    }
    return out;
}

std::optional<QJsonObject> JsonChecks::object(const QJsonObject& object, const std::string& where, std::string_view key,
                                              bool required)
{
    if (!present(object, where, key, required)) return std::nullopt;
    const QJsonValue v = object.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    if (!v.isObject()) {
        fail(pathOf(where, key), "expected an object");
        return std::nullopt;
    }
    return v.toObject();
}

} // namespace velt::profile
