#!/usr/bin/python3
"""The test identity server: the Tandem and Sorrel web services over HTTPS on 127.0.0.1.

Prints "READY port=N control=M" and ends when standard input closes. The certificate is signed by
a certificate authority made at start; its file's path comes from the control port. Base URLs:
https://127.0.0.1:N/tandem/v1.0/ and https://127.0.0.1:N/sorrel/v1.0/.
  POST tandem tokens/lsg/?client=C        a 128-byte ticket (Base64) for a Tandem token
  GET  tandem users/ID/?client=C          the identity's accounts (Bearer token required)
  PUT  tandem users/ID/Sorrel/X/tokens/   links Sorrel account X (Bearer token required)
  POST sorrel users/?client=C&fields=F    creates an account
  POST sorrel auth/?client=C&fields=F     logs in with e-mail (or none) and password
Errors are {"error": {"name", "msg", "code"}}, Sorrel's with "context" {"code", "field"}.
The control port takes JSON lines and answers each with one JSON line:
  {"cmd": "ca"}                      -> {"path": FILE}
  {"cmd": "answers", "list": [A, ...]}  the next requests' answers, in order, instead of the
      services': {"status": S} (a short body), {"status": S, "body": TEXT}, {"delay_ms": MS, ...}
  {"cmd": "accounts", "list": [{"provider", "accountID", ...}, ...]}  further accounts of the
      identity, listed after its own "steam" one
  {"cmd": "users", "list": [{"email", "password", "SorrelID", "userName"}, ...]}  Sorrel users
  {"cmd": "arrived"}                 -> {"requests": [{"method", "path", "headers", "body"}, ...]}
"""
import base64
import json
import os
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from storage_host import control_listener, make_certificates, wrap_tls  # noqa: E402

LOCK = threading.Lock()
STATE = {"answers": [], "arrived": [], "accounts": [], "users": [], "linked": [], "next_sorrel": 5000,
         "token": "tandem-token-1"}
TANDEM_ID = 9001
MAX_BODY = 1 << 20


def error(code, context=None):
    e = {"name": "error", "msg": "refused", "code": code}
    if context:
        e["context"] = context
    return {"error": e}


def identity():
    with LOCK:
        accounts = [{"provider": "steam", "accountID": 77, "secondaryAccountID": 0, "username": "Tester"}]
        accounts += STATE["accounts"] + STATE["linked"]
        return {"accessToken": STATE["token"], "TandemID": TANDEM_ID, "accounts": accounts}


