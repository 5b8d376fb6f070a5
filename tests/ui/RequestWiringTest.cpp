// The read, set and action buttons of the real window: each reaches its
// request, checks and messages go through the window's sink, and replies
// land in their fields through the whole pipeline on virtual time.

#include "MainWindowFixture.h"

#include "protocol/CommandSet.h"

namespace velt::test {

// Drives the real window's buttons against the fake serial library on virtual time; lastRequest
// and answer look only at port 1's traffic.
class RequestWiring : public MainWindowTest {
protected:
    // Set in the constructor so that every test's load() already sees ports 1 and 3 as openable.
    RequestWiring() { serial.openablePorts = {1, 3}; }

    // One poll brings the bytes, the line stays quiet past 100 ms, then
    // Timer1's 300 ms settle.
    void letReplySettle() { clock.advance(600); }

    // The last frame written to the port.
    protocol::Bytes lastRequest(std::size_t length = 8)
    {
        // Bytes written to port 1 pile up in order, so the newest request is the tail of this
        // buffer.
        const protocol::Bytes& out = serial.written[1];
        // With fewer bytes than asked, for example before any write, the result is empty, and
        // answer() turns that into a test failure.
        if (out.size() < length) return {};
        // Copies the last length bytes: after 24 bytes in all, the default 8 gives bytes 16 to 23.
        return protocol::Bytes(out.end() - static_cast<std::ptrdiff_t>(length), out.end());
    }

    // The module's answer to the request just sent: same station and
    // function, the data bytes given.
    void answer(const std::string& data)
    {
        const protocol::Bytes request = lastRequest();
        ASSERT_FALSE(request.empty());
        // Each data byte takes two hex digits plus a separating space, so n bytes are 3n-1
        // characters, and adding one before dividing by three gives n: "00 FF" is 5 characters, so
        // 2 bytes; the readtime data is 41 characters, so 14.
        const std::size_t count = (data.size() + 1) / 3;
        // The reply copies the request's station and function, then gives the byte count as two
        // hex digits, such as 02, before the data.
        const auto frame = protocol::MakeFrame(protocol::Hex2(request[0]) + " " + protocol::Hex2(request[1]) + " " + protocol::Hex2(static_cast<long long>(count)) + " " + data);
        ASSERT_TRUE(frame);
        // The reply is only queued; a later poll during letReplySettle() reads it.
        serial.queueRead(1, *frame);
    }
};

TEST_F(RequestWiring, EveryTableButtonReachesItsRequest)
{
    load();
    // Read buttons clear some of these, so they are filled before each press.
    const auto fillValidInputs = [this] {
        for (auto [box, value] : {std::pair{"fhGPRSaddr", "5"}, {"baocuntime", "10"}, {"Conversion_H", "100"},
                                  {"Conversion_L", "0"}, {"Fullset", "1.5"}, {"ERRoutdata", "0"}}) {
            setText(box, value);
        }
        for (int i = 1; i <= 6; ++i) setText(("date" + std::to_string(i)).c_str(), "1");
        for (const char* name : {"bt", "usart_stop", "usart_PS", "IN_Type", "UP_speed", "disp_Type"})
            list(name)->setCurrentIndex(1);
    };
    for (const protocol::ButtonCommand& command : protocol::commandTable()) {
        SCOPED_TRACE(command.name);
        QPushButton* b = button(command.name.c_str());
        ASSERT_NE(b, nullptr);
        fillValidInputs();
        messages.shown.clear();
        // A value that no press is expected to keep, so the check below passes only if the click
        // stored its own kind.
        window->pipeline().PendingRequest = 99;
        b->click();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "串口未打开!");
        EXPECT_EQ(window->pipeline().PendingRequest, command.kind);
    }
    // Even though each press stored its kind, no button wrote anything while the port was closed.
    EXPECT_TRUE(serial.callsNamed("sio_write").empty());
}

TEST_F(RequestWiring, ReadWithThePortClosedBlanksSetsTheKindAndSaysSo)
{
    load();
    setText("Conversion_data", "12.5");
    const QString before = monitorText();
    button("Command9")->click();
    EXPECT_EQ(window->text("Conversion_data"), " ");
    EXPECT_EQ(window->pipeline().PendingRequest, 3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (ShownMessage{"串口未打开!", MessageIcon::Information, ""}));
    EXPECT_EQ(monitorText(), before);
    EXPECT_TRUE(serial.callsNamed("sio_write").empty());
}

TEST_F(RequestWiring, ListBasedSetWithNothingSelectedAsksFirstAndSendsNothing)
{
    load();
    openPort();
    int checked = 0;
    for (const protocol::ButtonCommand& command : protocol::commandTable()) {
        if (command.checkedList.empty()) continue;
        SCOPED_TRACE(command.name);
        ++checked;
        // Precondition: after load() each checked list has nothing selected, so the set must stop
        // at the prompt.
        ASSERT_EQ(window->selection(command.checkedList), -1);
        messages.shown.clear();
        window->pipeline().PendingRequest = 13;
        button(command.name.c_str())->click();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], (ShownMessage{"请先选择\n", MessageIcon::None, ""}));
        // The prompt comes before the request is recorded, so the old kind stays.
        EXPECT_EQ(window->pipeline().PendingRequest, 13);
    }
    EXPECT_EQ(checked, 6); // bt, usart_stop, usart_PS, IN_Type, UP_speed, disp_Type
    EXPECT_TRUE(serial.callsNamed("sio_write").empty());
}

