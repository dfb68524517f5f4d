// kalvo-spurs: the calculation from the command line, for scripts and batch planning.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvo {

// Exit codes: 0 done, 2 bad usage or a harmonic above 9, 3 a calculation the engine refuses.
int runSpursCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Every option the parser knows, by its long name.
std::vector<std::string> spursOptionNames();

} // namespace kalvo
