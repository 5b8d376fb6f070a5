/*
 * Writes bash, zsh and fish completion scripts from the same CLI11 definition the parser uses.
 * commands() builds a fresh App and walks it into one Command per subcommand path, each with its
 * options, positional slots and children. The shared connection options and --json are also copied
 * onto the top level. Grammar indexes the options that take a value and the paths that hold
 * subcommands. The script writers turn this into shell code that replays the typed words to find
 * the current command and positional count, then offers options, child commands, setting keys,
 * values, files or ports.
 */
#include "cli/Completion.h"

#include "cli/CommandLineDefinition.h"
#include "cli/SettingChoice.h"
#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace velt::cli {
namespace {

// An option as completion sees it: its spellings, whether a value follows,
// and what that value may be.
struct Word {
    std::vector<std::string> names; // "-c", "--channel"
    std::string help;
    // True when the option needs at least one value, so the word typed after it is that value.
    bool takesValue = false;
    bool file = false;
    bool port = false; // the ports that `velt4630 ports` lists, asked at completion time
    bool shared = false; // a connection option or --json, taken before the command too
    // Fixed choices, taken from a {a,b} type name or, for --channel, the channel numbers and all.
    std::vector<std::string> values;
};

// A word that stands on its own: a setting key, a value, a file.
struct Positional {
    bool file = false;
    std::vector<std::string> words;
    // Values that depend on the first positional word (set KEY VALUE).
    std::map<std::string, std::vector<std::string>> byFirst;
};

struct Command {
    std::string path; // "", "get", "clock get"
    std::vector<Word> options;
    std::vector<Positional> positionals;
    std::vector<std::pair<std::string, std::string>> children; // name, help
};

// Keys the schema lets you write when forWriting (set), otherwise keys it lets you read.
std::vector<std::string> keys(bool forWriting)
{
    std::vector<std::string> out;
    for (const protocol::schema::Setting& s : protocol::schema::settings()) {
        if (forWriting ? settable(s) : gettable(s)) out.emplace_back(s.key);
    }
    return out;
}

// "TEXT:{none,even,odd}" -> none even odd.
std::vector<std::string> listedValues(const std::string& typeName)
{
    // Only the first {...} is read; a type name without braces gives no values.
    std::vector<std::string> out;
    const auto open = typeName.find('{');
    const auto close = typeName.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return out;
    std::istringstream in(typeName.substr(open + 1, close - open - 1));
    for (std::string v; std::getline(in, v, ',');) out.push_back(v);
    return out;
}

// Positionals are told apart by name. setting gets the setting keys, and value gets, per settable
// key, the names the schema offers. Any other positional is a file when its type name starts with
// FILE or contains :FILE.
Positional positionalFor(const std::string& command, const CLI::Option& option)
{
    Positional p;
    const std::string name = option.get_name();
    if (name == "setting") {
        p.words = keys(command == "set");
    } else if (name == "value") {
        for (const protocol::schema::Setting& s : protocol::schema::settings()) {
            if (!settable(s)) continue;
            std::vector<std::string> names;
            for (const auto n : protocol::schema::offeredNames(s)) names.emplace_back(n);
            // Keys with no offered names are left out, so their values get no candidates.
            if (!names.empty()) p.byFirst[std::string(s.key)] = names;
        }
    } else {
        p.file = option.get_type_name().starts_with("FILE") || option.get_type_name().find(":FILE") != std::string::npos;
    }
    return p;
}

// Depth first: a command is appended before its children, so out.front() is the top level, whose
// path is empty. A child's path is its parent's path, a space and its name.
void collect(const CLI::App& app, const std::string& path, std::vector<Command>& out)
{
    Command c;
    c.path = path;
    for (const CLI::Option* o : app.get_options()) {
        // Positionals become slots in declared order; a slot's index is later matched against the
        // number of positional words typed.
        if (!o->nonpositional()) {
            c.positionals.push_back(positionalFor(path, *o));
            continue;
        }
        Word w;
        for (const auto& s : o->get_snames()) w.names.push_back("-" + s);
        for (const auto& l : o->get_lnames()) w.names.push_back("--" + l);
        w.help = o->get_description();
        // Flags expect no value; an option expecting one or more takes the next word.
        w.takesValue = o->get_expected_min() > 0;
        const std::string type = o->get_type_name();
        w.file = type.starts_with("FILE");
        w.values = listedValues(type);
        w.port = o->get_lnames() == std::vector<std::string>{"port"};
        // Shared means the Connection group that addModuleOptions sets, or --json.
        w.shared = o->get_group() == "Connection" || o->get_lnames() == std::vector<std::string>{"json"};
        // --channel offers 1 to kChannels, then all.
        if (o->get_lnames() == std::vector<std::string>{"channel"}) {
            for (int n = 1; n <= protocol::schema::kChannels; ++n) w.values.push_back(std::to_string(n));
            w.values.emplace_back("all");
        }
        c.options.push_back(w);
    }
    const auto subs = app.get_subcommands([](const CLI::App*) { return true; });
    for (const CLI::App* sub : subs) c.children.emplace_back(sub->get_name(), sub->get_description());
    out.push_back(c);
    for (const CLI::App* sub : subs) collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
}

std::vector<Command> commands()
{
    // A throwaway App and ParsedLine: only the definition is read, nothing is parsed.
    CLI::App app(kAbout, kProgram);
    ParsedLine line;
    defineCommandLine(app, line);
    std::vector<Command> out;
    collect(static_cast<const CLI::App&>(app), "", out);
    // The shared options stand before the command as well, once each.
    std::vector<Word> shared;
    // The first Word with each set of spellings is kept, so --port, defined under many
    // subcommands, reaches the top level once.
    for (const Command& c : out) {
        for (const Word& w : c.options) {
            const bool known = std::any_of(shared.begin(), shared.end(), [&](const Word& o) { return o.names == w.names; });
            if (w.shared && !known) shared.push_back(w);
        }
    }
    // Appended after the top level's own options, so the position before any command offers them
    // too.
    out.front().options.insert(out.front().options.end(), shared.begin(), shared.end());
    return out;
}

// The separator goes only between words; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words, const char* between = " ")
{
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : between) + w;
    return s;
}

