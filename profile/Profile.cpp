#include "profile/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <charconv>

namespace velt::profile {
namespace {

using schema::Scope;
using schema::Setting;
using schema::SettingValue;

std::string channelName(int channel)
{
    return "CH" + std::to_string(channel + 1);
}

bool numeric(const Setting& s)
{
    return s.scaling != schema::Scaling::ListCode;
}

// A JSON value as the text the window would hold: numbers in their
// shortest form so that 100.2 stays "100.2" for the exact decimal rounding.
std::optional<std::string> valueText(const QJsonValue& v)
{
    if (v.isString()) return v.toString().toStdString();
    if (!v.isDouble()) return std::nullopt;
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v.toDouble());
    if (ec != std::errc()) return std::nullopt;
    return std::string(buffer.data(), end);
}

struct Reader {
    std::vector<ProfileError> errors;
    Profile profile;

    void fail(std::string where, std::string message) { errors.push_back({std::move(where), std::move(message)}); }

    void readSettings(const QJsonObject& object, Scope scope, int channel, const std::string& where)
    {
        const auto allowed = schema::profileSettings(scope);
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string key = it.key().toStdString();
            const std::string path = where + "." + key;
            const auto found = std::find_if(allowed.begin(), allowed.end(), [&](const Setting* s) { return s->key == key; });
            if (found == allowed.end()) {
                fail(path, schema::findSetting(key) ? "not a setting a profile holds here" : "unknown setting");
                continue;
            }
            const auto text = valueText(it.value());
            if (!text) {
                fail(path, "expected a number or a string");
                continue;
            }
            const auto word = schema::parseValue(**found, *text);
            if (const auto* bad = std::get_if<InvalidInput>(&word)) {
                fail(path, "\"" + *text + "\": " + bad->message);
                continue;
            }
            profile.values.push_back({key, channel, std::get<std::uint16_t>(word)});
        }
    }

    void readChannels(const QJsonObject& channels)
    {
        for (int ch = 0; ch < schema::kChannels; ++ch) {
            const QJsonValue v = channels.value(QString::fromStdString(channelName(ch)));
            if (v.isUndefined()) continue;
            if (!v.isObject()) {
                fail("channels." + channelName(ch), "expected an object");
                continue;
            }
            readSettings(v.toObject(), Scope::Channel, ch, "channels." + channelName(ch));
        }
        for (auto it = channels.begin(); it != channels.end(); ++it) {
            const std::string name = it.key().toStdString();
            bool known = false;
            for (int ch = 0; ch < schema::kChannels; ++ch) known = known || name == channelName(ch);
            if (!known) fail("channels." + name, "unknown channel (CH1 to CH8)");
        }
    }

    void readRoot(const QJsonObject& root)
    {
        if (root.value("format").toString().toStdString() != kFormatName)
            fail("format", "expected \"" + std::string(kFormatName) + "\"");
        const QJsonValue version = root.value("version");
        if (!version.isDouble() || version.toDouble() != static_cast<int>(version.toDouble()) || version.toInt() < 1)
            fail("version", "expected a whole number from 1");
        else if (version.toInt() > kFormatVersion)
            fail("version", "version " + std::to_string(version.toInt()) + " is newer than this program reads ("
                                + std::to_string(kFormatVersion) + ")");
        for (auto it = root.begin(); it != root.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (key == "format" || key == "version") continue;
            if (key == "module" || key == "channels") {
                if (!it.value().isObject()) {
                    fail(key, "expected an object");
                    continue;
                }
                if (key == "module") readSettings(it.value().toObject(), Scope::Module, 0, "module");
                else readChannels(it.value().toObject());
                continue;
            }
            fail(key, "unknown key");
        }
    }
};

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
            continue;
        }
        out += c;
    }
    out += '"';
}

void appendSettings(std::string& out, const std::vector<SettingValue>& values, Scope scope, int channel,
                    const std::string& indent)
{
    bool first = true;
    for (const Setting* s : schema::profileSettings(scope)) {
        for (const SettingValue& v : values) {
            if (v.key != s->key || v.channel != channel) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += indent;
            appendJsonString(out, s->key);
            out += ": ";
            const std::string text = schema::formatValue(*s, v.word);
            if (numeric(*s)) out += text;
            else appendJsonString(out, text);
        }
    }
    out += first ? "}" : "\n" + indent.substr(2) + "}";
}

} // namespace

std::string ProfileError::text() const
{
    if (line > 0) return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    return where + ": " + message;
}

std::pair<int, int> lineAndColumn(std::string_view text, std::size_t offset)
{
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) { // count characters, not UTF-8 continuation bytes
            ++column;
        }
    }
    return {line, column};
}

ParsedProfile parseProfile(std::string_view json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt's offset lies just past the character that broke the parse.
        const auto at = static_cast<std::size_t>(std::max<qsizetype>(error.offset - 1, 0));
        const auto [line, column] = lineAndColumn(json, at);
        return std::vector<ProfileError>{{"", error.errorString().toStdString(), line, column}};
    }
    if (!document.isObject()) return std::vector<ProfileError>{{"(top)", "expected an object"}};
    Reader reader;
    reader.readRoot(document.object());
    if (!reader.errors.empty()) return reader.errors;
    return reader.profile;
}

std::string writeProfile(const Profile& profile)
{
    std::string out = "{\n  \"format\": \"" + std::string(kFormatName) + "\",\n  \"version\": "
        + std::to_string(kFormatVersion) + ",\n  \"module\": {";
    appendSettings(out, profile.values, Scope::Module, 0, "    ");
    out += ",\n  \"channels\": {";
    for (int ch = 0; ch < schema::kChannels; ++ch) {
        out += ch == 0 ? "\n    " : ",\n    ";
        appendJsonString(out, channelName(ch));
        out += ": {";
        appendSettings(out, profile.values, Scope::Channel, ch, "      ");
    }
    out += "\n  }\n}\n";
    return out;
}

std::string pathOf(const SettingValue& value)
{
    const Setting* s = schema::findSetting(value.key);
    if (s && s->scope == Scope::Channel) return "channels." + channelName(value.channel) + "." + value.key;
    return "module." + value.key;
}

} // namespace velt::profile
