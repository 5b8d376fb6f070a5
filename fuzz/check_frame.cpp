// Received bytes: checking never reads past them, and a frame with its own
// CRC appended always checks.

#include "protocol/FrameCodec.h"
#include "protocol/ModbusException.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const int count = static_cast<int>(size);
    (void)velt::protocol::CheckFrame(bytes, count);
    (void)velt::protocol::CheckFrame(bytes, count + 1);
    (void)velt::protocol::describeExceptionReply(bytes);
    std::vector<std::uint8_t> framed = bytes;
    framed.resize(size + 2);
    velt::protocol::ModbusCRC(framed, count, framed[size], framed[size + 1]);
    if (size >= 1 && !velt::protocol::CheckFrame(framed, count + 2)) std::abort();
    return 0;
}
