#!/usr/bin/python3
"""The test storage host: HTTP and HTTPS on 127.0.0.1, files kept in memory.

Prints "READY port=N control=M tls=T" and ends when standard input closes. The HTTPS port's
certificate is signed by a certificate authority made at start; its file's path comes from the
control port. Requests:
  GET /files/NAME      the file, a "range: bytes=A-B" or "A-" header answered with 206
  PUT /files/NAME      stores the body (Content-Length or chunked)
  DELETE /files/NAME   removes it (404 when absent)
  COPY /files/NAME     copies it to the "Destination" header's path
  GET /status/CODE     answers that status with a short body
  GET /bytes/N         N bytes of a counting pattern
  GET /slow/MS         waits MS milliseconds, then answers 200 with 4 bytes
  GET /redirect/PATH   answers 302 to /PATH
  any method /echo     answers 200; the body is the request's body
The control port takes JSON lines and answers each with one JSON line:
  {"cmd": "ca"}        -> {"path": FILE} the certificate authority's PEM file
  {"cmd": "arrived"}   -> {"requests": [{"method", "path", "headers": [[NAME, VALUE], ...],
                          "body": LENGTH}, ...]} the requests received so far
  {"cmd": "clear"}     forgets them
"""
import datetime
import json
import os
import socket
import ssl
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

FILES = {}
ARRIVED = []
LOCK = threading.Lock()
MAX_BODY = 64 << 20


def make_certificates(folder):
    """A certificate authority and a server certificate for 127.0.0.1 signed by it."""
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "storage host test authority")])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    import ipaddress
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name).public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                           critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = {n: os.path.join(folder, n) for n in ("ca.pem", "cert.pem", "key.pem")}
    with open(paths["ca.pem"], "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths["cert.pem"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["key.pem"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


def wrap_tls(server, paths):
    """The server's socket under TLS with the certificate of make_certificates."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(paths["cert.pem"], paths["key.pem"])
    server.socket = context.wrap_socket(server.socket, server_side=True)


def control_listener():
    """The control port's listening socket on 127.0.0.1."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    return listener


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                if len(body) + size > MAX_BODY:
                    raise ValueError("body too large")
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length < 0 or length > MAX_BODY:
            raise ValueError("bad length")
        return self.rfile.read(length)

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        try:
            body = self.read_body()
        except ValueError:
            self.answer(400)
            return
        with LOCK:
            ARRIVED.append({"method": self.command, "path": self.path,
                            "headers": [[k, v] for k, v in self.headers.items()], "body": len(body)})
        parts = self.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind == "files":
            self.files(rest, body)
        elif kind == "status" and rest.isdigit():
            self.answer(int(rest), b"status " + rest.encode())
        elif kind == "bytes" and rest.isdigit() and int(rest) <= MAX_BODY:
            self.answer(200, bytes(i & 0xFF for i in range(int(rest))))
        elif kind == "slow" and rest.isdigit():
            time.sleep(int(rest) / 1000.0)
            self.answer(200, b"slow")
        elif kind == "redirect":
            self.answer(302, b"", [("Location", "/" + rest)])
        elif kind == "echo":
            self.answer(200, body)
        else:
            self.answer(404, b"no such thing")

    def files(self, name, body):
        if self.command == "PUT":
            with LOCK:
                FILES[name] = body
            self.answer(201)
            return
        with LOCK:
            data = FILES.get(name)
        if data is None:
            self.answer(404, b"no such file")
        elif self.command == "DELETE":
            with LOCK:
                FILES.pop(name, None)
            self.answer(204)
        elif self.command == "COPY":
            destination = self.headers.get("Destination", "")
            if not destination.startswith("/files/"):
                self.answer(400)
                return
            with LOCK:
                FILES[destination[len("/files/"):]] = data
            self.answer(201)
        else:
            wanted = self.headers.get("range", "")
            if wanted.startswith("bytes="):
                first, _, last = wanted[6:].partition("-")
                first = int(first or "0")
                last = int(last) if last else len(data) - 1
                last = min(last, len(data) - 1)
                if first > last:
                    self.answer(416)
                    return
                self.answer(206, data[first:last + 1],
                            [("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))])
            else:
                self.answer(200, data)

    do_GET = do_PUT = do_POST = do_DELETE = do_COPY = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that goes mid-request (an abort, a refused body) is no fault of the host


def control(listener, ca_path):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=control_link, args=(conn, ca_path), daemon=True).start()


def control_link(conn, ca_path):
    with conn, conn.makefile("rwb") as f:
        for line in f:
            try:
                cmd = json.loads(line).get("cmd")
            except (ValueError, AttributeError):
                cmd = None
            if cmd == "ca":
                out = {"path": ca_path}
            elif cmd == "arrived":
                with LOCK:
                    out = {"requests": list(ARRIVED)}
            elif cmd == "clear":
                with LOCK:
                    ARRIVED.clear()
                out = {"ok": True}
            else:
                out = {"error": "unknown command"}
            f.write((json.dumps(out) + "\n").encode())
            f.flush()


def main():
    folder = tempfile.mkdtemp(prefix="storage_host_")
    paths = make_certificates(folder)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    wrap_tls(secure, paths)
    listener = control_listener()
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=control, args=(listener, paths["ca.pem"]), daemon=True).start()
    print("READY port=%d control=%d tls=%d" % (plain.server_address[1], listener.getsockname()[1],
                                               secure.server_address[1]), flush=True)
    sys.stdin.read()
    for p in paths.values():
        os.unlink(p)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
