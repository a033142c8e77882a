#!/usr/bin/env python3
"""Round trip and loss of a line, measured with UDP datagrams (the bench's
namespaces have no ping):
  udp_probe.py echo PORT OWNER_PID              answers every datagram while
                                                OWNER_PID lives
  udp_probe.py probe HOST PORT COUNT GAP_S SIZE sends COUNT datagrams GAP_S
                                                apart and prints the round trip
                                                and the share that never came back
"""
import os
import select
import socket
import statistics
import struct
import sys
import time


def echo(port, owner):
    # Ends when the script that started it has gone, however it ended.
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", port))
    while True:
        ready, _, _ = select.select([s], [], [], 1.0)
        if ready:
            data, peer = s.recvfrom(65536)
            s.sendto(data, peer)
            continue
        try:
            os.kill(owner, 0)
        except ProcessLookupError:
            return


def probe(host, port, count, gap, size):
    # One thread: it waits for answers until the next datagram is due, so an
    # answer is stamped when it arrives, not when a busy sender lets go.
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.connect((host, port))
    s.setblocking(False)
    sent = {}
    rtts = []
    padding = b"\0" * max(0, size - 8)
    start = time.monotonic()
    seq = 0
    end = None
    while True:
        now = time.monotonic()
        if seq < count and now >= start + seq * gap:
            sent[seq] = now
            s.send(struct.pack("!Q", seq) + padding)
            seq += 1
            if seq == count:
                end = now + 2  # longer than any round trip the bench sets
            continue
        if end is not None and (now >= end or not sent):
            break
        due = start + seq * gap if seq < count else end
        ready, _, _ = select.select([s], [], [], max(0.0, due - now))
        if not ready:
            continue
        while True:
            try:
                data = s.recv(65536)
            except BlockingIOError:
                break
            arrived = time.monotonic()
            number, = struct.unpack_from("!Q", data)
            if number in sent:
                rtts.append(arrived - sent.pop(number))
    lost = count - len(rtts)
    print(f"sent {count} received {len(rtts)} lost {100 * lost / count:.3f} % "
          f"rtt min {1000 * min(rtts):.2f} median {1000 * statistics.median(rtts):.2f} ms")


if __name__ == "__main__":
    if sys.argv[1] == "echo":
        echo(int(sys.argv[2]), int(sys.argv[3]))
    else:
        probe(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6]))
