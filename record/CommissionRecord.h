#pragma once
// The commissioning record: one row per module a batch took in hand, kept
// in a database (SQLite on one bench, PostgreSQL when benches share one).
// This header is the contract between the batch (command and window) and
// the store; it holds no database code.

#include "base/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt::record {

enum class ModuleResult {
    InHand,      // written when the module is taken; a row left so was cut off by a crash
    Verified,    // every write echoed and read back as asked
    Mismatch,    // written, but a read-back differs
    NoReply,     // the module stopped answering
    Exception,   // the module refused a request
    Interrupted, // Ctrl-C, Stop or a lost port
    Skipped,     // done before in this batch, not confirmed again
    Swapped,     // another module answered in its place while it was in hand
};
// "in-hand", "verified", "mismatch", "no-reply", "exception", "interrupted", "skipped", "swapped"
std::string resultName(ModuleResult result);
std::optional<ModuleResult> resultNamed(const std::string& name);

struct Mismatch {
    std::string setting; // profile path, e.g. "channels.CH3.upper-limit"
    std::string wanted;  // as the profile writes it
    std::string found;
};

struct ModuleRow {
    std::int64_t id = 0;    // the store's, 0 before it is stored
    std::string batch;      // one batch's id (a UUID), shared by its rows
    std::string time;       // ISO 8601 with offset, when the module was taken
    std::string host;
    std::string user;
    std::string port;       // as named: COM5, /dev/ttyUSB0, tcp://...
    std::string line;       // "9600 8N1"
    int stationBefore = 0;
    int stationAfter = 0;   // where the module answers when done
    std::optional<std::uint16_t> moduleId;
    std::string profileName;
    std::string profileSha256; // hex, of the profile's text
    std::string profileText;
    ModuleResult result = ModuleResult::InHand;
    std::string detail;     // why it failed, in the command's English
    int written = 0;        // settings written and echoed
    int failed = 0;         // settings not written (the failed one and those never sent)
    std::vector<Mismatch> mismatches;
    double seconds = 0;     // from the module's first answer to the row's end
    std::string version;    // the program's
    // Not stored: why the record could not store this row's end (it stays
    // in-hand there); empty when it did.
    std::string unrecorded;
};

// A module done: verified, and its row's end stored.
inline bool isDone(const ModuleRow& row) { return row.result == ModuleResult::Verified && row.unrecorded.empty(); }

// Rows to read back; empty fields do not filter.
struct RowFilter {
    std::string since;      // ISO 8601 date or date-time
    std::optional<std::uint16_t> moduleId;
    bool failedOnly = false; // anything but verified
    std::string batch;
};

inline constexpr const char* kCutOffDetail = "cut off: the program ended while this module was in hand";

// Where the rows go. The batch sees only this; the database behind it is
// the store's (record/SqlRecord: SQLite or PostgreSQL through Qt SQL).
// Every call is one transaction; a failure is the database's words.
class CommissionStore {
public:
    virtual ~CommissionStore() = default;
    // Stores row (result InHand) and gives it its id, before anything is written.
    virtual Result<std::int64_t, std::string> begin(const ModuleRow& row) = 0;
    // The row's end: its result, counts, mismatches and time (and the
    // station after and module ID, which may be known only by then).
    virtual Result<void, std::string> finish(const ModuleRow& row) = 0;
    // The lowest address of from..to that this record never handed out, now
    // handed out for batch (unique across every station sharing the record);
    // nullopt in the value when the range is used up.
    virtual Result<std::optional<int>, std::string> claimAddress(int from, int to, const std::string& batch) = 0;
    // Gives back an address batch claimed whose write was never sent, so
    // that the next module gets it.
    virtual Result<void, std::string> releaseAddress(int address, const std::string& batch) = 0;
    virtual Result<std::vector<ModuleRow>, std::string> rows(const RowFilter& filter) = 0;
    // The batch's first call: rows this host left in hand on this port (the
    // program ended before their end was stored) become Interrupted with
    // kCutOffDetail, and are given back so that the batch can say so.
    virtual Result<std::vector<ModuleRow>, std::string> closeCutOff(const std::string& host, const std::string& port) = 0;
};

} // namespace velt::record