// Options that take a value, and the commands that hold commands.
struct Grammar {
    // Member initializers run before the constructor body, so commands is filled when the loop
    // reads it.
    std::vector<Command> commands = velt::cli::commands();
    // emplace keeps the first Word for a spelling. A later command's option with the same spelling
    // does not replace it, so its values or file and port kind are not used after that spelling.
    std::map<std::string, Word> valued; // by spelling, first definition
    std::vector<std::string> groups;
    Grammar()
    {
        for (const Command& c : commands) {
            for (const Word& w : c.options) {
                if (!w.takesValue) continue;
                for (const auto& n : w.names) valued.emplace(n, w);
            }
            // Only non-top-level paths with children are groups: a bare word after such a command
            // extends the command path instead of becoming a positional.
            if (!c.path.empty() && !c.children.empty()) groups.push_back(c.path);
        }
    }
    // Spellings in the map's sorted order.
    std::vector<std::string> valuedNames() const
    {
        std::vector<std::string> out;
        for (const auto& [n, w] : valued) out.push_back(n);
        return out;
    }
};

std::vector<std::string> optionNames(const Command& c)
{
    std::vector<std::string> out;
    for (const Word& w : c.options) out.insert(out.end(), w.names.begin(), w.names.end());
    return out;
}

std::vector<std::string> childNames(const Command& c)
{
    std::vector<std::string> out;
    for (const auto& [name, help] : c.children) out.push_back(name);
    return out;
}

