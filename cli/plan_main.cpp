#include "cli/plan_cli.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    // A reader that closes the pipe early (| head) ends the program quietly, whatever the parent set.
    std::signal(SIGPIPE, SIG_DFL);
    std::ios::sync_with_stdio(false);
    return kalvo::runPlanCli(argc, argv, std::cout, std::cerr);
}
