// A libmodbus TCP server on the loopback, unit 1, holding registers
// 0..0x7FF: the yardstick slave of the TCP figures. Prints "TCP
// 127.0.0.1:PORT" once it listens (port chosen by the system); serves one
// client after another; ends on SIGTERM.

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main()
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
    const int server = ctx ? modbus_tcp_listen(ctx, 1) : -1;
    if (server < 0) {
        std::fprintf(stderr, "bench_modbus_tcp_slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&bound), &size);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 0x800, 0x800);
    for (int i = 0; i < 0x800; ++i) map->tab_registers[i] = static_cast<uint16_t>(i);
    std::printf("TCP 127.0.0.1:%d\n", ntohs(bound.sin_port));
    std::fflush(stdout);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        int listening = server;
        if (modbus_tcp_accept(ctx, &listening) < 0) break;
        for (;;) {
            const int rc = modbus_receive(ctx, query);
            if (rc > 0) modbus_reply(ctx, query, rc, map);
            else if (rc == -1) break; // the client went
        }
        modbus_close(ctx);
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    return 0;
}
