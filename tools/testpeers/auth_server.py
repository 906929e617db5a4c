#!/usr/bin/python3
"""The test authentication server: HTTPS on 127.0.0.1 under the development authority
(content/online/zq-dev-ca.crt, its key in keys/).

Prints "READY port=N control=M" and ends when standard input closes. POST /auth/ takes the
client's JSON request: "auth_task" "28", "iv_seed", "title_id", "identity" and "extra_data", the
text of an object with "token" (Base64 of the platform ticket), "version", "extended_data" and
"machine_id". The platform ticket is the client's 88-byte key data (24 key bytes, a 64-byte
persona field) sealed with seal_ticket under content/online/auth_public_key.der. The answer:
  {"auth_task": 29, "code": 700, "iv_seed": S, "client_ticket": B64, "server_ticket": B64,
   "extra_data": TEXT, "identity": true}
the client ticket (128 bytes: marker, kind, word A, ..., login secret) triple-DES encrypted under
the 24 key bytes with the first 8 bytes of Tiger(S as 4 little-endian bytes) as IV, the body
signed RSA-PSS (SHA-256, salt 0) into "X-Signature" with keys/auth_private_key.pem.
The control port takes JSON lines and answers each with one JSON line:
  {"cmd": "fault", "kind": K, ...}  the next answers misbehave until {"cmd": "fault"} clears it:
      status (code N), delay (ms N, then the normal answer), changed_body, short_ticket,
      wrong_marker, code (N), bad_json, endless_headers, wrong_task, alt_task (answers task 67),
      size (bytes N: a good reply of exactly N bytes)
  {"cmd": "seal", "data": HEX}      -> {"ticket": HEX} a platform ticket carrying the data
  {"cmd": "arrived"}                -> {"requests": [{"headers", "body", "persona", "version",
                                        "login": {"secret", "word_a", "word_b"}}, ...]}
  {"cmd": "issue", "secret": HEX48} the login secret of the next tickets (until "clear"), so that
                                    a test lobby can be told it before a client logs in
  {"cmd": "clear"}                  forgets them, the fault and the issued secret
"""
import base64
import datetime
import ipaddress
import json
import os
import socket
import ssl
import struct
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding
from cryptography.x509.oid import NameOID

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvcrypto  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "..", "content", "online")
MAX_BODY = 16384


def read_labels():
    labels = {}
    with open(os.path.join(CONTENT, "lobby_labels.txt")) as f:
        for line in f:
            if line.startswith("#") or " " not in line:
                continue
            key, value = line.rstrip("\n").split(" ", 1)
            labels[key] = value
    return labels


LABELS = read_labels()
MARKER = int(LABELS["auth_ticket_marker"])
with open(os.path.join(HERE, "keys", "auth_private_key.pem"), "rb") as _f:
    SIGNING_KEY = serialization.load_pem_private_key(_f.read(), None)
with open(os.path.join(CONTENT, "auth_public_key.der"), "rb") as _f:
    PUBLIC_DER = _f.read()

LOCK = threading.Lock()
ARRIVED = []
FAULT = {}
ISSUE = {}


