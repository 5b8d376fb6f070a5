// Request builders, the reply check and the line timing, as tables. Frames
// and CRCs are restated from an implementation apart from our codec.

#include "engine/LineTiming.h"
#include "engine/Outcome.h"
#include "engine/ReplyCheck.h"
#include "engine/Request.h"
#include "protocol/FrameCodec.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::engine;

namespace {

protocol::Bytes hex(std::string_view text)
{
    // Empty text skips the parser and gives no bytes; any other text must parse, because value()
    // throws otherwise.
    return text.empty() ? protocol::Bytes{} : protocol::HexToBytes(text, " ").value();
}

} // namespace

// Each row gives a builder's frame with its CRC and the reply length it expects. A read expects 5
// + 2n bytes (1 register gives 7, 5 give 15, 8 give 21), and a write expects an 8-byte echo.
TEST(Request, BuildersGiveTheFrameAndTheReplyLength)
{
    const std::uint16_t values[] = {0x0019, 0x0C22};
    const struct {
        std::optional<Request> request;
        const char* frame;
        std::size_t replyLength;
    } rows[] = {
        {readRegisters(1, kReadHolding, 0x1F, 1), "01 03 00 1F 00 01 B5 CC", 7},
        {readRegisters(0, kReadHolding, 0x00, 5), "00 03 00 00 00 05 84 18", 15},
        {readRegisters(1, kReadInput, 0x20, 8), "01 04 00 20 00 08 F0 06", 21},
        {writeRegister(1, 0x1E, 9), "01 06 00 1E 00 09 29 CA", 8},
        {writeRegisters(1, 0x60, values), "01 10 00 60 00 02 04 00 19 0C 22 A1 59", 8},
        {requestFromCommandText("01 03 00 1F 00 01"), "01 03 00 1F 00 01 B5 CC", 7},
        {requestFromCommandText("01 10 00 60 00 02 04 00 19 0C 22"), "01 10 00 60 00 02 04 00 19 0C 22 A1 59", 8},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(row.request) << row.frame;
        EXPECT_EQ(protocol::BytesToHex(row.request->frame), row.frame);
        EXPECT_EQ(row.request->replyLength, row.replyLength) << row.frame;
    }
}

// A request is refused wherever the reply length cannot be known: function 06 as a read, zero
// registers, or 126 registers to read and 124 to write, which exceed the Modbus limits of 125 and
// 123.
TEST(Request, RefusesWhatNoReplyLengthFollowsFrom)
{
    EXPECT_FALSE(readRegisters(1, 0x06, 0, 1));
    EXPECT_FALSE(readRegisters(1, kReadHolding, 0, 0));
    EXPECT_FALSE(readRegisters(1, kReadHolding, 0, 126));
    EXPECT_FALSE(writeRegisters(1, 0, std::vector<std::uint16_t>{}));
    EXPECT_FALSE(writeRegisters(1, 0, std::vector<std::uint16_t>(124, 0)));
    for (const char* text : {"01 05 00 00 FF 00", "01 03 00 2A", "01 03 00 2A 00 01 00",
                             "01 10 00 60 00 02 03 00 19 0C", "zz 03 00 2A 00 01"}) {
        EXPECT_FALSE(requestFromCommandText(text)) << text;
    }
}

