#pragma once
// Times in the record. A row keeps the time as taken (ISO 8601 with the
// station's offset) and, beside it, the same instant in UTC as sortable text,
// so that rows of stations in different zones order and filter correctly.

#include <optional>
#include <string>

namespace velt::record {

// "2026-12-14T08:00:00.000+08:00" -> "2026-12-14T00:00:00.000Z"; a time
// without an offset is the machine's local time. nullopt for anything else.
std::optional<std::string> utcKey(const std::string& isoTime);

// The start of a --since: a date (its local midnight) or a date-time as
// utcKey reads it. nullopt when the text is neither.
std::optional<std::string> sinceKey(const std::string& text);

// Now, as a row's time: local with milliseconds and the offset.
std::string isoNow();

} // namespace velt::record
