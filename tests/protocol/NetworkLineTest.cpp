// Network lines: the port names a technician types, and the MBAP header of
// Modbus TCP, its bytes restated here from the protocol's layout.
#include "protocol/NetworkLine.h"

#include <gtest/gtest.h>

namespace velt::protocol::net {
namespace {

// Parses space-separated hex text and dereferences the result without a check, so each literal
// passed here must be valid hex.
protocol::Bytes hex(const char* text) { return *protocol::HexToBytes(text, " "); }

TEST(NetworkLine, PortNamesParseOrSayWhy)
{
    const struct {
        const char* text;
        std::optional<NetworkLine> line;
        const char* why;
    } cases[] = {
        {"tcp://10.0.0.7", NetworkLine{Framing::ModbusTcp, "10.0.0.7", 502}, ""},
        {"TCP://gw-3.plant.example:1502", NetworkLine{Framing::ModbusTcp, "gw-3.plant.example", 1502}, ""},
        {"rtu+tcp://gw:4001", NetworkLine{Framing::RtuOverTcp, "gw", 4001}, ""},
        {"tcp://[::1]:1502", NetworkLine{Framing::ModbusTcp, "::1", 1502}, ""},
        {"tcp://[fe80::1]", NetworkLine{Framing::ModbusTcp, "fe80::1", 502}, ""},
        {"rtu+tcp://gw", std::nullopt, "rtu+tcp:// needs a port (rtu+tcp://HOST:PORT)"},
        {"tcp://", std::nullopt, "no host given"},
        {"tcp://host:", std::nullopt, "no port after the colon"},
        {"tcp://host:0", std::nullopt, "the port must be a number from 1 to 65535"},
        {"tcp://host:65536", std::nullopt, "the port must be a number from 1 to 65535"},
        {"tcp://host:50x", std::nullopt, "the port must be a number from 1 to 65535"},
        {"tcp://[::1", std::nullopt, "an IPv6 address needs its closing ]"},
        {"tcp://[::1]x", std::nullopt, "expected :PORT after the IPv6 address"},
        {"tcp://ho st", std::nullopt, "the host holds a character a host name cannot"},
        {"tcp://a/b", std::nullopt, "the host holds a character a host name cannot"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseNetworkLine(c.text);
        if (c.line) {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.line) << c.text;
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), c.why) << c.text;
        }
        // Recognition rests on the scheme prefix alone. Every case here is recognized, even one
        // that fails to parse, while the serial device names below are not.
        EXPECT_TRUE(looksLikeNetworkLine(c.text)) << c.text;
    }
    EXPECT_FALSE(looksLikeNetworkLine("/dev/ttyUSB0"));
    EXPECT_FALSE(looksLikeNetworkLine("COM9"));
    // Formatting puts the brackets back around an IPv6 host and always writes the port;
    // hostAndPort leaves out the scheme.
    EXPECT_EQ(lineText({Framing::RtuOverTcp, "::1", 4001}), "rtu+tcp://[::1]:4001");
    EXPECT_EQ(hostAndPort({Framing::ModbusTcp, "10.0.0.7", 502}), "10.0.0.7:502");
}

// mbapOfRtu checks and removes the two CRC bytes. It then puts in front the transaction id (high
// byte first), protocol id 0, and a length that counts the unit byte plus the PDU.
TEST(NetworkLine, ARequestTravelsInAnMbapHeaderInsteadOfItsCrc)
{
    // Read one holding register at 0x0021 from unit 1, transaction 0x1234:
    // id, protocol 0, length 6 (unit and PDU), unit, PDU.
    const protocol::Bytes rtu = protocol::WithCrc(hex("01 03 00 21 00 01"));
    EXPECT_EQ(mbapOfRtu(rtu, 0x1234), hex("12 34 00 00 00 06 01 03 00 21 00 01"));
    // A write of 16 registers' worth keeps its whole PDU.
    const protocol::Bytes write = protocol::WithCrc(hex("05 10 00 F0 00 02 04 00 26 00 12"));
    // Length 0x000B is 11: the unit byte 05 plus the ten PDU bytes after it.
    EXPECT_EQ(mbapOfRtu(write, 1), hex("00 01 00 00 00 0B 05 10 00 F0 00 02 04 00 26 00 12"));
    protocol::Bytes bad = rtu;
    bad.back() ^= 0xFF;
    EXPECT_EQ(mbapOfRtu(bad, 1), std::nullopt); // never sent with a CRC that does not check out
}

