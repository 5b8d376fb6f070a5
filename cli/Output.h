#pragma once
// Printing a result: the readable table, or with --json the same rows as
// an array of objects keyed by the header (in lower case).

#include "cli/ExitCode.h"
#include "cli/Options.h"
#include "cli/Table.h"

#include <QJsonValue>

#include <optional>
#include <string>

namespace velt::cli {

// The window's settings file (ports mapped in its [Ports] section).
inline constexpr const char* kWindowSettingsName = "velt4630-tool";

void print(const Common& common, const Table& table);

// "velt4630: <message>" on stderr.
void reportFailure(const CommandFailure& failure);

// "-" for a file names standard output, as for most commands.
bool isStandardOutput(const std::string& file);
// The same file as messages name it: "standard output" for "-".
std::string fileWord(const std::string& file);
// A file that cannot be made because its folder is missing (checked before
// the module is asked anything): the failure naming that folder.
std::optional<CommandFailure> missingFolder(const std::string& file);
// Writes text to the file whole; the system's reason when it cannot.
Result<void, CommandFailure> writeWhole(const std::string& file, const std::string& text);

// The table as a JSON array of objects (header cells in lower case as keys);
// number cells that read as a number are JSON numbers.
std::string tableJson(const Table& table);

// A number as a JSON number when the text is one ("-204.8", "6325"), null
// when it is empty, otherwise the text as a string ("error").
QJsonValue jsonValue(const std::string& text, bool number = true);

} // namespace velt::cli
