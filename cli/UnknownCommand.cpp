#include "cli/UnknownCommand.h"

#include <CLI/CLI.hpp>

namespace velt::cli {
namespace {

std::string namesOf(CLI::App& level)
{
    std::string names;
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
        if (level->get_subcommands([](CLI::App*) { return true; }).empty()) return std::nullopt;
        if (!arg.empty() && arg.front() == '-') break;
        CLI::App* next = findSubcommand(*level, arg);
        if (!next) {
            const char* what = level == &app ? "command" : "action";
            return path + "unknown " + what + " '" + arg + "' (one of: " + namesOf(*level) + ")";
        }
        path += arg + ": ";
        level = next;
    }
    if (level->get_subcommands([](CLI::App*) { return true; }).empty()) return std::nullopt;
    const char* what = level == &app ? "a command" : "an action";
    return path + what + " is required (one of: " + namesOf(*level) + ")";
}

} // namespace velt::cli
