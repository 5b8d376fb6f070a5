// Gathering request bytes into frames: by known length, or by the line
// going quiet for 3.5 character times.

#include "protocol/FrameCodec.h"
#include "sim/SlaveFramer.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::sim;

// The numbers are 3.5 characters of 11 bits, rounded up, and never below 2 ms. For example, 1200
// baud gives 38.5 / 1200 s ≈ 32.1 ms, so 33. 38400 gives about 1.0, and 0 baud gives the minimum.
TEST(SlaveFramer, QuietTimeIsThreeAndAHalfCharactersOrTheFixedMinimum)
{
    const std::pair<int, int> table[] = {{1200, 33}, {2400, 17}, {9600, 5}, {19200, 3}, {38400, 2}, {115200, 2}, {0, 2}};
    for (const auto& [baud, ms] : table) EXPECT_EQ(QuietTimeMs(baud), ms) << baud;
}

// Reads, input reads and single writes are 8 bytes. A multiple write needs its byte count at index
// 6, and 0x0E gives 7 + 14 + 2 = 23. Other functions, or too few bytes, give no length.
TEST(SlaveFramer, KnowsTheLengthOfTheRequestsItCanFrameEarly)
{
    struct Row {
        const char* start;
        std::optional<std::size_t> length;
    };
    const Row table[] = {
        {"01", std::nullopt},
        {"01 03", 8},
        {"01 04", 8},
        {"01 06", 8},
        {"01 10 00 F0 00 07", std::nullopt},
        {"01 10 00 F0 00 07 0E", 23},
        {"01 2B 0E", std::nullopt},
        {"01 11", std::nullopt},
    };
    for (const auto& row : table) EXPECT_EQ(ExpectedRequestLength(*protocol::HexToBytes(row.start, " ")), row.length) << row.start;
}

// The argument is the quiet time in ms; receive takes the bytes with their arrival time and
// returns the frames it completed.
TEST(SlaveFramer, ARequestOfKnownLengthEndsWithItsLastByte)
{
    SlaveFramer framer(5);
    const protocol::Bytes request = *protocol::MakeFrame("01 10 00 14 00 03 06 24 05 17 09 30 45");
    std::vector<protocol::Bytes> frames;
    for (std::size_t i = 0; i < request.size(); ++i) {
        // One byte per millisecond: never quiet long enough to end it early.
        auto done = framer.receive(std::span(&request[i], 1), i);
        frames.insert(frames.end(), done.begin(), done.end());
        if (i + 1 < request.size()) {
            EXPECT_TRUE(frames.empty()) << i;
        }
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], request);
    // A frame closed by its length leaves no quiet deadline pending.
    EXPECT_FALSE(framer.quietDeadline());

    // Two requests back to back come apart.
    protocol::Bytes two = *protocol::MakeFrame("01 03 00 1E 00 01");
    const protocol::Bytes second = *protocol::MakeFrame("01 06 00 1E 00 02");
    two.insert(two.end(), second.begin(), second.end());
    // Both arrive in one call and are split by their known lengths.
    const auto both = framer.receive(two, 100);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1], second);
}

// A frame of unknown length ends at arrival plus the quiet time, 10 + 5 = 15. It is handed out
// once, and later idle calls return nothing.
TEST(SlaveFramer, OtherFramesEndWhenTheLineGoesQuiet)
{
    SlaveFramer framer(5);
    const protocol::Bytes request = *protocol::MakeFrame("01 11");
    EXPECT_TRUE(framer.receive(request, 10).empty());
    EXPECT_EQ(framer.quietDeadline(), 15u);
    EXPECT_FALSE(framer.idle(14));
    EXPECT_EQ(framer.idle(15), request);
    EXPECT_FALSE(framer.idle(100));

    // Noise, a quiet gap, then a request: the gap ends the noise first.
    EXPECT_TRUE(framer.receive(protocol::Bytes{0xFF, 0x00}, 200).empty());
    const protocol::Bytes read = *protocol::MakeFrame("01 03 00 1E 00 01");
    // The read arrives exactly one quiet time after the noise, so the noise comes out first as a
    // frame of its own, then the read.
    const auto frames = framer.receive(read, 205);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (protocol::Bytes{0xFF, 0x00}));
    EXPECT_EQ(frames[1], read);
}
