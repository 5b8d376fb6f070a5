// records: the commissioning record read back, as a table, JSON or CSV.
// It only reads: it makes no record, folder or file. The default record not
// made yet is an empty one; a record named with --record that is not there
// is a failure.
#include "cli/Commands.h"

#include "cli/Output.h"
#include "record/RecordTarget.h"
#include "record/RecordTime.h"
#include "record/RowText.h"
#include "record/SqlRecord.h"

#include <QFileInfo>
#include <QString>

#include <charconv>
#include <cstdio>
#include <memory>

namespace velt::cli {
namespace {

struct RecordsArgs {
    std::string record; // --record: a file or postgresql://...; empty: the user's default record
    std::string since;  // checked by the command (a usage error), as is id
    std::string id;
    // Given empty (a script's unset variable) is an error, not every row or the default record.
    bool recordGiven = false;
    bool sinceGiven = false;
    bool idGiven = false;
    bool failed = false;
    bool json = false;
    bool csv = false;
};

using record::ModuleRow;

std::string stationText(const ModuleRow& row)
{
    if (row.stationAfter == row.stationBefore || row.stationAfter == 0) return std::to_string(row.stationBefore);
    return std::to_string(row.stationBefore) + "->" + std::to_string(row.stationAfter);
}

Table rowsTable(const std::vector<ModuleRow>& rows)
{
    Table table;
    table.header = {"ID", "TIME", "MODULE", "STATION", "RESULT", "WRITTEN", "FAILED", "SECONDS", "PROFILE", "DETAIL"};
    for (const ModuleRow& row : rows) {
        std::string detail = row.detail;
        if (!row.mismatches.empty()) detail += (detail.empty() ? "" : "; ") + record::mismatchText(row.mismatches);
        // QString's number, not printf's: the same point in every locale.
        const std::string seconds = QString::number(row.seconds, 'f', 1).toStdString();
        table.rows.push_back({std::to_string(row.id), row.time, row.moduleId ? std::to_string(*row.moduleId) : "-",
                              stationText(row), record::resultName(row.result), std::to_string(row.written),
                              std::to_string(row.failed), seconds, row.profileName, detail});
    }
    return table;
}

CommandResult printRows(const RecordsArgs& args, const std::vector<ModuleRow>& rows)
{
    std::string text;
    if (args.json) text = record::rowsJson(rows);
    else if (args.csv) text = record::rowsCsv(rows);
    else text = renderTable(rowsTable(rows));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return ExitCode::Ok;
}

CommandResult runRecords(const RecordsArgs& args)
{
    record::RowFilter filter;
    if (args.sinceGiven) {
        if (!record::sinceKey(args.since))
            return Unexpected(CommandFailure{ExitCode::Usage, "--since takes a date (2026-12-14) or a date-time (2026-12-14T08:00:00+08:00), not '" +
                                                args.since + "'"});
        filter.since = args.since;
    }
    if (args.idGiven) {
        unsigned value = 0;
        const char* end = args.id.data() + args.id.size();
        const auto [stop, ec] = std::from_chars(args.id.data(), end, value);
        if (ec != std::errc() || stop != end || value > 65535)
            return Unexpected(CommandFailure{ExitCode::Usage, "--id takes a module ID from 0 to 65535, not '" + args.id + "'"});
        filter.moduleId = static_cast<std::uint16_t>(value);
    }
    filter.failedOnly = args.failed;

    auto target = args.recordGiven ? record::parseRecordTarget(args.record)
                                   : record::defaultRecordTarget(record::RecordFolder::LeaveAlone);
    if (!target) return Unexpected(CommandFailure{args.recordGiven ? ExitCode::Usage : ExitCode::Failure, target.error()});
    // Before the first batch the default record is not there yet: no rows.
    if (!args.recordGiven && !QFileInfo::exists(QString::fromStdString(target->path))) return printRows(args, {});
    auto store = record::SqlRecord::open(*target, record::SqlRecord::Opening::MustExist);
    if (!store) return Unexpected(CommandFailure{ExitCode::Failure, store.error()});
    auto rows = (*store)->rows(filter);
    if (!rows) return Unexpected(CommandFailure{ExitCode::Failure, rows.error()});
    return printRows(args, *rows);
}

} // namespace

void setupRecords(CLI::App& app, ParsedLine& line)
{
    auto args = std::make_shared<RecordsArgs>();
    auto* sub = app.add_subcommand("records", "read back the commissioning record");
    auto* recordOption = sub->add_option("--record", args->record, "a record file, or postgresql://USER@HOST[:PORT]/DB (default: ~/.local/share/velt4630/commissioning.sqlite)")
        ->type_name("TARGET");
    auto* sinceOption = sub->add_option("--since", args->since, "rows from this date or ISO 8601 date-time on")->type_name("DATE");
    auto* idOption = sub->add_option("--id", args->id, "rows of this module ID")->type_name("ID");
    sub->add_flag("--failed", args->failed, "rows of modules not verified");
    auto* json = sub->add_flag("--json", args->json, "print JSON instead of a table");
    sub->add_flag("--csv", args->csv, "print CSV (RFC 4180) instead of a table")->excludes(json);
    whenChosen(*sub, line, [args, recordOption, sinceOption, idOption] {
        args->recordGiven = recordOption->count() > 0;
        args->sinceGiven = sinceOption->count() > 0;
        args->idGiven = idOption->count() > 0;
        return runRecords(*args);
    });
}

} // namespace velt::cli
