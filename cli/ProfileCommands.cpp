// dump and apply: the whole configuration as a profile, and back.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "cli/SettingChoice.h"
#include "cli/Terminal.h"
#include "profile/ApplyPlan.h"
#include "profile/Profile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace velt::cli {
namespace {

using profile::SettingValue;

std::variant<ModuleSession::Read, Failure> readWithProgress(ModuleSession& session, std::vector<profile::ReadItem> items,
                                                           const char* label)
{
    profile::BlockMemory probe;
    const int requests = profile::SettingsReader(items, probe).remaining();
    Progress progress(label, requests, interactive());
    return session.read(std::move(items), [&] { progress.step(); });
}

// What to read to compare with these values: each setting on its channels.
std::vector<profile::ReadItem> itemsFor(const std::vector<SettingValue>& values)
{
    std::map<std::string, std::vector<int>> channels;
    std::vector<std::string> order;
    for (const auto& v : values) {
        if (!channels.count(v.key)) order.push_back(v.key);
        channels[v.key].push_back(v.channel);
    }
    std::vector<profile::ReadItem> items;
    for (const auto& key : order) items.push_back({schema::findSetting(key), channels[key]});
    return items;
}

std::vector<std::string> row(const SettingValue& v, const std::string& what)
{
    const schema::Setting& s = *schema::findSetting(v.key);
    return {v.key, channelLabel(s, v.channel), schema::formatValue(s, v.word), what};
}

std::string describeAll(const std::vector<profile::ProfileError>& errors, const std::string& file)
{
    std::string text = file + " is not a usable profile; nothing was written:";
    for (const auto& e : errors) text += "\n  " + e.text();
    return text;
}

// The profile settings a dump did not get, by their place in the profile,
// a setting's channels together: "module.parity channels.CH1-CH8.rate".
std::string missingFromDump(const ModuleSession::Read& read)
{
    int count = 0;
    std::string text;
    for (const auto& item : profile::profileReadItems()) {
        const bool module = item.setting->scope == schema::Scope::Module;
        std::vector<int> missing;
        for (int ch : module ? std::vector<int>{0} : item.channels) {
            const bool got = std::any_of(read.values.begin(), read.values.end(), [&](const SettingValue& r) {
                return r.key == item.setting->key && r.channel == ch;
            });
            if (!got) missing.push_back(ch);
        }
        count += static_cast<int>(missing.size());
        for (std::size_t i = 0; i < missing.size();) {
            std::size_t last = i;
            while (last + 1 < missing.size() && missing[last + 1] == missing[last] + 1) ++last;
            text += " " + profile::pathOf({std::string(item.setting->key), missing[i], 0});
            if (last > i) {
                const std::string first = "CH" + std::to_string(missing[i] + 1);
                text.insert(text.find(first, text.rfind(' ')) + first.size(), "-CH" + std::to_string(missing[last] + 1));
            }
            i = last + 1;
        }
    }
    return std::to_string(count) + ":" + text;
}

// JSON lists every setting; the table leaves out those already equal and counts them.
void printApplyTable(const Common& common, Table table, std::size_t unchanged)
{
    if (!common.json) std::erase_if(table.rows, [](const auto& r) { return r.back() == "unchanged"; });
    if (!table.rows.empty() || common.json) print(common, table);
    if (!common.json && unchanged > 0) std::printf("%zu setting(s) already as in the profile\n", unchanged);
}

} // namespace

Outcome runDump(const Common& common, const DumpArgs& args)
{
    auto opened = ModuleSession::open(common.connection);
    if (auto* f = std::get_if<Failure>(&opened)) return *f;
    ModuleSession& session = *std::get<0>(opened);
    ModuleSession::Read result;
    {
        const auto items = profile::profileReadItems();
        profile::BlockMemory probe;
        Progress progress("dump", profile::SettingsReader(items, probe).remaining(), interactive());
        result = session.readWhatAnswers(items, [&] { progress.step(); });
    }
    // What was read is given even when something is missing; the exit code
    // and stderr say what is missing and why.
    const std::string text = profile::writeProfile({result.values});
    if (args.outputFile.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::ofstream out(args.outputFile, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) return Failure{ExitCode::Failure, "cannot write " + args.outputFile};
    }
    if (!result.failure && result.unreadable.empty()) return ExitCode::Ok;
    return Failure{result.failure ? result.failure->code : ExitCode::Exception,
                   "dump incomplete: " + std::to_string(result.values.size()) + " setting(s) read, missing "
                       + missingFromDump(result) + " ("
                       + (result.failure ? result.failure->message
                                        : "refused: " + engine::describe({engine::ErrorKind::Exception, result.refusedWith}))
                       + ")"};
}

