#!/usr/bin/python3
"""The test lobby: one client link at a time on 127.0.0.1, the hello, the login proof and the
session keys, then encrypted frames; requests are answered in received order.

Prints "READY port=N control=M" and ends when standard input closes. The control port takes
JSON lines and answers each with one JSON line:
  {"cmd": "login", "secret": HEX48, "identity": 0|1, "value": N, "version": 210,
   "proof": "right"|"wrong", "refuse": CODE|null}    how the next handshake goes; a client
      proof that does not hold is refused with code 99
  {"cmd": "answers", "list": [{"code": 0}, {"code": 200, "late": 0}, {"code": 17}, ...]}
      the answers of the next requests, in order (code 0 with an empty result list when the
      list runs out); "late" sends push 20 with the late code right after the 200 answer;
      {"code": 0, "results": HEX, "count": N} answers N results whose typed bytes are HEX
      ("total": T gives the whole list's size, else N);
      {"silent": true} answers nothing; {"code": C, "delay": SECONDS} answers that much later,
      and the scripted answers after it wait for it (the order stays the requests')
  {"cmd": "push", "transaction": N, "code": C}         a push 20 now
  {"cmd": "push_bytes", "hex": HEX}                     a push of these typed bytes now (its type first)
  {"cmd": "answer", "transaction": N, "code": C}       an answer now (to no request)
  {"cmd": "fault", "kind": K}   the next frame sent carries it: bad_mac, repeat_counter,
      unaligned, unknown_type, huge_length, close_mid_frame, wrong_tag
  {"cmd": "bytewise", "on": true}                       frames go out one byte at a time
  {"cmd": "arrived"}            -> {"requests": [HEX, ...]} the request payloads received
  {"cmd": "inventory", "owner": [ID, TYPE], "items": [[ID, QUANTITY], ...],
   "currencies": [[CURRENCY, BALANCE], ...], "fail_pages": [[PAGE, CODE], ...], "prices": {ITEM: [CURRENCY, AMOUNT]}}
      the marketplace's inventory; each listed page fails once with its code
  {"cmd": "kept"}               -> {"sessions": [[ID_HEX, KEY, SECOND], ...], "items": [...]}
  {"cmd": "session_records"}    -> {"sessions": [[ID_HEX, HOST_HEX, KEY, SECOND, THIRD, FIELDS_HEX], ...]}
      the registered sessions whole; {"cmd": "add_session_records", "sessions": [...]} keeps
      records of that form (another lobby's, so that a search here finds them)
  {"cmd": "documents", "set": {NAME: {"major": M, "minor": N, "text": JSON}, ...}}
      the publisher documents kept (replacing those of the same names)
  {"cmd": "title_files", "set": {NAME: {"text": T} | {"size": N, "first": B} | null, ...}}
      the title files kept (null removes one); once any is set, storage reads by name (10: task
      21) answer from them: the text, or N bytes (the first B, the rest 0x5A), else error 1000;
      the user's own file reads (10: task 16) then answer error 1000 too (a new player has none)
  {"cmd": "user_files"}  -> {"files": {NAME: HEX, ...}} the user's own records kept; from the first
      such command on, batch writes (10: task 24) keep their records (a "user_file" event each) and
      batch reads (10: task 16) answer the kept ones of the names asked, error 1000 when none is kept
  {"cmd": "publisher_files", "set": {NAME: {"id": N, "size": S, "url": URL, "category": C}, ...}}
      the publisher files kept; once any is set, publisher listings by name (50: task 3) and
      file descriptions by id (50: task 10) answer from them, an unknown id with error 1000
  {"cmd": "commerce_reply", "json": TEXT}   the reply text of the next JSON actions
  {"cmd": "leaderboard", "board": ID, "rows": [{"id": N, "rank": R, "name": T, "rating": V,
   "values": [V0, ...]}, ...]}   the rows kept for that leaderboard id (replacing them); reads
      of a kept board (4: by rank 4, by players 13) answer from them, the board's size as total
  {"cmd": "push_cases"}         -> {"names": [...]} every push of lobby_pushes.py's table, sent
      now in table order
Without a scripted answer, the marketplace (80: balances 130, purchases 118 (a "purchase" event; the lines' items are then held, each
"prices" entry {ITEM: [CURRENCY, AMOUNT]} paid, and the answer carries the balances and the bought items), crushes 199 (a "crush"
event; the quantities fall), expired-item acknowledgements 50 (an "acknowledge" event; the items go), the expiry notice 49
(an "expiry_notice" event), item updates 163 (an
"item_update" event with the item, its data in hex and its version), consumption 146, inventory pages
165, the first page 1), matchmaking (138: sessions registered 1, updated 2, removed 3, searched 5 and 16),
commerce (139: earned loot codes 3, each kept as a "loot_codes" event; JSON actions 4, each answered by a push 57 carrying its reply: the scripted text,
else {"Action": the action's own, "Echo": true}) and the publisher documents (95: task 1, the
kept document of the name, else error 9501) answer from what they keep; each search is recorded as
a "search" event with its query id (a session's own fields, the blob after its registered
values, follow its three values inline), each action as an "action" event with its text.
The data records (67): task 6 is answered, then push 45 carries the disabled ids ("disabled_records":
{"ids": [...]}); each record of task 5 is kept as a "data_record" event with its id and bytes (hex);
after {"cmd": "record_ids", "first": N} each blob record is answered with a file id, N and up.
The account linking (36) answers from its kept link ({"cmd": "account_link", "password": P, "friends": N,
"refuse": CODE|null} sets it; unlinked at start): task 1 links when the password is P (else error 3601;
"refuse" answers that code instead), recorded as a "link" event with the user name and whether the
password held (never the password itself); task 3 unlinks ("unlink"); task 7 answers the linked
account, or none; task 8 answers the page of the N numbered friends at the asked offset ("friends"
event with the offset), with N as the total.
Raw requests (service 18) get a raw answer: the transaction id and the payload after the ids.
"""
import hashlib
import json
import os
import selectors
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lobby_pushes  # noqa: E402
import qvcrypto  # noqa: E402
import qvtyped  # noqa: E402

