// A libmodbus master that reads a list of blocks from station 1, each
// tried as often as the engine would (1 + retries), with the same response
// timeout: the peer that bench/fault_figures.sh sets against velt4630 dump.
// DEVICE is a serial device (RTU at 9600 8N1) or tcp://HOST:PORT (Modbus TCP).
// Blocks are "FN:START:COUNT" (FN 3 or 4, START in hex). Prints each block's
// values on a line ("3:0028:8 1 2 3 ..." or "3:0028:8 failed: why").
// Usage: bench_modbus_block_master DEVICE TIMEOUT_MS RETRIES BLOCK...

#include <modbus.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_modbus_block_master DEVICE TIMEOUT_MS RETRIES BLOCK...\n");
        return 2;
    }
    const int timeoutMs = std::atoi(argv[2]);
    const int retries = std::atoi(argv[3]);
    const std::string device = argv[1];
    modbus_t* ctx = nullptr;
    if (device.rfind("tcp://", 0) == 0) {
        const std::string where = device.substr(6);
        const auto colon = where.rfind(':');
        ctx = modbus_new_tcp(where.substr(0, colon).c_str(), std::atoi(where.substr(colon + 1).c_str()));
    } else {
        ctx = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1);
    }
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "bench_modbus_block_master: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, static_cast<uint32_t>(timeoutMs / 1000), static_cast<uint32_t>(timeoutMs % 1000) * 1000);
    int failed = 0;
    for (int i = 4; i < argc; ++i) {
        unsigned fn = 0, start = 0, count = 0;
        if (std::sscanf(argv[i], "%u:%x:%u", &fn, &start, &count) != 3 || count == 0 || count > 125) {
            std::fprintf(stderr, "bench_modbus_block_master: bad block %s\n", argv[i]);
            return 2;
        }
        std::vector<uint16_t> values(count);
        int rc = -1;
        for (int attempt = 0; attempt <= retries && rc < 0; ++attempt) {
            rc = fn == 4 ? modbus_read_input_registers(ctx, static_cast<int>(start), static_cast<int>(count), values.data())
                         : modbus_read_registers(ctx, static_cast<int>(start), static_cast<int>(count), values.data());
            if (rc < 0 && errno != EMBXILADD && errno != EMBXILVAL) modbus_flush(ctx);
            if (rc < 0 && (errno == EMBXILADD || errno == EMBXILVAL)) break; // a refusal is an answer
        }
        std::printf("%u:%04X:%u", fn, start, count);
        if (rc < 0) {
            std::printf(" failed: %s\n", modbus_strerror(errno));
            ++failed;
            continue;
        }
        for (uint16_t v : values) std::printf(" %u", v);
        std::printf("\n");
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return failed ? 1 : 0;
}
