// libFuzzer target: any lines as the arguments of kalvo-ifsearch.
#include "cli/ifsearch_cli.h"
#include "cli_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return kalvo::fuzz::runLines(kalvo::runIfSearchCli, "kalvo-ifsearch", data, size);
}
