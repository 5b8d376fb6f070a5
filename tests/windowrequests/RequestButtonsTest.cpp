/*
 * Tests how a request button press on a FakeForm reaches the port and how the reply comes back to
 * the form. A press checks the station address and any needed list selection, blanks the target
 * field, records the request kind in pipeline.PendingRequest, and writes the frame. The fixture
 * gives RequestButtons and the decoder the same apply callback, so the blanking and the decoded
 * reply both land in form.texts, form.selections and form.applied. answer() queues a framed reply
 * and advances the clock until the pipeline has settled and decoded it.
 */
#include "windowrequests/RequestButtons.h"

#include "windowrequests/WindowDecoder.h"

#include "support/FakeForm.h"
#include "support/PipelineRig.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::windowrequests;
using namespace velt::test;

namespace {

using PressResult = RequestButtons::PressResult;

class RequestButtonsTest : public ::testing::Test, protected PipelineRig {
protected:
    void SetUp() override
    {
        // The decoder applies its updates to the same form the buttons blank, so tests read both
        // effects from one place.
        pipeline.setDecoder(makeDecoder(form, [this](const protocol::FieldUpdate& u) { form.apply(u); }));
        // Slaveaddr "1" is a usable address. Conversion_data starts non-blank so a test can tell
        // whether a press blanked it.
        form.texts = {{"Slaveaddr", "1"}, {"Conversion_data", "12.3"}};
        form.selections = {{"CHx", 2}};
        // Only port 1 can be opened, which openPort() relies on.
        lib.openablePorts = {1};
    }
    void openPort() { ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0); }
    // Answers with the given reply text plus its CRC and lets it settle.
    void answer(const std::string& replyText)
    {
        // MakeFrame adds the CRC to the hex text and yields nothing for text it cannot parse,
        // hence the assertion.
        const auto frame = protocol::MakeFrame(replyText);
        ASSERT_TRUE(frame) << replyText;
        lib.queueRead(1, *frame);
        // 1000 ms covers the poll, report and settle delays; a single burst is decoded by 500 ms
        // in the pipeline tests.
        clock.advance(1000);
    }

    FakeForm form;
    // Declared after form because the members are built in declaration order and buttons keeps a
    // reference to form.
    RequestButtons buttons{form, pipeline, messages, clock, [this](const protocol::FieldUpdate& u) { form.apply(u); }};
};

} // namespace

// The blanking and the pending kind 3 happen before the port check fails, so both stay even though
// nothing is written.
TEST_F(RequestButtonsTest, AReadWithThePortClosedStillBlanksAndSetsPendingRequest)
{
    EXPECT_EQ(buttons.press("Command9"), PressResult::PortClosed);
    EXPECT_EQ(form.texts["Conversion_data"], " ");
    EXPECT_EQ(pipeline.PendingRequest, 3);
    EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"串口未打开!", MessageIcon::Information, ""}}));
    EXPECT_TRUE(lib.written[1].empty());
}

// form.applied holds only updates made through the apply callback. Command32 resets MAV to "---"
// as part of the press, before any reply.
TEST_F(RequestButtonsTest, AReadWritesItsFrameAfterClearing)
{
    openPort();
    form.texts["MAV"] = "1.000V";
    EXPECT_EQ(buttons.press("Command9"), PressResult::Sent);
    EXPECT_EQ(lib.written[1], (protocol::Bytes{0x01, 0x03, 0x00, 0x2A, 0x00, 0x01, 0xA5, 0xC2}));
    EXPECT_EQ(form.applied, (std::vector<protocol::FieldUpdate>{protocol::FieldUpdate::setText("Conversion_data", " ")}));
    EXPECT_EQ(buttons.press("Command32"), PressResult::Sent);
    EXPECT_EQ(form.texts["MAV"], "---");
    EXPECT_TRUE(messages.shown.empty());
}

// PendingRequest is preset to 13 to prove that a press refused for lack of a selection leaves it
// alone. Nothing reaches the port or the monitor.
TEST_F(RequestButtonsTest, AListBasedSetWithNothingSelectedAsksAndSendsNothing)
{
    openPort();
    for (const char* button : {"Command6", "Command64", "Command60", "Command31", "Command8", "Command34"}) {
        pipeline.PendingRequest = 13;
        messages.shown.clear();
        EXPECT_EQ(buttons.press(button), PressResult::NeedsSelection) << button;
        EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"请先选择\n", MessageIcon::None, ""}})) << button;
        EXPECT_EQ(pipeline.PendingRequest, 13) << button;
    }
    EXPECT_TRUE(lib.written[1].empty());
    EXPECT_TRUE(monitor.appended.empty());
}

// 256 is outside 0..255. The check runs before the blanking and before the pending kind is
// recorded, so the field keeps "12.3" and PendingRequest stays 13.
TEST_F(RequestButtonsTest, AnUnusableStationAddressChangesNothingAndSaysWhy)
{
    openPort();
    form.texts["Slaveaddr"] = "256";
    pipeline.PendingRequest = 13;
    EXPECT_EQ(buttons.press("Command9"), PressResult::InvalidInput);
    EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"站地址应为0~255之间的整数", MessageIcon::Warning, ""}}));
    EXPECT_EQ(form.texts["Conversion_data"], "12.3") << "not blanked";
    EXPECT_EQ(pipeline.PendingRequest, 13);
    EXPECT_TRUE(lib.written[1].empty());
}

