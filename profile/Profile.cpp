/*
 * Reads and writes the profile JSON format and provides the text helpers that the JSON checks also
 * call (quoted, lineAndColumn, duplicateKeys). parseProfile refuses oversized text and reports a
 * parse error by line and column. It then collects the duplicate-key problems found in the raw
 * text and every problem Reader finds while walking format, version, module and channels. It
 * returns either the whole profile or all the errors. writeProfile lays settings out in the order
 * profileSettings gives, with every channel listed and labels after the settings.
 */
#include "profile/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>

namespace velt::profile {
namespace {

using protocol::schema::Scope;
using protocol::schema::Setting;
using protocol::schema::SettingValue;

std::string channelName(int channel)
{
    // Channel 0 gives "CH1".
    return "CH" + std::to_string(channel + 1);
}

bool numeric(const Setting& s)
{
    // List-code settings are written as JSON strings, and all other settings as bare numbers.
    return s.scaling != protocol::schema::Scaling::ListCode;
}

// A JSON value as the text the window would hold: numbers in their
// shortest form so that 100.2 stays "100.2" for the exact decimal rounding.
std::optional<std::string> valueText(const QJsonValue& v)
{
    if (v.isString()) return v.toString().toStdString();
    // Booleans, null, arrays and objects give nullopt, which readSettings reports as "expected a
    // number or a string".
    if (!v.isDouble()) return std::nullopt;
    std::array<char, 64> buffer{};
    // to_chars without a format gives the shortest text that reads back to the same double, so
    // 100.2 gives "100.2".
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v.toDouble());
    if (ec != std::errc()) return std::nullopt;
    return std::string(buffer.data(), end);
}

// A key as a path names it: escaped and cut like a quoted value, without quotes.
std::string shownKey(const std::string& key)
{
    // As in keyText: the closing quote is the last quote, so the cut keeps any "… (N bytes)"
    // suffix.
    const std::string q = quoted(key);
    const auto close = q.rfind('"');
    return q.substr(1, close - 1) + q.substr(close + 1);
}

// Keys given twice in one object, found by a walk over text that is known
// to be valid JSON (QJsonObject keeps only one of them).
class DuplicateKeys {
public:
    explicit DuplicateKeys(std::string_view json) : json_(json) {}

    // Keeps a stack of frames, one for each open object or array. A string read while the top
    // frame is an object expecting a key is that key. A comma in an object sets expectKey again,
    // and a colon clears it.
    std::vector<ProfileError> find()
    {
        std::vector<ProfileError> found;
        int line = 1;
        for (std::size_t i = 0; i < json_.size(); ++i) {
            const char c = json_[i];
            if (c == '\n') {
                ++line;
            } else if (c == '{' || c == '[') {
                const std::string path = frames_.empty() ? std::string() : childPath(frames_.back());
                // The new frame's path is the member or element the parent is reading, such as
                // "channels.CH3" for the object under key CH3 in channels.
                frames_.push_back({c == '{', true, path, {}, {}});
            } else if (c == '}' || c == ']') {
                frames_.pop_back();
            } else if (c == ',') {
                if (!frames_.empty()) frames_.back().expectKey = frames_.back().object;
            } else if (c == ':') {
                frames_.back().expectKey = false;
            } else if (c == '"') {
                // A string is skipped as a whole, so braces, commas and colons inside it are not
                // counted.
                const std::size_t end = stringEnd(i);
                if (!frames_.empty() && frames_.back().object && frames_.back().expectKey) {
                    Frame& f = frames_.back();
                    f.key = decoded(json_.substr(i, end - i));
                    const auto [first, isNew] = f.keys.emplace(f.key, line);
                    if (!isNew) {
                        found.push_back({childPath(f), "given twice (lines " + std::to_string(first->second) + " and "
                                                           + std::to_string(line) + ")"});
                    }
                }
                // The loop's ++i then moves to end, the character after the closing quote.
                i = end - 1;
            }
        }
        return found;
    }

private:
    // Each frame is one open object or array. expectKey starts true for both but is only read for
    // objects.
    struct Frame {
        bool object;
        bool expectKey;
        std::string path;
        std::string key; // the member being read
        std::map<std::string, int> keys; // and the line of each
    };

    static std::string childPath(const Frame& f)
    {
        const std::string name = f.object ? shownKey(f.key) : std::string("[]");
        // Array elements add "[]" without a dot. An object inside array "points" under
        // "channels.CH3" has the path "channels.CH3.points[]", and its key x gives
        // "channels.CH3.points[].x".
        return f.path.empty() ? name : f.path + (f.object ? "." : "") + name;
    }

