// Modules taken off and put on the line by the simulator's --control commands.

#include "sim/BenchControl.h"
#include "sim/SlaveProtocol.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::sim;

TEST(BenchControl, ModulesLeaveAndArriveAsNewOnes)
{
    std::vector<ModuleModel> modules{ModuleModel({1, 5, 4630}, {}), ModuleModel({5, 5, 4631}, {})};
    BenchControl bench(modules, {{1, 5, 4630}, {5, 5, 4631}});
    const std::uint16_t upper = protocol::schema::registerOf(*protocol::schema::findSetting("upper-limit"), 0);
    const std::uint16_t word = 123;
    // A changed upper limit makes replacement visible: after an arrival the register no longer
    // reads back 123.
    ASSERT_FALSE(modules[0].write(upper, std::span(&word, 1), 0));

    EXPECT_TRUE(bench.present());
    EXPECT_EQ(bench.command("leave", {}, 0), "left");
    EXPECT_FALSE(bench.present());
    EXPECT_TRUE(BenchControl::absence(false));

    // Spaces and a carriage return around the command are ignored. The given ID goes to the module
    // at station 1, and the reply names both stations, station 1 first.
    const std::string ack = bench.command(" arrive 6325\r", {}, 10);
    EXPECT_TRUE(bench.present());
    EXPECT_EQ(ack.substr(0, 32), "arrived ID 6325 at station 1, ID");
    EXPECT_NE(ack.find("at station 5"), std::string::npos);
    // A new module: factory settings again.
    std::vector<std::uint16_t> out;
    ASSERT_FALSE(modules[0].readHolding(upper, 1, 10, out));
    EXPECT_NE(out.at(0), word);

    // Without an ID each arrival draws a new one.
    const std::string first = bench.command("arrive", {}, 20);
    const std::string second = bench.command("arrive", {}, 30);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("arrived ID ", 0), 0u);

    // IDs of 0 or 70000, a non-numeric ID, a word run onto arrive, an unknown command and empty
    // text are each answered with a reply beginning with "error: ".
    for (const char* bad : {"arrive 0", "arrive 70000", "arrive x", "arrivex", "go", ""})
        EXPECT_EQ(bench.command(bad, {}, 40).rfind("error: ", 0), 0u) << bad;
}