// A set button records kind 0 in place of the earlier 3. The echoed reply is still logged with its
// CRC, but the decoder applies nothing for kind 0.
TEST_F(RequestButtonsTest, SetButtonsRecordKindZeroAndTheirRepliesAreOnlyLogged)
{
    openPort();
    pipeline.PendingRequest = 3;
    EXPECT_EQ(buttons.press("Command38"), PressResult::Sent);
    EXPECT_EQ(pipeline.PendingRequest, 0);
    EXPECT_EQ(lib.written[1], (protocol::Bytes{0x01, 0x06, 0x00, 0x25, 0x55, 0xAA, 0x27, 0x2E}));
    answer("01 06 00 25 55 AA");
    EXPECT_TRUE(form.applied.empty());
    EXPECT_EQ(monitor.appended.back(), "接收: \r\n01 06 00 25 55 AA 27 2E");
}

// The written frame takes its time fields from the fake clock's local time, not from the system
// clock.
TEST_F(RequestButtonsTest, ClockSyncTakesTheClocksLocalTime)
{
    openPort();
    clock.setLocalTime({2023, 12, 31, 23, 59, 58, 7});
    EXPECT_EQ(buttons.press("Command16"), PressResult::Sent);
    EXPECT_EQ(lib.written[1], (protocol::Bytes{0x01, 0x10, 0x00, 0xF0, 0x00, 0x07, 0x0E, 0x00, 0x23, 0x00, 0x12, 0x00, 0x31,
                                     0x00, 0x23, 0x00, 0x59, 0x00, 0x07, 0x00, 0x58, 0xF4, 0xE2}));
}

// The port is never opened here: an unmapped name is turned away before any side effect.
TEST_F(RequestButtonsTest, UnknownButtonsAreNotHandled)
{
    EXPECT_EQ(buttons.press("Command23"), PressResult::NotARequestButton);
    EXPECT_EQ(pipeline.PendingRequest, 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Each case gives the IN_Type selection to set, a reply without its CRC, and the updates expected
// from it. Only the last three cases vary IN_Type, and their MAV text differs with it (9 gives
// "0.00mV", 11 gives "1.000V", 16 gives "开路").
TEST_F(RequestButtonsTest, AReplyOfEachKindLandsInItsField)
{
    struct Case {
        const char* button;
        int inType;
        const char* reply;
        std::vector<protocol::FieldUpdate> shown;
    };
    auto text = protocol::FieldUpdate::setText;
    auto select = protocol::FieldUpdate::select;
    const Case cases[] = {
        {"Command20", -1, "01 03 02 00 07", {text("fhGPRSaddr", "7")}},
        {"Command7", -1, "01 03 02 00 03", {select("bt", 3)}},
        {"Command65", -1, "01 03 02 00 01", {select("usart_stop", 1)}},
        {"Command55", -1, "01 03 02 00 02", {select("usart_PS", 2)}},
        {"Command29", -1, "01 03 02 12 34", {text("random_ID", "4660")}},
        {"Command37", -1, "01 03 02 00 FA", {text("device_Temp", "25")}},
        {"Command62", -1, "01 03 02 00 10", {text("dateaddr", "16")}},
        {"Command19", -1, "01 03 02 00 3C", {text("baocuntime", "60")}},
        {"Command33", -1, "01 03 0E 00 24 00 03 00 05 00 14 00 07 00 02 00 09", {text("readtime", "24年3月5日14时7分9秒")}},
        {"Command36", -1, "01 03 04 00 01 00 00", {text("listnum", "65536")}},
        {"Command9", -1, "01 03 02 FF 9C", {text("Conversion_data", "-10")}},
        {"Command10", -1, "01 03 02 03 E8", {text("Conversion_H", "100")}},
        {"Command12", -1, "01 03 02 FF 38", {text("Conversion_L", "-20")}},
        {"Command2", -1, "01 03 02 FF 80", {text("Fullset", "-12.8")}},
        {"Command28", -1, "01 03 02 F8 00", {text("ERRoutdata", "-204.8")}},
        {"Command30", -1, "01 03 02 00 42", {select("IN_Type", 16)}},
        {"Command25", -1, "01 03 02 00 06", {select("UP_speed", 6)}},
        {"Command35", -1, "01 03 02 00 01", {select("disp_Type", 1)}},
        {"Command32", 9, "01 03 02 80 00", {text("CH_data16Bit", "32768"), text("MAV", "0.00mV")}},
        {"Command39", 11, "01 04 02 7F FF", {text("CH_data16BitX2", "32767"), text("MAV", "1.000V")}},
        {"Command40", 16, "01 03 02 7F F0", {text("CH_data16BitVORTAN", "32752"), text("MAV", "开路")}},
    };
    openPort();
    for (const auto& c : cases) {
        // Set before the press so the decoder sees this selection when the reply arrives.
        form.selections["IN_Type"] = c.inType;
        ASSERT_EQ(buttons.press(c.button), PressResult::Sent) << c.button;
        // Cleared after the press so the comparison covers only the reply's updates, not the
        // blanking.
        form.applied.clear();
        answer(c.reply);
        EXPECT_EQ(form.applied, c.shown) << c.button;
    }
    EXPECT_TRUE(messages.shown.empty());
}

// This reply passes the CRC check and is logged, but it is too short to carry the value, so the
// field keeps the blank the press left.
TEST_F(RequestButtonsTest, AShortReplyLeavesTheFieldAsTheButtonLeftIt)
{
    openPort();
    EXPECT_EQ(buttons.press("Command9"), PressResult::Sent);
    answer("01 03 01 05");
    EXPECT_EQ(form.texts["Conversion_data"], " ");
    // rfind with position 0 tests whether the last logged line starts with the receive prefix.
    EXPECT_EQ(monitor.appended.back().rfind("接收: ", 0), 0u) << "still logged";
}
