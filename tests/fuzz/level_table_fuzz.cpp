// libFuzzer target: any bytes as a level table file. A table that reads must write and read back the same.
#include "plan/level_table.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool transposed : {false, true}) {
        auto read = kalvo::plan::readLevelTable(text, transposed);
        if (const auto* error = std::get_if<kalvo::plan::TableError>(&read)) {
            // A message is a bounded line, whatever the file held.
            if (error->text().size() > 400)
                std::abort();
            continue;
        }
        const auto& table = std::get<kalvo::plan::LevelTable>(read);
        auto again = kalvo::plan::readLevelTable(kalvo::plan::writeLevelTable(table));
        if (!std::holds_alternative<kalvo::plan::LevelTable>(again) ||
            !(std::get<kalvo::plan::LevelTable>(again) == table))
            std::abort();
        if (table.pinRef)
            (void)kalvo::plan::findUnscalableLevel(table, table.rows.empty() ? 0 : 1e300);
    }
    return 0;
}
