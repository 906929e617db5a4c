#!/usr/bin/python3
"""The test platform service: client links on 127.0.0.1, frames of a u32 little-endian length
and a JSON object. Prints "READY port=N" and ends when standard input closes.

Answers:
  {"type": "logon"}  -> {"type": "logon", "steamId": "<id>", "persona": "<name>", "loggedOn": true,
      "language": "english", "lowViolence": false}
      the links take the users in turn: "76561197960287930" "Tester", then
      "76561197960287931" "Second"
  {"type": "overlay", "page": P} -> {"type": "overlay_activated", "active": true}
  {"type": "p2p_send", "to": "<id>", "data": B64, "channel": C} -> {"type": "p2p",
      "from": "<sender>", "channel": C, "data": B64} on the link of that user
  {"type": "app_ticket", "call": "<n>", "data": B64} -> {"type": "app_ticket", "call": "<n>",
      "result": 1, "ticket": B64}: the data sealed under content/online/auth_public_key.der, as the
      test authentication server opens it (result 2 and no ticket when the data is not Base64)
After each log-on the link gets one {"type": "friend", "steamId", "persona", "state", and
"gameId", "lobbyId" when in a game} per friend of its user: the other users (online, playing
this title while linked, offline when not), then FRIENDS; the users already linked get the
new one's entry as a persona change.
Anything else is ignored.
"""
import base64
import binascii
import json
import os
import selectors
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvcrypto  # noqa: E402

PUBLIC_KEY_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "online",
                               "auth_public_key.der")
USERS = [("76561197960287930", "Tester"), ("76561197960287931", "Second")]
# The title's app id in a game id's low 24 bits, and a lobby id (universe 1, chat, lobby flag).
TITLE_GAME_ID = "4101"
LOBBY_ID = str((1 << 56) | (8 << 52) | (1 << 50) | 77)
# Friends of every user beside the other users: offline, busy, in another game.
FRIENDS = [
    {"steamId": "76561197960290001", "persona": "offline pal", "state": 0},
    {"steamId": "76561197960290002", "persona": "Busy Bee", "state": 2},
    {"steamId": "76561197960290003", "persona": "elsewhere", "state": 1, "gameId": "999"},
]


class Link:
    def __init__(self, sock, user):
        self.sock = sock
        self.user = user
        self.data = b""

    def send(self, message):
        text = json.dumps(message).encode()
        try:
            self.sock.sendall(struct.pack("<I", len(text)) + text)
        except OSError:
            pass


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ, "listen")
    selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    print("READY port=%d" % listener.getsockname()[1], flush=True)
    links = []
    joined = 0
    while True:
        for key, _ in selector.select():
            if key.data == "stdin":
                if not os.read(sys.stdin.fileno(), 4096):
                    return
            elif key.data == "listen":
                sock, _ = listener.accept()
                link = Link(sock, USERS[joined % len(USERS)])
                joined += 1
                links.append(link)
                selector.register(sock, selectors.EVENT_READ, link)
            else:
                link = key.data
                try:
                    got = link.sock.recv(65536)
                except OSError:
                    got = b""
                if not got:
                    selector.unregister(link.sock)
                    link.sock.close()
                    links.remove(link)
                    continue
                link.data += got
                while len(link.data) >= 4:
                    (length,) = struct.unpack("<I", link.data[:4])
                    if len(link.data) < 4 + length:
                        break
                    frame, link.data = link.data[4:4 + length], link.data[4 + length:]
                    try:
                        message = json.loads(frame)
                    except ValueError:
                        continue
                    answer(link, message, links)


def user_entry(user, linked):
    entry = {"type": "friend", "steamId": user[0], "persona": user[1], "state": 1 if linked else 0}
    if linked:
        entry.update({"gameId": TITLE_GAME_ID, "lobbyId": LOBBY_ID})
    return entry


def send_friends(link, links):
    linked = {other.user[0] for other in links if other is not link}
    for user in USERS:
        if user[0] != link.user[0]:
            link.send(user_entry(user, user[0] in linked))
    for friend in FRIENDS:
        link.send(dict(friend, type="friend"))
    for other in links:
        if other is not link and other.user[0] != link.user[0]:
            other.send(user_entry(link.user, True))


def answer(link, message, links):
    kind = message.get("type") if isinstance(message, dict) else None
    if kind == "logon":
        link.send({"type": "logon", "steamId": link.user[0], "persona": link.user[1], "loggedOn": True,
                   "language": "english", "lowViolence": False})
        send_friends(link, links)
    elif kind == "overlay":
        link.send({"type": "overlay_activated", "active": True})
    elif kind == "app_ticket":
        call = str(message.get("call", ""))
        try:
            data = base64.b64decode(str(message.get("data", "")), validate=True)
            with open(PUBLIC_KEY_FILE, "rb") as f:
                ticket = qvcrypto.seal_ticket(f.read(), data)
            link.send({"type": "app_ticket", "call": call, "result": 1, "ticket": base64.b64encode(ticket).decode()})
        except (binascii.Error, ValueError):
            link.send({"type": "app_ticket", "call": call, "result": 2})
    elif kind == "p2p_send":
        for other in links:
            if other.user[0] == message.get("to"):
                other.send({"type": "p2p", "from": link.user[0], "channel": message.get("channel", 0),
                            "data": message.get("data", "")})


if __name__ == "__main__":
    main()
