// libFuzzer target: any bytes as a design file, as an edit by JSON path (the first line the path, the rest
// the value) and as either kind of mask. A design that reads must read back from its own text; an edit is
// taken or refused, never thrown; every message stays bounded.
#include "plan/design_edit.h"
#include "plan/design_file.h"
#include "plan/mask.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kalvo::plan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto design = parseDesign(text)) {
        if (parseDesign(writeDesign(*design)) != design)
            std::abort();
    } else if (design.error().text.size() > 1500) {
        std::abort();
    }
    if (auto mask = readEmissionMask(text))
        (void)mask->limit->at(0);
    else if (mask.error().size() > 400)
        std::abort();
    // An edit of a small design that plans quickly; its files, if any are named, are looked for in a folder
    // that does not exist.
    const std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos)
        return 0;
    static const DesignDocument base = *parseDesign(
        R"({"kalvo_plan": 2, "tuning": {"band": [88, 108], "if": 10.7, "bandwidth": 0.2, "side": "high",
            "order": 2}})");
    const auto edited = editDesign({base, "/nonexistent-kalvo-fuzz", std::string(text.substr(0, eol)),
                                    std::string(text.substr(eol + 1))});
    if (!edited && edited.error().text.size() > 2000)
        std::abort();
    return 0;
}
