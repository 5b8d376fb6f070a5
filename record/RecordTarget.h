#pragma once
// Where a record is: the --record text read once. A file is an SQLite
// record; postgresql://USER@HOST[:PORT]/DB (or postgres://) a shared one.

#include "base/Result.h"

#include <optional>
#include <string>

namespace velt::record {

struct RecordTarget {
    enum class Kind { SqliteFile, Postgres };
    Kind kind = Kind::SqliteFile;
    std::string path;        // SqliteFile
    std::string user;        // Postgres; empty: libpq's default (the login name)
    std::string host;        // a name, an address, or a socket folder (percent-encoded in the URL)
    std::optional<int> port; // nullopt: libpq's default
    std::string database;

    // As the user wrote it (without a password, which is never taken): for messages.
    std::string display() const;
};

// A password in the URL is refused: it would show in ps; libpq reads
// PGPASSWORD and ~/.pgpass instead.
Result<RecordTarget, std::string> parseRecordTarget(const std::string& text);

// ~/.local/share/velt4630/commissioning.sqlite (the user's data folder),
// its folder made if missing unless only read.
enum class RecordFolder { MakeIfMissing, LeaveAlone };
Result<RecordTarget, std::string> defaultRecordTarget(RecordFolder whenMissing = RecordFolder::MakeIfMissing);

} // namespace velt::record