TEST_F(RequestWiring, EachKindOfReplyLandsInItsField)
{
    struct Case {
        const char* button;
        int inType; // IN_Type selection while the reply is decoded
        std::string data;
        std::vector<std::pair<const char*, const char*>> shown;
    };
    // Several fields show the signed 16-bit value divided by ten: FF 9C is -100, shown -10, and 01
    // 05 is 261, shown 26.1. The two-register listnum reads high word first, so 00 01 00 00 gives
    // 65536. readtime shows each register's low byte as its hex digits, so 00 17 gives 17日.
    const Case cases[] = {
        {"Command9", -1, "00 FF", {{"Conversion_data", "25.5"}}},
        {"Command9", -1, "F8 00", {{"Conversion_data", "错误"}}},
        {"Command10", -1, "FF 9C", {{"Conversion_H", "-10"}}},
        {"Command12", -1, "F8 30", {{"Conversion_L", "-200"}}},
        {"Command2", -1, "FF 80", {{"Fullset", "-12.8"}}},
        {"Command28", -1, "F8 00", {{"ERRoutdata", "-204.8"}}},
        {"Command37", -1, "01 05", {{"device_Temp", "26.1"}}},
        {"Command30", -1, "00 42", {{"IN_Type", "4~20mA"}}},
        {"Command29", -1, "FF FF", {{"random_ID", "65535"}}},
        {"Command19", -1, "00 3C", {{"baocuntime", "60"}}},
        {"Command62", -1, "12 34", {{"dateaddr", "4660"}}},
        {"Command20", -1, "00 07", {{"fhGPRSaddr", "7"}}},
        {"Command7", -1, "00 0B", {{"bt", "115200"}}},
        {"Command7", -1, "00 08", {{"bt", "9600"}}}, // 43000: the guard falls back
        {"Command25", -1, "00 03", {{"UP_speed", "32"}}},
        {"Command35", -1, "00 01", {{"disp_Type", "物理量"}}},
        {"Command65", -1, "00 02", {{"usart_stop", "2.0"}}},
        {"Command55", -1, "00 01", {{"usart_PS", "ODD"}}},
        {"Command36", -1, "00 01 00 00", {{"listnum", "65536"}}},
        {"Command33", -1, "00 20 00 05 00 17 00 09 00 30 00 03 00 45", {{"readtime", "20年5月17日9时30分45秒"}}},
        {"Command32", 9, "80 00", {{"CH_data16Bit", "32768"}, {"MAV", "0.00mV"}}},
        {"Command32", 0, "80 00", {{"CH_data16Bit", "32768"}, {"MAV", "---"}}},
        {"Command39", 11, "7F FF", {{"CH_data16BitX2", "32767"}, {"MAV", "1.000V"}}},
        {"Command40", 9, "EC 78", {{"CH_data16BitVORTAN", "-5000"}, {"MAV", "-50.00mV"}}},
        {"Command40", 16, "7F F0", {{"CH_data16BitVORTAN", "32752"}, {"MAV", "开路"}}},
    };
    load();
    setText("Slaveaddr", "1");
    openPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " <- " + c.data);
        // MAV's text depends on IN_Type, so the selection is set before the press: the same 80 00
        // shows 0.00mV with 9 and --- with 0.
        window->apply(protocol::FieldUpdate::select("IN_Type", c.inType));
        button(c.button)->click();
        // Must follow the click, because it copies station and function from the frame that was
        // just written.
        answer(c.data);
        letReplySettle();
        for (const auto& [control, text] : c.shown) EXPECT_EQ(window->text(control), text) << control;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RequestWiring, SetRoundTripLogsBothFramesAndDecodesNothing)
{
    load();
    setText("Slaveaddr", "1");
    openPort();
    // The monitor is reset to a single space, which is why the expected log starts with one.
    window->txtMonitor().clearToSpace();
    // A snapshot that shows the echo changed no field.
    const auto before = shownValues();

    button("Command17")->click(); // recording on
    const protocol::Bytes request = lastRequest();
    EXPECT_EQ(request, protocol::MakeFrame("01 06 01 2F 00 01").value());
    // Kind 0 is the one a set press leaves, so the echo is logged but not decoded into any field.
    EXPECT_EQ(window->pipeline().PendingRequest, 0);
    serial.queueRead(1, request); // the module echoes a write
    letReplySettle();

    const QString hex = QString::fromStdString(protocol::BytesToHex(request));
    EXPECT_EQ(monitorText(), " 发送: \n" + hex + "\n接收: \n" + hex + "\n");
    EXPECT_EQ(shownValues(), before);
}

TEST_F(RequestWiring, ExceptionReplyLeavesTheFieldBlankAndNamesTheException)
{
    load();
    setText("Slaveaddr", "1");
    openPort();
    window->txtMonitor().clearToSpace();
    button("Command9")->click();
    // Function 0x83 is the read function 03 with its high bit set, the Modbus form of an exception
    // reply; 02 is the exception code.
    serial.queueRead(1, {0x01, 0x83, 0x02, 0xC0, 0xF1});
    letReplySettle();
    EXPECT_EQ(window->text("Conversion_data"), " ");
    EXPECT_TRUE(monitorText().endsWith(QStringLiteral("接收: \n01 83 02 C0 F1\n异常响应: 功能码 83, 异常码 02 (非法数据地址)\n")))
        << monitorText().toStdString();
}

} // namespace velt::test
