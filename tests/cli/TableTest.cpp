#include "cli/Table.h"
#include "cli/Terminal.h"

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(Table, ColumnsLineUpByDisplayWidthWithWideCharacters)
{
    EXPECT_EQ(displayWidth("abc"), 3u);
    EXPECT_EQ(displayWidth("错误"), 4u);
    EXPECT_EQ(displayWidth("25.3 °C"), 7u);
    const Table t{{"CH", "VALUE", "UNIT"}, {{"CH1", "错误", "°C"}, {"CH2", "-204.8", "mA"}}};
    EXPECT_EQ(renderTable(t), "CH   VALUE   UNIT\n"
                              "CH1  错误    °C\n"
                              "CH2  -204.8  mA\n");
    EXPECT_EQ(renderTable({{}, {{"a", "b"}}}), "a  b\n");
    EXPECT_EQ(renderTable({{"A", "B", "C"}, {{"x", "", ""}, {"y", "", "z"}}}), "A  B  C\nx\ny     z\n");
}

} // namespace
} // namespace velt::cli
