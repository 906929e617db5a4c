#!/usr/bin/env python3
"""An independent secured datagram association on UDP loopback, answering as the responder.

  assoc_peer.py respond KEYID KEY     (both hex; the session key id and the 16-byte key)

Prints "port N" once bound, then answers one initiator: INIT with an INIT-ACK carrying a
signed cookie, a valid COOKIE-ECHO with a COOKIE-ACK (keys derived by P-224 ECDH with the
session key over bytes 28..43, hashed with SHA-256), and every DATA chunk it can authenticate
with three DATA chunks of its own carrying the same payload: the first, the same datagram
again (a replay), and one with a changed MAC byte. A COOKIE-ECHO naming another key id gets an
ABORT with reason 0. Prints one line per event ("init", "echo ok", "data N", "abort") and
leaves after its first echoed DATA, its ABORT, or 20 s of silence. Integers on the wire are little-endian.
"""

import hashlib
import os
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives.asymmetric import ec

import qvcrypto

INIT, INIT_ACK, COOKIE_ECHO, COOKIE_ACK, ABORT, DATA = 1, 2, 3, 4, 5, 6
VERSION = 2
SECRET = os.urandom(16)


def header(kind, tag, seq=0):
    return struct.pack("<BBHH", kind, VERSION, tag, seq)


def address_bytes(addr):
    ip, port = addr
    return socket.inet_aton(ip) + struct.pack("<H", port)


def cookie_mac(timestamp, tags, addr):
    covered = struct.pack("<I", timestamp) + struct.pack("<5H", *tags) + address_bytes(addr)
    return qvcrypto.hmac_digest("sha256", SECRET, covered, 16)


def make_init_ack(init_tag, our_tag, addr, key_id):
    timestamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
    tags = (our_tag, our_tag, init_tag, 0, 0)
    body = struct.pack("<I", timestamp) + cookie_mac(timestamp, tags, addr) + struct.pack("<5H", *tags)
    return header(INIT_ACK, init_tag) + body + address_bytes(addr) + key_id


def parse_init_ack(b):
    """(timestamp, mac, tags, address bytes, key id) of a 50-byte INIT-ACK."""
    timestamp = struct.unpack_from("<I", b, 6)[0]
    return timestamp, b[10:26], struct.unpack_from("<5H", b, 26), b[36:42], b[42:50]


def data_chunk(tag, n, key_material, aes_key, payload):
    plain = struct.unpack_from("<H", payload, 0)[0]
    secret, clear = payload[2:2 + plain], payload[2 + plain:]
    padded = secret + b"\x01" * (-len(secret) % 16)
    iv = hashlib.sha256(struct.pack("<IH", n, tag)).digest()[:16]
    body = struct.pack("<H", plain) + (qvcrypto.cbc_encrypt("aes", aes_key, iv, padded) if padded else b"") + clear
    head = header(DATA, tag, n & 0xFFFF)
    mac = qvcrypto.hmac_digest("sha256", key_material, head + body, 8)
    return head + mac + body


def open_data(b, tag_expected, n, key_material, aes_key):
    if len(b) < 16 or struct.unpack_from("<H", b, 2)[0] != tag_expected:
        return None
    if qvcrypto.hmac_digest("sha256", key_material, b[:6] + b[14:], 8) != b[6:14]:
        return None
    plain = struct.unpack_from("<H", b, 14)[0]
    padded = plain + (-plain % 16)
    iv = hashlib.sha256(struct.pack("<IH", n, struct.unpack_from("<H", b, 2)[0])).digest()[:16]
    secret = qvcrypto.cbc_decrypt("aes", aes_key, iv, b[16:16 + padded])[:plain] if padded else b""
    return struct.pack("<H", plain) + secret + b[16 + padded:]


def respond(key_id, session_key):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(20)
    print("port", sock.getsockname()[1], flush=True)
    private = ec.generate_private_key(ec.SECP224R1())
    our_tag = struct.unpack("<H", os.urandom(2))[0] | 1
    peer_tag = None
    keys = None
    received = 0
    sent = 0
    while True:
        try:
            b, addr = sock.recvfrom(2048)
        except socket.timeout:
            print("silence", flush=True)
            return
        kind = b[0]
        if kind == INIT and len(b) >= 16:
            init_tag = struct.unpack_from("<H", b, 6)[0]
            sock.sendto(make_init_ack(init_tag, our_tag, addr, b[8:16]), addr)
            print("init", flush=True)
        elif kind == COOKIE_ECHO and len(b) >= 201:
            timestamp, mac, tags, addr_bytes, _ = parse_init_ack(b[6:56])
            now = int(time.monotonic() * 1000) & 0xFFFFFFFF
            if (now - timestamp) & 0xFFFFFFFF >= 60000 or addr_bytes != address_bytes(addr):
                continue
            if cookie_mac(timestamp, tags, addr) != mac:
                continue
            echo_key_id, public = b[93:101], b[101:201]
            peer_tag = tags[2]
            if echo_key_id != key_id:
                sock.sendto(header(ABORT, peer_tag) + b"\x00" + echo_key_id, addr)
                print("abort", flush=True)
                return
            shared = private.exchange(ec.ECDH(), qvcrypto.ecc_import(public))
            block = shared.rjust(28, b"\x00") + session_key
            key_material = hashlib.sha256(block).digest()[:24]
            keys = (key_material, key_material[:16])
            ack = header(COOKIE_ACK, peer_tag) + qvcrypto.ecc_export(private.public_key()) + echo_key_id
            sock.sendto(ack, addr)
            print("echo ok", flush=True)
        elif kind == DATA and keys:
            # The full number is the 16 bits as sent: this exchange stays far below 65536.
            n = struct.unpack_from("<H", b, 4)[0]
            payload = open_data(b, our_tag, n, *keys)
            if payload is None:
                print("refused", flush=True)
                continue
            received += 1
            print("data", len(payload), flush=True)
            first = data_chunk(peer_tag, sent, keys[0], keys[1], payload)
            sent += 1
            forged = bytearray(data_chunk(peer_tag, sent, keys[0], keys[1], payload))
            sent += 1
            forged[9] ^= 0x20
            for d in (first, first, bytes(forged)):
                sock.sendto(d, addr)
            return


def main(argv):
    if len(argv) != 4 or argv[1] != "respond":
        print(__doc__, file=sys.stderr)
        return 2
    respond(bytes.fromhex(argv[2]), bytes.fromhex(argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
