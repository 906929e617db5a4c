/*
 * Exchanges JSON messages with a platform service and keeps local mirrors of what it reports: the
 * user, friends, one lobby, statistics, an application ticket and peer packets. QZSteam_Init
 * connects, asks for log-on and statistics and waits briefly for both; afterwards
 * QZSteam_RunCallbacks must run regularly, since its pump brings frames to QZSteam_HandleMessage,
 * which picks a handler by type. Getters answer from the mirrors without asking the service.
 * Requests go out at once and their answers arrive in a later pump, matched by call number, id or
 * a sent flag. The state is static and has no lock.
 */
#include "online/platform/qz_steam.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_cmdline.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/json.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_session.h"
#include "online/platform/live_main.h"
#include "online/platform/p2p_auth.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/qz_steam_server.h"
#include "online/platform/steam_matchmaking.h"
#include "online/platform/steam_apps.h"
#include "online/services/foundation/qv_base64.h"
#include "platform/platform_client.h"
#include "platform/random.h"
#include "platform/terminal.h"

// The platform client: the project's platform service over TCP, or, with no service named,
// offline (running, never logged on). Callbacks arrive as frames and run in the pump.
namespace {
// Spent up to twice by QZSteam_Init: once on the connection, once on the wait for the first
// answers.
constexpr int QZSTEAM_CONNECT_PATIENCE_MS = 3000;
constexpr int QZSTEAM_JSON_TOKENS = 512;
// Has to hold what arrives between two reads, which in a game lie a whole read interval apart; a
// packet that finds the queue full is lost.
constexpr int QZSTEAM_P2P_QUEUE = 16;

struct QZSteamP2PPacket {
  uint64_t sender;
  uint32_t size;
  uint8_t data[QZSTEAM_P2P_PACKET_MAX];
};

constexpr int QZSTEAM_LANGUAGE_SIZE = 32;

// The id and the name outlive a lost log-on; only loggedOn falls then.
struct QZSteamClient {
  uint8_t loggedOn;
  uint64_t steamId;
  char personaName[QZSTEAM_PERSONA_SIZE];
  char language[QZSTEAM_LANGUAGE_SIZE];  // empty: none reported
  bool lowViolence;
};

// The one encrypted application ticket call at a time and its answer.
struct QZSteamAppTicket {
  uint64_t call;  // 0: none asked
  // Counts up and is not reset when a ticket is cancelled, so a late answer to an old call cannot
  // match a newer one.
  uint64_t lastCall;
  bool answered;
  uint32_t result;
  uint32_t size;
  uint8_t bytes[QZSTEAM_APP_TICKET_MAX];
};

struct QZSteamGlobals {
  bool platformRunning;
  bool online;  // a platform service is linked
  QZSteamClient client;
  Dvar* p2pReadInterval;
  // Compared by signed difference, which keeps working when the millisecond clock wraps.
  int32_t nextP2PReadTime;
  QZSteamP2PPacket p2p[QZSTEAM_P2P_QUEUE];
  // A ring: p2pFirst is the oldest packet, and the next one goes to (p2pFirst + p2pCount) modulo
  // the queue size.
  int p2pFirst, p2pCount;
  uint32_t dropped;
  QZSteamP2PHandler p2pHandler;
  // While unset, packets are read on every pump, as they are outside a game.
  bool (*inGame)();
  QZSteamAppTicket ticket;
  // Raised before use, so the first handle is 1 and 0 can mean that no ticket was made.
  uint32_t lastSessionTicket;
  uint32_t gameConnectionTicket;  // the handle of the ticket the last game connection gave
  char serviceHost[64];
  int servicePort;
  // Set by an award or a refused store, and cleared once a store has been handed to the link,
  // before its answer is known.
  bool statsStorePending;
};
QZSteamGlobals s_steam;

// The user's statistics and achievements as the service last reported them, with the changes
// not stored yet.
struct QZSteamStat {
  char name[QZSTEAM_STAT_NAME_SIZE];
  int32_t value;
  // Stays set until the service confirms the value; a changed entry that is not marked sent still
  // has to go out.
  bool changed;
  bool sent;  // the change went with the store not answered yet
};
struct QZSteamUserStats {
  QZSteamStat stats[QZSTEAM_MAX_STATS];
  int statCount;
  // Holds only what the user has achieved, so being in the list is the whole answer.
  char achievements[QZSTEAM_MAX_ACHIEVEMENTS][QZSTEAM_STAT_NAME_SIZE];
  bool achievementChanged[QZSTEAM_MAX_ACHIEVEMENTS];
  bool achievementSent[QZSTEAM_MAX_ACHIEVEMENTS];
  int achievementCount;
  // Until then QZSteam_GetStat and QZSteam_SetStat refuse, while an achievement can already be set
  // and is carried over by OnStats.
  bool received;  // the current stats came
};
QZSteamUserStats s_stats;

struct QZSteamFriend {
  uint64_t id;
  char name[QZSTEAM_FRIEND_NAME_SIZE];
  uint32_t state;
  QZSteamFriendGame game;
};
// Entries are added or overwritten as messages come; outside the test reset none is removed.
struct QZSteamFriends {
  QZSteamFriend entries[QZSTEAM_MAX_FRIENDS];
  int count;
};
QZSteamFriends s_friends;

QZSteamFriend* FindFriend(uint64_t id) {
  for (int i = 0; i < s_friends.count; i++) {
    if (s_friends.entries[i].id == id) return &s_friends.entries[i];
  }
  return nullptr;
}

// An unknown friend is added while there is room; false when there is none.
bool StoreFriend(uint64_t id, const char* name, uint32_t state, uint64_t gameId, uint64_t lobbyId) {
  QZSteamFriend* f = FindFriend(id);
  if (!f) {
    if (s_friends.count >= QZSTEAM_MAX_FRIENDS) return false;
    f = &s_friends.entries[s_friends.count++];
  }
  *f = {};
  // The entry was cleared first, so a friend who has left a game does not keep the old game and
  // lobby ids.
  f->id = id;
  snprintf(f->name, sizeof(f->name), "%s", name ? name : "");
  f->state = state;
  f->game.gameId = gameId;
  f->game.lobbyId = lobbyId;
  return true;
}

// The link stays up after a bad message; only the count and a printed line tell of it.
void Dropped(const char* why) {
  s_steam.dropped++;
  Plat_ErrorPrintf("platform: dropped a message (%s)\n", why);
}

// A member of the given type, else false (the reader's own getters take any type).
bool MemberString(const JsonReader* reader, const JsonToken* root, const char* key, const char** out) {
  // False means missing, of another type or without text alike. Where a member is optional,
  // callers ask Json_FindPath first to tell an absent one from a wrong one.
  JsonToken* token = nullptr;
  if (!Json_FindPath(reader, root, key, &token) || !token || !Json_IsString(token)) return false;
  *out = Json_GetString(reader, token);
  return *out != nullptr;
}

bool MemberUInt(const JsonReader* reader, const JsonToken* root, const char* key, uint32_t* out) {
  JsonToken* token = nullptr;
  if (!Json_FindPath(reader, root, key, &token) || !token || !Json_IsInteger(token)) return false;
  // Read with 64 bits so that -1 or 4294967296 is refused instead of wrapping into a valid-looking
  // value.
  const int64_t value = Json_GetInt64(reader, token);
  if (value < 0 || value > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool MemberBool(const JsonReader* reader, const JsonToken* root, const char* key, bool* out) {
  JsonToken* token = nullptr;
  if (!Json_FindPath(reader, root, key, &token) || !token || !Json_IsBool(token)) return false;
  *out = Json_IsTrue(token);
  return true;
}

// Ids come as decimal text, because an id above INT64_MAX would not fit what Json_GetInt64
// returns.
bool ParseSteamId(const char* text, uint64_t* id) { return QZSteam_ParseDecimalId(text, id); }

// Strict Base64: whole groups of the standard alphabet, "=" only at the end.
bool DecodeBase64(const char* text, uint8_t* out, uint32_t outSize, uint32_t* outLength) {
  const size_t length = strlen(text);
  if (length % 4) return false;
  for (size_t i = 0; i < length; i++) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // Padding may stand only in the last two places, and in the second to last only before another
    // "=". "QQ==" passes; "QQ=Q" and "Q=Q=" do not.
    const bool pad = c == '=' && i + 2 >= length && (i + 1 == length || text[i + 1] == '=');
    if (!alphabet && !pad) return false;
  }
  // "QQ==" has two pads and gives 4 / 4 * 3 - 2 = 1 byte. Looking at length - 2 is in range, as a
  // text that is not empty has at least four characters here.
  const size_t padding = length && text[length - 1] == '=' ? (text[length - 2] == '=' ? 2 : 1) : 0;
  const size_t bytes = length / 4 * 3 - padding;
  if (bytes > outSize) return false;
  *outLength = qvBase64::decode(text, static_cast<uint32_t>(length), out, outSize);
  // The decoder's count must agree with the computed one, so a text it reads differently is not
  // taken for a good payload.
  return *outLength == bytes;
}

void SetPersona(const char* name) { snprintf(s_steam.client.personaName, sizeof(s_steam.client.personaName), "%s", name); }

// Everything is read into locals before the first write, so a malformed log-on leaves the previous
// user whole.
void OnLogon(const JsonReader* reader, const JsonToken* root) {
  const char* idText = nullptr;
  const char* persona = nullptr;
  bool loggedOn = false;
  uint64_t id = 0;
  if (!MemberString(reader, root, "steamId", &idText) || !ParseSteamId(idText, &id) ||
      !MemberString(reader, root, "persona", &persona) || !MemberBool(reader, root, "loggedOn", &loggedOn)) {
    Dropped("log-on");
    return;
  }
  // The applications interface's answers come with the log-on when the service has them.
  const char* language = "";
  bool lowViolence = false;
  JsonToken* member = nullptr;
  // An absent language or violence flag keeps its default, but one present with the wrong type
  // drops the message. The type test comes before strlen, which would otherwise be given a text
  // that was never read.
  if ((Json_FindPath(reader, root, "language", &member) && !MemberString(reader, root, "language", &language)) ||
      strlen(language) >= sizeof(s_steam.client.language) ||
      (Json_FindPath(reader, root, "lowViolence", &member) && !MemberBool(reader, root, "lowViolence", &lowViolence))) {
    Dropped("log-on");
    return;
  }
  s_steam.client.steamId = id;
  SetPersona(persona);
  snprintf(s_steam.client.language, sizeof(s_steam.client.language), "%s", language);
  s_steam.client.lowViolence = lowViolence;
  // Taken from the message, so the service can name the user and still report him as not logged
  // on.
  s_steam.client.loggedOn = loggedOn;
  Plat_ErrorPrintf("platform: logged on as \"%s\"\n", s_steam.client.personaName);
}

void OnPersonaChange(const JsonReader* reader, const JsonToken* root) {
  const char* idText = nullptr;
  uint64_t id = 0;
  uint32_t flags = 0;
  if (!MemberString(reader, root, "steamId", &idText) || !ParseSteamId(idText, &id) ||
      !MemberUInt(reader, root, "flags", &flags)) {
    Dropped("persona change");
    return;
  }
  // Another user's change belongs to the friends list; the local name only with its flag.
  const char* persona = nullptr;
  // Bit 0 of the flags marks a changed name: 5 has it, 4 has not. This is asked before the name is
  // required, so a friend's change without one is not counted as dropped.
  if (id != s_steam.client.steamId || !(flags & 1)) return;
  if (!MemberString(reader, root, "persona", &persona)) {
    Dropped("persona change");
    return;
  }
  SetPersona(persona);
}

void OnOverlayActivated(const JsonReader* reader, const JsonToken* root) {
  bool active = false;
  if (!MemberBool(reader, root, "active", &active)) {
    Dropped("overlay");
    return;
  }
  Live_SetOverlayActive(active);
}

void OnP2P(const JsonReader* reader, const JsonToken* root) {
  const char* idText = nullptr;
  const char* data = nullptr;
  uint64_t sender = 0;
  uint32_t channel = 0;
  if (!MemberString(reader, root, "from", &idText) || !ParseSteamId(idText, &sender) ||
      !MemberUInt(reader, root, "channel", &channel) || !MemberString(reader, root, "data", &data)) {
    Dropped("peer packet");
    return;
  }
  // Other channels have no reader here; their packets are passed over without being counted.
  if (channel != 0) return;
  // The newest packet gives way and the queued ones keep their order.
  if (s_steam.p2pCount == QZSTEAM_P2P_QUEUE) {
    Dropped("peer packets queue full");
    return;
  }
  // With p2pFirst 14 and three packets queued, the slot is (14 + 3) % 16 = 1. The count rises only
  // after a good decode, so a bad payload leaves the slot free.
  QZSteamP2PPacket& p = s_steam.p2p[(s_steam.p2pFirst + s_steam.p2pCount) % QZSTEAM_P2P_QUEUE];
  // A payload over the read buffer is discarded whole.
  if (!DecodeBase64(data, p.data, sizeof(p.data), &p.size)) {
    Dropped("peer packet payload");
    return;
  }
  p.sender = sender;
  s_steam.p2pCount++;
}

void OnAppTicket(const JsonReader* reader, const JsonToken* root) {
  const char* callText = nullptr;
  uint64_t call = 0;
  uint32_t result = 0;
  if (!MemberString(reader, root, "call", &callText) || !ParseSteamId(callText, &call) ||
      !MemberUInt(reader, root, "result", &result)) {
    Dropped("app ticket");
    return;
  }
  QZSteamAppTicket& t = s_steam.ticket;
  // Cancelling sets the wanted call to 0, and a second answer to the same call must not change a
  // ticket already handed out.
  if (call == 0 || call != t.call || t.answered) return;  // a call no longer wanted
  t.size = 0;
  const char* ticket = nullptr;
  // A success whose payload cannot be decoded is recorded as a failure instead of being ignored,
  // so a caller polling for the answer is not left waiting.
  if (result == QZSTEAM_APP_TICKET_OK &&
      (!MemberString(reader, root, "ticket", &ticket) || !DecodeBase64(ticket, t.bytes, sizeof(t.bytes), &t.size))) {
    Dropped("app ticket payload");
    result = QZSTEAM_APP_TICKET_FAILED;
    // The decoder may already have stored a length before the check failed.
    t.size = 0;
  }
  t.result = result;
  t.answered = true;
}

// The platform's verdict on a ticket begun here.
void OnAuthVerdict(const JsonReader* reader, const JsonToken* root) {
  // No list of begun tickets is kept in this code, so the verdict is passed on by the member's id
  // alone.
  const char* idText = nullptr;
  uint64_t id = 0;
  uint32_t response = 0;
  if (!MemberString(reader, root, "steamId", &idText) || !ParseSteamId(idText, &id) ||
      !MemberUInt(reader, root, "response", &response)) {
    Dropped("auth verdict");
    return;
  }
  P2PAuth_OnValidateAuthTicketResponse(id, response);
}

void OnFrame(char* text, uint32_t length, void*) { QZSteam_HandleMessage(text, length); }

// The service named on the command line ("set platform_service host:port"): the setting is
// made there, but read before the start-up commands run.
const char* ServiceFromCommandLine() {
  // Static because the pointer is returned; a later call overwrites the text.
  static char service[128];
  for (int i = 0; i < Com_GetCommandLineCount(); i++) {
    char name[32], value[128];
    // The starred parts match "set" in either case without being counted, so 2 means that both
    // name and value were read. The widths 31 and 127 leave room for the terminators. The first
    // matching line wins.
    if (sscanf(Com_GetCommandLineLine(i), "%*[sS]%*[eE]%*[tT] %31s %127s", name, value) == 2 &&
        strcmp(name, "platform_service") == 0) {
      snprintf(service, sizeof(service), "%s", value);
      return service;
    }
  }
  return nullptr;
}

bool SplitService(const char* service, char* host, int hostSize, int* port) {
  const char* colon = strrchr(service, ':');
  // Refuses a missing colon, an empty host and a host that would not fit with its terminator.
  if (!colon || colon == service || colon - service >= hostSize) return false;
  char* end = nullptr;
  const long value = strtol(colon + 1, &end, 10);
  // "localhost:8000" gives port 8000; "localhost:" yields 0 and "localhost:80x" leaves text
  // behind, so both are refused. Host and port are written only after this test.
  if (!end || *end || value <= 0 || value > 65535) return false;
  memcpy(host, service, static_cast<size_t>(colon - service));
  host[colon - service] = '\0';
  *port = static_cast<int>(value);
  return true;
}

// A message of text members: the type, then up to two pairs.
void Send(const char* type, const char* key, const char* value, const char* key2 = nullptr,
          const char* value2 = nullptr) {
  char text[512];
  JsonWriter w;
  Json_WriterInit(&w, text, sizeof(text));
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "type", type);
  if (key) Json_WriteString(&w, key, value);
  if (key2) Json_WriteString(&w, key2, value2);
  Json_EndObject(&w);
  const int32_t length = Json_Finish(&w);
  // The caller learns nothing of a message that was not sent; what needs to know calls
  // PlatformClient_Send itself, as StoreStats does.
  if (length > 0) PlatformClient_Send(text, static_cast<uint32_t>(length));
}
}  // namespace