// Each row judges a partial buffer. It stays Incomplete until the expected length arrives, yet
// fails as soon as a byte already in contradicts the request: a lone 02 is already a wrong
// address.
TEST(ReplyCheck, JudgesTheBytesGatheredSoFar)
{
    const Request read1 = *readRegisters(1, kReadHolding, 0x1F, 1);
    const Request probe = *readRegisters(0, kReadHolding, 0x1F, 1);
    const Request write1 = writeRegister(1, 0x1E, 9);
    const std::uint16_t two[] = {0x0019, 0x0C22};
    const Request writeTwo = *writeRegisters(1, 0x60, two);
    using S = Verdict::State;
    const struct {
        const Request& request;
        const char* rx;
        S state;
        std::optional<ErrorKind> kind;
    } rows[] = {
        {read1, "", S::Incomplete, {}},
        {read1, "01 03 02 00", S::Incomplete, {}},
        {read1, "01 03 02 00 05 78", S::Incomplete, {}},
        {read1, "01 03 02 00 05 78 47", S::Complete, {}},
        {read1, "01 03 02 00 05 78 47 00", S::Complete, {}},
        {read1, "01 03 02 00 05 78 48", S::Failed, ErrorKind::BadCrc},
        {read1, "02", S::Failed, ErrorKind::WrongAddress},
        {read1, "02 03 02 00 05 3C 47", S::Failed, ErrorKind::WrongAddress},
        {read1, "01 04", S::Failed, ErrorKind::WrongFunction},
        {read1, "01 04 02 00 05 79 33", S::Failed, ErrorKind::WrongFunction},
        {read1, "01 03 04", S::Failed, ErrorKind::WrongLength},
        {read1, "01 03 04 00 05 00 06 6A 30", S::Failed, ErrorKind::WrongLength},
        {read1, "01 83 02 C0", S::Incomplete, {}},
        {read1, "01 83 02 C0 F1", S::Failed, ErrorKind::Exception},
        {read1, "01 83 02 C0 F2", S::Failed, ErrorKind::BadCrc},
        {probe, "05 03 02 00 05 89 87", S::Complete, {}},
        {probe, "01 03 02 00 05 78 47", S::Complete, {}},
        {write1, "01 06 00 1E 00 09 29", S::Incomplete, {}},
        {write1, "01 06 00 1E 00 09 29 CA", S::Complete, {}},
        // A write is confirmed only by its echo.
        {write1, "01 06 00 1E 00 08 E8 0A", S::Failed, ErrorKind::WrongEcho},
        {write1, "01 06 00 1F 00 09 78 0A", S::Failed, ErrorKind::WrongEcho},
        {writeTwo, "01 10 00 60 00 02 41 D6", S::Complete, {}},
        {writeTwo, "01 10 00 60 00 01 01 D7", S::Failed, ErrorKind::WrongEcho},
        {writeTwo, "01 10 00 61 00 02 10 16", S::Failed, ErrorKind::WrongEcho},
    };
    for (const auto& row : rows) {
        const Verdict v = checkReply(row.request, hex(row.rx));
        EXPECT_EQ(v.state, row.state) << row.rx;
        EXPECT_EQ(v.failure ? std::optional(v.failure->kind) : std::nullopt, row.kind) << row.rx;
    }
    EXPECT_EQ(checkReply(read1, hex("01 83 02 C0 F1")).failure->exceptionCode, 0x02);
}

TEST(Outcome, NamesErrorsAndExceptionsInEnglish)
{
    EXPECT_EQ(describe(Failure{ErrorKind::Timeout}), "timeout");
    EXPECT_EQ(describe(Failure{ErrorKind::BadCrc}), "bad CRC");
    EXPECT_EQ(describe(Failure{ErrorKind::PortLost}), "port lost");
    EXPECT_EQ(describe(Failure{ErrorKind::WrongEcho}), "wrong echo");
    EXPECT_EQ(describe(Failure{ErrorKind::Exception, 0x02}), "exception 02: illegal data address");
    EXPECT_EQ(describe(Failure{ErrorKind::Exception, 0x06}), "exception 06: server device busy");
    EXPECT_EQ(describe(Failure{ErrorKind::Exception, 0x0B}), "exception 0B: gateway target device failed to respond");
    // A code with no known name is shown by its hex number only.
    EXPECT_EQ(describe(Failure{ErrorKind::Exception, 0x0C}), "exception 0C");
}

// Silence is 3.5 characters of start, 8 data, parity and stop bits. At 9600 8E1 that is 11 bits ×
// 3.5 = 38.5 bits, or 4010.4 µs rounded up to 4011. At 38400 and above the formula falls under
// 1750 µs, which is then used instead.
TEST(LineTiming, SilenceIsThreeAndAHalfCharactersWithAFloorAboveNineteenTwoHundred)
{
    const struct {
        long baud;
        Parity parity;
        int stopBits;
        std::uint32_t micros;
    } rows[] = {
        {9600, Parity::None, 1, 3646},   // 35 bits
        {9600, Parity::Even, 1, 4011},   // 38.5 bits
        {1200, Parity::Odd, 2, 35000},   // 42 bits
        {19200, Parity::None, 1, 1823},
        {38400, Parity::None, 1, 1750},
        {115200, Parity::Even, 2, 1750},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(frameSilenceMicros(row.baud, characterBits(row.parity, row.stopBits)), row.micros) << row.baud;
    }
}

// Time for 165 bits (15 characters of 11 bits), rounded up to whole ms, plus 12 ms. At 1200 baud
// that is 137.5 → 138 + 12 = 150; a baud of 0 leaves the margin alone.
TEST(LineTiming, AScanWaitsForRequestAndIdReplyOnTheLineAndAMargin)
{
    const struct {
        long baud;
        int ms;
    } rows[] = {
        {9600, 30},   // 165 bits: 17.2 ms, rounded up
        {1200, 150},   // 137.5 ms
        {115200, 14}, // 1.4 ms
        {0, 12},
    };
    for (const auto& row : rows) EXPECT_EQ(scanTimeoutMs(row.baud), row.ms) << row.baud;
}
