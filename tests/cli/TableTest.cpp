/*
 * Tests the command-line table in two outputs: text whose columns are padded by display width, so
 * a wide character counts as two columns, and JSON that makes a cell a number only when it is
 * marked numeric and its text is a plain number.
 */
#include "cli/Output.h"
#include "cli/Table.h"
#include "cli/Terminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(Table, ColumnsLineUpByDisplayWidthWithWideCharacters)
{
    EXPECT_EQ(displayWidth("abc"), 3u);
    // Each of these two characters takes two columns, so the width is 4 even though the text is 6
    // UTF-8 bytes.
    EXPECT_EQ(displayWidth("错误"), 4u);
    EXPECT_EQ(displayWidth("25.3 °C"), 7u);
    const Table t{{"CH", "VALUE", "UNIT"}, {{"CH1", "错误", "°C"}, {"CH2", "-204.8", "mA"}}};
    // The VALUE column is 6 wide because of -204.8, so 错误 gets 4 spaces of padding, not 2. The
    // last column is never padded.
    EXPECT_EQ(renderTable(t), "CH   VALUE   UNIT\n"
                              "CH1  错误    °C\n"
                              "CH2  -204.8  mA\n");
    // An empty header row prints no header line.
    EXPECT_EQ(renderTable({{}, {{"a", "b"}}}), "a  b\n");
    // Trailing empty cells are dropped, but an empty cell in the middle keeps its width.
    EXPECT_EQ(renderTable({{"A", "B", "C"}, {{"x", "", ""}, {"y", "", "z"}}}), "A  B  C\nx\ny     z\n");
}

// Scripts read numbers as numbers; only cells that say so become one, and
// only when their text is one.
TEST(Table, JsonGivesNumberCellsAsNumbers)
{
    const Table t{{"VALUE", "CHANNEL"},
                  {{Cell::numeric("25.9"), "CH1"},
                   {Cell::numeric("-204.8"), "CH2"},
                   {Cell::numeric("6325"), "CH3"},
                   {Cell::numeric("error"), "CH4"},
                   {Cell::numeric(""), "CH5"},
                   {Cell::numeric("1e999"), "CH6"},
                   {Cell::numeric("+5"), "CH7"},
                   {Cell::numeric(" 5"), "CH8"},
                   {"9600", "CH9"}}};
    const std::string json = tableJson(t);
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    ASSERT_EQ(rows.size(), 9);
    // Empty numeric text becomes null. Overflowing, signed or space-led text stays a string, as
    // does a cell not marked numeric.
    const QJsonValue expected[] = {25.9, -204.8, 6325, "error", QJsonValue(QJsonValue::Null), "1e999", "+5", " 5", "9600"};
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].toObject().value("value"), expected[i]) << i;
    // Written as typed, not as the nearest binary fraction.
    EXPECT_NE(json.find("\"value\": 25.9\n"), std::string::npos) << json;
    // The raw JSON text is checked because parsing it back would hide any rounding.
    EXPECT_NE(json.find("\"value\": -204.8\n"), std::string::npos) << json;
}

} // namespace
} // namespace velt::cli
