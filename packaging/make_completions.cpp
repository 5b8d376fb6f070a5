// Writes velt4630's completion for bash, zsh and fish, from the command's
// own definition:  make_completions <dir>
//   -> <dir>/velt4630 (bash), <dir>/_velt4630 (zsh), <dir>/velt4630.fish

#include "cli/Completion.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_completions <dir>\n");
        return 2;
    }
    using velt::cli::Shell;
    const std::pair<const char*, Shell> files[] = {{"velt4630", Shell::Bash}, {"_velt4630", Shell::Zsh}, {"velt4630.fish", Shell::Fish}};
    for (const auto& [name, shell] : files) {
        const std::string path = std::string(argv[1]) + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out << velt::cli::completionScript(shell);
        if (!out.flush()) {
            std::fprintf(stderr, "make_completions: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