// The stream holds two replies back to back. The first has length 5 (unit 01 plus four PDU bytes,
// 11 bytes in all). The second has length 3 (unit 01 plus the exception PDU 83 02).
TEST(NetworkLine, RepliesComeOutOfTheStreamWholeAndAsRtu)
{
    MbapReader reader;
    const protocol::Bytes two = hex("12 34 00 00 00 05 01 03 02 1A 2B 12 35 00 00 00 03 01 83 02");
    // Three bytes are not yet a whole header, so next() yields nothing and keeps them.
    reader.push(two.data(), 3); // split anywhere
    EXPECT_EQ(reader.next(), std::nullopt);
    reader.push(two.data() + 3, two.size() - 3);
    const auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->transactionId, 0x1234);
    // rtuOf rebuilds the serial form: the unit, the PDU and a newly computed CRC.
    EXPECT_EQ(rtuOf(first->unit, first->pdu), protocol::WithCrc(hex("01 03 02 1A 2B")));
    const auto second = reader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->transactionId, 0x1235);
    EXPECT_EQ(second->pdu, hex("83 02"));
    EXPECT_EQ(reader.next(), std::nullopt);

    // Out of step (protocol id not 0): dropped and counted, then in step again.
    const protocol::Bytes junk = hex("00 01 00 07 00 05 01 03 02 00 00");
    // Protocol id 0x0007 marks this header as out of step. All 11 bytes are discarded, as
    // droppedBytes shows, and the next good header still parses.
    reader.push(junk.data(), junk.size());
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.droppedBytes(), junk.size());
    const protocol::Bytes good = hex("00 02 00 00 00 03 01 83 0B");
    reader.push(good.data(), good.size());
    ASSERT_TRUE(reader.next());
    // A length no ADU has: dropped the same way, counted by why.
    const protocol::Bytes tooLong = hex("00 03 00 00 01 2C 01 03 02 00 00");
    reader.push(tooLong.data(), tooLong.size());
    EXPECT_EQ(reader.next(), std::nullopt);
    // The tally keeps a count per reason, so the two drops land in separate fields.
    EXPECT_EQ(reader.dropped(), (DroppedReplies{0, 1, 1}));
}

// The 20-byte stream is pushed in two parts, split at every cut from 0 to 20. The first frame ends
// at byte 11. A cut at 11 yields that frame at once and holds back only the second frame's bytes.
// A cut at 10 yields nothing until the rest arrives.
TEST(NetworkLine, AFrameComesOutOnlyOnceItsLastByteIsInWhereverTheStreamIsCut)
{
    // Units other than 1, so that a reply keeps the unit it came from.
    const MbapReader::Frame first{0x1234, 0x11, hex("03 02 1A 2B")};
    const MbapReader::Frame second{0x1235, 0xF7, hex("83 02")};
    const protocol::Bytes stream = hex("12 34 00 00 00 05 11 03 02 1A 2B 12 35 00 00 00 03 F7 83 02");
    const std::size_t firstEnd = 11;
    const auto drain = [](MbapReader& reader) {
        std::vector<MbapReader::Frame> frames;
        while (auto frame = reader.next()) frames.push_back(*frame);
        return frames;
    };
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        MbapReader reader;
        reader.push(stream.data(), cut);
        auto frames = drain(reader);
        const std::size_t whole = (cut >= firstEnd ? 1 : 0) + (cut == stream.size() ? 1 : 0);
        ASSERT_EQ(frames.size(), whole) << "cut after " << cut << " bytes";
        reader.push(stream.data() + cut, stream.size() - cut);
        const auto rest = drain(reader);
        frames.insert(frames.end(), rest.begin(), rest.end());
        EXPECT_EQ(frames, (std::vector<MbapReader::Frame>{first, second})) << "cut after " << cut << " bytes";
        EXPECT_EQ(reader.heldBytes(), 0u);
        EXPECT_EQ(reader.droppedBytes(), 0u);
    }
    EXPECT_EQ(rtuOf(first.unit, first.pdu), protocol::WithCrc(hex("11 03 02 1A 2B")));
    EXPECT_EQ(rtuOf(second.unit, second.pdu), protocol::WithCrc(hex("F7 83 02")));
}

