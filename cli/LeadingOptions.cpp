#include "cli/LeadingOptions.h"

#include <CLI/CLI.hpp>

#include <map>

namespace velt::cli {
namespace {

// Each spelling of a shared option ("-p", "--port", "--json") and whether a value follows it.
using Spellings = std::map<std::string, bool>;

void collectShared(const CLI::App& level, Spellings& out)
{
    for (const CLI::Option* o : level.get_options()) {
        if (!o->nonpositional() || (o->get_group() != "Connection" && o->get_lnames() != std::vector<std::string>{"json"})) continue;
        const bool takesValue = o->get_expected_min() > 0;
        for (const auto& s : o->get_snames()) out.emplace("-" + s, takesValue);
        for (const auto& l : o->get_lnames()) out.emplace("--" + l, takesValue);
    }
    for (const CLI::App* sub : level.get_subcommands([](const CLI::App*) { return true; })) collectShared(*sub, out);
}

// How many words the shared option at args[i] takes (itself and its value); 0 when it is none.
std::size_t sharedOptionLength(const Spellings& shared, const std::vector<std::string>& args, std::size_t i)
{
    const std::string& word = args[i];
    if (word.starts_with("--")) {
        const auto equals = word.find('=');
        const auto found = shared.find(word.substr(0, equals));
        if (found == shared.end()) return 0;
        return equals != std::string::npos || !found->second ? 1 : std::min<std::size_t>(2, args.size() - i);
    }
    if (word.size() < 2 || word[0] != '-') return 0;
    const auto found = shared.find(word.substr(0, 2));
    if (found == shared.end()) return 0;
    if (!found->second) return word.size() == 2 ? 1 : 0;
    return word.size() > 2 ? 1 : std::min<std::size_t>(2, args.size() - i); // "-pCOM3" or "-p COM3"
}

const CLI::App* subcommandNamed(const CLI::App& level, const std::string& name)
{
    for (const CLI::App* sub : level.get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

} // namespace

std::vector<std::string> commonOptionsAfterCommand(const CLI::App& app, const std::vector<std::string>& args)
{
    Spellings shared;
    collectShared(app, shared);
    std::size_t at = 0;
    while (at < args.size()) {
        const std::size_t length = sharedOptionLength(shared, args, at);
        if (length == 0) break;
        at += length;
    }
    if (at == 0 || at == args.size() || args[at].starts_with("-")) return args;
    // The command's words: "get", "clock get"; a word that names no command
    // ends them (it is taken as the command, and found unknown).
    std::size_t end = at + 1;
    for (const CLI::App* level = subcommandNamed(app, args[at]); level && end < args.size(); ++end) {
        level = subcommandNamed(*level, args[end]);
        if (!level) break;
    }
    std::vector<std::string> moved(args.begin() + static_cast<std::ptrdiff_t>(at), args.begin() + static_cast<std::ptrdiff_t>(end));
    moved.insert(moved.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
    moved.insert(moved.end(), args.begin() + static_cast<std::ptrdiff_t>(end), args.end());
    return moved;
}

} // namespace velt::cli