// bash and zsh share the walk over the words typed so far; they differ in
// how words are offered and in where arrays start.
std::string posixScript(const Grammar& g, bool zsh)
{
    // zsh arrays start at 1 and bash arrays at 0, so the first positional word is ${pos[1]} in zsh
    // and ${pos[0]} in bash.
    const std::string first = zsh ? "${pos[1]}" : "${pos[0]}";
    // zsh's compadd leaves matching against the current word to zsh; bash filters against $cur
    // with compgen itself.
    const auto offer = [zsh](const std::string& words) {
        return zsh ? "compadd -- " + words : "COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))";
    };
    const std::string files = zsh ? "_files" : "COMPREPLY=($(compgen -f -- \"$cur\"))";
    // The port names and devices as the command itself maps them, and files once a path is begun.
    const std::string ports = zsh ? "compadd -- $(_velt4630_ports ${words[1]}); [[ $cur == */* ]] && _files"
                                  : "COMPREPLY=($(compgen -W \"$(_velt4630_ports \"${COMP_WORDS[0]}\")\" -- \"$cur\")); "
                                    "[[ $cur == */* ]] && COMPREPLY+=($(compgen -f -- \"$cur\"))";
    std::ostringstream s;
    if (zsh) s << "#compdef velt4630\n";
    // The generated _velt4630_ports runs the program's own ports command, drops the heading row
    // whose first word is PORT, and prints each row's name and device on separate lines.
    s << "# " << (zsh ? "zsh" : "bash")
      << " completion for velt4630, written by make_completions from the command's\n"
         "# own options and the module's settings.\n"
         "\n"
         "# Each port of `velt4630 ports` (the window's [Ports] names and the\n"
         "# system's devices): its name and its device.\n"
         "_velt4630_ports()\n{\n"
         "    local port device rest\n"
         "    \"$1\" ports 2>/dev/null | while read -r port device rest; do\n"
         "        [[ $port == PORT ]] || printf '%s\\n%s\\n' \"$port\" \"$device\"\n"
         "    done\n"
         "}\n"
         "\n"
         "_velt4630()\n{\n";
    // The loop covers the words before the cursor, starting after the program name: index 2 in
    // zsh, 1 in bash.
    if (zsh) {
        s << "    local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
             "    local cmd= skip= w i\n    local -a pos\n"
             "    for ((i = 2; i < CURRENT; i++)); do\n        w=${words[i]}\n";
    } else {
        s << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
             "    local cmd= skip= w i\n    local -a pos=()\n    COMPREPLY=()\n"
             "    for ((i = 1; i < COMP_CWORD; i++)); do\n        w=${COMP_WORDS[i]}\n";
    }
    // In the generated loop, a valued option sets skip so its value is not taken as a word. Other
    // dashed words are ignored, and the first bare word is the command. A bare word after a group
    // extends it, so clock then get gives clock get; any later bare word is a positional.
    s << "        if [[ -n $skip ]]; then skip=; continue; fi\n"
         "        case $w in\n"
         "            "
      << joined(g.valuedNames(), "|")
      << ") skip=1 ;;\n"
         "            -*) ;;\n"
         "            *)\n"
         "                if [[ -z $cmd ]]; then cmd=$w\n";
    for (const auto& group : g.groups) s << "                elif [[ $cmd == " << group << " ]]; then cmd=\"$cmd $w\"\n";
    s << "                else pos+=(\"$w\"); fi ;;\n"
         "        esac\n"
         "    done\n"
         "    case $prev in\n";
    // When the previous word is a valued option, only its value is completed: ports first, then
    // files, then listed values.
    for (const auto& [name, w] : g.valued) {
        if (w.port) s << "        " << name << ") " << ports << "; return ;;\n";
        else if (w.file) s << "        " << name << ") " << files << "; return ;;\n";
        else if (!w.values.empty()) s << "        " << name << ") " << offer(joined(w.values)) << "; return ;;\n";
    }
    // Every other valued option offers nothing after it. This catch-all follows the specific
    // cases, so those match first.
    s << "        " << joined(g.valuedNames(), "|") << ") return ;;\n"
      << "    esac\n"
         "    local opts= cands= file=\n"
         "    case $cmd in\n";
    // Each command path sets its option names, child names and, from the number of positional
    // words typed, what the next positional may be. A slot with byFirst chooses its candidates by
    // the first positional word.
    for (const Command& c : g.commands) {
        s << "        \"" << c.path << "\")\n            opts=\"" << joined(optionNames(c)) << "\"\n";
        if (!c.children.empty()) s << "            cands=\"" << joined(childNames(c)) << "\"\n";
        if (!c.positionals.empty()) {
            s << "            case ${#pos[@]} in\n";
            for (std::size_t i = 0; i < c.positionals.size(); ++i) {
                const Positional& p = c.positionals[i];
                s << "                " << i << ") ";
                if (p.file) {
                    s << "file=1 ;;\n";
                } else if (!p.byFirst.empty()) {
                    s << "\n                    case " << first << " in\n";
                    for (const auto& [key, values] : p.byFirst)
                        s << "                        " << key << ") cands=\"" << joined(values) << "\" ;;\n";
                    s << "                    esac ;;\n";
                } else {
                    s << "cands=\"" << joined(p.words) << "\" ;;\n";
                }
            }
            s << "            esac\n";
        }
        s << "            ;;\n";
    }
    // A word starting with - gets options, a file slot gets files, and anything else gets commands
    // or positional candidates. In zsh, ${=opts} splits the string into separate words.
    s << "    esac\n"
         "    if [[ $cur == -* ]]; then "
      << offer(zsh ? "${=opts}" : "$opts") << "\n"
      << "    elif [[ -n $file ]]; then " << files << "\n"
      << "    else " << offer(zsh ? "${=cands}" : "$cands") << "\n"
      << "    fi\n"
         "}\n";
    // zsh runs the function from the #compdef file; bash registers it with complete -F.
    s << (zsh ? "_velt4630 \"$@\"\n" : "complete -F _velt4630 velt4630\n");
    return s.str();
}

