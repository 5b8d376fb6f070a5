/*
 * Turns parser outcomes into plain messages. unknownCommand walks the typed words down the tree of
 * defined subcommands, reporting the first word that isn't one, or a level left without its
 * required subcommand. unexpectedWords follows the parsed subcommands to the deepest one, lists
 * the words it did not take, and may add a gateway hint.
 */
#include "cli/UnknownCommand.h"

#include "cli/PortOpening.h"

#include <CLI/CLI.hpp>

namespace velt::cli {
namespace {

std::string namesOf(CLI::App& level)
{
    std::string names;
    // The accept-all filter returns every defined subcommand, not only the parsed ones.
    for (const CLI::App* sub : level.get_subcommands([](CLI::App*) { return true; })) {
        if (!names.empty()) names += ", ";
        names += sub->get_name();
    }
    return names;
}

CLI::App* findSubcommand(CLI::App& level, const std::string& name)
{
    for (CLI::App* sub : level.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == name) return sub;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> unknownCommand(CLI::App& app, const std::vector<std::string>& args)
{
    CLI::App* level = &app;
    std::string path; // "clock " once inside clock
    for (const std::string& arg : args) {
        // A level without subcommands takes arguments, so the rest is left to the parser.
        if (level->get_subcommands([](CLI::App*) { return true; }).empty()) return std::nullopt;
        // An option stops the walk; the level reached is then checked for a missing action.
        if (!arg.empty() && arg.front() == '-') break;
        CLI::App* next = findSubcommand(*level, arg);
        if (!next) {
            const char* what = level == &app ? "command" : "action";
            return path + "unknown " + what + " '" + arg + "' (one of: " + namesOf(*level) + ")";
        }
        // With args "clock foo", path becomes "clock: " and the message reads "clock: unknown
        // action 'foo' (one of: ...)".
        path += arg + ": ";
        level = next;
    }
    // If the words run out at a level that still has subcommands, say "clock" alone, the message
    // says an action is required.
    if (level->get_subcommands([](CLI::App*) { return true; }).empty()) return std::nullopt;
    const char* what = level == &app ? "a command" : "an action";
    return path + what + " is required (one of: " + namesOf(*level) + ")";
}

std::optional<std::string> unexpectedWords(CLI::App& app)
{
    CLI::App* level = &app;
    std::string path; // "clock get: "
    // Without a filter, only parsed subcommands come back. For "clock get", the path builds as
    // "clock " and then "get: ".
    for (auto parsed = level->get_subcommands(); !parsed.empty(); parsed = level->get_subcommands()) {
        level = parsed.front();
        path += level->get_name() + (level->get_subcommands().empty() ? ": " : " ");
    }
    const std::vector<std::string> words = level->remaining();
    if (words.empty()) return std::nullopt;
    std::string text = path + (words.size() == 1 ? "an argument" : "arguments") + " not expected:";
    std::string hint;
    for (const std::string& w : words) {
        text += " " + w;
        // A number alone here is more likely a value than a TCP port.
        if (hint.empty() && w.find_first_not_of("0123456789") != std::string::npos && !w.starts_with("-")) hint = gatewayHint(w);
    }
    // Only the first hinted word adds a hint, after a semicolon.
    return hint.empty() ? text : text + "; " + hint;
}

} // namespace velt::cli
