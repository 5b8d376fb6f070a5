/*
 * Checks the serial line tables: InitLineTables fills them, LookupBaudCode turns a rate into its
 * row or -1, and one code each for data bits, stop bits and parity are ORed into a single
 * line-control value.
 */
#include "serial/LineTables.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::serial;

TEST(LineTables, LookupBaudCodeFindsRowsNumerically)
{
    InitLineTables();
    // Rates that are not table rows, such as 43000 and 56000, give -1, and so do zero and negative
    // rates.
    const std::pair<int, int> cases[] = {{9600, 12}, {50, 0}, {115200, 16}, {921600, 19},
                                         {43000, -1}, {56000, -1}, {0, -1}, {-1, -1}};
    for (const auto& [rate, code] : cases) EXPECT_EQ(LookupBaudCode(rate), code) << rate;
}

TEST(LineTables, CodesOfEachKindOrIntoOneLineControlValue)
{
    InitLineTables();
    EXPECT_EQ(DataBitsCodes[3] | StopBitsCodes[0] | ParityCodes[2], 11); // 8, 1, odd
    EXPECT_EQ(DataBitsCodes[2] | StopBitsCodes[1] | ParityCodes[0], 6);  // 7, 2, none
    EXPECT_EQ(DataBitsCodes[3] | StopBitsCodes[1] | ParityCodes[1], 31); // 8, 2, even
    EXPECT_EQ(ParityTexts[1], "Even");
    EXPECT_EQ(ParityTexts[2], "Odd");
}

TEST(LineTables, ASecondInitReturnsAtOnceLeavingTheTables)
{
    InitLineTables();
    const auto saved = BaudRateTexts[12];
    BaudRateTexts[12] = "marker";
    InitLineTables();
    EXPECT_EQ(BaudRateTexts[12], "marker");
    // The row is put back so that later tests in the run see the table as InitLineTables filled
    // it.
    BaudRateTexts[12] = saved;
    EXPECT_TRUE(TablesFilled);
}
