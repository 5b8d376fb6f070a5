/*
 * Checks how trend data becomes CSV text. trendColumns turns each channel's input type into a
 * header column labelled with its unit. trendCells and trendStatus turn one sample into its eight
 * value cells and a status word.
 */
#include "trend/TrendCsv.h"

#include "protocol/ModuleSchema.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(TrendCsvTest, ColumnsCarryTheUnitOfEachInputType)
{
    const std::array<int, kTrendChannels> types{0x10, 0x17, 0x22, 0x27, 0x29, 0x40, 0x42, -1};
    EXPECT_EQ(csv::headerLine(trendColumns(types)),
              "time,CH1 (°C),CH2 (°C),CH3 (mV),CH4 (V),CH5 (V),CH6 (mA),CH7 (mA),CH8,status\n");
}

TEST(TrendCsvTest, CellsAndStatusOfEachKindOfSample)
{
    TrendSample ok;
    // Values are held in tenths and printed as decimals without a trailing zero: 255 gives "25.5",
    // -30 gives "-3", and the error marker gives "error".
    ok.tenths = {255, -30, -5, 0, schema::kPhysicalValueError, 32767, -32768, 10};
    EXPECT_EQ(trendCells(ok), (std::vector<std::string>{"25.5", "-3", "-0.5", "0", "error", "3276.7", "-3276.8", "1"}));
    EXPECT_EQ(trendStatus(ok), "ok");

    const struct {
        ReadOutcome outcome;
        std::uint8_t code;
        const char* status;
    } failures[] = {
        {ReadOutcome::NoReply, 0, "no reply"},
        {ReadOutcome::Exception, 2, "exception 02"},
        {ReadOutcome::BadReply, 0, "bad reply"},
        {ReadOutcome::PortLost, 0, "port lost"},
    };
    for (const auto& f : failures) {
        TrendSample s;
        s.outcome = f.outcome;
        s.exceptionCode = f.code;
        s.tenths.fill(7);
        // Any failed read leaves all eight cells empty, even with values present; only the status
        // names the failure, and exception codes are written as two digits.
        EXPECT_EQ(trendCells(s), std::vector<std::string>(8));
        EXPECT_EQ(trendStatus(s), f.status);
    }
}

} // namespace
} // namespace velt
