#pragma once
// What our versioned JSON files share beside profiles (an accuracy plan, a
// calibrator description): the text opened as an object, with bad JSON at
// its line and column, a key given twice, and a format or version that is
// not this program's; then values checked in place, each problem named by
// its path ("channels.CH3.points[2]: ...") and every one listed, as
// profiles do (docs/profile.md).

#include "base/Result.h"
#include "profile/Profile.h"

#include <QJsonObject>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::profile {

struct FileKind {
    std::string_view format; // "velt4630-accuracy-plan"
    int version;             // the newest this program reads
    std::size_t maxBytes;    // larger files are refused unread
    std::string_view holds;  // "an accuracy plan", for the size message
};

struct OpenedJson {
    QJsonObject root;                   // format and version checked, both keys left in it
    std::vector<ProfileError> repeated; // keys given twice: problems, listed with the rest
};
// Bad JSON, not an object, too large, another format or a newer version
// end the reading here; anything else is for the checks that follow.
Result<OpenedJson, std::vector<ProfileError>> openJsonFile(std::string_view json, const FileKind& kind);

// Collects the problems of one file. Each reader takes the object that
// holds the key and the path of that object ("" at the top); a key that is
// absent gives nullopt, and a problem only when it is required.
class JsonChecks {
public:
    std::vector<ProfileError> errors;

    void fail(const std::string& where, std::string message);
    static std::string pathOf(const std::string& where, std::string_view key);

    // Every key of object outside allowed is "unknown key".
    void onlyKeys(const QJsonObject& object, const std::string& where, std::initializer_list<std::string_view> allowed);
    std::optional<double> number(const QJsonObject& object, const std::string& where, std::string_view key, double lo,
                                 double hi, bool required = false);
    std::optional<int> whole(const QJsonObject& object, const std::string& where, std::string_view key, int lo, int hi,
                             bool required = false);
    std::optional<bool> flag(const QJsonObject& object, const std::string& where, std::string_view key);
    // A string that is not empty.
    std::optional<std::string> text(const QJsonObject& object, const std::string& where, std::string_view key,
                                    bool required = false);
    // One of choices, as written there.
    std::optional<std::string> choice(const QJsonObject& object, const std::string& where, std::string_view key,
                                      std::initializer_list<std::string_view> choices, bool required = false);
    // A string or an array of strings, none empty.
    std::optional<std::vector<std::string>> texts(const QJsonObject& object, const std::string& where,
                                                  std::string_view key, bool required = false);
    std::optional<QJsonObject> object(const QJsonObject& object, const std::string& where, std::string_view key,
                                      bool required = false);

private:
    bool present(const QJsonObject& object, const std::string& where, std::string_view key, bool required);
};

// "a number from 0 to 3600", "a whole number from 1 to 1000".
std::string rangeWords(double lo, double hi, bool whole);

} // namespace velt::profile