Outcome runApply(const Common& common, const ApplyArgs& args)
{
    std::ifstream in(args.file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!in) return Failure{ExitCode::Failure, "cannot read " + args.file};
    const auto parsed = profile::parseProfile(buffer.str());
    if (const auto* errors = std::get_if<std::vector<profile::ProfileError>>(&parsed))
        return Failure{ExitCode::Usage, describeAll(*errors, args.file)};
    const auto& wanted = std::get<profile::Profile>(parsed).values;

    auto opened = ModuleSession::open(common.connection);
    if (auto* f = std::get_if<Failure>(&opened)) return *f;
    ModuleSession& session = *std::get<0>(opened);

    std::optional<ModuleSession::Read> current;
    if (!args.all) {
        auto read = readWithProgress(session, itemsFor(wanted), "read");
        if (const auto* f = std::get_if<Failure>(&read)) return *f;
        current = std::get<ModuleSession::Read>(std::move(read));
    }
    const auto plan = profile::planApply(wanted, current ? &current->values : nullptr, {args.all, args.includeLine});

    Table table{{"SETTING", "CHANNEL", "VALUE", "RESULT"}, {}};
    for (const auto& v : plan.unchanged) table.rows.push_back(row(v, "unchanged"));
    for (const auto& v : plan.lineLeft) table.rows.push_back(row(v, "left (line setting, see --include-line)"));
    if (args.dryRun) {
        for (const auto& v : plan.writes) table.rows.push_back(row(v, "would write"));
        printApplyTable(common, table, plan.unchanged.size());
        return ExitCode::Ok;
    }

    std::size_t done = 0;
    std::optional<Failure> failure;
    {
        Progress progress("apply", static_cast<int>(plan.writes.size()), interactive());
        for (const auto& v : plan.writes) {
            failure = session.write(v);
            if (failure) break;
            ++done;
            progress.step();
            if (v.key == "address") session.setAddress(static_cast<std::uint8_t>(v.word));
        }
    }
    const auto report = profile::reportOf(plan, done, failure ? failure->message : "");
    for (const auto& v : report.written) table.rows.push_back(row(v, "written"));
    if (report.failed) table.rows.push_back(row(*report.failed, "FAILED: no confirmed write (it may have taken effect)"));
    for (const auto& v : report.notWritten) table.rows.push_back(row(v, "NOT WRITTEN"));
    printApplyTable(common, table, plan.unchanged.size());
    if (failure) {
        failure->message += "; " + std::to_string(report.written.size()) + " setting(s) written, "
            + std::to_string(report.notWritten.size() + 1) + " not confirmed (listed above)";
        return *failure;
    }

    if (!args.verify) return ExitCode::Ok;
    std::vector<SettingValue> expected = plan.writes;
    expected.insert(expected.end(), plan.unchanged.begin(), plan.unchanged.end());
    const auto back = readWithProgress(session, itemsFor(expected), "verify");
    if (const auto* f = std::get_if<Failure>(&back)) return *f;
    const auto mismatches = profile::verify(expected, std::get<ModuleSession::Read>(back).values);
    if (mismatches.empty()) return ExitCode::Ok;
    std::string text = "verification found " + std::to_string(mismatches.size()) + " mismatch(es):";
    for (const auto& m : mismatches) {
        const schema::Setting& s = *schema::findSetting(m.expected.key);
        text += "\n  " + profile::pathOf(m.expected) + ": wrote " + schema::formatValue(s, m.expected.word) + ", reads "
            + (m.actual ? schema::formatValue(s, *m.actual) : std::string("nothing (refused)"));
    }
    return Failure{ExitCode::Mismatch, text};
}

} // namespace velt::cli