std::string fishQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char ch : text) {
        if (ch == '\'' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "'";
}

// The generated __velt4630_state repeats the POSIX scripts' walk and prints cmd:PATH, then one
// positional per line. __velt4630_is compares its result with a path and, optionally, a positional
// count and first word, so every rule below is gated on it.
std::string fishScript(const Grammar& g)
{
    std::ostringstream s;
    // complete -f at the end turns off file completion by default, so files appear only where a
    // rule adds -F. __velt4630_ports prints name and device each as a candidate, with the other as
    // its description.
    s << "# fish completion for velt4630, written by make_completions from the command's\n"
         "# own options and the module's settings.\n"
         "\n"
         "# The command typed so far, then its positional words, one a line.\n"
         "function __velt4630_state\n"
         "    set -l cmd\n"
         "    set -l pos\n"
         "    set -l skip 0\n"
         "    for w in (commandline -opc)[2..-1]\n"
         "        if test $skip = 1\n"
         "            set skip 0\n"
         "            continue\n"
         "        end\n"
         "        switch $w\n"
         "            case "
      << joined(g.valuedNames())
      << "\n"
         "                set skip 1\n"
         "            case '-*'\n"
         "            case '*'\n"
         "                if test -z \"$cmd\"\n"
         "                    set cmd $w\n";
    for (const auto& group : g.groups)
        s << "                else if test \"$cmd\" = " << fishQuoted(group) << "\n                    set cmd \"$cmd $w\"\n";
    s << "                else\n"
         "                    set -a pos $w\n"
         "                end\n"
         "        end\n"
         "    end\n"
         "    echo \"cmd:$cmd\"\n"
         "    for w in $pos\n"
         "        echo $w\n"
         "    end\n"
         "end\n"
         "\n"
         "# True when the command is WANT, with NPOS positional words so far (any\n"
         "# when not given), the first of them FIRST (any when not given).\n"
         "function __velt4630_is --argument-names want npos first\n"
         "    set -l pos (__velt4630_state)\n"
         "    test \"$pos[1]\" = \"cmd:$want\"; or return 1\n"
         "    set -e pos[1]\n"
         "    test -z \"$npos\"; or test (count $pos) -eq $npos; or return 1\n"
         "    test -z \"$first\"; or test \"$pos[1]\" = \"$first\"\n"
         "end\n"
         "\n"
         "# Each port of `velt4630 ports` (the window's [Ports] names and the\n"
         "# system's devices): its name and its device.\n"
         "function __velt4630_ports\n"
         "    set -l program (commandline -opc)[1]\n"
         "    $program ports 2>/dev/null | while read -l port device rest\n"
         "        test \"$port\" = PORT; or printf '%s\\t%s\\n%s\\t%s\\n' $port $device $device $port\n"
         "    end\n"
         "end\n"
         "\n"
         "complete -c velt4630 -f\n";
    for (const Command& c : g.commands) {
        const std::string is = "__velt4630_is " + fishQuoted(c.path);
        // Child commands are offered only when no positional word follows the path.
        for (const auto& [name, help] : c.children)
            s << "complete -c velt4630 -n " << fishQuoted(is + " 0") << " -a " << fishQuoted(name) << " -d "
              << fishQuoted(help) << "\n";
        for (const Word& w : c.options) {
            s << "complete -c velt4630 -n " << fishQuoted(is);
            // Long spellings become -l and short ones -s. -r needs a value, -x needs one and also
            // turns files off, and -F offers files.
            for (const auto& n : w.names) s << (n.starts_with("--") ? " -l " + n.substr(2) : " -s " + n.substr(1));
            if (w.port) s << " -r -a '(__velt4630_ports)'";
            else if (w.file) s << " -r -F";
            else if (!w.values.empty()) s << " -x -a " << fishQuoted(joined(w.values));
            else if (w.takesValue) s << " -x";
            s << " -d " << fishQuoted(w.help) << "\n";
        }
        // Slot i is offered once i positional words are typed; byFirst values also need the first
        // word to equal their key.
        for (std::size_t i = 0; i < c.positionals.size(); ++i) {
            const Positional& p = c.positionals[i];
            const std::string at = is + " " + std::to_string(i);
            if (p.file) s << "complete -c velt4630 -n " << fishQuoted(at) << " -F\n";
            else if (!p.words.empty()) s << "complete -c velt4630 -n " << fishQuoted(at) << " -a " << fishQuoted(joined(p.words)) << "\n";
            for (const auto& [key, values] : p.byFirst)
                s << "complete -c velt4630 -n " << fishQuoted(at + " " + key) << " -a " << fishQuoted(joined(values)) << "\n";
        }
    }
    return s.str();
}

} // namespace

std::string completionScript(Shell shell)
{
    // The grammar is rebuilt from the definition on each call.
    const Grammar g;
    switch (shell) {
    case Shell::Bash: return posixScript(g, false);
    case Shell::Zsh: return posixScript(g, true);
    case Shell::Fish: return fishScript(g);
    }
    // Reached only for a Shell value outside the three cases, which gives an empty script.
    return {};
}

} // namespace velt::cli
