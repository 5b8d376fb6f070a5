# A Modbus TCP server written with pymodbus, as an independent peer for the
# command's tests: unit 3 holds 4321 in holding register 0x21 (the module's
# ID register) and accepts writes. Prints "TCP 127.0.0.1:PORT" when it is
# about to listen; ends when killed.
import socket
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
# Without zero mode the block's addresses are the protocol's plus one.
registers = ModbusSequentialDataBlock(0, [0] * 0x400)
registers.setValues(0x21 + 1, [4321])
context = ModbusServerContext(slaves={3: ModbusSlaveContext(hr=registers, zero_mode=False)}, single=False)
print("TCP 127.0.0.1:%d" % port, flush=True)
StartTcpServer(context=context, address=("127.0.0.1", port))