def make_certificate(folder):
    with open(os.path.join(HERE, "keys", "zq-dev-ca.key"), "rb") as f:
        ca_key = serialization.load_pem_private_key(f.read(), None)
    with open(os.path.join(CONTENT, "zq-dev-ca.crt"), "rb") as f:
        ca = x509.load_pem_x509_certificate(f.read())
    now = datetime.datetime.now(datetime.timezone.utc)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca.subject).public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                           critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = {n: os.path.join(folder, n) for n in ("cert.pem", "key.pem")}
    with open(paths["cert.pem"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["key.pem"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


def ticket_iv(seed):
    return qvcrypto.tiger(struct.pack("<I", seed & 0xFFFFFFFF))[:8]


def sign(body):
    return SIGNING_KEY.sign(body, padding.PSS(mgf=padding.MGF1(hashes.SHA256()), salt_length=0), hashes.SHA256())


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length < 0 or length > MAX_BODY:
            self.answer(400, b"bad length")
            return
        body = self.rfile.read(length)
        with LOCK:
            fault = dict(FAULT)
        record = {"headers": [[k, v] for k, v in self.headers.items()], "body": body.decode("latin-1")}
        kind = fault.get("kind")
        if self.path != "/auth/":
            self.answer(404, b"no such thing")
            return
        if kind == "status":
            self.keep(record)
            self.answer(int(fault.get("code", 500)), b"refused")
            return
        if kind == "endless_headers":
            self.keep(record)
            self.send_response(200)
            try:
                for i in range(1 << 20):
                    self.send_header("X-Filler-%d" % i, "f" * 100)
                    self.flush_headers()
            except OSError:
                pass
            self.close_connection = True
            return
        if kind == "delay":
            time.sleep(int(fault.get("ms", 0)) / 1000.0)
        try:
            reply = self.authenticate(json.loads(body), record, kind, fault)
        except (ValueError, KeyError, TypeError) as e:
            record["error"] = str(e)
            self.keep(record)
            self.answer(400, b"bad request")
            return
        self.keep(record)
        text = reply if isinstance(reply, bytes) else json.dumps(reply).encode()
        if kind == "size":
            # A "padding" member that brings the body to exactly the size asked for.
            reply["padding"] = ""
            short = int(fault["bytes"]) - len(json.dumps(reply).encode())
            reply["padding"] = "p" * max(short, 0)
            text = json.dumps(reply).encode()
        signature = sign(text)
        if kind == "changed_body":
            text = text.replace(b"\"code\": 700", b"\"code\":  700")
        self.answer(200, text, [("X-Signature", base64.b64encode(signature).decode())])

    def keep(self, record):
        with LOCK:
            ARRIVED.append(record)

    def authenticate(self, request, record, kind, fault):
        if request["auth_task"] != "28":
            raise ValueError("auth_task")
        extra = json.loads(request["extra_data"])
        key_data = qvcrypto.open_ticket(SIGNING_KEY, base64.b64decode(extra["token"]))
        if len(key_data) != 88:
            raise ValueError("key data")
        key = key_data[:24]
        record["persona"] = key_data[24:].split(b"\0", 1)[0].decode("latin-1")
        request_seed = int(request["iv_seed"])
        if "version" in extra:
            block = qvcrypto.cbc_decrypt("3des", key, ticket_iv(request_seed), base64.b64decode(extra["version"]))
            marker, value = struct.unpack("<II", block)
            record["version"] = value if marker == MARKER else -1
        if kind == "bad_json":
            return b"{\"auth_task\": 29, \"code\": 700"
        if kind == "code":
            return {"auth_task": 29, "code": int(fault.get("code", 714))}
        seed = int.from_bytes(os.urandom(4), "little")
        with LOCK:
            secret = ISSUE.get("secret") or os.urandom(24)
        word_a = int.from_bytes(os.urandom(4), "little")
        marker = MARKER ^ 1 if kind == "wrong_marker" else MARKER
        name = record["persona"].encode("latin-1")[:63].ljust(64, b"\0")
        ticket = (struct.pack("<IBIIIQQ", marker, 1, word_a, 0, 0, 0, 0) + name + secret + bytes(3) + bytes(4))
        assert len(ticket) == 128
        sealed = qvcrypto.cbc_encrypt("3des", key, ticket_iv(seed), ticket)
        if kind == "short_ticket":
            sealed = sealed[:127]
        record["login"] = {"secret": secret.hex(), "word_a": word_a, "word_b": seed}
        return {"auth_task": 67 if kind == "alt_task" else (30 if kind == "wrong_task" else 29), "code": 700,
                "iv_seed": seed, "client_ticket": base64.b64encode(sealed).decode(),
                "server_ticket": base64.b64encode(os.urandom(128)).decode(),
                "extra_data": json.dumps({"extended_data": "persona=" + record["persona"]}), "identity": True}


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that goes mid-request (an abort, the watchdog) is no fault of the server


def control(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=control_link, args=(conn,), daemon=True).start()


def control_link(conn):
    with conn, conn.makefile("rwb") as f:
        for line in f:
            try:
                request = json.loads(line)
                cmd = request.get("cmd")
            except (ValueError, AttributeError):
                request, cmd = {}, None
            if cmd == "fault":
                with LOCK:
                    FAULT.clear()
                    FAULT.update({k: v for k, v in request.items() if k != "cmd"})
                out = {"ok": True}
            elif cmd == "seal":
                try:
                    out = {"ticket": qvcrypto.seal_ticket(PUBLIC_DER, bytes.fromhex(request["data"])).hex()}
                except (ValueError, KeyError, TypeError):
                    out = {"error": "bad data"}
            elif cmd == "arrived":
                with LOCK:
                    out = {"requests": list(ARRIVED)}
            elif cmd == "issue":
                try:
                    secret = bytes.fromhex(request["secret"])
                    if len(secret) != 24:
                        raise ValueError("length")
                    with LOCK:
                        ISSUE["secret"] = secret
                    out = {"ok": True}
                except (ValueError, KeyError, TypeError):
                    out = {"error": "bad secret"}
            elif cmd == "clear":
                with LOCK:
                    ARRIVED.clear()
                    FAULT.clear()
                    ISSUE.clear()
                out = {"ok": True}
            else:
                out = {"error": "unknown command"}
            f.write((json.dumps(out) + "\n").encode())
            f.flush()


def main():
    import warnings
    warnings.simplefilter("ignore")  # triple DES's deprecation notice
    folder = tempfile.mkdtemp(prefix="auth_server_")
    paths = make_certificate(folder)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(paths["cert.pem"], paths["key.pem"])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=control, args=(listener,), daemon=True).start()
    print("READY port=%d control=%d" % (server.server_address[1], listener.getsockname()[1]), flush=True)
    sys.stdin.read()
    for p in paths.values():
        os.unlink(p)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
