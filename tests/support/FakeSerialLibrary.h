#pragma once
// A serial library for tests: records every call with its arguments and
// serves bytes that the test queues. Ports listed as openable open; any
// routine can be made to fail.

#include "serial/SerialLibrary.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velt::test {

class FakeSerialLibrary : public serial::SerialLibrary {
public:
    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, std::uint8_t* buf, int len) override;
    int sio_write(int port, const std::uint8_t* buf, int len) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override;
    std::string lastError(int port) const override;
    bool raisesBytesArrived() const override { return notifiesArrival; }
    protocol::net::DroppedReplies droppedReplies(int port) const override
    {
        const auto it = dropped.find(port);
        return it == dropped.end() ? protocol::net::DroppedReplies{} : it->second;
    }

    // Bytes the next sio_read on that port returns (one chunk per read).
    // Reads are counted in readCount (they are not recorded as calls).
    void queueRead(int port, std::vector<std::uint8_t> bytes);
    // Calls as "name(arg,arg)", in order; clearCalls() forgets them.
    std::vector<std::string> calls;
    void clearCalls() { calls.clear(); }
    std::vector<std::string> callsNamed(const std::string& name) const;

    std::set<int> openablePorts{1};
    std::set<std::string> failing;  // routine names that return -1
    std::map<int, long> baudOverride; // sio_getbaud answers, by port
    std::map<int, std::vector<std::uint8_t>> written;
    std::map<int, std::uint32_t> writeTimeouts;
    // Write timeout in force during each sio_write, in order.
    std::vector<std::uint32_t> timeoutsDuringWrite;
    std::set<int> openPorts;
    std::set<int> lostPorts; // sio_read answers kDeviceLost
    int readCount = 0;
    std::map<int, int> baudCodes;
    // When set, queueRead() raises BytesArrived like an event-driven backend.
    bool notifiesArrival = false;
    // What droppedReplies() answers, by port, as a network line would count.
    std::map<int, protocol::net::DroppedReplies> dropped;

private:
    int result(const std::string& name, int success = 0) const;
    void record(const std::string& name, std::initializer_list<long long> args);
    std::map<int, std::deque<std::vector<std::uint8_t>>> reads_;
};

} // namespace velt::test
