// dump and apply: the whole configuration as a profile, and back.
#include "cli/Commands.h"

#include "cli/Interruption.h"
#include "cli/LineFollow.h"
#include "cli/ModuleLabels.h"
#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/ProfileFile.h"
#include "cli/ProgressLine.h"
#include "cli/SettingChoice.h"
#include "cli/Terminal.h"
#include "profile/ApplyPlan.h"
#include "profile/Profile.h"


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace velt::cli {
namespace {

// Options of dump. The object sits behind a shared pointer so that CLI11 can fill it and the run
// callback can read it later.
struct DumpArgs {
    std::string outputFile; // empty: stdout
};

// Options of apply, one per flag; file is the profile path, and CLI11 checks at parse time that
// the path exists.
struct ApplyArgs {
    std::string file;
    bool verify = false;
    bool dryRun = false;
    bool all = false;
    bool includeLine = false;
};

using profile::SettingValue;

// The requests reading items takes at most, for a progress line.
int requestsFor(const std::vector<protocol::schema::ReadItem>& items)
{
    // The scratch BlockMemory lets a fresh reader count its requests without touching the session
    // that will really read.
    protocol::schema::BlockMemory probe;
    return protocol::schema::SettingsReader(items, probe).remaining();
}

Result<ModuleSession::Read, CommandFailure> readWithProgress(ModuleSession& session, std::vector<protocol::schema::ReadItem> items,
                                                           const char* label)
{
    // The bar is drawn only when interactive() holds, and it moves one step for each request the
    // session reports.
    ProgressLine progress(label, requestsFor(items), interactive());
    return session.read(std::move(items), [&] { progress.step(); });
}

std::vector<Cell> row(const SettingValue& v, const std::string& what, const LineOptions& at)
{
    // findSetting is dereferenced without a check, so v.key has to name a known setting. The cells
    // follow the apply table's header order: SETTING, CHANNEL, VALUE, RESULT, PORT, STATION.
    const protocol::schema::Setting& s = *protocol::schema::findSetting(v.key);
    return {v.key, channelLabel(s, v.channel), valueCell(s, v.word), what, at.port, Cell::numeric(std::to_string(at.address))};
}

std::string describeAll(const std::vector<profile::ProfileError>& errors, const std::string& file)
{
    // Each profile error goes on its own indented line after the heading, so a single usage
    // failure lists every problem at once.
    std::string text = file + " is not a usable profile; nothing was written:";
    for (const auto& e : errors) text += "\n  " + e.text();
    return text;
}

// The profile settings a dump did not get, by their place in the profile,
// a setting's channels together: "module.parity channels.CH1-CH8.rate".
std::string missingFromDump(const ModuleSession::Read& read)
{
    // Module settings are looked for at channel 0 only, and channel settings at each of their
    // channels. count adds up every missing pair, whatever the kind.
    int count = 0;
    std::string text;
    for (const auto& item : profile::profileReadItems()) {
        const bool module = item.setting->scope == protocol::schema::Scope::Module;
        std::vector<int> missing;
        for (int ch : module ? std::vector<int>{0} : item.channels) {
            const bool got = std::any_of(read.values.begin(), read.values.end(), [&](const SettingValue& r) {
                return r.key == item.setting->key && r.channel == ch;
            });
            if (!got) missing.push_back(ch);
        }
        count += static_cast<int>(missing.size());
        // A missing module setting is named by its profile path and counts once.
        if (module && !missing.empty()) text += " " + profile::pathOf({std::string(item.setting->key), 0, 0});
        if (module) continue;
        // channelRuns merges neighbouring missing channels, so each run gives one path rather than
        // one path per channel.
        for (const auto& run : channelRuns(missing)) text += " channels." + run + "." + std::string(item.setting->key);
    }
    // The count comes first and the paths follow it; for example, parity plus two channels of rate
    // gives "3: module.parity channels.CH1-CH2.rate".
    return std::to_string(count) + ":" + text;
}

// The RandomId setting; its key is what ID entries are matched on, both in values read and in
// unreadable lists.
const protocol::schema::Setting& idSetting() { return protocol::schema::setting(protocol::schema::SettingId::RandomId); }

// The module's random ID among values read, taken out of them.
std::optional<std::uint16_t> takeId(std::vector<SettingValue>& values)
{
    std::optional<std::uint16_t> id;
    // Every ID entry is removed, so the ID never reaches a profile or a plan. If more than one ID
    // entry is present, the last one visited wins.
    std::erase_if(values, [&](const SettingValue& v) {
        if (v.key != idSetting().key) return false;
        id = v.word;
        return true;
    });
    return id;
}

// Why apply stopped before writing: a signal noted while reading is the
// reason, whatever the request in flight got.
CommandFailure unreadFailure(CommandFailure failure)
{
    if (const int signal = interruptingSignal())
        return {interruptedExitCode(signal), std::string("interrupted by ") + signalName(signal) + " while reading; nothing was written"};
    return failure;
}

// JSON lists every setting; the table leaves out those already equal and counts them.
void printApplyTable(const Common& common, Table table)
{
    // In a table, rows whose RESULT cell reads unchanged are dropped and counted. With JSON
    // nothing is dropped, so unchanged stays 0 and no count line follows.
    const auto unchanged = std::erase_if(table.rows, [&](const auto& r) { return !common.json && r[3] == "unchanged"; });
    // When every row is unchanged, no table is printed and only the count line appears, for
    // example "12 setting(s) already as in the profile".
    if (!table.rows.empty() || common.json) print(common, table);
    if (unchanged > 0) std::printf("%zu setting(s) already as in the profile\n", unchanged);
}

} // namespace

// The file's kind is checked before it is opened, then at most one byte past the limit is read and
// parsed. The raw text is kept beside the parsed profile.
Result<ProfileFile, CommandFailure> loadProfile(const std::string& file)
{
    // A FIFO would block the open until a writer came, a device be read without end.
    std::error_code unknown;
    // The error_code form does not throw. A path that does not exist passes this check and then
    // fails to open below, giving "cannot read".
    const auto status = std::filesystem::status(file, unknown);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Unexpected(CommandFailure{ExitCode::Usage, file + " is not a regular file"});
    std::ifstream in(file, std::ios::binary);
    // One byte past the limit is enough to refuse a file that is too large.
    std::string content(profile::kMaxProfileBytes + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    // gcount is what really arrived. A file longer than kMaxProfileBytes keeps exactly limit+1
    // bytes, and a shorter one keeps its own size.
    content.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    // A short file sets eof and fail but not bad, so only bad() or a failed open count as
    // unreadable.
    if (in.bad() || !in.is_open()) return Unexpected(CommandFailure{ExitCode::Failure, "cannot read " + file});
    auto parsed = profile::parseProfile(content);
    // Failing to parse is a usage failure rather than a read failure: the file was read but is not
    // a usable profile.
    if (!parsed) return Unexpected(CommandFailure{ExitCode::Usage, describeAll(parsed.error(), file)});
    return ProfileFile{std::move(*parsed), std::move(content)};
}

namespace {

CommandResult runDump(const Common& common, const DumpArgs& args)
{
    // An empty name, or one that isStandardOutput accepts, sends the profile to stdout and skips
    // the folder check.
    const bool toStdout = args.outputFile.empty() || isStandardOutput(args.outputFile);
    // A missing folder is reported before the port is opened, so no read is made that could not be
    // saved.
    if (const auto missing = toStdout ? std::nullopt : missingFolder(args.outputFile)) return Unexpected(*missing);
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    ModuleSession::Read result;
    {
        auto items = profile::profileReadItems();
        items.push_back({&idSetting(), {0}}); // whose tags and units go with it
        protocol::schema::BlockMemory probe;
        ProgressLine progress("dump", protocol::schema::SettingsReader(items, probe).remaining(), interactive());
        // readWhatAnswers gives back the values got, the settings refused and any failure
        // together, which lets a partial dump still be written below.
        result = session.readWhatAnswers(items, [&] { progress.step(); });
    }
    // The ID is read only to find the stored tags and units. It is taken out so that it is not
    // written as a setting of the profile.
    const auto id = takeId(result.values);
    // A refused ID is not counted as missing; the profile is then written with empty labels.
    std::erase_if(result.unreadable, [](const SettingValue& v) { return v.key == idSetting().key; });
    // What was read is given even when something is missing; the exit code
    // and stderr say what is missing and why.
    const std::string text = profile::writeProfile({result.values, id ? storedLabels(*id) : protocol::ChannelLabels{}});
    // Only the profile bytes go to stdout; no table follows them, even with --json.
    if (toStdout) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        // A failed file write ends the command with that error instead of the incomplete-dump
        // message.
        if (auto written = writeWhole(args.outputFile, text); !written) return Unexpected(written.error());
        // The profile went to the file: JSON still says what was written where.
        if (common.json)
            print(common, Table{{"FILE", "SETTINGS"}, {{args.outputFile, Cell::numeric(std::to_string(result.values.size()))}}});
    }
    // A dump is complete only with no failure and nothing refused. Otherwise the exit code is the
    // failure's, or Exception when the module only refused.
    if (!result.failure && result.unreadable.empty()) return ExitCode::Ok;
    // The message gives how many values were read, what is missing (missingFromDump) and the
    // cause: either the failure's message or the module's refusal code described.
    return Unexpected(CommandFailure{result.failure ? result.failure->code : ExitCode::Exception,
                   "dump incomplete: " + std::to_string(result.values.size()) + " setting(s) read, missing "
                       + missingFromDump(result) + " ("
                       + (result.failure ? result.failure->message
                                        : "refused: " + engine::describe({engine::ErrorKind::Exception, result.refusedWith}))
                       + ")"});
}

// Loads the profile, reads current values unless --all has no labels to keep, plans, checks every
// value, then writes. It lists each setting's result and returns the first problem in a fixed
// order.
CommandResult runApply(const Common& common, const ApplyArgs& args)
{
    // The profile is loaded before the port is opened, so a bad file fails without any traffic to
    // the module.
    const auto loaded = loadProfile(args.file);
    if (!loaded) return Unexpected(loaded.error());
    const auto& wanted = loaded->profile.values;
    const protocol::ChannelLabels& labels = loaded->profile.labels;

    // From here on a signal stops the command after the request in flight.
    const InterruptionGuard guard;
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    // start is the station and line before any write. Unchanged, left and dry-run rows are
    // reported at it, and the end compares against it.
    const LineOptions start = session.connection();

    std::optional<ModuleSession::Read> current;
    std::optional<std::uint16_t> moduleId;
    // With --all and no labels nothing is read at all; with --all and labels only the ID is read.
    if (!args.all || protocol::anyLabel(labels)) {
        auto items = args.all ? std::vector<protocol::schema::ReadItem>{} : jobs::readItemsFor(wanted);
        // Tags and units are kept under the module's ID, read before anything moves it.
        if (protocol::anyLabel(labels)) items.push_back({&idSetting(), {0}});
        auto read = readWithProgress(session, std::move(items), "read");
        // Any read failure here comes before the first write, and unreadFailure lets a noted
        // signal take over the exit code.
        if (!read) return Unexpected(unreadFailure({read.error().code, read.error().message + "; nothing was written"}));
        current = *std::move(read);
        moduleId = takeId(current->values);
        // Without the module's value there is nothing to compare: writing it
        // anyway is what --all asks for, and only --all. The ID and line
        // settings left alone are not written either way.
        std::erase_if(current->unreadable, [&](const SettingValue& v) {
            return v.key == idSetting().key || (profile::isLineSetting(v.key) && !args.includeLine);
        });
        if (!args.all && !current->unreadable.empty()) {
            // session.refusal turns what was refused into the failure to report.
            const CommandFailure refused = session.refusal(*current);
            return Unexpected(unreadFailure({refused.code, "reading: " + refused.message + "; nothing was written (--all writes without reading)"}));
        }
        // Under --all the read served only to get the ID. Dropping the values makes planApply work
        // without current values, so every setting is written.
        if (args.all) current.reset();
    }
    // planApply sorts the wanted values into writes, unchanged and lineLeft. It works from the
    // current values (or none) and the --all and --include-line choices.
    const auto plan = profile::planApply(wanted, current ? &current->values : nullptr, {args.all, args.includeLine});
    for (const auto& v : plan.writes) {
        // Every write is checked as sendable first, so one bad value refuses the whole apply
        // before anything is sent.
        if (const auto why = unsendable(*protocol::schema::findSetting(v.key), v.word))
            return Unexpected(CommandFailure{ExitCode::Usage, args.file + ": " + profile::pathOf(v) + ": " + *why + "; nothing was written"});
    }

    Table table{{"SETTING", "CHANNEL", "VALUE", "RESULT", "PORT", "STATION"}, {}};
    for (const auto& v : plan.unchanged) table.rows.push_back(row(v, "unchanged", start));
    for (const auto& v : plan.lineLeft) table.rows.push_back(row(v, "left (line setting, see --include-line)", start));
    // A dry run stops here: nothing is written, and labels are not kept either.
    if (args.dryRun) {
        for (const auto& v : plan.writes) table.rows.push_back(row(v, "would write", start));
        printApplyTable(common, table);
        return ExitCode::Ok;
    }
    // The labels are the tool's, not the module's: kept at once, whatever the writes do.
    if (moduleId) {
        keepLabels(*moduleId, labels);
        if (interactive()) std::fprintf(stderr, "velt4630: channel tags and units kept for module ID %u\n", *moduleId);
    } else if (protocol::anyLabel(labels)) {
        std::fprintf(stderr, "velt4630: the module gave no ID; the profile's channel tags and units were not kept\n");
    }
    // A signal noted during the reads, planning or label keeping still stops the command before
    // the first write.
    if (const int signal = interruptingSignal())
        return Unexpected(CommandFailure{interruptedExitCode(signal), std::string("interrupted by ") + signalName(signal) + "; nothing was written"});

    // Each write goes where the module is at the time: after its own
    // station address or a line setting it talks at the new one.
    std::vector<LineOptions> writtenAt;
    ModuleSession::ProfileWrite written;
    {
        // progress is optional so that readingBack can replace the apply bar with a verify bar.
        // emplace destroys the old bar first, and its destructor clears its line.
        std::optional<ProgressLine> progress(std::in_place, "apply", static_cast<int>(plan.writes.size()), interactive());
        jobs::ProfileWriteJob::Hooks hooks;
        hooks.written = [&](std::size_t) {
            // writtenAt gets one entry per confirmed write, holding the connection right after it;
            // its size is the number written.
            writtenAt.push_back(session.connection());
            progress->step();
        };
        hooks.readingBack = [&](const std::vector<protocol::schema::ReadItem>& items) {
            progress.emplace("verify", requestsFor(items), interactive());
        };
        hooks.readProgress = [&](int, int) { progress->step(); };
        written = session.writeProfile(plan, args.verify, std::move(hooks));
    }
    using End = jobs::ProfileWriteJob::End;
    const jobs::ProfileWriteJob::Result& result = written.result;
    // Stage ReadingBack means the end came during verification, after the writes. Any other stage
    // means the job ended while still writing.
    const bool wrote = result.stage != jobs::ProfileWriteJob::Stage::ReadingBack;
    std::optional<CommandFailure> failure;
    if (result.end == End::WriteFailed) failure = written.failure;
    // The failure message is led by where the module now talks, taken from reachedAt.
    if (result.end == End::NotFollowed) {
        failure = written.failure;
        failure->message = "the module now talks at " + describeStation(reachedAt(session.connection(), result.at))
                           + ", but " + failure->message;
    }
    // A halt counts as an interruption only while writing. A halt during read-back is reported as
    // a verify failure below.
    const int signal = result.end == End::Halted && wrote ? interruptingSignal() : 0;
    const std::size_t done = writtenAt.size();
    // Results start as written. For example, with 5 writes and 3 confirmed, entries 3 and 4 become
    // NOT WRITTEN, and on a failure entry 3 becomes FAILED instead.
    std::vector<std::string> results(plan.writes.size(), "written");
    for (std::size_t i = done; i < plan.writes.size(); ++i)
        results[i] = signal ? "NOT WRITTEN: interrupted" : "NOT WRITTEN";
    if (failure && done < plan.writes.size()) results[done] = "FAILED: no confirmed write (it may have taken effect)";

    std::optional<CommandFailure> verifyFailure;
    // Only a read-back that did not end Done is a verify failure; by then every write has been
    // confirmed.
    if (!wrote && result.end != End::Done) {
        verifyFailure = written.failure;
        verifyFailure->message = "verifying: " + verifyFailure->message + "; every write was confirmed, nothing was read back";
    }
    // A mismatch relabels both the write entry equal to it and any table row already holding the
    // same setting and channel, such as an unchanged one.
    for (const auto& m : result.mismatches) {
        const protocol::schema::Setting& s = *protocol::schema::findSetting(m.expected.key);
        const std::string what = "MISMATCH: reads " + (m.actual ? shownValue(s, *m.actual) : std::string("nothing (refused)"));
        for (std::size_t i = 0; i < plan.writes.size(); ++i)
            if (plan.writes[i] == m.expected) results[i] = what;
        for (auto& r : table.rows)
            if (r[0] == m.expected.key && r[1] == channelLabel(s, m.expected.channel)) r[3] = Cell(what);
    }
    for (std::size_t i = 0; i < plan.writes.size(); ++i)
        table.rows.push_back(row(plan.writes[i], results[i], i < done ? writtenAt[i] : session.connection()));
    printApplyTable(common, table);

    const std::string counts = std::to_string(done) + " setting(s) written";
    // A write failure is reported first, then a signal, then a verify failure, then mismatches.
    if (failure) {
        failure->message += "; " + counts + ", " + std::to_string(plan.writes.size() - done) + " not confirmed (listed above)";
        return Unexpected(*failure);
    }
    if (signal) {
        return Unexpected(CommandFailure{interruptedExitCode(signal), std::string("interrupted by ") + signalName(signal) + " after the write in flight; "
                                                        + counts + ", " + std::to_string(plan.writes.size() - done)
                                                        + " never sent (listed above)"});
    }
    // A change of station address, baud, parity or stop bits is printed on stderr even when a
    // verify failure or mismatch follows.
    const LineOptions& now = session.connection();
    if (now.address != start.address || now.baud != start.baud || now.parity != start.parity || now.stopBits != start.stopBits)
        std::fprintf(stderr, "velt4630: the module now answers as %s\n", describeStation(now).c_str());
    if (verifyFailure) return Unexpected(*verifyFailure);
    if (!result.mismatches.empty())
        return Unexpected(CommandFailure{ExitCode::Mismatch, "verification found " + std::to_string(result.mismatches.size())
                                                                 + " mismatch(es) (listed above)"});
    return ExitCode::Ok;
}

} // namespace

void setupDump(CLI::App& app, ParsedLine& line)
{
    // args is shared so that it outlives setup and is still there when the subcommand runs; common
    // is captured by reference.
    auto args = std::make_shared<DumpArgs>();
    auto* sub = app.add_subcommand("dump", "write the module's whole configuration as a JSON profile");
    sub->add_option("-o,--output", args->outputFile, "write to FILE instead of stdout (-: stdout)")->type_name("FILE");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runDump(common, *args); });
}

void setupApply(CLI::App& app, ParsedLine& line)
{
    auto args = std::make_shared<ApplyArgs>();
    auto* sub = app.add_subcommand("apply", "write a profile to the module");
    // ExistingFile refuses a missing path at parse time; loadProfile still refuses anything that
    // is not a regular file.
    sub->add_option("file", args->file, "profile (JSON), as written by dump")->required()->check(CLI::ExistingFile);
    sub->add_flag("--verify", args->verify, "read everything back and list each mismatch");
    sub->add_flag("-n,--dry-run", args->dryRun, "show what would be written, write nothing");
    sub->add_flag("--all", args->all, "write every setting, not only those that differ");
    sub->add_flag("--include-line", args->includeLine, "also write station address and line settings (last)");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common, args] { return runApply(common, *args); });
}

} // namespace velt::cli
