/*
 * Passes the arguments and standard streams on; the result is the exit status.
 */
#include "cli/spurs_cli.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    return kalvo::runSpursCli(argc, argv, std::cout, std::cerr);
}
