// A libmodbus RTU slave on a device, station 1, holding and input registers
// 0..0x7FF: the fastest slave at hand, so that the simulated module's own
// speed cannot hide a master's. Prints "READY" when it listens; ends when
// the line closes or on SIGTERM.

#include <modbus.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_modbus_slave DEVICE\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 115200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "bench_modbus_slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 0x800, 0x800);
    for (int i = 0; i < 0x800; ++i) map->tab_registers[i] = map->tab_input_registers[i] = static_cast<uint16_t>(i);
    std::printf("READY\n");
    std::fflush(stdout);
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) {
            modbus_reply(ctx, query, rc, map);
        } else if (rc == -1 && (errno == EBADF || errno == EIO || errno == ECONNRESET)) {
            break;
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