LABELS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "online",
                           "lobby_labels.txt")


def read_labels():
    labels = {}
    with open(LABELS_FILE) as f:
        for line in f:
            if line.startswith("#") or " " not in line:
                continue
            key, value = line.rstrip("\n").split(" ", 1)
            labels[key] = value
    return labels


LABELS = read_labels()
VERSION = int(LABELS["version"])
UCHAR8, UINT16, INT32, UINT32, INT64, UINT64 = 3, 6, 7, 8, 9, 10
MARKER = 0xAB


class Link:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock
        self.inbox = b""
        self.state = "hello"
        self.hello = None
        self.send_counter = 1
        self.recv_counter = 1
        self.keys = None

    def send_raw(self, data):
        # A client that went away mid-answer is dropped when its socket reads as closed; the
        # lobby goes on for the next one.
        try:
            if self.server.bytewise:
                for i in range(len(data)):
                    self.sock.sendall(data[i:i + 1])
            else:
                self.sock.sendall(data)
        except OSError:
            pass

    def frame(self, kind, body):
        return struct.pack("<IBB", len(body) + 2, MARKER, kind) + body

    def on_bytes(self, data):
        self.inbox += data
        while True:
            if self.state == "hello":
                if len(self.inbox) < 28:
                    return
                self.hello, self.inbox = self.inbox[:28], self.inbox[28:]
                self.send_hello()
                continue
            if len(self.inbox) < 4:
                return
            length = struct.unpack_from("<I", self.inbox)[0]
            if len(self.inbox) < 4 + length:
                return
            frame, self.inbox = self.inbox[:4 + length], self.inbox[4 + length:]
            if length == 0:
                continue
            if self.state == "login":
                self.on_login(frame)
            elif self.state == "secured":
                self.on_encrypted(frame)

    def send_hello(self):
        login = self.server.login
        self.login_value = login.get("value", 1234)
        self.server_nonce = os.urandom(8)
        body = struct.pack("<IQ", login.get("version", VERSION), self.login_value) + self.server_nonce
        self.hello_frame = self.frame(129, body)
        self.send_raw(self.hello_frame)
        self.state = "login"

    def on_login(self, frame):
        blob, client_proof = frame[6:-8], frame[-8:]
        max_frame = struct.unpack_from("<I", self.hello, 16)[0]
        t = struct.pack("<III", VERSION, VERSION, max_frame) + self.hello[20:28]
        t += struct.pack("<IBBIQ", len(self.hello_frame) - 4, MARKER, 129, VERSION, self.login_value) + self.server_nonce
        t += struct.pack("<IBB", len(blob) + 10, MARKER, 130) + blob
        h = hashlib.sha1(t).digest()
        login = self.server.login
        secret = bytes.fromhex(login.get("secret", "00" * 24))
        k = secret
        if login.get("identity", 0):
            k = qvcrypto.derive_key(secret, bytes.fromhex(LABELS["label_block"]), 24)
        master = qvcrypto.hmac_digest("sha1", h, k, 20)
        c = qvcrypto.derive_key(master, LABELS["proof_label"].encode(), 16)
        d = qvcrypto.derive_key(master, LABELS["key_label"].encode(), 72)
        self.server.record("login", {"blob": blob.hex(), "proof_ok": client_proof == c[:8]})
        refuse = login.get("refuse")
        if refuse is None and client_proof != c[:8]:
            refuse = 99  # the client's proof does not hold
        if refuse is not None:
            self.send_raw(self.frame(132, struct.pack("<I", refuse)))
            self.state = "closed"
            return
        proof = c[8:16] if login.get("proof", "right") == "right" else bytes(8)
        # The client's send keys are this end's receive keys and the other way round.
        self.keys = {"recv_mac": d[0:20], "send_mac": d[20:40], "recv_aes": d[40:56], "send_aes": d[56:72]}
        self.send_raw(self.frame(131, proof))
        self.state = "secured"

    def on_encrypted(self, frame):
        if frame[5] != 133:
            return
        counter = struct.unpack_from("<I", frame, 6)[0]
        iv, cipher, mac = frame[10:26], frame[26:-8], frame[-8:]
        if qvcrypto.hmac_digest("sha1", self.keys["recv_mac"], frame[:-8], 8) != mac or counter != self.recv_counter:
            self.server.record("bad_frame", {})
            return
        self.recv_counter += 1
        plain = qvcrypto.cbc_decrypt("aes", self.keys["recv_aes"], iv, cipher)
        size, kind = struct.unpack_from("<IB", plain)
        payload = plain[5:5 + size]
        self.server.requests.append(payload.hex())
        self.answer(payload)

    def answer(self, payload):
        server = self.server
        server.transaction += 1
        transaction = server.transaction
        if payload[:1] == b"\x12":
            self.send_message(5, struct.pack("<Q", transaction) + payload[2:])
            return
        if not server.answers:
            kept = server.kept_answer(payload)
            if kept is not None:
                code = kept[2] if len(kept) > 2 else 0
                self.send_answer(transaction, code, kept[0], kept[1], kept[3] if len(kept) > 3 else None)
                for push in server.pushes_after:
                    self.send_message(2, push)
                server.pushes_after = []
                return
        script = server.answers.pop(0) if server.answers else {"code": 0}
        if script.get("silent"):
            return
        if script.get("delay") or server.held:
            due = max([time.monotonic() + script.get("delay", 0)] + [h[0] for h in server.held])
            server.held.append((due, self, transaction, script))
            return
        self.finish_answer(transaction, script)

    def finish_answer(self, transaction, script):
        self.send_answer(transaction, script["code"], script.get("count", 0), bytes.fromhex(script.get("results", "")),
                         script.get("total"))
        if "late" in script:
            self.send_push(transaction, script["late"])

    def send_answer(self, transaction, code, count=0, results=b"", total=None):
        w = qvtyped.Writer()
        w.value(UINT64, transaction)
        if self.server.take_fault("wrong_tag"):
            w.value(INT32, code)
        else:
            w.value(UINT32, code)
        if code == 0:
            w.value(UCHAR8, 0)
            w.value(UINT32, count)
            if count:
                w.value(UINT32, count if total is None else total)
        self.send_message(1, w.bytes() + (results if code == 0 and count else b""))

    def send_push(self, transaction, code):
        w = qvtyped.Writer()
        w.value(UINT32, 20)
        w.value(UINT64, transaction)
        w.value(UINT32, code)
        if code == 0:
            w.value(UINT32, 0)
        self.send_message(2, w.bytes())

    def send_message(self, kind, payload):
        server = self.server
        padded = (len(payload) + 20) & ~15
        plain = struct.pack("<IB", len(payload), kind) + payload
        plain += bytes(padded - len(plain))
        iv = os.urandom(16)
        counter = self.send_counter
        if server.take_fault("repeat_counter"):
            counter -= 1
        else:
            self.send_counter += 1
        cipher = qvcrypto.cbc_encrypt("aes", self.keys["send_aes"], iv, plain)
        if server.take_fault("unaligned"):
            cipher += b"\x00"
        length = 30 + len(cipher)
        kind_byte = 140 if server.take_fault("unknown_type") else 133
        head = struct.pack("<IBBI", length, MARKER, kind_byte, counter) + iv + cipher
        mac = qvcrypto.hmac_digest("sha1", self.keys["send_mac"], head, 8)
        if server.take_fault("bad_mac"):
            mac = bytes([mac[0] ^ 1]) + mac[1:]
        frame = head + mac
        if server.take_fault("huge_length"):
            frame = struct.pack("<I", 0xFFFFFF) + frame[4:]
        if server.take_fault("close_mid_frame"):
            self.send_raw(frame[:len(frame) // 2])
            server.forget(self.sock)
            self.sock.close()
            server.link = None
            return
        self.send_raw(frame)


class Server:
    def __init__(self):
        self.selector = selectors.DefaultSelector()
        self.lobby = socket.socket()
        self.lobby.bind(("127.0.0.1", 0))
        self.lobby.listen(4)
        self.control = socket.socket()
        self.control.bind(("127.0.0.1", 0))
        self.control.listen(4)
        self.selector.register(self.lobby, selectors.EVENT_READ, "lobby")
        self.selector.register(self.control, selectors.EVENT_READ, "control")
        self.selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
        self.link = None
        self.login = {}
        self.answers = []
        self.faults = []
        self.requests = []
        self.events = []
        self.transaction = 0
        self.bytewise = False
        self.inventory = {"owner": [77, "steam"], "items": [], "currencies": []}
        self.sessions = {}
        self.next_session = 1
        self.documents = {}
        self.title_files = None
        self.user_files = None  # name -> bytes of the signed-in user's own records, once kept
        self.publisher_files = None
        self.commerce_reply = None
        self.pushes_after = []
        self.held = []  # (due, link, transaction, script) of delayed answers, in order
        self.disabled_records = []
        self.next_record_id = None  # the file id the next blob record is answered with
        self.boards = {}  # leaderboard id -> rows, by rank
        self.account_link = {"password": None, "friends": 0, "refuse": None, "linked": False}

    def kept_answer(self, payload):
        """(result count, result bytes) of a request the kept services answer, else None."""
        service = payload[0] if payload else None
        if service == 10 and self.user_files is not None:
            try:
                r = qvtyped.Reader(payload[1:])
                kept = self.user_file(r.value(UCHAR8), r)
            except qvtyped.TypedError as e:
                self.record("bad_request", {"service": service, "error": str(e)})
                return None
            if kept is not None:
                return kept
        if service == 10 and self.title_files is not None:
            try:
                r = qvtyped.Reader(payload[1:])
                return self.title_file(r.value(UCHAR8), r)
            except qvtyped.TypedError:
                return None
        if service == 50 and self.publisher_files is not None:
            try:
                r = qvtyped.Reader(payload[1:])
                return self.publisher_file(r.value(UCHAR8), r)
            except qvtyped.TypedError as e:
                self.record("bad_request", {"service": service, "error": str(e)})
                return None
        if service == 67:
            try:
                r = qvtyped.Reader(payload[1:])
                return self.data_records(r.value(UCHAR8), r)
            except qvtyped.TypedError as e:
                self.record("bad_request", {"service": service, "error": str(e)})
                return None
        if service == 36:
            try:
                r = qvtyped.Reader(payload[1:])
                return self.account_linking(r.value(UCHAR8), r)
            except qvtyped.TypedError as e:
                self.record("bad_request", {"service": service, "error": str(e)})
                return None
        if service == 4 and self.boards:
            try:
                r = qvtyped.Reader(payload[1:])
                return self.leaderboard_read(r.value(UCHAR8), r)
            except qvtyped.TypedError as e:
                self.record("bad_request", {"service": service, "error": str(e)})
                return None
        if service not in (80, 95, 138, 139):
            return None
        try:
            r = qvtyped.Reader(payload[1:])
            task = r.value(UCHAR8)
            if service == 80:
                return self.marketplace(task, r)
            if service == 95:
                return self.publisher_document(task, r)
            if service == 139:
                return self.commerce(task, r)
            return self.matchmaking(task, r)
        except qvtyped.TypedError as e:
            self.record("bad_request", {"service": service, "error": str(e)})
            return None

    def account_linking(self, task, r):
        link = self.account_link
        if task == 1:
            user = r.string().decode("latin-1")
            held = link["password"] is not None and r.string().decode("latin-1") == link["password"]
            self.record("link", {"user": user, "password_held": held})
            if link["refuse"] or not held:
                return 0, b"", link["refuse"] or 3601
            link["linked"] = True
            return 1, self.linked_account()
        if task == 3:
            link["linked"] = False
            self.record("unlink", {})
            return 0, b""
        if task == 7:
            return (1, self.linked_account()) if link["linked"] else (0, b"")
        if task == 8:
            r.value(qvtyped.BOOL)
            offset = r.value(UINT32)
            most = r.value(UINT32)
            self.record("friends", {"offset": offset})
            w = qvtyped.Writer()
            ids = range(offset, min(link["friends"], offset + most))
            for i in ids:
                w.value(UINT64, i + 1)
                w.string(b"Friend %d" % i)
                w.value(UINT64, 0x1100000000 + i)
                w.string(b"Linked %d" % i)
                w.blob(b"")
            return len(ids), w.bytes(), 0, link["friends"] if ids else None
        return None

    def linked_account(self):
        w = qvtyped.Writer()
        w.value(UINT64, 0x77)
        w.string(b"Linked Account")
        return w.bytes()

    def data_records(self, task, r):
        if task == 6:
            w = qvtyped.Writer()
            w.value(UINT32, 45)
            w.value(UINT32, len(self.disabled_records))
            for i in self.disabled_records:
                w.value(UINT32, i)
            self.pushes_after.append(w.bytes())
            return 0, b""
        if task == 5:
            w = qvtyped.Writer()
            files = 0
            for _ in range(r.value(UINT32)):
                record_id = r.value(UINT32)
                fields = {"id": record_id}
                if r.value(qvtyped.BOOL):
                    data = r.blob()
                    if self.next_record_id is not None:
                        fields["file"] = self.next_record_id
                        w.value(UINT64, self.next_record_id)
                        self.next_record_id += 1
                        files += 1
                else:
                    data = r.string()
                fields["hex"] = data.hex()
                self.record("data_record", fields)
            return files, w.bytes()
        return None

    def leaderboard_read(self, task, r):
        """(count, rows, code, total) of a read of a kept board, else None."""
        if task not in (4, 13):
            return None
        board = r.value(UINT32)
        rows = self.boards.get(board)
        if rows is None:
            return None
        if task == 4:
            first = r.value(UINT64)
            wanted = r.value(UINT32)
            chosen = [row for row in rows if row.get("rank", 0) >= first][:wanted]
        else:
            ids = {r.value(UINT64) for _ in range(r.value(UINT32))}
            chosen = [row for row in rows if row["id"] in ids]
        w = qvtyped.Writer()
        for row in chosen:
            w.value(UINT64, row["id"])
            w.value(INT64, row.get("rating", 0))
            w.value(UINT64, row.get("rank", 0))
            w.string(row.get("name", ""))
            w.value(UINT32, 0)
            values = (list(row.get("values", [])) + [0] * 10)[:10]
            for v in values:
                w.value(INT32, v)
        return len(chosen), w.bytes(), 0, len(rows)

    def marketplace(self, task, r):
        w = qvtyped.Writer()
        inv = self.inventory
        if task == 130:
            maximum = r.value(UINT32)
            shown = inv["currencies"][:maximum]
            for currency, balance in shown:
                w.value(UCHAR8, currency)
                w.value(UINT32, balance)
            return len(shown), w.bytes()
        r.string()
        if task == 118:
            r.string()
            r.value(UINT64)
            r.string()
            lines = [[r.value(UINT32) for _ in range(3)] for _ in range(r.value(UINT32))]
            self.record("purchase", {"lines": lines})
            return 1, self.purchase_reply(lines)
        if task == 199:
            r.string()
            lines = []
            for _ in range(r.value(UINT32)):
                lines.append([r.value(UINT32), r.value(UINT32), r.value(6)])
            self.record("crush", {"lines": [line[:2] for line in lines]})
            for item, quantity, _ in lines:
                for entry in inv["items"]:
                    if entry[0] == item:
                        entry[1] = max(0, entry[1] - quantity)
            return 0, b""
        if task == 50:
            ids = [r.value(UINT32) for _ in range(r.value(UINT32))]
            self.record("acknowledge", {"ids": ids})
            inv["items"] = [e for e in inv["items"] if e[0] not in ids]
            return 0, b""
        if task == 49:
            self.record("expiry_notice", {})
            return 0, b""
        if task == 163:
            r.value(UINT64)
            r.string()
            item = r.value(UINT32)
            data = r.blob()
            self.record("item_update", {"item": item, "data": data.hex(), "version": r.value(6)})
            return 0, b""
        if task == 146:
            ids = [r.value(UINT32) for _ in range(r.value(UINT32))]
            quantities = [r.value(UINT32) for _ in range(r.value(UINT32))]
            for item, used in zip(ids, quantities):
                for entry in inv["items"]:
                    if entry[0] == item:
                        entry[1] = max(0, entry[1] - used)
            inv["items"] = [e for e in inv["items"] if e[1] > 0]
            return 0, b""
        if task == 165:
            index, size = r.value(UINT32), r.value(UINT32)
            failing = inv.setdefault("fail_pages", [])
            for entry in failing:
                if entry[0] == index:
                    failing.remove(entry)
                    return 0, b"", entry[1]
            # The first page is 1.
            page = inv["items"][(index - 1) * size:index * size] if index >= 1 else []
            for item, quantity in page:
                w.value(UINT64, inv["owner"][0])
                w.string(inv["owner"][1])
                for v in (item, quantity, 0):
                    w.value(UINT32, v)
                w.blob(b"")
                # "None" as the values themselves: the readers take no unset marker.
                w.out += bytes([UINT32]) + struct.pack("<I", 0xFFFFFFFF)
                w.out += bytes([9]) + struct.pack("<q", 0x7FFFFFFFFFFFFFFF)
                w.value(6, 0)
                w.out += bytes([UINT32]) + struct.pack("<I", 0xFFFFFFFF)
            return len(page), w.bytes()
        return None

    def purchase_reply(self, lines):
        """The purchase result: the balances after paying the kept prices and the bought items
        with their new quantities."""
        inv = self.inventory
        prices = inv.get("prices", {})
        bought = []
        for item, quantity, _ in lines:
            price = prices.get(str(item))
            if price:
                for balance in inv["currencies"]:
                    if balance[0] == price[0]:
                        balance[1] = max(0, balance[1] - price[1] * quantity)
            entry = next((e for e in inv["items"] if e[0] == item), None)
            if entry is None:
                entry = [item, 0]
                inv["items"].append(entry)
            entry[1] += quantity
            bought.append(entry)
        w = qvtyped.Writer()
        w.string("")
        w.value(UINT64, inv["owner"][0])
        w.string(inv["owner"][1])
        w.value(UINT32, len(inv["currencies"]))
        for currency, balance in inv["currencies"]:
            w.value(UCHAR8, currency)
            w.value(UINT32, balance)
        w.value(UINT32, len(bought))
        for item, quantity in bought:
            for v in (item, quantity, 0):
                w.value(UINT32, v)
            w.blob(b"")
            w.out += bytes([UINT32]) + struct.pack("<I", 0xFFFFFFFF)
            w.out += bytes([9]) + struct.pack("<q", 0x7FFFFFFFFFFFFFFF)
            w.value(6, 1)
            w.out += bytes([UINT32]) + struct.pack("<I", 0xFFFFFFFF)
            w.value(UCHAR8, 0)
        for _ in range(3):  # value pairs, the set's pair records, the result's pair records
            w.value(UINT32, 0)
        return w.bytes()

    def publisher_document(self, task, r):
        if task != 1:
            return None
        r.string()
        name = r.string().decode("latin-1")
        doc = self.documents.get(name)
        if doc is None:
            return 0, b"", 9501
        w = qvtyped.Writer()
        w.value(6, doc.get("major", 0))
        w.value(6, doc.get("minor", 0))
        w.string(name)
        w.string(doc.get("text", "{}"))
        return 1, w.bytes()

    def publisher_file(self, task, r):
        """A listing by name (task 3) or a description by id (task 10) of the kept files."""
        if task == 3:
            category = r.value(UINT32)
            maximum = r.value(UINT16)
            r.value(UINT16)
            r.value(UINT16)
            name = r.string().decode("latin-1")
            found = [(n, f) for n, f in sorted(self.publisher_files.items())
                     if n == name and f.get("category", category) == category][:maximum]
        elif task == 10:
            wanted = r.value(UINT64)
            found = [(n, f) for n, f in sorted(self.publisher_files.items()) if f.get("id") == wanted]
            if not found:
                return 0, b"", 1000
        else:
            return None
        w = qvtyped.Writer()
        for name, f in found:
            w.value(UINT64, f.get("id", 0))
            w.value(UINT32, 1)
            w.value(UINT32, 1)
            w.value(UINT32, f.get("size", 0))
            w.value(UINT64, 0)
            w.string("publisher")
            w.value(UINT16, 0)
            w.string(name)
            w.string(f.get("url", ""))
            w.value(UINT16, f.get("category", 0))
            w.blob(b"")
            w.value(UINT32, 0)
            w.array(UINT64, [])
            w.value(UINT32, 0)
            w.value(UINT64, 0)
        return len(found), w.bytes()

    def user_file(self, task, r):
        """The user's own records: batch reads (16) answer the kept ones, batch writes (24) keep them."""
        if task == 16:
            r.string()
            owners = [(r.value(UINT64), r.string()) for _ in range(r.value(UINT32))]
            names = [r.string().decode("latin-1") for _ in range(r.value(UINT32))]
            held = [(owner, name) for owner, name in zip(owners, names) if name in self.user_files]
            if not held:
                return 0, b"", 1000
            w = qvtyped.Writer()
            for (owner, owner_type), name in held:
                w.value(UINT64, owner)
                w.string(owner_type)
                w.string(name)
                w.value(UINT32, 0)
                w.blob(self.user_files[name])
            return len(held), w.bytes()
        if task != 24:
            return None
        r.string()
        owner, owner_type = r.value(UINT64), r.string()
        w = qvtyped.Writer()
        count = r.value(UINT32)
        for _ in range(count):
            name = r.string()
            data = r.blob()
            r.value(UINT32)
            r.value(qvtyped.BOOL)
            self.user_files[name.decode("latin-1")] = data
            self.record("user_file", {"name": name.decode("latin-1"), "size": len(data)})
            # A receipt without data: nothing goes on to the leaderboards.
            for v in (1, 2, 3):
                w.value(UINT32, v)
            w.value(qvtyped.BOOL, True)
            w.value(UINT64, owner)
            w.string(owner_type)
            w.string(name)
            w.blob(b"")
        return count, w.bytes()

    def title_file(self, task, r):
        if task == 16:
            return 0, b"", 1000
        if task != 21:
            return None
        r.string()
        name = r.string().decode("latin-1")
        f = self.title_files.get(name)
        if f is None:
            return 0, b"", 1000
        if "text" in f:
            data = f["text"].encode("latin-1")
        else:
            first = bytes(f.get("first", []))
            data = first + b"\x5a" * (f.get("size", 0) - len(first))
        w = qvtyped.Writer()
        w.blob(data)
        return 1, w.bytes()

    def commerce(self, task, r):
        if task == 3:
            r.string()
            codes = []
            for _ in range(r.value(6)):
                r.value(UINT64)
                r.string()
                codes.append(r.value(UINT64))
            self.record("loot_codes", {"codes": codes, "session": r.blob().hex()})
            return 0, b""
        if task != 4:
            return None
        context = r.string()
        for _ in range(r.value(6)):
            if r.value(INT32) != 1:
                continue
            text = r.string().decode("latin-1")
            self.record("action", {"text": text})
            reply = self.commerce_reply
            if reply is None:
                try:
                    action = json.loads(text).get("Action")
                except (ValueError, AttributeError):
                    action = None
                reply = json.dumps({"Action": action, "Echo": True})
            w = qvtyped.Writer()
            w.value(UINT32, 57)
            w.value(UCHAR8, 1)
            w.value(UINT64, self.inventory["owner"][0])
            w.string(self.inventory["owner"][1])
            w.string(context)
            w.value(INT32, 1)
            w.value(UINT32, 1)
            w.value(INT32, 1)
            w.string(reply)
            self.pushes_after.append(w.bytes())
        return 0, b""

    def matchmaking(self, task, r):
        w = qvtyped.Writer()
        r.string()
        if task == 1:
            host, key, second = r.blob(), r.value(UINT32), r.value(UINT32)
            session = struct.pack("<Q", self.next_session)
            self.next_session += 1
            self.sessions[session] = [host, key, second, len(self.sessions)]
            # The game's own fields: one blob of typed values, answered inline by a search.
            self.sessions[session].append(r.blob() if r.next_is(qvtyped.BLOB) else b"")
            w.blob(session)
            return 1, w.bytes()
        if task in (2, 3):
            session = r.blob()
            if task == 3:
                self.sessions.pop(session, None)
            elif session in self.sessions:
                self.sessions[session][:3] = [r.blob(), r.value(UINT32), r.value(UINT32)]
                if r.next_is(qvtyped.BLOB):
                    self.sessions[session][4] = r.blob()
            return 0, b""
        if task in (5, 16):
            query = r.value(UINT32)
            if task == 16:
                r.value(UINT32)
            maximum = r.value(UINT32)
            self.record("search", {"query": query})
            found = sorted(self.sessions.items())[:maximum]
            results = b""
            for session, (host, key, second, third, fields) in found:
                w.blob(host)
                w.blob(session)
                for v in (key, second, third):
                    w.value(UINT32, v)
                results += w.bytes() + fields
                w = qvtyped.Writer()
            return len(found), results
        return None

    def record(self, kind, fields):
        fields["event"] = kind
        self.events.append(fields)

    def take_fault(self, kind):
        if kind in self.faults:
            self.faults.remove(kind)
            return True
        return False

    def command(self, line):
        request = json.loads(line)
        cmd = request.get("cmd")
        if cmd == "login":
            self.login = request
        elif cmd == "answers":
            self.answers.extend(request["list"])
        elif cmd == "fault":
            self.faults.append(request["kind"])
        elif cmd == "bytewise":
            self.bytewise = bool(request.get("on"))
        elif cmd == "push" and self.link and self.link.keys:
            self.link.send_push(request["transaction"], request["code"])
        elif cmd == "push_bytes" and self.link and self.link.keys:
            try:
                self.link.send_message(2, bytes.fromhex(request["hex"]))
            except (ValueError, KeyError, TypeError):
                return {"ok": False}
        elif cmd == "answer" and self.link and self.link.keys:
            self.link.send_answer(request["transaction"], request["code"])
        elif cmd == "inventory":
            self.inventory = {"owner": request.get("owner", [77, "steam"]),
                              "items": [list(e) for e in request.get("items", [])],
                              "currencies": [list(e) for e in request.get("currencies", [])],
                              "fail_pages": [list(e) for e in request.get("fail_pages", [])],
                              "prices": dict(request.get("prices", {}))}
        elif cmd == "user_files":
            if self.user_files is None:
                self.user_files = {}
            return {"files": {name: data.hex() for name, data in self.user_files.items()}}
        elif cmd == "title_files":
            if self.title_files is None:
                self.title_files = {}
            for name, f in request.get("set", {}).items():
                if f is None:
                    self.title_files.pop(name, None)
                else:
                    self.title_files[name] = f
        elif cmd == "publisher_files":
            if self.publisher_files is None:
                self.publisher_files = {}
            self.publisher_files.update(request.get("set", {}))
        elif cmd == "documents":
            self.documents.update(request.get("set", {}))
        elif cmd == "push_cases" and self.link and self.link.keys:
            names = []
            for name, payload in lobby_pushes.payloads():
                self.link.send_message(2, payload)
                names.append(name)
            return {"names": names}
        elif cmd == "leaderboard":
            self.boards[int(request["board"])] = sorted(request.get("rows", []), key=lambda row: row.get("rank", 0))
        elif cmd == "record_ids":
            self.next_record_id = int(request["first"])
        elif cmd == "disabled_records":
            self.disabled_records = [int(i) for i in request.get("ids", [])]
        elif cmd == "account_link":
            self.account_link.update({k: request.get(k) for k in ("password", "friends", "refuse") if k in request})
            self.account_link["friends"] = int(self.account_link["friends"] or 0)
        elif cmd == "commerce_reply":
            self.commerce_reply = request.get("json")
        elif cmd == "kept":
            return {"sessions": [[k.hex(), v[1], v[2]] for k, v in sorted(self.sessions.items())],
                    "items": self.inventory["items"]}
        elif cmd == "session_records":
            return {"sessions": [[k.hex(), v[0].hex(), v[1], v[2], v[3], v[4].hex()]
                                 for k, v in sorted(self.sessions.items())]}
        elif cmd == "add_session_records":
            for k, host, key, second, third, fields in request.get("sessions", []):
                self.sessions[bytes.fromhex(k)] = [bytes.fromhex(host), key, second, third, bytes.fromhex(fields)]
                # Ids registered here later stay apart from the added ones.
                if len(bytes.fromhex(k)) == 8:
                    self.next_session = max(self.next_session, struct.unpack("<Q", bytes.fromhex(k))[0] + 1)
        elif cmd == "arrived":
            return {"requests": self.requests, "events": self.events}
        else:
            return {"ok": False}
        return {"ok": True}

    def forget(self, sock):
        """Stops watching a link's socket; one closed while sending (from a command) is
        forgotten there, before its descriptor can come back with the next link."""
        try:
            self.selector.unregister(sock)
        except (KeyError, ValueError):
            # Not watched any more (a closed socket that is no longer registered has no
            # descriptor to look up).
            pass

    def run(self):
        print("READY port=%d control=%d" % (self.lobby.getsockname()[1], self.control.getsockname()[1]), flush=True)
        buffers = {}
        while True:
            timeout = max(0.0, self.held[0][0] - time.monotonic()) if self.held else None
            for key, _ in self.selector.select(timeout):
                what = key.data
                if what == "stdin":
                    if not os.read(sys.stdin.fileno(), 4096):
                        return
                elif what == "lobby":
                    sock, _ = self.lobby.accept()
                    if self.link:
                        self.selector.unregister(self.link.sock)
                        self.link.sock.close()
                    self.link = Link(self, sock)
                    self.selector.register(sock, selectors.EVENT_READ, "link")
                elif what == "control":
                    sock, _ = self.control.accept()
                    buffers[sock] = b""
                    self.selector.register(sock, selectors.EVENT_READ, "command")
                elif what == "link":
                    data = b""
                    try:
                        data = key.fileobj.recv(65536)
                    except OSError:
                        pass
                    if not data or not self.link or self.link.sock is not key.fileobj:
                        self.selector.unregister(key.fileobj)
                        key.fileobj.close()
                        if self.link and self.link.sock is key.fileobj:
                            self.link = None
                        continue
                    link = self.link
                    link.on_bytes(data)
                    if self.link is None:
                        self.forget(key.fileobj)
                elif what == "command":
                    data = key.fileobj.recv(65536)
                    if not data:
                        self.selector.unregister(key.fileobj)
                        key.fileobj.close()
                        continue
                    buffers[key.fileobj] += data
                    while b"\n" in buffers[key.fileobj]:
                        line, buffers[key.fileobj] = buffers[key.fileobj].split(b"\n", 1)
                        key.fileobj.sendall((json.dumps(self.command(line)) + "\n").encode())
            while self.held and self.held[0][0] <= time.monotonic():
                _, link, transaction, script = self.held.pop(0)
                if link is self.link and link.keys:
                    link.finish_answer(transaction, script)


if __name__ == "__main__":
    Server().run()
