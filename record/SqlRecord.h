#pragma once
// The commissioning record in a database through Qt SQL: an SQLite file on
// one bench (WAL, so that a reader or a second station never blocks the
// writer), or a PostgreSQL database that benches share. One schema and one
// code path for both; each call is one transaction. Opened for reading, it
// writes nothing; opened for writing, it takes a new or empty file or
// database, or a record, and refuses anything else untouched.

#include "record/CommissionRecord.h"
#include "record/RecordTarget.h"

#include <QString>

#include <functional>
#include <memory>

class QSqlDatabase;

namespace velt::record {

class SqlRecord final : public CommissionStore {
public:
    // The schema this build writes; a record of a newer one is refused.
    static constexpr int kSchemaVersion = 1;

    enum class Opening {
        CreateIfMissing, // the batch: a new or empty file or database is made into the record
        MustExist,       // reading back, read-only: a missing file or an empty database is a failure
    };

    // Opens the record, making (for the batch) or checking its schema.
    static Result<std::unique_ptr<SqlRecord>, std::string> open(const RecordTarget& target,
                                                                Opening opening = Opening::CreateIfMissing);
    ~SqlRecord() override;
    SqlRecord(const SqlRecord&) = delete;
    SqlRecord& operator=(const SqlRecord&) = delete;

    Result<std::int64_t, std::string> begin(const ModuleRow& row) override;
    Result<void, std::string> finish(const ModuleRow& row) override;
    Result<std::optional<int>, std::string> claimAddress(int from, int to, const std::string& batch) override;
    Result<void, std::string> releaseAddress(int address, const std::string& batch) override;
    Result<std::vector<ModuleRow>, std::string> rows(const RowFilter& filter) override;
    Result<std::vector<ModuleRow>, std::string> closeCutOff(const std::string& host, const std::string& port) override;

    const RecordTarget& target() const { return target_; }

private:
    explicit SqlRecord(RecordTarget target);

    // Runs body in one transaction; on its failure (the driver's words) rolls
    // back and says what was being done.
    enum class Access { Reads, Writes };
    template <typename T>
    Result<T, std::string> transaction(const std::string& doing, Access access,
                                       const std::function<Result<T, std::string>(QSqlDatabase&)>& body);
    // The connection, its words on failure (failure() adds what and which).
    Result<void, std::string> connect(Opening opening);
    Result<void, std::string> reachSqliteFile(QSqlDatabase& db);
    Result<void, std::string> prepareSchema(Opening opening);
    std::string failure(const std::string& doing, const std::string& words) const;

    RecordTarget target_;
    QString connection_;
};

} // namespace velt::record
