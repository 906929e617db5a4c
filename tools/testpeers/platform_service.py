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
      "from": "<sender>", "channel": C, "data": B64} on the link of that user once it accepted
      the sender; until then the packets wait there (the last HELD_PACKETS) and each brings
      {"type": "p2p_session_request", "from": "<sender>"}
  {"type": "p2p_accept", "steamId": "<sender>"}: the sender accepted, its waiting packets sent
  {"type": "app_ticket", "call": "<n>", "data": B64} -> {"type": "app_ticket", "call": "<n>",
      "result": 1, "ticket": B64}: the data sealed under content/online/auth_public_key.der, as the
      test authentication server opens it (result 2 and no ticket when the data is not Base64)
  {"type": "auth_ticket", "handle": "<n>", "ticket": B64}: a session ticket of the link's user,
      kept (refused unless it names that user); no answer
  {"type": "auth_cancel", "handle": "<n>"}: the ticket cancelled; every link that began a session
      with it gets {"type": "auth_verdict", "steamId": "<owner>", "response": 6}
  {"type": "auth_begin", "steamId": "<id>", "ticket": B64} -> {"type": "auth_verdict",
      "steamId": "<id>", "response": R}: 0 a kept ticket of that user, 6 a cancelled one, 8 one
      never kept (held up to a second first, in case its owner's link is behind)
  {"type": "auth_end", "steamId": "<id>"}: the link's session with that user ended
  Lobbies (ids and calls as decimal texts; every change of a lobby's owner or members goes to
  all its members as {"type": "lobby_state", "lobbyId", "owner", "members": ids separated by
  spaces}, every change of its data as {"type": "lobby_data", "lobbyId", "data": {key: text}}):
  {"type": "lobby_create", "call", "lobbyType", "maxMembers"} -> {"type": "lobby_created",
      "call", "result": 1, "lobbyId"}, the link's user its owner and only member
  {"type": "lobby_join", "call", "lobbyId"} -> the lobby's state and data, then
      {"type": "lobby_enter", "call", "lobbyId", "response": R}: 1 entered, 2 no such lobby,
      4 full
  {"type": "lobby_leave", "lobbyId"}: the member gone; the first member left owns it; an empty
      lobby is gone
  {"type": "lobby_set_data", "lobbyId", "key", "value"}, {"type": "lobby_set_type", ...},
  {"type": "lobby_set_limit", "lobbyId", "maxMembers"}, {"type": "lobby_set_owner", "lobbyId",
      "owner"}, {"type": "lobby_set_server", ...}: the owner's only
  {"type": "lobby_invite", "lobbyId", "to"} -> {"type": "lobby_join_requested", "lobbyId",
      "friendId": the inviter} on the invitee's links (the invite accepted in its overlay)
  The game server's own link:
  {"type": "gs_logon", ...} -> {"type": "gs_connected", "steamId": GAME_SERVER_ID}, then
      {"type": "gs_policy"}
  {"type": "gs_user_connect", "ip", "ticket": B64} -> for a kept, uncancelled session ticket
      {"type": "gs_approve", "steamId": its owner}; for any other {"type": "gs_deny", "steamId"
      (the ticket's claimed owner, "0" when it has none), "reason": "2"}; for an owner a
      script names, what the script says
  {"type": "gs_script", "steamId", "verdict": "approve" | "silent" | "deny" | "kick", "reason"}
      (from any link): how that user's later connects are answered ("kick": approved, then kicked)
  {"type": "gs_user_disconnect", "steamId"}, {"type": "gs_logoff"}: noted, no answer
  User statistics, kept per user for the service's life (every user starts with STATS and no
  achievements):
  {"type": "stats_request"} -> {"type": "stats", "stats": {name: integer}, "achievements":
      {name: true}}
  {"type": "stats_store", "stats": {name: integer}, "achievements": {name: true}} ->
      {"type": "stats_stored", "result": 1}, the known statistics and every achievement named
      taken; {"result": 2} and nothing taken while a script refuses
  {"type": "stats_script", "refuse": N} (from any link): the next N stores are refused
  {"type": "overlay_position", "position": P}: noted, no answer
After each log-on the link gets one {"type": "friend", "steamId", "persona", "state", and
"gameId", "lobbyId" when in a game} per friend of its user: the other users (online, playing
this title while linked, with the lobby they are members of; offline when not linked), then FRIENDS; the users already linked get the new one's entry as a persona change,
and again whenever the new one creates, enters or leaves a lobby.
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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qvcrypto  # noqa: E402

PUBLIC_KEY_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "online",
                               "auth_public_key.der")
USERS = [("76561197960287930", "Tester"), ("76561197960287931", "Second")]
# The title's app id in a game id's low 24 bits.
TITLE_GAME_ID = "4101"
# Friends of every user beside the other users: offline, busy, in another game.
FRIENDS = [
    {"steamId": "76561197960290001", "persona": "offline pal", "state": 0},
    {"steamId": "76561197960290002", "persona": "Busy Bee", "state": 2},
    {"steamId": "76561197960290003", "persona": "elsewhere", "state": 1, "gameId": "999"},
]
TICKET_SIZE = 24
HELD_PACKETS = 64
UNKNOWN_TICKET_PATIENCE_S = 1.0

GAME_SERVER_ID = str((1 << 56) | (3 << 52) | 4242)
# gs_script verdicts: owner id -> (verdict, reason text).
gs_scripts = {}
# gs_user_connect of tickets not kept yet: (link, ticket bytes, deadline).
gs_pending = []
LOBBY_BASE = (1 << 56) | (8 << 52) | (1 << 50) | 1000
# Lobbies: id text -> {"owner", "members": list of links, "limit", "data": dict}.
lobbies = {}

# User statistics: user id -> {"stats": {name: int}, "achievements": set of names}.
STATS = {"KILLS_TOTAL": 0, "WINS_TOTAL": 0}
user_stats = {}
stats_refusals = [0]

# Session tickets: bytes -> {"owner", "handle", "cancelled", "validators": set of links}.
tickets = {}
# auth_begin of tickets not kept yet: (link, steamId, ticket bytes, deadline).
pending_begins = []


class Link:
    def __init__(self, sock, user):
        self.sock = sock
        self.user = user
        self.data = b""
        self.accepted = set()
        self.held = {}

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
        events = selector.select(timeout=0.1)
        judge_pending()
        judge_game_server_pending()
        for key, _ in events:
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
                    forget_link(link)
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


def lobby_of(user_id):
    for lobby_id, lobby in lobbies.items():
        if any(member.user[0] == user_id for member in lobby["members"]):
            return lobby_id
    return None


def user_entry(user, linked):
    entry = {"type": "friend", "steamId": user[0], "persona": user[1], "state": 1 if linked else 0}
    if linked:
        entry["gameId"] = TITLE_GAME_ID
        if lobby_of(user[0]):
            entry["lobbyId"] = lobby_of(user[0])
    return entry


def tell_friends(link, links):
    """The user's entry again, as a persona change, to the other users: his lobby changed."""
    for other in links:
        if other is not link and other.user[0] != link.user[0]:
            other.send(user_entry(link.user, True))


def send_friends(link, links):
    linked = {other.user[0] for other in links if other is not link}
    for user in USERS:
        if user[0] != link.user[0]:
            link.send(user_entry(user, user[0] in linked))
    for friend in FRIENDS:
        link.send(dict(friend, type="friend"))
    tell_friends(link, links)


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
                packet = {"type": "p2p", "from": link.user[0], "channel": message.get("channel", 0),
                          "data": message.get("data", "")}
                if link.user[0] in other.accepted:
                    other.send(packet)
                    continue
                held = other.held.setdefault(link.user[0], [])
                held.append(packet)
                del held[:-HELD_PACKETS]
                other.send({"type": "p2p_session_request", "from": link.user[0]})
    elif kind == "p2p_accept":
        sender = str(message.get("steamId", ""))
        link.accepted.add(sender)
        for packet in link.held.pop(sender, []):
            link.send(packet)
    elif kind == "auth_ticket":
        ticket = decode(message.get("ticket"))
        if ticket and len(ticket) == TICKET_SIZE and str(int.from_bytes(ticket[4:12], "little")) == link.user[0]:
            tickets[ticket] = {"owner": link.user[0], "link": link, "handle": str(message.get("handle", "")),
                               "cancelled": False, "validators": set()}
    elif kind == "auth_cancel":
        for entry in tickets.values():
            if entry["link"] is link and entry["handle"] == str(message.get("handle", "")) and not entry["cancelled"]:
                entry["cancelled"] = True
                for validator in entry["validators"]:
                    validator.send({"type": "auth_verdict", "steamId": entry["owner"], "response": 6})
    elif kind == "auth_begin":
        ticket = decode(message.get("ticket"))
        if ticket is not None:
            pending_begins.append((link, str(message.get("steamId", "")), ticket,
                                   time.monotonic() + UNKNOWN_TICKET_PATIENCE_S))
            judge_pending()
    elif kind and kind.startswith("stats_"):
        answer_stats(link, kind[6:], message)
    elif kind and kind.startswith("gs_"):
        answer_game_server(link, kind[3:], message)
    elif kind and kind.startswith("lobby_"):
        answer_lobby(link, kind[6:], message, links)
    elif kind == "auth_end":
        for entry in tickets.values():
            if entry["owner"] == str(message.get("steamId", "")):
                entry["validators"].discard(link)


def stats_of(user_id):
    return user_stats.setdefault(user_id, {"stats": dict(STATS), "achievements": set()})


def answer_stats(link, kind, message):
    kept = stats_of(link.user[0])
    if kind == "request":
        link.send({"type": "stats", "stats": kept["stats"],
                   "achievements": {name: True for name in sorted(kept["achievements"])}})
    elif kind == "script":
        stats_refusals[0] = max(0, number(message.get("refuse")))
    elif kind == "store":
        if stats_refusals[0]:
            stats_refusals[0] -= 1
            link.send({"type": "stats_stored", "result": 2})
            return
        stats = message.get("stats")
        achievements = message.get("achievements")
        for name, value in (stats.items() if isinstance(stats, dict) else []):
            if name in kept["stats"] and isinstance(value, int) and not isinstance(value, bool):
                kept["stats"][name] = value
        for name, value in (achievements.items() if isinstance(achievements, dict) else []):
            if value is True:
                kept["achievements"].add(name)
        link.send({"type": "stats_stored", "result": 1})


def answer_game_server(link, kind, message):
    if kind == "logon":
        link.send({"type": "gs_connected", "steamId": GAME_SERVER_ID})
        link.send({"type": "gs_policy"})
    elif kind == "script":
        gs_scripts[str(message.get("steamId", ""))] = (str(message.get("verdict", "approve")),
                                                        str(message.get("reason", "2")))
    elif kind == "user_connect":
        gs_pending.append((link, decode(message.get("ticket")) or b"", time.monotonic() + UNKNOWN_TICKET_PATIENCE_S))
        judge_game_server_pending()


# A ticket not kept yet is held up to a second, in case its owner's link is behind.
def judge_game_server_pending():
    now = time.monotonic()
    for held in list(gs_pending):
        link, ticket, deadline = held
        if ticket not in tickets and now < deadline:
            continue
        gs_pending.remove(held)
        judge_user_connect(link, ticket)


def judge_user_connect(link, ticket):
    entry = tickets.get(ticket)
    claimed = str(int.from_bytes(ticket[4:12], "little")) if len(ticket) == TICKET_SIZE else "0"
    verdict, reason = gs_scripts.get(claimed, ("approve", "2"))
    if verdict == "silent":
        return
    if entry is None or entry["cancelled"] or verdict == "deny":
        link.send({"type": "gs_deny", "steamId": claimed, "reason": reason if verdict == "deny" else "2"})
        return
    link.send({"type": "gs_approve", "steamId": entry["owner"]})
    if verdict == "kick":
        link.send({"type": "gs_kick", "steamId": entry["owner"], "reason": reason})


def number(text):
    try:
        return int(str(text))
    except ValueError:
        return 0


def lobby_state(lobby_id):
    lobby = lobbies[lobby_id]
    return {"type": "lobby_state", "lobbyId": lobby_id, "owner": lobby["owner"],
            "members": " ".join(member.user[0] for member in lobby["members"])}


def tell_members(lobby_id, message):
    for member in lobbies[lobby_id]["members"]:
        member.send(message)


def leave_lobby(link, lobby_id):
    lobby = lobbies.get(lobby_id)
    if lobby is None or link not in lobby["members"]:
        return
    lobby["members"].remove(link)
    if not lobby["members"]:
        del lobbies[lobby_id]
        return
    if lobby["owner"] == link.user[0]:
        lobby["owner"] = lobby["members"][0].user[0]
    tell_members(lobby_id, lobby_state(lobby_id))


def answer_lobby(link, kind, message, links):
    global LOBBY_BASE
    call = str(message.get("call", ""))
    lobby_id = str(message.get("lobbyId", ""))
    lobby = lobbies.get(lobby_id)
    owner = lobby is not None and lobby["owner"] == link.user[0]
    if kind == "create":
        LOBBY_BASE += 1
        lobby_id = str(LOBBY_BASE)
        lobbies[lobby_id] = {"owner": link.user[0], "members": [link], "data": {},
                             "limit": number(message.get("maxMembers"))}
        link.send({"type": "lobby_created", "call": call, "result": 1, "lobbyId": lobby_id})
        link.send(lobby_state(lobby_id))
        tell_friends(link, links)
    elif kind == "join":
        if lobby is None:
            response = 2
        elif link in lobby["members"]:
            response = 1
        elif len(lobby["members"]) >= lobby["limit"]:
            response = 4
        else:
            response = 1
            lobby["members"].append(link)
            tell_members(lobby_id, lobby_state(lobby_id))
            tell_friends(link, links)
        if response == 1 and lobby["data"]:
            link.send({"type": "lobby_data", "lobbyId": lobby_id, "data": lobby["data"]})
        link.send({"type": "lobby_enter", "call": call, "lobbyId": lobby_id, "response": response})
    elif kind == "leave":
        leave_lobby(link, lobby_id)
        tell_friends(link, links)
    elif kind == "set_data" and owner:
        lobby["data"][str(message.get("key", ""))] = str(message.get("value", ""))
        tell_members(lobby_id, {"type": "lobby_data", "lobbyId": lobby_id, "data": lobby["data"]})
    elif kind == "set_limit" and owner:
        lobby["limit"] = number(message.get("maxMembers"))
    elif kind == "set_owner" and owner:
        new_owner = str(message.get("owner", ""))
        if any(member.user[0] == new_owner for member in lobby["members"]):
            lobby["owner"] = new_owner
            tell_members(lobby_id, lobby_state(lobby_id))
    elif kind == "invite" and lobby is not None and link in lobby["members"]:
        for other in links:
            if other.user[0] == str(message.get("to", "")):
                other.send({"type": "lobby_join_requested", "lobbyId": lobby_id, "friendId": link.user[0]})


def decode(text):
    try:
        return base64.b64decode(str(text), validate=True)
    except (binascii.Error, ValueError):
        return None


def judge_pending():
    now = time.monotonic()
    for begin in list(pending_begins):
        link, steam_id, ticket, deadline = begin
        entry = tickets.get(ticket)
        if entry is None and now < deadline:
            continue
        pending_begins.remove(begin)
        if entry is None or entry["owner"] != steam_id:
            response = 8
        elif entry["cancelled"]:
            response = 6
        else:
            response = 0
            entry["validators"].add(link)
        link.send({"type": "auth_verdict", "steamId": steam_id, "response": response})


def forget_link(link):
    for lobby_id in list(lobbies):
        leave_lobby(link, lobby_id)
    for ticket in [t for t, e in tickets.items() if e["link"] is link]:
        del tickets[ticket]
    for entry in tickets.values():
        entry["validators"].discard(link)
    pending_begins[:] = [b for b in pending_begins if b[0] is not link]
    gs_pending[:] = [b for b in gs_pending if b[0] is not link]


if __name__ == "__main__":
    main()
