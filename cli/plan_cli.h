// kalvo-plan: the planning commands of a receiver or transmitter from the command line (a filter on its
// own, the spurious responses at a fixed LO).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvo {

// Exit codes as the other tools: 0 done, 2 bad usage or input, 3 a calculation refused, 4 output failed.
int runPlanCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Every option of every command, by its long name.
std::vector<std::string> planOptionNames();

} // namespace kalvo
