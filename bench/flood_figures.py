#!/usr/bin/env python3
"""velt4630 get id against gateways that never give a right answer: a
Modbus TCP gateway streaming frames under a foreign transaction id, an RTU
over TCP line streaming noise, and the floor beside them, a gateway that
accepts and stays silent. Wall time, CPU and peak memory of the command
(medians of RUNS runs, taken in turn), what it said and its exit code,
against the bound the engine states: (retries + 1) x 2 timeouts.

Usage: bench/flood_figures.py [BUILD_DIR] [RUNS]
"""
import os
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/dev"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
cli = os.path.join(build, "cli", "velt4630")
TIMEOUT_MS, RETRIES = 1000, 2
STREAM_S = 80  # as long as the stream lasts, unless the client leaves


def foreign_frames():
    # A whole, well-formed answer to "get id", but under an id never asked.
    pdu = bytes([0x03, 0x02, 0x07, 0xD1])
    frame = struct.pack(">HHHB", 0xBEEF, 0, len(pdu) + 1, 1) + pdu
    return frame * 4096


def noise():
    return os.urandom(64 * 1024)


def serve(kind):
    """Listens on a free loopback port; one client at a time, in a thread."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)

    def client(conn):
        block = {"flood": foreign_frames, "noise": noise}.get(kind)
        end = time.monotonic() + STREAM_S
        try:
            if block is None:  # silent: read and drop
                while conn.recv(4096):
                    pass
                return
            chunk = block()
            while time.monotonic() < end:
                conn.sendall(chunk)
        except OSError:
            pass
        finally:
            conn.close()

    def loop():
        while True:
            try:
                conn, _ = server.accept()
            except OSError:
                return
            threading.Thread(target=client, args=(conn,), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return server, server.getsockname()[1]


def run(port_url):
    start = time.monotonic()
    proc = subprocess.Popen([cli, "get", "id", "--port", port_url, "--timeout", str(TIMEOUT_MS),
                             "--retries", str(RETRIES)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace").strip().splitlines()
    proc.stdout.close()
    proc.stderr.close()
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss / 1024,
            "exit": os.waitstatus_to_exitcode(status), "said": err[-1] if err else ""}


def main():
    home = tempfile.mkdtemp()
    os.environ["HOME"] = os.environ["XDG_CONFIG_HOME"] = home
    cases = [("silent gateway (floor)", "silent", "tcp"), ("foreign-id flood", "flood", "tcp"),
             ("noise stream", "noise", "rtu+tcp")]
    servers = {name: serve(kind) for name, kind, _ in cases}
    results = {name: [] for name, _, _ in cases}
    for _ in range(runs):
        for name, _, scheme in cases:
            results[name].append(run(f"{scheme}://127.0.0.1:{servers[name][1]}"))
    bound = (RETRIES + 1) * 2 * TIMEOUT_MS / 1000
    print(f"velt4630 get id, timeout {TIMEOUT_MS} ms, {RETRIES} retries: bound {bound:.1f} s; "
          f"medians of {runs} runs taken in turn")
    print(f"{'line':24} {'wall s':>7} {'cpu s':>6} {'peak MB':>8} {'x floor MB':>10} {'exit':>4}  what it said")
    floor = statistics.median(r["rss"] for r in results[cases[0][0]])
    for name, _, _ in cases:
        rs = results[name]
        wall = statistics.median(r["wall"] for r in rs)
        cpu = statistics.median(r["cpu"] for r in rs)
        rss = statistics.median(r["rss"] for r in rs)
        exits = sorted({r["exit"] for r in rs})
        print(f"{name:24} {wall:7.2f} {cpu:6.2f} {rss:8.1f} {rss / floor:10.2f} {','.join(map(str, exits)):>4}  "
              f"{rs[-1]['said']}")


if __name__ == "__main__":
    main()
