#!/usr/bin/env python3
"""A probe server of the peer stack on UDP loopback: public-address replies, NAT classification
and NAT-traversal introductions.

  probe_server.py [MAIN_IP ALTERNATE_IP]

Binds MAIN_IP:0 (the main port; 127.0.0.1 by default), an alternate address ALTERNATE_IP:0
(127.0.0.2) and a change port on ALTERNATE_IP, and a TCP control port on MAIN_IP; prints "READY port=N control=M" and ends when its standard
input closes. Integers on the wire are little-endian; a socket address is 4 IPv4 bytes in
network order and a u16 port.

- Type 30 (u16 version): answered from the main port with type 30 in the asked layout:
  version 3 (15 bytes: mapped address, then the address masked with the RFC 5389 cookie),
  2 (9 bytes) or 1 (12 bytes). Any other version is answered as version 3.
- Type 20 (u16 version, u8 kind): type-21 replies (version 2, 15 bytes: mapped address, the
  alternate address) — kind 0 from the main port, kind 3 from the change port, kind 2 (sent to
  the alternate address) from the alternate address.
- Type 14 registrations are kept by sender; type 10 is forwarded as type 11 with the same id,
  addresses and MAC to the target's public address (the second address).

Control lines (JSON, one answer line each):
  {"cmd": "set", ...}: "basic_only" (answer only kind 0), "no_change" (no change replies),
  "nat_version" (1: the 16-byte version-1 classification reply), "rewrite_plain" (version 3
  replies carry this "a.b.c.d:port" as the plain copy, as a rewriting device would),
  "drop" (drop the next N type-10 requests), "delay_ms" (forward type 10 late), "forge"
  (forward type 10 with one MAC byte changed).
  {"cmd": "registrations"}: {"count": total registrations, "senders": ["ip:port", ...]}
  {"cmd": "forwarded"}: {"count": type-10 requests forwarded}
"""

import json
import os
import selectors
import socket
import struct
import sys
import threading
import time

COOKIE = bytes([0x42, 0xA4, 0x12, 0x21])
COOKIE_PORT = 0x2112

options = {"basic_only": False, "no_change": False, "nat_version": 2, "rewrite_plain": None,
           "drop": 0, "delay_ms": 0, "forge": False}
registrations = []
forwarded = [0]
lock = threading.Lock()


def addr_bytes(ip, port):
    return socket.inet_aton(ip) + struct.pack("<H", port)


def addr_from(b):
    return socket.inet_ntoa(b[:4]), struct.unpack_from("<H", b, 4)[0]


def masked(ip, port):
    raw = socket.inet_aton(ip)
    return bytes(x ^ c for x, c in zip(raw, COOKIE)) + struct.pack("<H", port ^ COOKIE_PORT)


def address_reply(version, sender):
    plain = addr_bytes(*sender)
    if options["rewrite_plain"]:
        ip, port = options["rewrite_plain"].split(":")
        plain = addr_bytes(ip, int(port))
    if version == 2:
        return struct.pack("<BH", 30, 2) + plain
    if version == 1:
        return struct.pack("<BBH", 30, 0, 1) + plain + b"\0\0"
    return struct.pack("<BH", 30, 3) + plain + masked(*sender)


def nat_reply(sender, alternate):
    if options["nat_version"] == 1:
        return struct.pack("<BBH", 21, 0, 1) + addr_bytes(*sender) + b"\0\0" + addr_bytes(*alternate)
    return struct.pack("<BH", 21, 2) + addr_bytes(*sender) + addr_bytes(*alternate)


def forward(main, data):
    if options["delay_ms"]:
        time.sleep(options["delay_ms"] / 1000.0)
    out = bytearray(data)
    out[0] = 11
    if options["forge"]:
        out[3] ^= 0x01
    # Counted first: whoever received it then finds it counted.
    with lock:
        forwarded[0] += 1
    main.sendto(bytes(out), addr_from(data[23:29]))


def on_main(main, change, alt_addr, data, sender):
    kind = data[0]
    if kind == 30 and len(data) >= 3:
        main.sendto(address_reply(struct.unpack_from("<H", data, 1)[0], sender), sender)
    elif kind == 20 and len(data) >= 4:
        if data[3] == 0:
            main.sendto(nat_reply(sender, alt_addr), sender)
        elif data[3] == 3 and not options["basic_only"] and not options["no_change"]:
            change.sendto(nat_reply(sender, alt_addr), sender)
    elif kind == 14 and len(data) == 29:
        with lock:
            registrations.append("%s:%d" % sender)
    elif kind == 10 and len(data) == 29:
        if options["drop"] > 0:
            options["drop"] -= 1
            return
        if options["delay_ms"]:
            threading.Thread(target=forward, args=(main, data), daemon=True).start()
        else:
            forward(main, data)


def on_alternate(alt, alt_addr, data, sender):
    if data[0] == 20 and len(data) >= 4 and data[3] == 2 and not options["basic_only"]:
        alt.sendto(nat_reply(sender, alt_addr), sender)


def control(conn):
    f = conn.makefile("rw")
    for line in f:
        try:
            req = json.loads(line)
        except ValueError:
            f.write("{}\n")
            f.flush()
            continue
        cmd = req.get("cmd")
        if cmd == "set":
            for k, v in req.items():
                if k in options:
                    options[k] = v
            answer = {"ok": True}
        elif cmd == "registrations":
            with lock:
                answer = {"count": len(registrations), "senders": sorted(set(registrations))}
        elif cmd == "forwarded":
            with lock:
                answer = {"count": forwarded[0]}
        else:
            answer = {"error": "unknown command"}
        f.write(json.dumps(answer) + "\n")
        f.flush()


def main():
    main_sock, alt, change = (socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(3))
    main_ip, alt_ip = (sys.argv[1], sys.argv[2]) if len(sys.argv) == 3 else ("127.0.0.1", "127.0.0.2")
    main_sock.bind((main_ip, 0))
    alt.bind((alt_ip, 0))
    change.bind((alt_ip, 0))
    alt_addr = alt.getsockname()
    ctl = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ctl.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ctl.bind((main_ip, 0))
    ctl.listen(4)

    def accept_loop():
        while True:
            conn, _ = ctl.accept()
            threading.Thread(target=control, args=(conn,), daemon=True).start()

    def stdin_watch():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=accept_loop, daemon=True).start()
    threading.Thread(target=stdin_watch, daemon=True).start()
    print("READY port=%d control=%d" % (main_sock.getsockname()[1], ctl.getsockname()[1]), flush=True)

    sel = selectors.DefaultSelector()
    sel.register(main_sock, selectors.EVENT_READ, "main")
    sel.register(alt, selectors.EVENT_READ, "alt")
    sel.register(change, selectors.EVENT_READ, "change")
    while True:
        for key, _ in sel.select():
            try:
                data, sender = key.fileobj.recvfrom(2048)
            except OSError:
                continue
            if not data:
                continue
            try:
                if key.data == "main":
                    on_main(main_sock, change, alt_addr, data, sender)
                elif key.data == "alt":
                    on_alternate(alt, alt_addr, data, sender)
            except OSError:
                pass  # an unreachable sender


if __name__ == "__main__":
    main()
