// Calibrator description files: the shipped ones read, a bad one is refused
// with every problem named by its place, and the commands a description's
// templates make, for both kinds of command set.

#include "calibrator/Address.h"
#include "calibrator/Description.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <regex>

namespace velt::test {
namespace {

using calibrator::Quantity;

// Reads the whole file; a file that cannot be opened yields an empty string instead of failing
// here.
std::string fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Returns the text of every error a failed parse reports, in the parser's order, and an empty list
// when the description parses, so a spoiled case that is wrongly accepted fails the comparison.
std::vector<std::string> errorTexts(std::string_view json)
{
    const auto parsed = calibrator::parseDescription(json);
    std::vector<std::string> out;
    if (parsed) return out;
    for (const auto& e : parsed.error()) out.push_back(e.text());
    return out;
}

TEST(CalibratorDescription, TheShippedOnesReadAndTheSimulatorsIsTheOneBuiltIn)
{
    // VELT_CALIBRATORS_DIR is a macro from the build that names the directory of shipped
    // descriptions; at least three JSON files must be there, and each must parse with a source for
    // all four quantities.
    const QDir dir(QStringLiteral(VELT_CALIBRATORS_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.json")});
    ASSERT_GE(files.size(), 3) << VELT_CALIBRATORS_DIR;
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const auto parsed = calibrator::parseDescription(fileText(dir.filePath(f)));
        ASSERT_TRUE(parsed) << parsed.error().front().text();
        for (const Quantity q : {Quantity::Milliamps, Quantity::Millivolts, Quantity::Volts, Quantity::Thermocouple})
            EXPECT_TRUE(parsed->sources.contains(q)) << calibrator::quantityKey(q);
    }
    // The simulator's file must match simulatedDescriptionText exactly, so editing only one of
    // them fails here.
    EXPECT_EQ(fileText(dir.filePath(QStringLiteral("velt4630-sim.json"))), calibrator::simulatedDescriptionText());

    const auto multifunction
        = calibrator::parseDescription(fileText(dir.filePath(QStringLiteral("multifunction-example.json"))));
    ASSERT_TRUE(multifunction);
    EXPECT_EQ(multifunction->outputOn, std::vector<std::string>{"OPER"});
    EXPECT_EQ(multifunction->outputOff, std::vector<std::string>{"STBY"});
    EXPECT_EQ(multifunction->lineEnd, "\r\n");
    EXPECT_TRUE(multifunction->route.empty());
    // noError is a regular expression searched for in the error reply: a zero code must match and
    // a nonzero one must not, in both the multifunction and the SCPI style of reply.
    EXPECT_TRUE(std::regex_search("0,No Error", std::regex(multifunction->noError)));
    EXPECT_FALSE(std::regex_search("201,Out of range", std::regex(multifunction->noError)));
    const auto scpi = calibrator::parseDescription(calibrator::simulatedDescriptionText());
    ASSERT_TRUE(scpi);
    EXPECT_TRUE(std::regex_search("+0,\"No error\"", std::regex(scpi->noError)));
    EXPECT_FALSE(std::regex_search("-222,\"Data out of range\"", std::regex(scpi->noError)));
    EXPECT_EQ(scpi->sources.at(Quantity::Milliamps).scale, 0.001);
    EXPECT_EQ(scpi->sources.at(Quantity::Volts).scale, 1);
}

// One good description, and each row spoils one part of it.
TEST(CalibratorDescription, ABadOneNamesEachProblemByItsPlace)
{
    // This description must parse cleanly; otherwise every spoiled row below would report extra
    // errors besides its own.
    const std::string good = R"({"format": "velt4630-calibrator", "version": 1, "name": "x",
        "error-query": "ERR?", "no-error": "^0", "output-on": "OPER", "output-off": "STBY",
        "sources": {"mA": {"unit": "mA", "commands": "OUT {value} MA"}}})";
    ASSERT_TRUE(calibrator::parseDescription(good));
    // Replaces the first occurrence of from in good with to; if from is absent, the text comes
    // back unchanged and EXPECT_NE reports the bad row.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // Each row lists every expected error in order, so a parser that stops at the first problem,
    // or adds one, fails. Errors are named by a dotted path such as sources.mA.unit. A duplicate
    // key reports both of its lines, here 1 and 1. The last row removes error-query and adds an
    // out-of-range timeout, which yields two errors at once.
    const struct {
        std::string json;
        std::vector<std::string> errors;
    } cases[] = {
        {with("\"version\": 1", "\"version\": 2"), {"version: version 2 is newer than this program reads (1)"}},
        {with("velt4630-calibrator", "velt4630-profile"), {"format: expected \"velt4630-calibrator\""}},
        {with("\"name\": \"x\",", ""), {"name: missing"}},
        {with("\"unit\": \"mA\"", "\"unit\": \"kA\""), {"sources.mA.unit: \"kA\": expected one of \"A\", \"mA\""}},
        {with("OUT {value} MA", "OUT {val} MA"),
         {"sources.mA.commands: \"OUT {val} MA\": {val} is not a placeholder here (it takes {value})",
          "sources.mA.commands: no command holds {value}"}},
        {with("\"mA\": {", "\"A\": {\"unit\": \"A\", \"commands\": \"X\"}, \"mA\": {"), {"sources.A: unknown key"}},
        {with("\"no-error\": \"^0\"", "\"no-error\": \"(0\""), {"no-error: \"(0\": not a regular expression"}},
        {with("\"output-on\": \"OPER\"", "\"output-on\": []"), {"output-on: expected at least one command"}},
        {with("\"name\": \"x\",", "\"name\": \"x\", \"route\": \"ROUTE\","), {"route: no command holds {channel}"}},
        {with("\"name\": \"x\",", "\"name\": \"x\", \"serial\": {\"baud\": 12, \"parity\": \"mark\"},"),
         {"serial.baud: expected a whole number from 300 to 921600",
          "serial.parity: \"mark\": expected one of \"none\", \"odd\", \"even\""}},
        {with("\"sources\": {",
              "\"sources\": {\"thermocouple\": {\"unit\": \"°C\", \"commands\": \"OUT {value} CEL\"},"),
         {"sources.thermocouple.commands: no command holds {type}"}},
        {with("\"name\": \"x\",", "\"name\": \"x\", \"name\": \"y\","), {"name: given twice (lines 1 and 1)"}},
        {with("\"error-query\": \"ERR?\",", "\"answer-timeout-ms\": 10,"),
         {"error-query: missing", "answer-timeout-ms: expected a whole number from 50 to 60000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(errorTexts(c.json), c.errors);
    }
}

TEST(CalibratorDescription, TemplatesAreFilledWithNumbersAsCommandsWriteThem)
{
    const struct {
        double value;
        const char* text;
    } numbers[] = {{0.012, "0.012"}, {12, "12"},         {-0.5, "-0.5"},    {0.000001, "0.000001"},
                   {-0.0, "0"},      {1234.5, "1234.5"}, {0.1 + 0.2, "0.3"}};
    // Numbers are written in plain decimal, with no exponent and no trailing zeros; negative zero
    // becomes 0, and the floating-point error in 0.1 + 0.2 rounds away to 0.3.
    for (const auto& n : numbers) EXPECT_EQ(calibrator::commandNumber(n.value), n.text) << n.value;

    EXPECT_EQ(calibrator::filled("OUT {value} MA", {.value = "12"}), "OUT 12 MA");
    EXPECT_EQ(calibrator::filled("SOUR:TC:TYPE {type};:SOUR:TEMP {value}", {.value = "300", .type = "K"}),
              "SOUR:TC:TYPE K;:SOUR:TEMP 300");
    EXPECT_EQ(calibrator::filled("ROUT:CHAN {channel}", {.channel = "3"}), "ROUT:CHAN 3");
    // A placeholder whose field is not set stays in the text as written: only temperature is given
    // here, so {value} remains.
    EXPECT_EQ(calibrator::filled("REFT {temperature} CEL {value}", {.temperature = "0"}), "REFT 0 CEL {value}");
}

TEST(CalibratorAddress, ReadsTheThreeKindsAndRefusesTheRest)
{
    using calibrator::Address;
    const struct {
        const char* text;
        std::optional<Address> address;
    } cases[] = {
        {"manual", Address{}},
        {"scpi:/dev/ttyUSB1", Address{Address::Kind::Serial, "/dev/ttyUSB1", "", 5025}},
        {"scpi+tcp://10.0.0.9", Address{Address::Kind::Tcp, "", "10.0.0.9", 5025}},
        {"scpi+tcp://cal-3:5024", Address{Address::Kind::Tcp, "", "cal-3", 5024}},
        {"scpi+tcp://[::1]:7000", Address{Address::Kind::Tcp, "", "::1", 7000}},
        {"scpi+tcp://[::1]", Address{Address::Kind::Tcp, "", "::1", 5025}},
        {"scpi:", std::nullopt},
        {"scpi+tcp://", std::nullopt},
        {"scpi+tcp://h:99999", std::nullopt},
        {"tcp://10.0.0.9:5025", std::nullopt},
        {"Manual", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = calibrator::parseAddress(c.text);
        // On a mismatch, the message shows the parser's error text when it refused the address.
        ASSERT_EQ(parsed.has_value(), c.address.has_value()) << (parsed ? "" : parsed.error());
        if (!parsed) continue;
        EXPECT_EQ(*parsed, *c.address);
        // Writing a parsed address with addressText and parsing that again must give the same
        // address, which keeps the two functions inverse; value_or keeps the comparison
        // well-formed if the second parse fails.
        EXPECT_EQ(calibrator::parseAddress(calibrator::addressText(*parsed)).value_or(Address{}), *parsed);
    }
}

} // namespace
} // namespace velt::test
