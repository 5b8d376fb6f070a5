// The simulated module answering the tool's requests: every register kind of
// the command set read and written, the exception replies, addressing.

#include "SimTestSupport.h"

#include "protocol/ModuleSchema.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::sim;
using velt::test::Ask;

namespace {

// Wednesday 28 February 2024, two seconds before midnight.
const LocalTime kStart{2024, 2, 28, 23, 59, 58, 3};

struct Exchange {
    const char* request;
    const char* reply; // without CRC
};

class SlaveProtocol : public ::testing::Test {
protected:
    std::string ask(std::string_view text) { return Ask(module, text, now); }
    ModuleModel module{ModuleConfig{}, kStart, 0};
    std::uint64_t now = 0;
};

} // namespace

TEST_F(SlaveProtocol, ReplyFramesMatchAnIndependentCrc)
{
    // Full frames worked out with a separate CRC-16/MODBUS implementation.
    const auto reply = Serve(module, *protocol::MakeFrame("01 03 00 1E 00 01"), 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(protocol::BytesToHex(*reply), "01 03 02 00 01 79 84");
    EXPECT_EQ(protocol::BytesToHex(*Serve(module, *protocol::MakeFrame("01 03 00 24 00 01"), 0)), "01 83 02 C0 F1");
    EXPECT_EQ(protocol::BytesToHex(*Serve(module, *protocol::MakeFrame("01 06 00 25 00 01"), 0)), "01 86 03 02 61");
}

TEST_F(SlaveProtocol, AFreshModuleReadsItsSettings)
{
    const Exchange table[] = {
        {"01 03 00 1E 00 01", "01 03 02 00 01"},             // station address
        {"01 03 00 1F 00 01", "01 03 02 00 05"},             // baud rate code: 9600
        {"01 03 00 22 00 01", "01 03 02 00 00"},             // stop bits
        {"01 03 00 23 00 01", "01 03 02 00 00"},             // parity
        {"01 03 00 25 00 01", "01 03 02 00 00"},             // restart register reads 0
        {"01 03 00 14 00 03", "01 03 06 00 00 00 00 00 00"}, // data position
        {"01 03 00 14 00 01", "01 03 02 00 00"},
        {"01 03 01 2F 00 01", "01 03 02 00 00"},             // not recording
        {"01 03 01 30 00 01", "01 03 02 00 0A"},             // record interval 10 s
        {"01 03 01 31 00 02", "01 03 04 00 00 00 00"},       // record position
        {"01 03 00 3E 00 01", "01 03 02 03 E8"},             // CH3 upper limit 100.0
        {"01 03 00 52 00 01", "01 03 02 00 00"},             // CH3 lower limit
        {"01 03 02 FA 00 01", "01 03 02 00 00"},             // CH3 full-scale offset
        {"01 03 05 DE 00 01", "01 03 02 F8 00"},             // CH3 error output: the error mark
        {"01 03 00 DC 00 01", "01 03 02 00 10"},             // CH1 input type K
        {"01 03 00 E3 00 01", "01 03 02 00 42"},             // CH8 input type 4~20mA
        {"01 03 02 5A 00 01", "01 03 02 00 05"},             // CH3 conversion rate 128/s
        {"01 03 01 1A 00 01", "01 03 02 00 01"},             // CH3 display type physical
        {"01 03 01 42 00 01", "01 03 02 00 01"},             // CH3 record mode physical
        {"01 03 00 20 00 01", "01 03 02 00 FA"},             // internal temperature 25.0 at start
        {"01 03 00 F0 00 07", "01 03 0E 00 24 00 02 00 28 00 23 00 59 00 03 00 58"}, // clock
        {"01 03 00 F0 00 06", "01 03 0C 00 24 00 02 00 28 00 23 00 59 00 03"},       // as Command33 asks
    };
    for (const auto& row : table) EXPECT_EQ(ask(row.request), row.reply) << row.request;
}

TEST_F(SlaveProtocol, WrittenSettingsReadBack)
{
    struct Row {
        const char* write;
        const char* echo; // "" when the reply echoes the request (function 06)
        const char* read;
        const char* readReply;
    };
    const Row table[] = {
        {"01 06 00 1F 00 0B", "", "01 03 00 1F 00 01", "01 03 02 00 0B"},
        {"01 06 00 1E 00 FE", "", "FE 03 00 1E 00 01", "FE 03 02 00 FE"}, // station 254, as the window allows
        {"01 06 00 22 00 02", "", "01 03 00 22 00 01", "01 03 02 00 02"},
        {"01 06 00 23 00 01", "", "01 03 00 23 00 01", "01 03 02 00 01"},
        {"01 06 01 30 00 3C", "", "01 03 01 30 00 01", "01 03 02 00 3C"},
        {"01 06 01 2f 00 01", "", "01 03 01 2F 00 01", "01 03 02 00 01"},
        {"01 06 00 43 0F A0", "", "01 03 00 43 00 01", "01 03 02 0F A0"}, // CH8 upper 400.0
        {"01 06 00 50 F8 30", "", "01 03 00 50 00 01", "01 03 02 F8 30"}, // CH1 lower -200.0
        {"01 06 02 FF FF 80", "", "01 03 02 FF 00 01", "01 03 02 FF 80"}, // CH8 offset -12.8
        {"01 06 05 DD 00 7F", "", "01 03 05 DD 00 01", "01 03 02 00 7F"}, // CH2 error output 12.7
        {"01 06 00 E0 00 42", "", "01 03 00 E0 00 01", "01 03 02 00 42"}, // CH5 input 4~20mA
        {"01 06 02 58 00 08", "", "01 03 02 58 00 01", "01 03 02 00 08"}, // CH1 rate 860/s
        {"01 06 01 1B 00 00", "", "01 03 01 1B 00 01", "01 03 02 00 00"}, // CH4 display AD
        {"01 06 01 45 00 00", "", "01 03 01 45 00 01", "01 03 02 00 00"}, // CH6 record AD
        {"01 10 00 14 00 03 06 24 05 17 09 30 45", "01 10 00 14 00 03", "01 03 00 14 00 03",
         "01 03 06 24 05 17 09 30 45"},
        {"01 10 00 14 00 03 06 24 05 17 09 30 45", "01 10 00 14 00 03", "01 03 00 14 00 01", "01 03 02 24 05"},
        {"01 10 00 F0 00 07 0E 00 25 00 12 00 31 00 23 00 59 00 03 00 59", "01 10 00 F0 00 07",
         "01 03 00 F0 00 07", "01 03 0E 00 25 00 12 00 31 00 23 00 59 00 03 00 59"},
    };
    for (const auto& row : table) {
        ModuleModel fresh(ModuleConfig{}, kStart, 0);
        const std::string echo = *row.echo ? row.echo : protocol::BytesToHex(*protocol::HexToBytes(row.write, " "));
        EXPECT_EQ(Ask(fresh, row.write, 0), echo) << row.write;
        EXPECT_EQ(Ask(fresh, row.read, 0), row.readReply) << row.write;
    }
}

TEST_F(SlaveProtocol, RequestsItCannotServeGetExceptionReplies)
{
    const Exchange table[] = {
        // 01: functions it does not have
        {"01 2B 0E 01 00", "01 AB 01"},
        {"01 05 00 00 FF 00", "01 85 01"},
        // 02: registers it does not have, or that cannot be written
        {"01 03 00 24 00 01", "01 83 02"},
        {"01 03 00 1E 00 08", "01 83 02"}, // the range runs over 0x24
        {"01 03 00 08 00 01", "01 83 02"},
        {"01 03 06 00 00 01", "01 83 02"},
        {"01 04 00 08 00 01", "01 84 02"},
        {"01 04 00 07 00 02", "01 84 02"},
        {"01 06 00 00 00 00", "01 86 02"}, // AD value
        {"01 06 00 20 00 01", "01 86 02"}, // internal temperature
        {"01 06 00 21 00 01", "01 86 02"}, // random ID
        {"01 06 00 2A 00 01", "01 86 02"}, // physical value
        {"01 06 01 31 00 00", "01 86 02"}, // record position
        {"01 06 01 92 00 00", "01 86 02"}, // VORTAN value
        {"01 10 00 1E 00 03 06 00 05 00 05 00 00", "01 90 02"}, // runs into the temperature
        // 03: values out of range and malformed requests
        {"01 06 00 1E 00 00", "01 86 03"},
        {"01 06 00 1E 00 FF", "01 86 03"},
        {"01 06 00 1F 00 01", "01 86 03"},
        {"01 06 00 1F 00 0C", "01 86 03"},
        {"01 06 00 22 00 03", "01 86 03"},
        {"01 06 00 23 00 03", "01 86 03"},
        {"01 06 00 25 12 34", "01 86 03"}, // not the restart value
        {"01 06 00 DC 00 99", "01 86 03"},
        {"01 06 00 DC 01 10", "01 86 03"},
        {"01 06 01 18 00 02", "01 86 03"},
        {"01 06 01 2f 00 02", "01 86 03"},
        {"01 06 01 30 00 00", "01 86 03"},
        {"01 06 01 40 00 02", "01 86 03"},
        {"01 06 02 58 00 09", "01 86 03"},
        {"01 03 00 1E 00 00", "01 83 03"},
        {"01 03 00 00 00 7E", "01 83 03"},
        {"01 03 00 1E 00", "01 83 03"},
        {"01 10 00 F0 00 03 06 00 24 00 13 00 01", "01 90 03"},       // month 13
        {"01 10 00 F0 00 03 06 00 23 00 02 00 30", "01 90 03"},       // 30 February
        {"01 10 00 F0 00 01 02 00 1A", "01 90 03"},                   // not BCD
        {"01 10 00 F4 00 02 04 00 59 00 08", "01 90 03"},             // weekday 8
        {"01 10 00 14 00 03 04 00 00 00 00", "01 90 03"},             // byte count disagrees
        {"01 10 00 1E 00 02 04 00 05 00 00", "01 90 03"},             // baud code 0
    };
    for (const auto& row : table) EXPECT_EQ(ask(row.request), row.reply) << row.request;
    // A refused multiple write changes nothing, not even its valid part.
    EXPECT_EQ(ask("01 03 00 1E 00 01"), "01 03 02 00 01");
}

TEST_F(SlaveProtocol, AnswersItsOwnAddressAndZeroAndANewAddressFromTheNextRequest)
{
    EXPECT_EQ(ask("02 03 00 1E 00 01"), "none");
    EXPECT_EQ(ask("00 03 00 1E 00 01"), "01 03 02 00 01"); // answered with its own address

    protocol::Bytes badCrc = *protocol::MakeFrame("01 03 00 1E 00 01");
    badCrc.back() ^= 0x01;
    EXPECT_FALSE(Serve(module, badCrc, 0));
    EXPECT_FALSE(Serve(module, protocol::Bytes{0x01, 0x03, 0x00}, 0));

    EXPECT_EQ(ask("01 06 00 1E 00 09"), "01 06 00 1E 00 09");
    EXPECT_EQ(ask("01 03 00 1E 00 01"), "none");
    EXPECT_EQ(ask("09 03 00 1E 00 01"), "09 03 02 00 09");
    EXPECT_EQ(ask("00 06 00 1E 00 05"), "09 06 00 1E 00 05"); // reply from the address it was reached at
    EXPECT_EQ(ask("00 03 00 1E 00 01"), "05 03 02 00 05");
}

TEST_F(SlaveProtocol, TheClockRunsOnFromWhereItWasSet)
{
    now = 3500;
    EXPECT_EQ(ask("01 03 00 F0 00 07"), "01 03 0E 00 24 00 02 00 29 00 00 00 00 00 04 00 01"); // leap day, Thursday
    now += 2 * 86'400'000ULL;
    EXPECT_EQ(ask("01 03 00 F0 00 07"), "01 03 0E 00 24 00 03 00 02 00 00 00 00 00 06 00 01");

    ASSERT_EQ(ask("01 10 00 F0 00 07 0E 00 99 00 12 00 31 00 23 00 59 00 04 00 59"), "01 10 00 F0 00 07");
    now += 1000;
    EXPECT_EQ(ask("01 03 00 F0 00 07"), "01 03 0E 00 00 00 01 00 01 00 00 00 00 00 05 00 00"); // two digits wrap
    // Seconds alone: the rest runs on.
    ASSERT_EQ(ask("01 06 00 F6 00 30"), "01 06 00 F6 00 30");
    EXPECT_EQ(ask("01 03 00 F0 00 07"), "01 03 0E 00 00 00 01 00 01 00 00 00 00 00 05 00 30");
}

TEST_F(SlaveProtocol, TheRecordPositionAdvancesWhileRecording)
{
    ASSERT_EQ(ask("01 06 01 30 00 02"), "01 06 01 30 00 02");
    now = 1000;
    ASSERT_EQ(ask("01 06 01 2f 00 01"), "01 06 01 2F 00 01");
    const auto position = [&](std::uint64_t at) {
        now = at;
        return ask("01 03 01 31 00 02");
    };
    EXPECT_EQ(position(5999), "01 03 04 00 00 00 02");
    EXPECT_EQ(position(7000), "01 03 04 00 00 00 03");
    now = 8000;
    ASSERT_EQ(ask("01 06 01 2f 00 00"), "01 06 01 2F 00 00");
    EXPECT_EQ(position(60000), "01 03 04 00 00 00 03");
    ASSERT_EQ(ask("01 06 01 2f 00 01"), "01 06 01 2F 00 01");
    EXPECT_EQ(position(62000), "01 03 04 00 00 00 04");
    // A new interval keeps the records made so far.
    ASSERT_EQ(ask("01 06 01 30 00 01"), "01 06 01 30 00 01");
    EXPECT_EQ(position(62000 + 65532 * 1000ULL), "01 03 04 00 01 00 00"); // high register first
}

TEST_F(SlaveProtocol, RestartNeedsTheConfirmationValueAndKeepsTheSettings)
{
    ASSERT_EQ(ask("01 06 00 3C 07 D0"), "01 06 00 3C 07 D0");
    now = 600'000;
    const std::string idBefore = ask("01 03 00 21 00 01");
    const int warm = velt::test::Register(ask("01 03 00 20 00 01"));
    EXPECT_GT(warm, 300);
    EXPECT_LE(warm, 330);

    EXPECT_EQ(ask("01 06 00 25 AA 55"), "01 86 03");
    EXPECT_EQ(module.restarts(), 0);
    EXPECT_EQ(ask("01 03 00 21 00 01"), idBefore);

    const std::string confirm = "01 06 00 25 " + protocol::Hex2(protocol::schema::kRestartConfirmValue >> 8) + " " + protocol::Hex2(protocol::schema::kRestartConfirmValue);
    EXPECT_EQ(ask(confirm), confirm);
    EXPECT_EQ(module.restarts(), 1);
    EXPECT_NE(ask("01 03 00 21 00 01"), idBefore);                 // a new random ID
    EXPECT_EQ(ask("01 03 00 20 00 01"), "01 03 02 00 FA");          // warming up again
    EXPECT_EQ(ask("01 03 00 3C 00 01"), "01 03 02 07 D0");          // settings stay
    EXPECT_EQ(ask("01 03 00 F0 00 01"), "01 03 02 00 24");          // and the clock
}

TEST_F(SlaveProtocol, TheRandomIdFollowsTheSeed)
{
    ModuleModel same(ModuleConfig{}, kStart, 0);
    ModuleModel other(ModuleConfig{1, 5, 99}, kStart, 0);
    const std::string id = ask("01 03 00 21 00 01");
    EXPECT_NE(velt::test::Register(id), 0);
    EXPECT_EQ(Ask(same, "01 03 00 21 00 01", 0), id);
    EXPECT_NE(Ask(other, "01 03 00 21 00 01", 0), id);
}