    // One past the closing quote of the string that starts at open.
    std::size_t stringEnd(std::size_t open) const
    {
        std::size_t i = open + 1;
        while (i < json_.size() && json_[i] != '"') i += json_[i] == '\\' ? 2 : 1;
        return std::min(i + 1, json_.size());
    }

    // The key a JSON string literal spells, escapes resolved.
    static std::string decoded(std::string_view literal)
    {
        const QByteArray array = "[" + QByteArray(literal.data(), static_cast<qsizetype>(literal.size())) + "]";
        return QJsonDocument::fromJson(array).array().at(0).toString().toStdString();
    }

    std::string_view json_;
    std::vector<Frame> frames_;
};

struct Reader {
    std::vector<ProfileError> errors;
    Profile profile;

    void fail(std::string where, std::string message) { errors.push_back({std::move(where), std::move(message)}); }

    // "tag" or "unit" of a channel: a string the user chose.
    void readLabel(const QJsonValue& value, std::string& into, std::size_t maxCharacters, const std::string& path)
    {
        // On a refused value, into keeps whatever it held before.
        if (!value.isString()) return fail(path, "expected a string");
        const std::string text = value.toString().toStdString();
        // labelRefusal returns a reason when the text is refused, and the rejected text is quoted
        // before it.
        if (const auto why = protocol::labelRefusal(text, maxCharacters)) return fail(path, quoted(text) + ": " + *why);
        into = text;
    }

    void readSettings(const QJsonObject& object, Scope scope, int channel, const std::string& where)
    {
        const auto allowed = protocol::schema::profileSettings(scope);
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string key = it.key().toStdString();
            const std::string path = where + "." + shownKey(key);
            // Only channel objects take tag and unit. In the module scope, these keys go through
            // the setting lookup and are refused there.
            if (scope == Scope::Channel && (key == kTagKey || key == kUnitKey)) {
                auto& label = profile.labels[static_cast<std::size_t>(channel)];
                if (key == kTagKey) readLabel(it.value(), label.tag, protocol::kMaxTagCharacters, path);
                else readLabel(it.value(), label.unit, protocol::kMaxUnitCharacters, path);
                continue;
            }
            const auto found = std::find_if(allowed.begin(), allowed.end(), [&](const Setting* s) { return s->key == key; });
            if (found == allowed.end()) {
                // A key that is a known setting in the wrong scope gets a different message from a
                // key that is not a setting at all.
                fail(path, protocol::schema::findSetting(key) ? "not a setting a profile holds here" : "unknown setting");
                continue;
            }
            const auto text = valueText(it.value());
            if (!text) {
                fail(path, "expected a number or a string");
                continue;
            }
            // parseExact yields either a word or InvalidInput, and refusalOf explains the refusal.
            const auto word = protocol::schema::parseExact(**found, *text);
            if (std::holds_alternative<protocol::InvalidInput>(word)) {
                fail(path, quoted(*text) + ": " + protocol::schema::refusalOf(**found, *text));
                continue;
            }
            profile.values.push_back({key, channel, std::get<std::uint16_t>(word)});
        }
    }

    void readChannels(const QJsonObject& channels)
    {
        // The first pass reads each known channel name in channel order. The second pass reports
        // every other name. Names match exactly, so "ch1" is unknown.
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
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
            for (int ch = 0; ch < protocol::schema::kChannels; ++ch) known = known || name == channelName(ch);
            if (!known) fail("channels." + shownKey(name), "unknown channel (CH1 to CH8)");
        }
    }

    void readRoot(const QJsonObject& root)
    {
        if (root.value("format").toString().toStdString() != kFormatName)
            fail("format", "expected \"" + std::string(kFormatName) + "\"");
        const QJsonValue version = root.value("version");
        // Comparing with the int cast rejects fractions: 1.5 fails and 2 passes.
        if (!version.isDouble() || version.toDouble() != static_cast<int>(version.toDouble()) || version.toInt() < 1)
            fail("version", "expected a whole number from 1");
        else if (version.toInt() > kFormatVersion)
            fail("version", "version " + std::to_string(version.toInt()) + " is newer than this program reads ("
                                + std::to_string(kFormatVersion) + ")");
        // module and channels are optional. Only keys that are present are read, so a file with
        // neither is a profile with no values.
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
            fail(shownKey(key), "unknown key");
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
                    const std::string& indent, const protocol::ChannelLabel& label = {})
{
    // Settings are written in the order profileSettings gives, not in the order of values, and
    // labels follow them.
    bool first = true;
    const auto appendLabel = [&](std::string_view key, const std::string& text) {
        if (text.empty()) return;
        out += first ? "\n" : ",\n";
        first = false;
        out += indent;
        appendJsonString(out, key);
        out += ": ";
        appendJsonString(out, text);
    };
    for (const Setting* s : protocol::schema::profileSettings(scope)) {
        for (const SettingValue& v : values) {
            if (v.key != s->key || v.channel != channel) continue;
            out += first ? "\n" : ",\n";
            first = false;
            out += indent;
            appendJsonString(out, s->key);
            out += ": ";
            const std::string text = protocol::schema::plainValue(*s, v.word);
            // Numeric settings are written bare and list codes as quoted strings, matching what
            // valueText accepts on reading.
            if (numeric(*s)) out += text;
            else appendJsonString(out, text);
        }
    }
    appendLabel(kTagKey, label.tag);
    appendLabel(kUnitKey, label.unit);
    // When nothing was written the object closes at once as "{}". Otherwise the brace goes on its
    // own line, two spaces less indented: indent "      " closes at "    }".
    out += first ? "}" : "\n" + indent.substr(2) + "}";
}

} // namespace