namespace {
// A user's first packets wait at the service until this side accepts the session: only a
// member of the game session or of the platform lobby (or the user itself) is accepted, others
// are left unanswered.
void OnP2PSessionRequest(const JsonReader* reader, const JsonToken* root) {
  const char* idText = nullptr;
  uint64_t id = 0;
  if (!MemberString(reader, root, "from", &idText) || !ParseSteamId(idText, &id)) {
    Dropped("peer session request");
    return;
  }
  const bool member = id == s_steam.client.steamId || Session_FindMemberByXuid(Session_GetGameSession(), id) >= 0 ||
                      QZSteam_IsLobbyMember(id);
  // An unknown sender is neither answered nor counted as a dropped message.
  if (member) Send("p2p_accept", "steamId", idText);
}

// {"steamId", "persona", "state", and "gameId" and "lobbyId" as decimal texts when in a game}.
void OnFriend(const JsonReader* reader, const JsonToken* root) {
  const char* idText = nullptr;
  const char* persona = nullptr;
  const char* gameText = nullptr;
  const char* lobbyText = nullptr;
  uint64_t id = 0, gameId = 0, lobbyId = 0;
  uint32_t state = 0;
  if (!MemberString(reader, root, "steamId", &idText) || !ParseSteamId(idText, &id) || id == 0 ||
      !MemberString(reader, root, "persona", &persona) || !MemberUInt(reader, root, "state", &state)) {
    Dropped("friend");
    return;
  }
  // A game or lobby id that is absent or not a text leaves 0, meaning none; a text that is not a
  // decimal number drops the whole message.
  if ((MemberString(reader, root, "gameId", &gameText) && !ParseSteamId(gameText, &gameId)) ||
      (MemberString(reader, root, "lobbyId", &lobbyText) && !ParseSteamId(lobbyText, &lobbyId))) {
    Dropped("friend");
    return;
  }
  if (!StoreFriend(id, persona, state, gameId, lobbyId)) {
    Dropped("friend list full");
    return;
  }
  // Told only after the entry is stored, so the getters below already give the new state to
  // whoever is called.
  Friends_OnPersonaChange(0, id);
}
}  // namespace

