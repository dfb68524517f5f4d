/*
 * Checks how a save dialog's chosen file type completes the typed path. A suffix belonging to one
 * of the offered types is kept, whatever its letter case and whichever type is chosen; otherwise
 * the chosen type's suffix is appended.
 */
#include "common/platform_services.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(SaveName, TheChosenTypeGivesTheSuffixUnlessTheNameChoseOne)
{
    const char* pictures = "PNG image (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)";
    const char* tables = "CSV files (*.csv);;All files (*)";
    struct Case {
        const char *path, *filters, *chosen, *expected;
    };
    // With PDF chosen, "/t/v1.2" gains ".pdf" because "2" is not an offered type. "All files (*)"
    // and an empty choice name no suffix, so "/t/windows" stays as typed.
    const Case cases[] = {
        {"/t/plan", pictures, "SVG drawing (*.svg)", "/t/plan.svg"},
        {"/t/plan.png", pictures, "SVG drawing (*.svg)", "/t/plan.png"}, // the type typed wins
        {"/t/plan.PDF", pictures, "PNG image (*.png)", "/t/plan.PDF"},
        {"/t/v1.2", pictures, "PDF document (*.pdf)", "/t/v1.2.pdf"},      // a dot is not a type
        {"/t/.png", pictures, "PNG image (*.png)", "/t/.png.png"},         // a hidden name, not a suffix
        {"/t.d/windows", tables, "CSV files (*.csv)", "/t.d/windows.csv"}, // a dot in the folder
        {"/t/windows.txt", tables, "All files (*)", "/t/windows.txt"},
        {"/t/windows", tables, "All files (*)", "/t/windows"},
        {"/t/windows", tables, "", "/t/windows"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withChosenSuffix(QString::fromUtf8(c.path), QString::fromUtf8(c.filters),
                                   QString::fromUtf8(c.chosen))
                      .toStdString(),
                  c.expected)
            << c.path;
}

} // namespace
} // namespace kalvo