// Ten megabytes pushed as a socket gives them, a read at a time: after
// each read's frames are taken, no more than one frame's start is held,
// and every byte is a frame or counted as dropped.
TEST(NetworkLine, AReaderHoldsNoMoreThanAFrameWhateverStreamsIn)
{
    // 4093 leaves remainder 1 against the 11-byte frames, so successive reads end at every offset
    // within a frame. kMostOfAFrame is 259: a 6-byte header plus the largest length, 254, less the
    // one byte whose arrival would complete the frame.
    constexpr std::size_t kStream = 10u << 20;
    constexpr std::size_t kRead = 4093; // no multiple of a frame
    constexpr std::size_t kMostOfAFrame = 6 + 254 - 1;
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so the noise is the same on every run;
    // each byte is bits 16 to 23 of the state.
    const auto noiseByte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const struct {
        const char* what;
        bool frames; // else noise
    } cases[] = {{"frames of other transactions", true}, {"noise", false}};
    for (const auto& c : cases) {
        protocol::Bytes stream;
        stream.reserve(kStream + 16);
        // Frames are appended until the stream reaches 10 MiB, so it can overshoot by up to ten
        // bytes, which the reserve makes room for. The 16-bit id wraps every 65536 frames.
        for (std::uint16_t id = 0; stream.size() < kStream; ++id) {
            if (!c.frames) {
                stream.push_back(noiseByte());
                continue;
            }
            const protocol::Bytes frame{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0, 0, 5,
                                        0x11, 0x03, 0x02, 0x00, 0x2A};
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        MbapReader reader;
        std::size_t framed = 0;
        std::uint64_t count = 0;
        std::size_t mostHeld = 0;
        bool inOrder = true;
        for (std::size_t at = 0; at < stream.size(); at += kRead) {
            reader.push(stream.data() + at, std::min(kRead, stream.size() - at));
            while (auto frame = reader.next()) {
                // count is cast to 16 bits so that it wraps in step with the frame ids.
                inOrder = inOrder && (!c.frames || frame->transactionId == static_cast<std::uint16_t>(count));
                // The seven bytes are the six-byte header plus the unit byte, which the Frame
                // keeps apart from the PDU.
                framed += 7 + frame->pdu.size();
                ++count;
            }
            mostHeld = std::max(mostHeld, reader.heldBytes());
        }
        EXPECT_LE(mostHeld, kMostOfAFrame) << c.what;
        EXPECT_EQ(framed + reader.droppedBytes() + reader.heldBytes(), stream.size()) << c.what;
        if (c.frames) {
            EXPECT_TRUE(inOrder);
            // 10 MiB is not a multiple of 11, so the stream holds 953251 frames (10485761 bytes),
            // and every one of them must come out.
            EXPECT_EQ(count, stream.size() / 11);
            EXPECT_EQ(reader.droppedBytes(), 0u);
        } else {
            EXPECT_GT(reader.dropped().total(), 0u);
        }
    }
}

} // namespace
} // namespace velt::protocol::net