std::string quoted(std::string_view text)
{
    // The limit counts characters (UTF-8 lead bytes), not bytes.
    constexpr std::size_t kShownCharacters = 40;
    std::string out = "\"";
    std::size_t characters = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool starts = (c & 0xC0) != 0x80; // not a UTF-8 continuation byte
        // The cut happens at the start of the 41st character, so a multi-byte character is never
        // split. 50 ASCII bytes give the first 40, then …" (50 bytes).
        if (starts && characters++ == kShownCharacters) break;
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<char>(c);
    }
    out += '"';
    if (i < text.size()) {
        out.insert(out.size() - 1, "…");
        out += " (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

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

std::vector<ProfileError> duplicateKeys(std::string_view json) { return DuplicateKeys(json).find(); }

ParsedProfile parseProfile(std::string_view json)
{
    // These are the same opening steps as openJsonFile, with the profile's own size limit, format
    // and version.
    if (json.size() > kMaxProfileBytes)
        return Unexpected(std::vector<ProfileError>{{"(file)", "larger than " + std::to_string(kMaxProfileBytes / 1024)
                                                        + " KiB, far more than a profile holds; not read"}});
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt's offset lies just past the character that broke the parse.
        const auto at = static_cast<std::size_t>(std::max<qsizetype>(error.offset - 1, 0));
        const auto [line, column] = lineAndColumn(json, at);
        return Unexpected(std::vector<ProfileError>{{"", error.errorString().toStdString(), line, column}});
    }
    if (!document.isObject()) return Unexpected(std::vector<ProfileError>{{"(top)", "expected an object"}});
    Reader reader;
    // Duplicate keys are looked for first, so their problems lead the list. The walk runs only
    // once the text has parsed as a JSON object.
    reader.errors = DuplicateKeys(json).find();
    reader.readRoot(document.object());
    // A single problem gives no profile at all.
    if (!reader.errors.empty()) return Unexpected(std::move(reader.errors));
    return reader.profile;
}

std::string writeProfile(const Profile& profile)
{
    // The module block comes first, indented four spaces and closed at two.
    std::string out = "{\n  \"format\": \"" + std::string(kFormatName) + "\",\n  \"version\": "
        + std::to_string(kFormatVersion) + ",\n  \"module\": {";
    appendSettings(out, profile.values, Scope::Module, 0, "    ");
    out += ",\n  \"channels\": {";
    // Every channel is written, even one with no values, as for example "CH2": {}.
    for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
        out += ch == 0 ? "\n    " : ",\n    ";
        appendJsonString(out, channelName(ch));
        out += ": {";
        appendSettings(out, profile.values, Scope::Channel, ch, "      ", profile.labels[static_cast<std::size_t>(ch)]);
    }
    out += "\n  }\n}\n";
    return out;
}

std::string pathOf(const SettingValue& value)
{
    const Setting* s = protocol::schema::findSetting(value.key);
    // A channel-scope setting gets its channel in the path: channel 2 gives "channels.CH3.<key>".
    // A key not found in the schema falls back to the module path.
    if (s && s->scope == Scope::Channel) return "channels." + channelName(value.channel) + "." + value.key;
    return "module." + value.key;
}

} // namespace velt::profile
