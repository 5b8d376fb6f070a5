#pragma once
// Printing a result: the readable table, or with --json the same rows as
// an array of objects keyed by the header (in lower case).

#include "cli/ExitCode.h"
#include "cli/Options.h"
#include "cli/Table.h"

#include <QJsonValue>

#include <string>

namespace velt::cli {

// The window's settings file (ports mapped in its [Ports] section).
inline constexpr const char* kWindowSettingsName = "velt4630-tool";

void print(const Common& common, const Table& table);

// "velt4630: <message>" on stderr.
void reportFailure(const CommandFailure& failure);

// The table as a JSON array of objects (header cells in lower case as keys);
// number cells that read as a number are JSON numbers.
std::string tableJson(const Table& table);

// A number as a JSON number when the text is one ("-204.8", "6325"), null
// when it is empty, otherwise the text as a string ("error").
QJsonValue jsonValue(const std::string& text, bool number = true);

} // namespace velt::cli