namespace {
// The lobby this link is in or joining, as the service last reported it.
struct SteamLobbyMirror {
  uint64_t id;  // 0: none
  uint64_t owner;
  uint64_t members[STEAM_LOBBY_MEMBERS_MAX];
  int memberCount;
  char keys[STEAM_LOBBY_DATA_MAX][STEAM_LOBBY_KEY_SIZE];
  char values[STEAM_LOBBY_DATA_MAX][STEAM_LOBBY_VALUE_SIZE];
  int dataCount;
};
// Creating and joining draw from the same counter, so a number names one request of either kind.
struct SteamLobbyCalls {
  SteamLobbyMirror lobby;
  uint64_t lastCall;
  bool callsForTest;
};
SteamLobbyCalls s_lobbies;

// There is room for one lobby, so asking for another id wipes the members and data of the previous
// one. Call it only when that lobby is meant to become the current one; FindMirror looks without
// changing anything.
SteamLobbyMirror* MirrorFor(uint64_t lobbyId) {
  if (lobbyId == 0) return nullptr;
  if (s_lobbies.lobby.id != lobbyId) {
    s_lobbies.lobby = {};
    s_lobbies.lobby.id = lobbyId;
  }
  return &s_lobbies.lobby;
}
const SteamLobbyMirror* FindMirror(uint64_t lobbyId) {
  return lobbyId != 0 && s_lobbies.lobby.id == lobbyId ? &s_lobbies.lobby : nullptr;
}

bool MemberId(const JsonReader* reader, const JsonToken* root, const char* key, uint64_t* out) {
  const char* text = nullptr;
  return MemberString(reader, root, key, &text) && ParseSteamId(text, out);
}

// {"owner", "members": ids separated by spaces}; members past the limit are dropped whole.
bool ReadLobbyState(const JsonReader* reader, const JsonToken* root, uint64_t lobbyId) {
  uint64_t owner = 0;
  const char* members = nullptr;
  if (!MemberId(reader, root, "owner", &owner) || !MemberString(reader, root, "members", &members)) return false;
  // Ids are gathered here first, so a list that turns out bad halfway leaves the mirror as it was.
  uint64_t ids[STEAM_LOBBY_MEMBERS_MAX];
  int count = 0;
  // "12  34" gives two ids, since runs of spaces are skipped; an empty text is accepted as a lobby
  // without members.
  for (const char* c = members; *c;) {
    if (*c == ' ') {
      c++;
      continue;
    }
    char word[24];
    size_t length = strcspn(c, " ");
    // Tested before the copy and the count, which keeps both arrays in bounds. A word of 21 to 23
    // characters fits the buffer but is refused by the parser.
    if (length >= sizeof(word) || count == STEAM_LOBBY_MEMBERS_MAX) return false;
    memcpy(word, c, length);
    word[length] = '\0';
    if (!ParseSteamId(word, &ids[count++])) return false;
    c += length;
  }
  SteamLobbyMirror* m = MirrorFor(lobbyId);
  m->owner = owner;
  memcpy(m->members, ids, sizeof(ids[0]) * static_cast<size_t>(count));
  m->memberCount = count;
  return true;
}

// {"data": {key: text, ...}}: replaces the mirrored data whole; a key or value over its room,
// a value not text or more keys than the mirror holds drop the message.
bool ReadLobbyData(const JsonReader* reader, const JsonToken* root, uint64_t lobbyId) {
  JsonToken* data = nullptr;
  if (!Json_FindPath(reader, root, "data", &data) || !data || Json_GetType(data) != JSON_OBJECT) return false;
  // A scratch mirror of which only the keys, values and data count are used.
  SteamLobbyMirror read = {};
  for (const JsonToken* entry = Json_GetValue(reader, data); entry; entry = Json_NextSibling(reader, entry)) {
    const char* key = Json_GetKey(reader, entry);
    const char* value = Json_GetString(reader, entry);
    if (!key || !value || read.dataCount == STEAM_LOBBY_DATA_MAX || strlen(key) >= STEAM_LOBBY_KEY_SIZE ||
        strlen(value) >= STEAM_LOBBY_VALUE_SIZE) {
      return false;
    }
    snprintf(read.keys[read.dataCount], STEAM_LOBBY_KEY_SIZE, "%s", key);
    snprintf(read.values[read.dataCount], STEAM_LOBBY_VALUE_SIZE, "%s", value);
    read.dataCount++;
  }
  SteamLobbyMirror* m = MirrorFor(lobbyId);
  // Whole arrays are copied, so entries from a longer earlier list do not linger. For the same
  // lobby, owner and members stay untouched.
  memcpy(m->keys, read.keys, sizeof(read.keys));
  memcpy(m->values, read.values, sizeof(read.values));
  m->dataCount = read.dataCount;
  return true;
}

void OnLobbyMessage(const char* kind, const JsonReader* reader, const JsonToken* root) {
  uint64_t lobbyId = 0;
  if (!MemberId(reader, root, "lobbyId", &lobbyId)) {
    Dropped("lobby");
    return;
  }
  uint64_t call = 0, other = 0;
  uint32_t result = 0;
  // Each branch tests the kind and its members together, so a known kind with a bad member falls
  // through to the final drop.
  if (strcmp(kind, "created") == 0 && MemberId(reader, root, "call", &call) && MemberUInt(reader, root, "result", &result)) {
    if (call == 0 || call != QZSteam_GetArmedLobbyCreateCall()) return;  // a call no longer armed
    QZSteamClient_OnLobbyCreated(result, lobbyId);
  } else if (strcmp(kind, "enter") == 0 && MemberId(reader, root, "call", &call) &&
             MemberUInt(reader, root, "response", &result)) {
    // Stale answers are ignored in silence, since a join may have been given up or replaced before
    // the service replied.
    if (call == 0 || call != QZSteam_GetArmedLobbyEnterCall()) return;
    bool locked = false;
    JsonToken* member = nullptr;
    // The lock flag is optional; absent means not locked, but another type drops the message.
    if (Json_FindPath(reader, root, "locked", &member) && !MemberBool(reader, root, "locked", &locked)) {
      Dropped("lobby");
      return;
    }
    QZSteamClient_OnLobbyEnter(lobbyId, 0, locked, result);
  } else if (strcmp(kind, "state") == 0 && ReadLobbyState(reader, root, lobbyId)) {
  } else if (strcmp(kind, "data") == 0 && ReadLobbyData(reader, root, lobbyId)) {
    // The mirror is already replaced, so the data getters give the new values during this call. A
    // state message changes the mirror as well but calls nobody.
    QZSteamClient_OnLobbyDataUpdate(lobbyId, 0, 1);
  } else if (strcmp(kind, "join_requested") == 0 && MemberId(reader, root, "friendId", &other)) {
    QZSteamClient_OnGameLobbyJoinRequested(lobbyId, other);
  } else {
    Dropped("lobby");
  }
}

// The test switch lets call numbers be given out without a linked service.
bool LobbyCallsLinked() { return s_steam.online || s_lobbies.callsForTest; }

// The largest 64-bit number has 20 digits, so 24 characters hold it with its terminator. The text
// lives in the object, which must outlast the pair list that points at it.
struct IdText {
  char text[24];
  explicit IdText(uint64_t v) { snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(v)); }
};
}  // namespace

