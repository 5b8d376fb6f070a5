/*
 * Program entry: passes argc and argv to runCommandLine and returns its result.
 */
#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    return velt::cli::runCommandLine(argc, argv);
}
