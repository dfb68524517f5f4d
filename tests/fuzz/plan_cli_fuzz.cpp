// libFuzzer target: any lines as the arguments of kalvo-plan, the newer commands' among them (boundary,
// identify, emissions, adc, leaks). A run that would write a file (report -o) is skipped: the fuzzer must
// not write where its arguments point.
#include "cli/plan_cli.h"
#include "cli_fuzz.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find("report") != std::string_view::npos)
        return 0;
    return kalvo::fuzz::runLines(kalvo::runPlanCli, "kalvo-plan", data, size);
}