uint64_t SteamMatchmaking_CreateLobby(int lobbyType, uint32_t maxMembers) {
  if (!LobbyCallsLinked()) return 0;
  // The first call is 1, so 0 can mean that nothing was asked. OnLobbyMessage compares the number
  // with the armed call when the answer comes.
  const uint64_t call = ++s_lobbies.lastCall;
  const IdText callText(call), type(static_cast<uint64_t>(lobbyType)), limit(maxMembers);
  const char* pairs[] = {"call", callText.text, "lobbyType", type.text, "maxMembers", limit.text};
  // The last argument counts pairs, not strings: six texts make three.
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_create", pairs, 3);
  return call;
}

// Leaves the mirror alone; it changes when the service sends the state or data of the lobby
// joined.
uint64_t SteamMatchmaking_JoinLobby(uint64_t lobbyId) {
  if (!LobbyCallsLinked()) return 0;
  const uint64_t call = ++s_lobbies.lastCall;
  const IdText callText(call), id(lobbyId);
  const char* pairs[] = {"call", callText.text, "lobbyId", id.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_join", pairs, 2);
  return call;
}

void SteamMatchmaking_LeaveLobby(uint64_t lobbyId) {
  // Cleared without waiting for the service, so the getters report an empty lobby from here on.
  if (s_lobbies.lobby.id == lobbyId) s_lobbies.lobby = {};
  const IdText id(lobbyId);
  const char* pairs[] = {"lobbyId", id.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_leave", pairs, 1);
}

int SteamMatchmaking_GetNumLobbyMembers(uint64_t lobbyId) {
  const SteamLobbyMirror* m = FindMirror(lobbyId);
  return m ? m->memberCount : 0;
}

uint64_t SteamMatchmaking_GetLobbyMemberByIndex(uint64_t lobbyId, int index) {
  const SteamLobbyMirror* m = FindMirror(lobbyId);
  return m && index >= 0 && index < m->memberCount ? m->members[index] : 0;
}

int SteamMatchmaking_GetLobbyDataCount(uint64_t lobbyId) {
  const SteamLobbyMirror* m = FindMirror(lobbyId);
  return m ? m->dataCount : 0;
}

// A key that is not there gives an empty text, never null. The pointer leads into the mirror and
// holds until the data changes or the lobby is left.
const char* SteamMatchmaking_GetLobbyData(uint64_t lobbyId, const char* key) {
  const SteamLobbyMirror* m = FindMirror(lobbyId);
  for (int i = 0; m && key && i < m->dataCount; i++) {
    if (strcmp(m->keys[i], key) == 0) return m->values[i];
  }
  return "";
}

// The owner's own data is mirrored at once, as the platform's is.
bool SteamMatchmaking_SetLobbyData(uint64_t lobbyId, const char* key, const char* value) {
  // Uses MirrorFor, so setting data for a lobby just created makes it the mirrored one even before
  // its first state message.
  SteamLobbyMirror* m = lobbyId ? MirrorFor(lobbyId) : nullptr;
  if (!m || !key || !value || strlen(key) >= STEAM_LOBBY_KEY_SIZE || strlen(value) >= STEAM_LOBBY_VALUE_SIZE) return false;
  int slot = 0;
  while (slot < m->dataCount && strcmp(m->keys[slot], key) != 0) slot++;
  // Reached only when the mirror is full and the key is new; a known key can still be changed in a
  // full mirror.
  if (slot == STEAM_LOBBY_DATA_MAX) return false;
  if (slot == m->dataCount) m->dataCount++;
  snprintf(m->keys[slot], STEAM_LOBBY_KEY_SIZE, "%s", key);
  snprintf(m->values[slot], STEAM_LOBBY_VALUE_SIZE, "%s", value);
  const IdText id(lobbyId);
  const char* pairs[] = {"lobbyId", id.text, "key", key, "value", value};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_set_data", pairs, 3);
  return true;
}

void SteamMatchmaking_SetLobbyType(uint64_t lobbyId, int lobbyType) {
  const IdText id(lobbyId), type(static_cast<uint64_t>(lobbyType));
  const char* pairs[] = {"lobbyId", id.text, "lobbyType", type.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_set_type", pairs, 2);
}

void SteamMatchmaking_SetLobbyMemberLimit(uint64_t lobbyId, uint32_t maxMembers) {
  const IdText id(lobbyId), limit(maxMembers);
  const char* pairs[] = {"lobbyId", id.text, "maxMembers", limit.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_set_limit", pairs, 2);
}

uint64_t SteamMatchmaking_GetLobbyOwner(uint64_t lobbyId) {
  const SteamLobbyMirror* m = FindMirror(lobbyId);
  return m ? m->owner : 0;
}

bool SteamMatchmaking_SetLobbyOwner(uint64_t lobbyId, uint64_t newOwner) {
  SteamLobbyMirror* m = FindMirror(lobbyId) ? &s_lobbies.lobby : nullptr;
  // Only the owner known to the mirror may hand the lobby on. Since the mirror changes at once, a
  // second call by this user is refused without waiting for the service.
  if (!m || m->owner != s_steam.client.steamId) return false;
  m->owner = newOwner;
  const IdText id(lobbyId), owner(newOwner);
  const char* pairs[] = {"lobbyId", id.text, "owner", owner.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_set_owner", pairs, 2);
  return true;
}

void SteamMatchmaking_SetLobbyGameServer(uint64_t lobbyId, uint32_t ip, uint16_t port, uint64_t serverId) {
  const IdText id(lobbyId), ipText(ip), portText(port), server(serverId);
  const char* pairs[] = {"lobbyId", id.text, "ip", ipText.text, "port", portText.text, "serverId", server.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_set_server", pairs, 4);
}

bool SteamMatchmaking_InviteUserToLobby(uint64_t lobbyId, uint64_t invitee) {
  if (!LobbyCallsLinked()) return false;
  const IdText id(lobbyId), to(invitee);
  const char* pairs[] = {"lobbyId", id.text, "to", to.text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "lobby_invite", pairs, 2);
  // Means that the invitation was asked for, not that it arrived; the sending function reports
  // nothing back.
  return true;
}

void SteamMatchmaking_SetCallsForTest(bool on) {
  // Drops the mirror and restarts the call numbers too, so a test begins at call 1.
  s_lobbies = {};
  s_lobbies.callsForTest = on;
}

void QZSteam_SendFields(int link, const char* type, const char* const* pairs, int pairCount) {
  char text[QZSTEAM_FIELDS_TEXT_MAX];
  JsonWriter w;
  Json_WriterInit(&w, text, sizeof(text));
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "type", type);
  // The list alternates key and value, so pairCount 2 reads four pointers. Numbers must already be
  // text.
  for (int i = 0; i < pairCount; i++) Json_WriteString(&w, pairs[2 * i], pairs[2 * i + 1]);
  Json_EndObject(&w);
  const int32_t length = Json_Finish(&w);
  if (length > 0) PlatformLink_Send(link, text, static_cast<uint32_t>(length));
}

bool QZSteam_ParseDecimalId(const char* text, uint64_t* id) {
  // 20 digits are as many as the largest 64-bit number has; leading zeros count towards them.
  if (!text || !text[0] || strlen(text) > 20) return false;
  uint64_t value = 0;
  for (const char* c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*c - '0');
    // Asked before multiplying, as the result would wrap unseen. For 18446744073709551615 the last
    // step compares 1844674407370955161 with the same number and passes; a final 6 lowers the
    // limit by one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *id = value;
  return true;
}

namespace {
QZSteamStat* FindStat(const char* name) {
  for (int i = 0; i < s_stats.statCount; i++) {
    if (strcmp(s_stats.stats[i].name, name) == 0) return &s_stats.stats[i];
  }
  return nullptr;
}

int FindAchievement(const char* name) {
  for (int i = 0; i < s_stats.achievementCount; i++) {
    if (strcmp(s_stats.achievements[i], name) == 0) return i;
  }
  return -1;
}

// Used for the service's names and the callers' alike, so a name that would be cut and then match
// another never enters the lists.
bool FitsStatName(const char* name) { return name && name[0] && strlen(name) < QZSTEAM_STAT_NAME_SIZE; }

// {"stats": {name: integer}, "achievements": {name: true}}: replaces the mirror whole, keeping
// the changes not stored yet; a name over its room, a value of another type or more entries
// than the mirror holds drop the message.
void OnStats(const JsonReader* reader, const JsonToken* root) {
  JsonToken* stats = nullptr;
  JsonToken* achieved = nullptr;
  if (!Json_FindPath(reader, root, "stats", &stats) || !stats || Json_GetType(stats) != JSON_OBJECT ||
      !Json_FindPath(reader, root, "achievements", &achieved) || !achieved || Json_GetType(achieved) != JSON_OBJECT) {
    Dropped("stats");
    return;
  }
  // Static, which keeps a full set of statistics off the stack, and therefore cleared for each
  // message. The live mirror is replaced only at the end, so a dropped message costs nothing.
  static QZSteamUserStats read;
  read = {};
  for (const JsonToken* e = Json_GetValue(reader, stats); e; e = Json_NextSibling(reader, e)) {
    const char* name = Json_GetKey(reader, e);
    // INT64_MIN stands for a value that is not an integer; the range test below refuses it
    // together with numbers beyond 32 bits.
    const int64_t value = Json_IsInteger(e) ? Json_GetInt64(reader, e) : INT64_MIN;
    if (!FitsStatName(name) || value < INT32_MIN || value > INT32_MAX || read.statCount == QZSTEAM_MAX_STATS) {
      Dropped("stats");
      return;
    }
    QZSteamStat& stat = read.stats[read.statCount++];
    snprintf(stat.name, sizeof(stat.name), "%s", name);
    stat.value = static_cast<int32_t>(value);
  }
  for (const JsonToken* e = Json_GetValue(reader, achieved); e; e = Json_NextSibling(reader, e)) {
    const char* name = Json_GetKey(reader, e);
    if (!FitsStatName(name) || !Json_IsBool(e) || read.achievementCount == QZSTEAM_MAX_ACHIEVEMENTS) {
      Dropped("stats");
      return;
    }
    // An entry that is false is left out, because the list holds achieved names only.
    if (Json_IsTrue(e)) snprintf(read.achievements[read.achievementCount++], QZSTEAM_STAT_NAME_SIZE, "%s", name);
  }
  // What this machine changed and has not stored wins over the service's older answer.
  for (int i = 0; i < s_stats.statCount; i++) {
    const QZSteamStat& mine = s_stats.stats[i];
    if (!mine.changed) continue;
    QZSteamStat* theirs = nullptr;
    for (int j = 0; j < read.statCount && !theirs; j++) {
      if (strcmp(read.stats[j].name, mine.name) == 0) theirs = &read.stats[j];
    }
    // A changed statistic the service did not list is added while there is room.
    if (!theirs && read.statCount < QZSTEAM_MAX_STATS) theirs = &read.stats[read.statCount++];
    // Copies the flags with the value. If 5 is waiting here and the service reports 3, the mirror
    // keeps 5, still marked as changed and, if it was, as sent.
    if (theirs) *theirs = mine;
  }
  for (int i = 0; i < s_stats.achievementCount; i++) {
    if (!s_stats.achievementChanged[i]) continue;
    int found = -1;
    for (int j = 0; j < read.achievementCount && found < 0; j++) {
      if (strcmp(read.achievements[j], s_stats.achievements[i]) == 0) found = j;
    }
    if (found < 0 && read.achievementCount < QZSTEAM_MAX_ACHIEVEMENTS) {
      found = read.achievementCount++;
      memcpy(read.achievements[found], s_stats.achievements[i], QZSTEAM_STAT_NAME_SIZE);
    }
    if (found >= 0) {
      read.achievementChanged[found] = true;
      // Keeps an achievement already under way matched to the store answer that is still to come.
      read.achievementSent[found] = s_stats.achievementSent[i];
    }
  }
  read.received = true;
  s_stats = read;
}

// {"result": 1 stored, else refused}: a refused store is tried again by the next pump.
void OnStatsStored(const JsonReader* reader, const JsonToken* root) {
  uint32_t result = 0;
  if (!MemberUInt(reader, root, "result", &result)) {
    Dropped("stats stored");
    return;
  }
  // Only what went with the store is confirmed: a change made since waits for the next one.
  int stats = 0, achievements = 0;
  for (int i = 0; i < s_stats.statCount; i++) {
    QZSteamStat& stat = s_stats.stats[i];
    // A value set after the store went out has lost its sent mark, so this answer does not confirm
    // it and it stays changed.
    if (result == 1 && stat.sent) {
      stat.changed = false;
      stats++;
    }
    // Cleared for a refusal too; the change mark remains, and the next store takes the value
    // again.
    stat.sent = false;
  }
  for (int i = 0; i < s_stats.achievementCount; i++) {
    if (result == 1 && s_stats.achievementSent[i]) {
      s_stats.achievementChanged[i] = false;
      achievements++;
    }
    s_stats.achievementSent[i] = false;
  }
  if (result == 1) {
    Plat_ErrorPrintf("platform: stored %d statistics and %d achievements\n", stats, achievements);
    return;
  }
  Plat_ErrorPrintf("platform: the statistics were not stored (%u)\n", result);
  // QZSteam_RunCallbacks stores after pumping, so the new attempt can go out in the same call that
  // brought the refusal.
  s_steam.statsStorePending = true;
}

// The changed statistics and achievements to the service; false when none could be sent.
bool StoreStats() {
  if (!s_steam.online) return false;
  static char text[QZSTEAM_STATS_TEXT_MAX];
  JsonWriter w;
  Json_WriterInit(&w, text, sizeof(text));
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "type", "stats_store");
  Json_BeginObject(&w, "stats");
  for (int i = 0; i < s_stats.statCount; i++) {
    // Values are totals, not increments, so sending one again after a refusal does not count it
    // twice.
    if (s_stats.stats[i].changed) Json_WriteInt(&w, s_stats.stats[i].name, s_stats.stats[i].value);
  }
  Json_EndObject(&w);
  Json_BeginObject(&w, "achievements");
  for (int i = 0; i < s_stats.achievementCount; i++) {
    if (s_stats.achievementChanged[i]) Json_WriteBool(&w, s_stats.achievements[i], true);
  }
  Json_EndObject(&w);
  Json_EndObject(&w);
  const int32_t length = Json_Finish(&w);
  // On failure no entry is marked as sent, and the caller keeps the store pending.
  if (length <= 0 || !PlatformClient_Send(text, static_cast<uint32_t>(length))) return false;
  // Marks exactly what this message carried. Entries that are unchanged now get false, so a change
  // made before the answer is not taken as confirmed.
  for (int i = 0; i < s_stats.statCount; i++) s_stats.stats[i].sent = s_stats.stats[i].changed;
  for (int i = 0; i < s_stats.achievementCount; i++) s_stats.achievementSent[i] = s_stats.achievementChanged[i];
  return true;
}
}  // namespace

bool QZSteam_GetStat(const char* name, int32_t* value) {
  const QZSteamStat* stat = name && value && s_stats.received ? FindStat(name) : nullptr;
  if (!stat) return false;
  *value = stat->value;
  return true;
}

// Changes only a statistic the service has listed, and does not ask for a store;
// QZSteam_AwardAchievement does that by raising the pending flag.
bool QZSteam_SetStat(const char* name, int32_t value) {
  QZSteamStat* stat = name && s_stats.received ? FindStat(name) : nullptr;
  if (!stat) return false;
  stat->value = value;
  stat->changed = true;
  // If 4 is under way and 5 is set now, the answer to the store of 4 must not clear the change
  // mark of 5.
  stat->sent = false;
  return true;
}

bool QZSteam_SetAchievement(const char* name) {
  if (!FitsStatName(name)) return false;
  int index = FindAchievement(name);
  if (index < 0) {
    if (s_stats.achievementCount == QZSTEAM_MAX_ACHIEVEMENTS) {
      Plat_ErrorPrintf("platform: achievement \"%s\" not set: QZSTEAM_MAX_ACHIEVEMENTS reached\n", name);
      return false;
    }
    index = s_stats.achievementCount++;
    snprintf(s_stats.achievements[index], QZSTEAM_STAT_NAME_SIZE, "%s", name);
  }
  // Marked even when the name was already there, so awarding it again sends it again.
  s_stats.achievementChanged[index] = true;
  s_stats.achievementSent[index] = false;
  return true;
}

bool QZSteam_IsAchieved(const char* name) { return name && FindAchievement(name) >= 0; }

// A statistic of that name counts one more; where the user has none, it is an achievement.
void QZSteam_AwardAchievement(const char* name) {
  if (!s_steam.platformRunning || !name) return;
  int32_t value = 0;
  // A count of 7 becomes 8. Before the statistics have come this finds nothing and the name is
  // taken as an achievement, which is why QZSteam_Init waits for them.
  if (QZSteam_GetStat(name, &value)) {
    QZSteam_SetStat(name, value + 1);
  } else {
    QZSteam_SetAchievement(name);
  }
  // Offline the flag stays up, since StoreStats refuses without a linked service.
  s_steam.statsStorePending = true;
}

bool QZSteam_IsStatsStorePending() { return s_steam.statsStorePending; }

// Still true for changes sent but not answered, whereas the pending flag falls as soon as they are
// sent.
bool QZSteam_HasUnstoredStats() {
  for (int i = 0; i < s_stats.statCount; i++) {
    if (s_stats.stats[i].changed) return true;
  }
  for (int i = 0; i < s_stats.achievementCount; i++) {
    if (s_stats.achievementChanged[i]) return true;
  }
  return false;
}

void QZSteam_HandleMessage(char* text, uint32_t length) {
  JsonToken tokens[QZSTEAM_JSON_TOKENS];
  JsonReader reader;
  JsonToken* root = nullptr;
  Json_ReaderInit(&reader, text, length, tokens, QZSTEAM_JSON_TOKENS);
  const char* type = nullptr;
  // Parsing must yield an object with a text "type"; everything else is counted and dropped here,
  // before any handler runs.
  if (Json_Parse(&reader, &root) <= 0 || !root || Json_GetType(root) != JSON_OBJECT ||
      !MemberString(&reader, root, "type", &type)) {
    Dropped("not a typed object");
    return;
  }
  // The connected and disconnected notices flip only the log-on flag, so the user's id and name
  // survive an interruption.
  if (strcmp(type, "logon") == 0) OnLogon(&reader, root);
  else if (strcmp(type, "servers_connected") == 0) s_steam.client.loggedOn = 1;
  else if (strcmp(type, "servers_disconnected") == 0) s_steam.client.loggedOn = 0;
  else if (strcmp(type, "persona_change") == 0) OnPersonaChange(&reader, root);
  else if (strcmp(type, "overlay_activated") == 0) OnOverlayActivated(&reader, root);
  else if (strcmp(type, "p2p") == 0) OnP2P(&reader, root);
  else if (strcmp(type, "p2p_session_request") == 0) OnP2PSessionRequest(&reader, root);
  else if (strcmp(type, "app_ticket") == 0) OnAppTicket(&reader, root);
  else if (strcmp(type, "friend") == 0) OnFriend(&reader, root);
  else if (strcmp(type, "auth_verdict") == 0) OnAuthVerdict(&reader, root);
  else if (strcmp(type, "stats") == 0) OnStats(&reader, root);
  else if (strcmp(type, "stats_stored") == 0) OnStatsStored(&reader, root);
  else if (strncmp(type, "lobby_", 6) == 0) OnLobbyMessage(type + 6, &reader, root);
  else Dropped("unknown kind");
}

bool QZSteam_Init() {
  s_steam.p2pReadInterval = Dvar_RegisterInt(QZSTEAM_DVAR_P2P_READ_INTERVAL, "", 1000, 0, 60000, 0);
  QZSteam_InitLobby();
  Dvar* serviceSetting = Dvar_RegisterString(Dvar_HashName("platform_service"), "platform_service", "", 0);
  // The command line is asked first and wins over the stored setting.
  const char* service = ServiceFromCommandLine();
  if (!service) service = Dvar_GetString(serviceSetting);
  if (!service[0]) {
    // Offline: the platform runs without its servers, nobody is logged on.
    s_steam.platformRunning = true;
    return true;
  }
  char host[64];
  int port = 0;
  // On failure neither running nor online is set, unlike the offline case, which counts as a
  // success.
  if (!SplitService(service, host, sizeof(host), &port) ||
      !PlatformClient_Connect(host, port, QZSTEAM_CONNECT_PATIENCE_MS)) {
    Plat_ErrorPrintf("platform: no platform service at \"%s\"\n", service);
    return false;
  }
  s_steam.platformRunning = s_steam.online = true;
  snprintf(s_steam.serviceHost, sizeof(s_steam.serviceHost), "%s", host);
  s_steam.servicePort = port;
  // Emptied before the log-on is asked for, so the wait below cannot be satisfied by what an
  // earlier link left behind.
  s_steam.client = {};
  s_stats = {};
  Send("logon", nullptr, nullptr);
  // Notifications of the overlay in the top right corner; the user's statistics asked for.
  Send("overlay_position", "position", "top_right");
  Send("stats_request", nullptr, nullptr);
  // The log-on answer and the user's statistics come before start-up goes on, so that the
  // local user has its name and the first award finds its statistic.
  const uint32_t start = Sys_GetTimeMs();
  // Ends when both answers are in, when the link is lost or when the patience runs out, and
  // start-up goes on in each case. The unsigned difference stays right when the clock wraps.
  while (!(s_steam.client.steamId && s_stats.received) && PlatformClient_IsConnected() &&
         Sys_GetTimeMs() - start < static_cast<uint32_t>(QZSTEAM_CONNECT_PATIENCE_MS)) {
    // Pumps directly instead of through QZSteam_RunCallbacks, so peer packets that arrive now are
    // only queued.
    PlatformClient_Pump(OnFrame, nullptr);
    Sys_Sleep(1);
  }
  return true;
}

// The pump goes first, so the steps after it work on what this frame brought.
// QZSteam_PollEncryptedAppTicket calls this as well, so it may run more than once a frame.
void QZSteam_RunCallbacks() {
  if (!s_steam.platformRunning) return;
  if (s_steam.online && !PlatformClient_Pump(OnFrame, nullptr)) {
    // A lost link only logs off.
    if (s_steam.client.loggedOn) Plat_ErrorPrintf("platform: the platform service went away\n");
    s_steam.client.loggedOn = 0;
    // Only QZSteam_Init sets this again, so after a lost link the platform stays up but offline.
    s_steam.online = false;
  }
  QZSteam_ApplyLobbyOwnerChange();
  // A store that could not be sent is tried again next frame.
  if (s_steam.statsStorePending) s_steam.statsStorePending = !StoreStats();
  QZSteam_CheckLobby();
  QZSteamServer_Reauthenticate();
  QZSteam_ReadP2PPackets();
}

void QZSteam_ReadP2PPackets() {
  if (s_steam.inGame && s_steam.inGame()) {
    const int32_t now = static_cast<int32_t>(Sys_GetTimeMs());
    // In a game the queue is emptied once per interval: after a read at 5000 with interval 1000, a
    // call at 5400 gives -600 and returns.
    if (now - s_steam.nextP2PReadTime < 0) return;
    s_steam.nextP2PReadTime = now + (s_steam.p2pReadInterval ? Dvar_GetInt(s_steam.p2pReadInterval) : 1000);
  }
  while (s_steam.p2pCount) {
    const QZSteamP2PPacket& p = s_steam.p2p[s_steam.p2pFirst];
    // The packet leaves the queue before it is looked at, so the early continues below cannot meet
    // it again.
    s_steam.p2pFirst = (s_steam.p2pFirst + 1) % QZSTEAM_P2P_QUEUE;
    s_steam.p2pCount--;
    // Byte 0 is 0; byte 1 the kind: 0 an address announcement, 1 a peer-authentication message.
    if (p.size < 2 || p.data[0] != 0 || p.data[1] > 1) continue;
    if (p.data[1] == 0) {
      // The size must match exactly, since the address is read without a length of its own.
      if (p.size == 2 + QZSTEAM_PEER_ADDRESS_SIZE) QZSteam_OnAddressAnnouncement(p.data + 2);
      continue;
    }
    // The two header bytes are taken off, so the handler may be given a size of 0.
    if (s_steam.p2pHandler) s_steam.p2pHandler(p.sender, p.data[1], p.data + 2, p.size - 2);
  }
}

namespace {
// The session a member's announcement is about: the lobby party's, else the party's, else the
// game session.
SessionData* AnnouncedSession() {
  if (Party_LobbyIsActive()) return Party_GetLobbyParty()->session;
  if (Party_IsActive()) return Party_GetPartyRecord()->session;
  return Session_GetGameSession();
}
}  // namespace

void QZSteam_OnAddressAnnouncement(const uint8_t* address) {
  const SessionData* session = AnnouncedSession();
  // The address is made with the session's key id, so without an active session there is nothing
  // to answer with.
  if (!session || !session->active) return;
  NetAdr to{};
  if (!NET_CreateSessionAddress(&to, address, session->keyId)) return;
  // The first packet through the new route opens it from this side.
  NET_OutOfBandPrint(NETSRC_SERVER, to, "openport");
}

void QZSteam_Shutdown() {
  // Closes without a last store; changes must have been sent and answered before, which
  // QZSteam_HasUnstoredStats tells.
  PlatformClient_Close();
  s_steam.online = false;
  s_steam.platformRunning = false;
  s_steam.statsStorePending = false;
  QZSteam_ResetLobby();
  s_lobbies = {};
}

// The platform client is the project's service, reached over the network: it installs
// nothing here, so no overlay of its own can sit in the way of a GPU tool.
const char* QZSteam_GetInstallPath() { return nullptr; }

// Both are needed: shutting down clears the running flag but leaves the client's log-on flag as it
// was.
bool QZSteam_IsLoggedOn() { return s_steam.platformRunning && s_steam.client.loggedOn; }
uint64_t QZSteam_GetUserId() { return s_steam.client.steamId; }
uint64_t QZSteam_GetUserIdForAuth() { return s_steam.client.steamId; }

// A name too long for the buffer is cut. Before the log-on the name is empty, and this still
// returns true.
bool QZSteam_GetPersonaName(char* buffer, int size) {
  if (!buffer || size < 2) return false;
  snprintf(buffer, static_cast<size_t>(size), "%s", s_steam.client.personaName);
  return true;
}

// The overlay is the platform service's: there is one while a service is linked.
bool QZSteam_IsOverlayEnabled() { return s_steam.online; }

void QZSteam_OpenInviteOverlay(int) {
  if (s_steam.online) Send("overlay", "page", "LobbyInvite");
}
void QZSteam_OpenUserOverlay(uint64_t steamId) {
  if (!s_steam.online) return;
  char id[24];
  snprintf(id, sizeof(id), "%llu", static_cast<unsigned long long>(steamId));
  Send("overlay", "page", "steamid", "steamId", id);
}
void QZSteam_OpenStoreOverlay(int) {
  if (s_steam.online) Send("overlay", "page", "store");
}

bool QZSteam_SendP2PPacket(uint64_t remoteId, const void* data, uint32_t size, int sendType, int channel) {
  if (!s_steam.online || !data || size == 0 || size > QZSTEAM_P2P_PACKET_MAX) return false;
  // Base64 takes four characters for every three bytes begun: 1200 bytes need 1202 / 3 * 4 = 1600,
  // and one more for the terminator.
  char payload[(QZSTEAM_P2P_PACKET_MAX + 2) / 3 * 4 + 1];
  qvBase64::encode(data, size, payload, sizeof(payload));
  char to[24];
  snprintf(to, sizeof(to), "%llu", static_cast<unsigned long long>(remoteId));
  // The extra 128 characters are for the type, the receiver's id, the two numbers and the JSON
  // around them.
  char text[sizeof(payload) + 128];
  JsonWriter w;
  Json_WriterInit(&w, text, sizeof(text));
  Json_BeginObject(&w, nullptr);
  Json_WriteString(&w, "type", "p2p_send");
  Json_WriteString(&w, "to", to);
  Json_WriteString(&w, "data", payload);
  Json_WriteInt(&w, "sendType", sendType);
  Json_WriteInt(&w, "channel", channel);
  Json_EndObject(&w);
  const int32_t length = Json_Finish(&w);
  return length > 0 && PlatformClient_Send(text, static_cast<uint32_t>(length));
}

uint64_t QZSteam_RequestEncryptedAppTicket(const uint8_t* data, uint32_t length) {
  if (!s_steam.online || length > QZSTEAM_APP_TICKET_DATA_MAX) return 0;
  QZSteamAppTicket& t = s_steam.ticket;
  // A new request replaces the one before it, whose answer is then ignored; there is room for one
  // at a time.
  t.call = ++t.lastCall;
  t.answered = false;
  t.size = 0;
  char callText[24], encoded[(QZSTEAM_APP_TICKET_DATA_MAX + 2) / 3 * 4 + 1];
  snprintf(callText, sizeof(callText), "%llu", static_cast<unsigned long long>(t.call));
  qvBase64::encode(data, length, encoded, sizeof(encoded));
  Send("app_ticket", "call", callText, "data", encoded);
  return t.call;
}

bool QZSteam_PollEncryptedAppTicket(uint64_t call, uint32_t* result, bool* ioFailure) {
  // Pumps by itself, so a caller may simply loop on this. Other callbacks run inside that loop
  // too.
  QZSteam_RunCallbacks();
  const QZSteamAppTicket& t = s_steam.ticket;
  // A lost link looks the same as an answer not yet come, so the caller needs a time limit of its
  // own.
  if (call == 0 || call != t.call || !t.answered) return false;
  *result = t.result;
  *ioFailure = false;
  return true;
}

bool QZSteam_GetEncryptedAppTicket(uint8_t* buffer, uint32_t room, uint32_t* length) {
  const QZSteamAppTicket& t = s_steam.ticket;
  // A ticket larger than the room is refused whole. A failed call has size 0 and succeeds here
  // with no bytes, so judge it by the result from the poll.
  if (!t.answered || t.size > room) return false;
  memcpy(buffer, t.bytes, t.size);
  *length = t.size;
  return true;
}

void QZSteam_CancelEncryptedAppTicket(uint64_t call) {
  // With the wanted call at 0, the poll stays false and a late answer is ignored.
  if (call == s_steam.ticket.call) s_steam.ticket.call = 0;
}

bool SteamApps_BIsLowViolence() { return s_steam.client.lowViolence; }
const char* SteamApps_GetCurrentGameLanguage() {
  return s_steam.client.language[0] ? s_steam.client.language : nullptr;
}

void QZSteam_SetP2PHandler(QZSteamP2PHandler handler) { s_steam.p2pHandler = handler; }
void QZSteam_SetInGameQuery(bool (*inGame)()) { s_steam.inGame = inGame; }
uint32_t QZSteam_GetDroppedCount() { return s_steam.dropped; }
bool QZSteam_GetServiceAddress(char* host, int hostSize, int* port) {
  if (!s_steam.online || !host || hostSize <= 0 || !port) return false;
  snprintf(host, static_cast<size_t>(hostSize), "%s", s_steam.serviceHost);
  *port = s_steam.servicePort;
  return true;
}

void QZSteam_SetLoggedOnForTest(bool on) {
  s_steam.platformRunning = true;
  s_steam.client.loggedOn = on ? 1 : 0;
}
// -1 tells a platform that is not running from a user without friends.
int QZSteam_GetFriendCount() { return s_steam.platformRunning ? s_friends.count : -1; }
uint64_t QZSteam_GetFriendByIndex(int index) {
  return index >= 0 && index < s_friends.count ? s_friends.entries[index].id : 0;
}
bool QZSteam_HasFriend(uint64_t id) { return id != 0 && FindFriend(id) != nullptr; }
uint32_t QZSteam_GetFriendPersonaState(uint64_t id) {
  const QZSteamFriend* f = FindFriend(id);
  return f ? f->state : 0;
}
const char* QZSteam_GetFriendPersonaName(uint64_t id) {
  const QZSteamFriend* f = FindFriend(id);
  return f ? f->name : "";
}
bool QZSteam_GetFriendGamePlayed(uint64_t id, QZSteamFriendGame* out) {
  const QZSteamFriend* f = FindFriend(id);
  // Cleared before the tests, so the caller never reads an older game after a false.
  if (out) *out = {};
  if (!f || f->game.gameId == 0) return false;
  if (out) *out = f->game;
  return true;
}
void QZSteam_SetFriendForTest(uint64_t id, const char* name, uint32_t state, uint64_t gameId, uint64_t lobbyId) {
  s_steam.platformRunning = true;
  StoreFriend(id, name, state, gameId, lobbyId);
}
void QZSteam_ClearFriendsForTest() { s_friends = {}; }

void QZSteam_SetUserForTest(uint64_t userId, const char* persona) {
  s_steam.client.steamId = userId;
  SetPersona(persona ? persona : "");
}

bool QZSteam_IsValidSteamId(uint64_t id) {
  // The id holds the account in bits 0 to 31, the instance in 32 to 51, the type in 52 to 55 and
  // the universe above. 0x0110000100000000 has universe 1, type 1 and instance 1, but account 0,
  // and is refused as an individual.
  const uint32_t account = static_cast<uint32_t>(id);
  const uint32_t instance = static_cast<uint32_t>(id >> 32) & 0xFFFFF;
  const uint32_t type = static_cast<uint32_t>(id >> 52) & 0xF;
  const uint32_t universe = static_cast<uint32_t>(id >> 56);
  if (universe < 1 || universe > 4 || type < 1 || type > 10) return false;
  if (type == 1) return account != 0 && instance <= 4;  // an individual
  if (type == 7) return account != 0 && instance == 0;  // a clan
  if (type == 3) return account != 0;                   // a game server
  // The other types from 1 to 10 pass without a look at account or instance.
  return true;
}

bool QZSteam_IsLobbyId(uint64_t id) {
  // Type 8 is a chat; bit 50 of the id is bit 18 of the instance, which marks the chat as a lobby.
  return QZSteam_IsValidSteamId(id) && ((id >> 52) & 0xF) == 8 && (id >> 50 & 1);
}

namespace {
constexpr uint8_t QZSTEAM_TICKET_MAGIC[4] = {'Q', 'Z', 'T', '1'};

// Lowest byte first whatever the machine's own order, so tickets read the same on both sides;
// GetU64 is the inverse.
void PutU64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; i++) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = v << 8 | in[i];
  return v;
}

void SendTicketMessage(const char* type, const char* key, uint64_t value, const uint8_t* ticket, uint32_t size) {
  char number[24];
  snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(value));
  char encoded[(QZSTEAM_SESSION_TICKET_SIZE + 2) / 3 * 4 + 1] = "";
  // The buffer fits one session ticket, so size must not exceed that; one caller passes the
  // constant and the other has compared with it.
  if (ticket) qvBase64::encode(ticket, size, encoded, sizeof(encoded));
  // Without a ticket the second key is null and Send leaves the member out.
  Send(type, key, number, ticket ? "ticket" : nullptr, encoded);
}
}  // namespace

// The ticket: magic, the owner's id, the handle and a random nonce. The service keeps every
// ticket a user registered and judges the ones begun against that list.
uint32_t QZSteam_GetAuthSessionTicket(uint8_t* ticket, uint32_t room, uint32_t* size) {
  if (!s_steam.online || !s_steam.client.loggedOn || !ticket || !size || room < QZSTEAM_SESSION_TICKET_SIZE) return 0;
  const uint32_t handle = ++s_steam.lastSessionTicket;
  memcpy(ticket, QZSTEAM_TICKET_MAGIC, 4);
  PutU64(ticket + 4, s_steam.client.steamId);
  // The fields lie at 0 (magic), 4 (owner), 12 (handle) and 16 (nonce). Handle 258 is written as
  // 2, 1, 0, 0.
  for (int i = 0; i < 4; i++) ticket[12 + i] = static_cast<uint8_t>(handle >> (8 * i));
  // Handles start again at 1 in a new process, so the nonce is what keeps two tickets of one user
  // apart.
  uint64_t nonce = 0;
  Plat_FillRandom(&nonce, sizeof(nonce));
  PutU64(ticket + 16, nonce);
  *size = QZSTEAM_SESSION_TICKET_SIZE;
  // Registers the ticket before the caller has it, since the service can only recognise one it was
  // told of.
  SendTicketMessage("auth_ticket", "handle", handle, ticket, QZSTEAM_SESSION_TICKET_SIZE);
  return handle;
}

void QZSteam_CancelAuthTicket(uint32_t handle) {
  // Handle 0 is accepted and does nothing, so callers need not check whether they ever had a
  // ticket.
  if (s_steam.online && handle) SendTicketMessage("auth_cancel", "handle", handle, nullptr, 0);
}

// A ticket not of the platform's form is refused at once (1, invalid ticket); a well-formed one
// is sent for the verdict.
int QZSteam_BeginAuthSession(const uint8_t* ticket, uint32_t size, uint64_t steamId) {
  // The size is compared before the contents are read, which keeps the magic and owner reads
  // inside the ticket. A ticket made out to another user is refused here without asking the
  // service.
  if (!s_steam.online || !ticket || size != QZSTEAM_SESSION_TICKET_SIZE || memcmp(ticket, QZSTEAM_TICKET_MAGIC, 4) ||
      GetU64(ticket + 4) != steamId) {
    return 1;
  }
  SendTicketMessage("auth_begin", "steamId", steamId, ticket, size);
  // 0 says only that the question was sent; the verdict arrives later as "auth_verdict".
  return 0;
}

void QZSteam_EndAuthSession(uint64_t steamId) {
  if (s_steam.online) SendTicketMessage("auth_end", "steamId", steamId, nullptr, 0);
}

// The server's id and address say which server the ticket is for; the service's tickets are
// judged by their owner, so only the handle is kept to end the connection.
int32_t QZSteam_InitiateGameConnection(uint64_t, const NetAdr&, uint8_t* buffer, uint32_t size) {
  uint32_t length = 0;
  const uint32_t handle = QZSteam_GetAuthSessionTicket(buffer, size, &length);
  if (!handle) return 0;
  // The old ticket is cancelled only once the new one exists, so a failed attempt leaves the
  // earlier connection's ticket standing.
  QZSteam_CancelAuthTicket(s_steam.gameConnectionTicket);
  s_steam.gameConnectionTicket = handle;
  return static_cast<int32_t>(length);
}

void QZSteam_TerminateGameConnection() {
  QZSteam_CancelAuthTicket(s_steam.gameConnectionTicket);
  // Makes a second call harmless, as cancelling handle 0 does nothing.
  s_steam.gameConnectionTicket = 0;
}
