/*
 * Builds the monitor lines and short failure texts for a tool's serial traffic. Sent and received
 * frames become hex dumps, an exception reply's description is appended to its received line, and
 * each engine failure kind maps to its own message or to none.
 */
#include "FrameLog.h"

#include "protocol/ModbusException.h"

namespace velt::tools {

std::string sentLine(const protocol::Bytes& frame)
{
    // The \r\n puts the hex dump on its own line under the label.
    return "发送: \r\n" + protocol::BytesToHex(frame);
}

std::string receivedLine(const protocol::Bytes& frame)
{
    std::string line = "接收: \r\n" + protocol::BytesToHex(frame);
    // When describeExceptionReply yields text for the frame, that text follows the hex dump on a
    // new line.
    if (const auto exception = protocol::describeExceptionReply(frame)) line += "\r\n" + *exception;
    return line;
}

std::optional<std::string> failureLine(const engine::Failure& failure, int timeoutMs)
{
    switch (failure.kind) {
    case engine::ErrorKind::Timeout: return "无应答 (" + std::to_string(timeoutMs) + " ms)";
    case engine::ErrorKind::Exception:
    // Exception gets no line because receivedLine has already described the reply; Cancelled gets
    // no line at all.
    case engine::ErrorKind::Cancelled: return std::nullopt;
    case engine::ErrorKind::BadCrc: return "应答校验错误 (CRC)";
    case engine::ErrorKind::WrongAddress: return "应答站地址不符";
    case engine::ErrorKind::WrongFunction: return "应答功能码不符";
    case engine::ErrorKind::WrongLength: return "应答长度不符";
    case engine::ErrorKind::WrongEcho: return "写入应答回显不符";
    case engine::ErrorKind::PortLost: return "串口已断开";
    case engine::ErrorKind::PortClosed: return "串口未打开!";
    case engine::ErrorKind::NeverQuiet:
        return "线路一直不静 (" + std::to_string(failure.noiseBytes) + " 字节, " + std::to_string(failure.noiseMs) + " ms)";
    }
    // This is reached only for a kind value outside the listed cases.
    return std::nullopt;
}

std::string refusalText(std::uint8_t exceptionCode)
{
    const std::string name = protocol::exceptionName(exceptionCode);
    // When the code has no name, the text falls back to the code written by Hex2.
    return "模块拒绝: " + (name.empty() ? "异常码 " + protocol::Hex2(exceptionCode) : name);
}

std::string failureText(const engine::Failure& failure, int timeoutMs)
{
    switch (failure.kind) {
    case engine::ErrorKind::Exception: {
        std::string text = "异常码 " + protocol::Hex2(failure.exceptionCode);
        const std::string name = protocol::exceptionName(failure.exceptionCode);
        if (!name.empty()) text += " (" + name + ")";
        return text;
    }
    case engine::ErrorKind::Cancelled: return "已取消";
    // All other kinds reuse the monitor line, and value_or turns a kind that has no line into an
    // empty text.
    default: return failureLine(failure, timeoutMs).value_or("");
    }
}

} // namespace velt::tools