def sorrel_reply(user):
    sid = user["SorrelID"]
    return {"SorrelID": sid, "userName": user.get("userName", "user%d" % sid),
            "tokens": {"accessToken": "sorrel-access-%d" % sid, "refreshToken": "sorrel-refresh-%d" % sid}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length < 0 or length > MAX_BODY:
            self.reply(400, error(1))
            return
        body = self.rfile.read(length).decode("utf-8", "replace")
        with LOCK:
            STATE["arrived"].append({"method": self.command, "path": self.path,
                                     "headers": [[k, v] for k, v in self.headers.items()], "body": body})
            scripted = STATE["answers"].pop(0) if STATE["answers"] else None
        if scripted is not None:
            time.sleep(scripted.get("delay_ms", 0) / 1000.0)
            if "status" in scripted:
                self.reply(scripted["status"], scripted.get("body", "status %d" % scripted["status"]))
                return
        try:
            request = json.loads(body) if body else {}
        except ValueError:
            self.reply(400, error(1))
            return
        status, answer = self.serve(self.path.split("?")[0], request)
        self.reply(status, answer)

    def authorised(self):
        with LOCK:
            return self.headers.get("Authorization", "") == "Bearer " + STATE["token"]

    def serve(self, path, request):
        parts = [p for p in path.split("/") if p]
        if parts[:2] == ["tandem", "v1.0"]:
            rest = parts[2:]
            if rest == ["tokens", "lsg"] and self.command == "POST":
                try:
                    ticket = base64.b64decode(request.get("ticket", ""), validate=True)
                    int(base64.b64decode(request.get("initialVectorSeed", ""), validate=True).decode())
                except (ValueError, UnicodeDecodeError):
                    return 400, error(240001)
                if len(ticket) != 128 or not isinstance(request.get("titleID"), int):
                    return 400, error(240001)
                return 200, identity()
            if len(rest) == 3 and rest[0] == "users" and self.command == "GET":
                if not self.authorised():
                    return 401, error(240100)
                if rest[1] != str(TANDEM_ID):
                    return 404, error(240404)
                reply = identity()
                del reply["accessToken"]
                return 200, reply
            if len(rest) == 5 and rest[0] == "users" and rest[2] == "Sorrel" and rest[4] == "tokens" \
                    and self.command == "PUT":
                if not self.authorised():
                    return 401, error(240100)
                if not request.get("accessToken", "").startswith("sorrel-access-"):
                    return 400, error(240002)
                with LOCK:
                    STATE["linked"].append({"provider": "Sorrel", "accountID": int(rest[3]),
                                            "secondaryAccountID": 0, "username": "linked"})
                    STATE["token"] = "tandem-token-2"
                return 200, identity()
            return 404, error(240404)
        if parts[:2] == ["sorrel", "v1.0"] and self.command == "POST":
            rest = parts[2:]
            if rest == ["auth"]:
                if request.get("grantType") != "password":
                    return 400, error(213000, {"code": 214000, "field": "grantType"})
                with LOCK:
                    for user in STATE["users"]:
                        if user["password"] == request.get("password") and \
                                ("email" not in request or user["email"] == request["email"]):
                            return 200, sorrel_reply(user)
                return 401, error(220000)
            if rest == ["users"]:
                for field in ("userName", "password", "email", "firstName", "lastName", "dateOfBirth", "country"):
                    if not isinstance(request.get(field), str) or not request[field]:
                        return 400, error(213000, {"code": 214000, "field": field})
                with LOCK:
                    STATE["next_sorrel"] += 1
                    user = {"email": request["email"], "password": request["password"],
                            "SorrelID": STATE["next_sorrel"], "userName": request["userName"]}
                    STATE["users"].append(user)
                return 200, sorrel_reply(user)
        return 404, error(1)

    do_GET = do_PUT = do_POST = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that goes mid-request is no fault of the server


def control_link(conn, ca_path):
    with conn, conn.makefile("rwb") as f:
        for line in f:
            try:
                request = json.loads(line)
                cmd = request.get("cmd")
            except (ValueError, AttributeError):
                request, cmd = {}, None
            with LOCK:
                if cmd == "ca":
                    out = {"path": ca_path}
                elif cmd == "answers":
                    STATE["answers"].extend(request.get("list", []))
                    out = {"ok": True}
                elif cmd == "accounts":
                    STATE["accounts"] = list(request.get("list", []))
                    out = {"ok": True}
                elif cmd == "users":
                    STATE["users"] = list(request.get("list", []))
                    out = {"ok": True}
                elif cmd == "arrived":
                    out = {"requests": list(STATE["arrived"])}
                else:
                    out = {"error": "unknown command"}
            f.write((json.dumps(out) + "\n").encode())
            f.flush()


def control(listener, ca_path):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=control_link, args=(conn, ca_path), daemon=True).start()


def main():
    folder = tempfile.mkdtemp(prefix="identity_server_")
    paths = make_certificates(folder)
    secure = Server(("127.0.0.1", 0), Handler)
    wrap_tls(secure, paths)
    listener = control_listener()
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    threading.Thread(target=control, args=(listener, paths["ca.pem"]), daemon=True).start()
    print("READY port=%d control=%d" % (secure.server_address[1], listener.getsockname()[1]), flush=True)
    sys.stdin.read()
    for p in paths.values():
        os.unlink(p)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
