/*
 * Implements the test serial library. Each routine except sio_read appends a "name(args)" string
 * to calls, then answers through result(), which gives -1 whenever that routine's name is in
 * failing. Per-port state sits in public maps (openPorts, baudCodes, writeTimeouts, written) so a
 * test can set it up and inspect it. Bytes reach the code under test only through queueRead(),
 * which fills a per-port queue that sio_read drains one chunk at a time, and only once the port
 * has been opened.
 */
#include "FakeSerialLibrary.h"

#include "serial/LineTables.h"

#include <algorithm>
#include <cstring>

namespace velt::test {

// Joins the arguments with commas: record("sio_ioctl", {1, 12, 3}) gives "sio_ioctl(1,12,3)".
void FakeSerialLibrary::record(const std::string& name, std::initializer_list<long long> args)
{
    std::string call = name + "(";
    bool first = true;
    for (long long a : args) {
        if (!first) call += ",";
        call += std::to_string(a);
        first = false;
    }
    calls.push_back(call + ")");
}

int FakeSerialLibrary::result(const std::string& name, int success) const
{
    return failing.count(name) ? -1 : success;
}

std::vector<std::string> FakeSerialLibrary::callsNamed(const std::string& name) const
{
    std::vector<std::string> out;
    for (const auto& c : calls) {
        // A prefix test. The appended "(" stops a shorter name matching a longer one: "sio_Get"
        // does not match "sio_GetWriteTimeouts(1)".
        if (c.rfind(name + "(", 0) == 0) out.push_back(c);
    }
    return out;
}

int FakeSerialLibrary::sio_open(int port)
{
    record("sio_open", {port});
    // Opening fails on a forced failure, on a port missing from openablePorts, or on a second open
    // of a port that is already open. The call is recorded in every case.
    if (failing.count("sio_open") || !openablePorts.count(port) || openPorts.count(port)) return -1;
    openPorts.insert(port);
    return 0;
}

int FakeSerialLibrary::sio_close(int port)
{
    record("sio_close", {port});
    // The port is closed even when sio_close is made to fail.
    openPorts.erase(port);
    return result("sio_close");
}

int FakeSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    record("sio_ioctl", {port, baud, mode});
    baudCodes[port] = baud;
    return result("sio_ioctl");
}

int FakeSerialLibrary::sio_flowctrl(int port, int mode)
{
    record("sio_flowctrl", {port, mode});
    return result("sio_flowctrl");
}

int FakeSerialLibrary::sio_DTR(int port, int mode)
{
    record("sio_DTR", {port, mode});
    return result("sio_DTR");
}

int FakeSerialLibrary::sio_RTS(int port, int mode)
{
    record("sio_RTS", {port, mode});
    return result("sio_RTS");
}

long FakeSerialLibrary::sio_getbaud(int port)
{
    record("sio_getbaud", {port});
    if (auto it = baudOverride.find(port); it != baudOverride.end()) return it->second;
    auto it = baudCodes.find(port);
    // An override wins. Otherwise the code last passed to sio_ioctl is turned into a rate, and
    // 9600 is used when none was passed.
    return it == baudCodes.end() ? 9600 : serial::BaudRateOfCode(it->second);
}

int FakeSerialLibrary::sio_read(int port, std::uint8_t* buf, int len)
{
    // Polls are not recorded: they come every 50 ms and would drown the rest.
    ++readCount;
    // A lost port answers kDeviceLost even when it is closed or has bytes queued.
    if (lostPorts.count(port)) return kDeviceLost;
    auto& queue = reads_[port];
    // Chunks stay queued while the port is closed and arrive after it opens.
    if (queue.empty() || !openPorts.count(port)) return 0;
    auto chunk = std::move(queue.front());
    queue.pop_front();
    // The chunk is consumed whole, so bytes beyond len are dropped.
    const int n = std::min<int>(len, static_cast<int>(chunk.size()));
    std::memcpy(buf, chunk.data(), static_cast<std::size_t>(n));
    return n;
}

int FakeSerialLibrary::sio_write(int port, const std::uint8_t* buf, int len)
{
    record("sio_write", {port, len});
    // A port whose timeout was never set records 0 here, because operator[] inserts it.
    timeoutsDuringWrite.push_back(writeTimeouts[port]);
    auto& out = written[port];
    out.insert(out.end(), buf, buf + len);
    // The bytes are kept in written even when the write is made to fail.
    return result("sio_write", len);
}

int FakeSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts)
{
    record("sio_SetWriteTimeouts", {port, totalTimeouts});
    writeTimeouts[port] = totalTimeouts;
    return result("sio_SetWriteTimeouts");
}

int FakeSerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts)
{
    record("sio_GetWriteTimeouts", {port});
    totalTimeouts = writeTimeouts[port];
    return result("sio_GetWriteTimeouts");
}

std::string FakeSerialLibrary::lastError(int port) const
{
    return openablePorts.count(port) ? std::string() : "no such device";
}

void FakeSerialLibrary::queueRead(int port, std::vector<std::uint8_t> bytes)
{
    reads_[port].push_back(std::move(bytes));
    // The chunk is queued before BytesArrived is raised, so a handler that reads at once finds it.
    if (notifiesArrival) BytesArrived(port);
}

} // namespace velt::test
