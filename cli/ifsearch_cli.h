// kalvo-ifsearch: the clean IFs of a tunable receiver over several bands, from the command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvo {

// Exit codes: 0 done, 2 a bad option, band or level table, 4 the output could not be written.
int runIfSearchCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Every option the parser knows, by its long name.
std::vector<std::string> ifSearchOptionNames();

} // namespace kalvo
