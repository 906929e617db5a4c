/*
 * Keeps one process-wide lobby record in step with the platform: create and join requests only arm
 * a call, and the callbacks later settle the ids, flags and host data. The lobby's owner publishes
 * its session key id, key and peer address as text values; a machine that enters reads them back
 * and, unless the lobby was already current, starts a locked join from them. While that lock is
 * held, QZSteam_LeaveLobby and the paced checks do nothing. Those checks notice a dead lobby and
 * move ownership to the party's host.
 */
#include "online/platform/qz_steam_lobby.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_time.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam.h"
#include "online/platform/steam_matchmaking.h"

namespace {
// The writer and the reader of the lobby data share these names, so changing one cuts off machines
// that still use the old name.
constexpr const char* LOBBY_KEY_ADDRESS = "zq_serialized_addr";
constexpr const char* LOBBY_KEY_KEY_ID = "zq_sec_kid";
constexpr const char* LOBBY_KEY_KEY = "zq_sec_key";

// Indexed by the platform's enter response (1 is success).
constexpr const char* LOBBY_JOIN_FAIL_REASONS[] = {
    "", "", "EXE_HOSTUNREACH", "PLATFORM_STEAM_JOIN_FAIL", "EXE_SERVERISFULL", "PLATFORM_STEAM_JOIN_FAIL", "ERR_BANNED_TEMP",
};
constexpr uint32_t LOBBY_JOIN_FAIL_REASON_COUNT = sizeof(LOBBY_JOIN_FAIL_REASONS) / sizeof(LOBBY_JOIN_FAIL_REASONS[0]);

// The lobby state shared by the requests, callbacks and pump steps below. lobbyId is the current
// lobby, while requestedLobbyId is the last one asked for and survives a leave, so that a rejoin
// can use it.
struct QZSteamLobby {
  uint64_t lobbyId;
  uint64_t requestedLobbyId;
  bool inLobby;
  // Held from the start of a locked join until QZSteam_ClearLobbyJoinLock or a reset.
  bool lobbyJoinLocked;
  bool lobbyCreatePending;
  bool lobbyOwnerConfirmed;
  // Non-zero while this machine publishes as the owner; data updates of the lobby are then not
  // read back.
  uint8_t publishesHostData;
  // Set when a lobby was entered before it had any data; the first update that brings some starts
  // the join.
  uint8_t hostDataPending;
  uint32_t lastJoinRequestTime;
  uint32_t lastLobbyCheckTime;
  uint32_t lastOwnerSyncTime;
  uint64_t pendingLobbyOwner;
  bool ownerChangePending;
  uint32_t lastPrivateSlots;
  uint32_t lastPublicSlots;
  uint64_t createCall;
  uint64_t enterCall;
  uint64_t badLobbyId;  // the last lobby the platform refused to enter
  LobbyHostData hostData;
};
QZSteamLobby s_lobby;
qvPeerAddress s_hostAddress;
QZSteamLobbyHooks s_hooks;
CmdFunction s_createFailCmd, s_joinFailCmd;

bool PlatformRuns() { return QZSteam_IsLoggedOn(); }

uint64_t Self() { return QZSteam_GetUserId(); }

// The test for 0 keeps a machine without a platform user from matching an owner that reads as 0.
bool OwnsLobby() { return Self() != 0 && Self() == SteamMatchmaking_GetLobbyOwner(s_lobby.lobbyId); }

// The common gate of the lobby check and the two owner steps: a lobby in the middle of a create or
// a locked join is left alone.
bool EntryAllowed() { return PlatformRuns() && s_lobby.inLobby && !s_lobby.lobbyJoinLocked && !s_lobby.lobbyCreatePending; }

// The lobby's own leave: its id forgotten, nothing published.
void PlainLeave() {
  // inLobby is not touched here; LeaveUnlessLocked clears it before calling, and the failure
  // callbacks call this directly.
  if (QZSteam_IsValidSteamId(s_lobby.lobbyId)) SteamMatchmaking_LeaveLobby(s_lobby.lobbyId);
  s_lobby.lobbyId = 0;
  s_lobby.publishesHostData = 0;
}

void LeaveUnlessLocked() {
  if (!s_lobby.inLobby || s_lobby.lobbyJoinLocked) return;
  s_lobby.inLobby = false;
  s_lobby.lobbyOwnerConfirmed = false;
  PlainLeave();
}

void SetPartyLobbyId() {
  if (s_hooks.setPartyLobbyId) s_hooks.setPartyLobbyId(s_lobby.lobbyId);
}

// '0'..'9' are 0..9, any other character c is c - 87.
uint8_t HexDigit(char c) { return static_cast<uint8_t>(c >= '0' && c <= '9' ? c - '0' : c - 87); }

uint32_t LittleWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}
void PutLittleWord(uint8_t* bytes, uint32_t word) {
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Each text read as "%8x" words into little-endian words of the bytes (the key id high word
// first); a text that gives fewer words leaves the rest 0.
void ReadWords(const char* text, uint8_t* bytes, int words, bool highFirst) {
  // Words that sscanf does not reach stay 0. For the key id "0807060504030201" with highFirst,
  // read[0] is 0x08070605 and goes to bytes 4..7, read[1] is 0x04030201 and goes to bytes 0..3,
  // which gives back 01 02 03 04 05 06 07 08.
  uint32_t read[4] = {};
  sscanf(text, "%8x%8x%8x%8x", &read[0], &read[1], &read[2], &read[3]);
  for (int i = 0; i < words; i++) PutLittleWord(bytes + 4 * (highFirst ? words - 1 - i : i), read[i]);
}

// Begins the join to the host whose data was just read. The lock comes first, so from here on
// LeaveUnlessLocked keeps the lobby; clearing hostDataPending lets later data updates refresh the
// host data without starting a second join.
void StartLockedJoin() {
  s_lobby.lobbyJoinLocked = true;
  Live_ClearPendingJoin();
  Live_SetJoinProcessing();
  s_lobby.hostDataPending = 0;
}

void OnCreateFailCommand() {
  QZSteam_LeaveLobby();
  Live_ShowPartyEnded("PLATFORM_STEAM_CONNECT_FAIL");
}

void OnJoinFailCommand() {
  QZSteam_LeaveLobby();
  // The reason for response 0 is an empty text, so the command can arrive without an argument.
  Live_ShowPartyEnded(Cmd_Argc() > 1 ? Cmd_GetArg(1) : "");
}
}  // namespace

void QZSteam_SetLobbyHooks(const QZSteamLobbyHooks& hooks) { s_hooks = hooks; }

void QZSteam_InitLobby() {
  // The command nodes are statics, so they are registered once per process; QZSteam_ResetLobby
  // does not undo this.
  static bool s_registered = false;
  if (s_registered) return;
  s_registered = true;
  Cmd_AddCommand("steamlobbycreatefail", OnCreateFailCommand, &s_createFailCmd);
  Cmd_AddCommand("steamlobbyjoinfail", OnJoinFailCommand, &s_joinFailCmd);
}

// Clears only the local record: the platform is not told to leave, and the installed hooks stay.
void QZSteam_ResetLobby() {
  s_lobby = {};
  s_hostAddress = qvPeerAddress();
}

const char* QZSteam_LobbyJoinFailReason(uint32_t response) {
  // Responses past the table read as the plain join failure.
  return LOBBY_JOIN_FAIL_REASONS[response < LOBBY_JOIN_FAIL_REASON_COUNT ? response : 3];
}

void QZSteam_LeaveLobby() { LeaveUnlessLocked(); }

void QZSteamClient_WriteLobbyHostData() {
  SessionData* session = Live_GetCurrentSession();
  if (!session) session = Session_GetGameSession();
  char keyId[17], key[33];
  // The key id is printed high word first, as one 64-bit little-endian number, while the key below
  // goes in byte order word by word. ReadWords mirrors both orders, so they have to change
  // together.
  snprintf(keyId, sizeof(keyId), "%08x%08x", LittleWord(session->keyId + 4), LittleWord(session->keyId));
  snprintf(key, sizeof(key), "%08x%08x%08x%08x", LittleWord(session->key), LittleWord(session->key + 4),
           LittleWord(session->key + 8), LittleWord(session->key + 12));
  char address[LOBBY_ADDRESS_TEXT_LENGTH + 1] = "";
  qvPeerAddress own;
  uint8_t bytes[LOBBY_HOST_ADDRESS_SIZE];
  if (Online_WaitForNetStack(&own) && own.serialize(bytes, sizeof(bytes))) {
    // Each step writes two digits and a terminator that the next step overwrites; the last
    // terminator lands at index 74, the end of the 75-byte buffer. If the own address is not
    // available, the value stays empty and the reader skips it by its length.
    for (int i = 0; i < LOBBY_HOST_ADDRESS_SIZE; i++) snprintf(address + 2 * i, 3, "%02x", bytes[i]);
  }
  SteamMatchmaking_SetLobbyData(s_lobby.lobbyId, LOBBY_KEY_ADDRESS, address);
  SteamMatchmaking_SetLobbyData(s_lobby.lobbyId, LOBBY_KEY_KEY_ID, keyId);
  SteamMatchmaking_SetLobbyData(s_lobby.lobbyId, LOBBY_KEY_KEY, key);
}

bool QZSteamClient_ReadLobbyHostData() {
  const uint64_t id = s_lobby.lobbyId;
  // A lobby without data changes nothing here, and the false tells the callers to wait for an
  // update. True means that the lobby had data, even if its address was not usable.
  if (SteamMatchmaking_GetLobbyDataCount(id) == 0) return false;
  const char* address = SteamMatchmaking_GetLobbyData(id, LOBBY_KEY_ADDRESS);
  ReadWords(SteamMatchmaking_GetLobbyData(id, LOBBY_KEY_KEY_ID), s_lobby.hostData.keyId, 2, true);
  ReadWords(SteamMatchmaking_GetLobbyData(id, LOBBY_KEY_KEY), s_lobby.hostData.key, 4, false);
  // A value of the wrong length leaves the host address as it was; a failed read too.
  if (strlen(address) >= static_cast<size_t>(LOBBY_ADDRESS_TEXT_LENGTH)) {
    uint8_t bytes[LOBBY_HOST_ADDRESS_SIZE];
    for (int i = 0; i < LOBBY_HOST_ADDRESS_SIZE; i++) {
      bytes[i] = static_cast<uint8_t>(HexDigit(address[2 * i]) << 4 | HexDigit(address[2 * i + 1]));
    }
    qvPeerAddress own, read;
    const bool haveOwn = Online_WaitForNetStack(&own);
    if (read.deserialize(haveOwn ? &own : nullptr, bytes, sizeof(bytes))) s_hostAddress = read;
  }
  // The bytes handed out come from the address kept, not from the text, so after a skipped or
  // failed read they still describe the previous host; they are zeroed when that address cannot be
  // serialized.
  if (!s_hostAddress.serialize(s_lobby.hostData.address, sizeof(s_lobby.hostData.address))) {
    memset(s_lobby.hostData.address, 0, sizeof(s_lobby.hostData.address));
  }
  return true;
}

// In a lobby this machine owns, refreshes the party's id and the host data on each call; in
// somebody else's it does nothing; outside one it arms a create, which
// QZSteamClient_OnLobbyCreated finishes.
void QZSteam_CreateOrUpdateLobby(uint32_t publicSlots, uint32_t privateSlots) {
  if (!PlatformRuns() || s_lobby.lobbyCreatePending) return;
  const int type = privateSlots != 0 ? STEAM_LOBBY_PUBLIC : STEAM_LOBBY_FRIENDS_ONLY;
  // For example, 4 public and 2 private slots give a limit of 4 + 10 + 2 = 16.
  const uint32_t limit = publicSlots + LOBBY_EXTRA_MEMBERS + privateSlots;
  if (s_lobby.inLobby) {
    if (!OwnsLobby()) return;
    SetPartyLobbyId();
    QZSteamClient_WriteLobbyHostData();
    // Type and limit are sent again only when a slot count differs from the last one sent by an
    // update; a create does not record its counts.
    if (privateSlots != s_lobby.lastPrivateSlots || publicSlots != s_lobby.lastPublicSlots) {
      SteamMatchmaking_SetLobbyType(s_lobby.lobbyId, type);
      SteamMatchmaking_SetLobbyMemberLimit(s_lobby.lobbyId, limit);
      s_lobby.lastPrivateSlots = privateSlots;
      s_lobby.lastPublicSlots = publicSlots;
    }
    return;
  }
  s_lobby.lobbyCreatePending = true;
  // With no handle nothing is armed and the create stays pending.
  s_lobby.createCall = SteamMatchmaking_CreateLobby(type, limit);
}

void QZSteamClient_OnLobbyCreated(uint32_t result, uint64_t lobbyId) {
  s_lobby.createCall = 0;
  if (result != 1) {
    // The failure is queued as a command, so the leave and the message run when the command buffer
    // does, not inside the callback.
    CmdBuf_AddText(0, "steamlobbycreatefail\n");
    PlainLeave();
  } else {
    s_lobby.lobbyId = lobbyId;
    s_lobby.inLobby = true;
    // The id a friend's "connect_lobby" names.
    char line[64];
    snprintf(line, sizeof(line), "platform: lobby %" PRIu64 " created\n", lobbyId);
    Sys_TerminalPrint(line);
    SetPartyLobbyId();
    if (s_lobby.publishesHostData == 0) {
      s_lobby.publishesHostData = 1;
      QZSteamClient_WriteLobbyHostData();
    }
    // If the online game was switched off while the create was under way, the new lobby is left
    // again. inLobby is already set above, without which this leave would do nothing.
    if (!Dvar_GetBoolByHash(LIVE_DVAR_ONLINE_GAME)) LeaveUnlessLocked();
  }
  // Cleared last, on success and failure alike, which lets the next create or update through.
  s_lobby.lobbyCreatePending = false;
}

// With setCurrent the lobby is current before the platform answers, and QZSteamClient_OnLobbyEnter
// then only reads its data. Without it the enter callback makes the lobby current and starts the
// locked join itself.
bool QZSteam_JoinLobby(uint64_t lobbyId, bool setCurrent) {
  if (!PlatformRuns() || !QZSteam_IsLobbyId(lobbyId)) return false;
  // Already current and requested counts as success, with no second enter call.
  if (s_lobby.lobbyId == lobbyId && s_lobby.requestedLobbyId == lobbyId) return true;
  LeaveUnlessLocked();
  if (setCurrent) s_lobby.lobbyId = lobbyId;
  s_lobby.requestedLobbyId = lobbyId;
  LeaveUnlessLocked();
  s_lobby.enterCall = SteamMatchmaking_JoinLobby(s_lobby.requestedLobbyId);
  return true;
}

bool QZSteam_SetRequestedLobby(uint64_t lobbyId) {
  if (!PlatformRuns() || !QZSteam_IsLobbyId(lobbyId)) return false;
  if (s_lobby.lobbyId == lobbyId && s_lobby.requestedLobbyId == lobbyId) return false;
  s_lobby.requestedLobbyId = lobbyId;
  return true;
}

void QZSteam_RejoinRequestedLobby() {
  if (PlatformRuns()) QZSteam_JoinLobby(s_lobby.requestedLobbyId, false);
}

void QZSteamClient_OnLobbyEnter(uint64_t lobbyId, uint32_t, bool, uint32_t response) {
  s_lobby.enterCall = 0;
  // Response 2, for instance, queues "steamlobbyjoinfail EXE_HOSTUNREACH". The id is remembered so
  // that QZSteam_IsLobbyIdBad can report this lobby.
  if (response != 1) {
    char command[96];
    snprintf(command, sizeof(command), "steamlobbyjoinfail %s\n", QZSteam_LobbyJoinFailReason(response));
    CmdBuf_AddText(0, command);
    s_lobby.badLobbyId = lobbyId;
    PlainLeave();
    return;
  }
  // An enter that completes while a create is outstanding is given up at once; the record stays as
  // the create needs it.
  if (s_lobby.lobbyCreatePending) {
    SteamMatchmaking_LeaveLobby(lobbyId);
    return;
  }
  s_lobby.inLobby = true;
  s_lobby.publishesHostData = 0;
  // The lobby already current (set by the party's message) holds host data the caller has.
  if (s_lobby.lobbyId == lobbyId) {
    QZSteamClient_ReadLobbyHostData();
    // Forgets the last overlay request, so a new one is accepted without waiting out the interval.
    s_lobby.lastJoinRequestTime = 0;
    return;
  }
  // Read from the entered lobby: the one current before is none after the leave that precedes
  // every join. The data of a lobby entered before its owner wrote it comes with its first update.
  s_lobby.lobbyId = lobbyId;
  if (!QZSteamClient_ReadLobbyHostData()) {
    s_lobby.hostDataPending = 1;
    return;
  }
  StartLockedJoin();
}

void QZSteamClient_OnLobbyDataUpdate(uint64_t lobbyId, uint64_t, uint8_t) {
  if (lobbyId != s_lobby.lobbyId || s_lobby.publishesHostData != 0) return;
  // The read comes first in the condition, so each update refreshes the host data even when no
  // join is waiting for it.
  if (QZSteamClient_ReadLobbyHostData() && s_lobby.hostDataPending) StartLockedJoin();
}

// An accepted overlay request only records the lobby and asks for a join through the friend; the
// lobby itself is not entered here.
void QZSteamClient_OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t friendId) {
  const uint32_t now = Sys_GetTimeMs();
  // 0: no request taken yet, so one in the clock's first second is not lost.
  const bool recent = s_lobby.lastJoinRequestTime != 0 && now - s_lobby.lastJoinRequestTime < LOBBY_JOIN_REQUEST_INTERVAL_MS;
  if (recent || s_lobby.lobbyCreatePending ||
      !QZSteam_IsLobbyId(lobbyId) || lobbyId == s_lobby.lobbyId) {
    return;
  }
  s_lobby.requestedLobbyId = lobbyId;
  // A clock reading of 0 is stored as 1, since 0 stands for no request.
  s_lobby.lastJoinRequestTime = now ? now : 1;
  Live_RequestJoin(friendId, 0, 1);
}

void QZSteam_CheckLobby() {
  const bool disconnected = !s_hooks.isLocalClientDisconnected || s_hooks.isLocalClientDisconnected();
  if (!disconnected || !EntryAllowed() || !QZSteam_IsValidSteamId(s_lobby.lobbyId)) return;
  const uint32_t now = Sys_GetTimeMs();
  // The unsigned difference stays right when the millisecond clock wraps: 100 minus 4294967196
  // gives 200.
  if (now - s_lobby.lastLobbyCheckTime < LOBBY_POLL_INTERVAL_MS) return;
  s_lobby.lastLobbyCheckTime = now;
  // A lobby with no members or no valid owner counts as lost. It is left before the message is
  // shown.
  if (SteamMatchmaking_GetNumLobbyMembers(s_lobby.lobbyId) == 0 ||
      !QZSteam_IsValidSteamId(SteamMatchmaking_GetLobbyOwner(s_lobby.lobbyId))) {
    LeaveUnlessLocked();
    Live_ShowPartyEnded("PLATFORM_STEAM_DISCONNECTED");
  }
}

namespace {
// Handing the lobby on stops this machine's publishing first.
void HandLobbyTo(uint64_t owner) {
  s_lobby.publishesHostData = 0;
  SteamMatchmaking_SetLobbyOwner(s_lobby.lobbyId, owner);
}
}  // namespace

// Paced step that gives the lobby to the party's host. When this machine is that host it publishes
// its data once; when it does not own the lobby it just stops publishing.
void QZSteam_SyncLobbyOwner(uint64_t partyHostId) {
  if (partyHostId == 0 || !EntryAllowed()) return;
  const uint32_t now = Sys_GetTimeMs();
  if (now - s_lobby.lastOwnerSyncTime < LOBBY_POLL_INTERVAL_MS) return;
  if (!OwnsLobby()) {
    s_lobby.publishesHostData = 0;
    return;
  }
  if (QZSteam_IsLobbyMember(partyHostId)) {
    if (partyHostId == Self()) {
      if (s_lobby.publishesHostData == 0) {
        s_lobby.publishesHostData = 1;
        QZSteamClient_WriteLobbyHostData();
      }
      return;
    }
    HandLobbyTo(partyHostId);
  }
  // Only a hand-over, or a host who is not yet a member, starts the interval; the paths that
  // return above leave the time as it was.
  s_lobby.lastOwnerSyncTime = now;
}

void QZSteam_ConfirmLobbyOwner(uint64_t partyHostId) {
  if (partyHostId == 0 || !EntryAllowed()) return;
  if (!OwnsLobby()) {
    s_lobby.publishesHostData = 0;
    return;
  }
  if (!QZSteam_IsLobbyMember(partyHostId)) return;
  // This machine owns the lobby at this point, so the comparison holds only when it is the party's
  // host too. Data is written on the change from unconfirmed to confirmed, and only if it is not
  // being published already.
  const bool confirmed = partyHostId == SteamMatchmaking_GetLobbyOwner(s_lobby.lobbyId);
  if (confirmed && !s_lobby.lobbyOwnerConfirmed && s_lobby.publishesHostData == 0) {
    s_lobby.publishesHostData = 1;
    QZSteamClient_WriteLobbyHostData();
  }
  s_lobby.lobbyOwnerConfirmed = confirmed;
}

// Only notes the wish; the pump step below carries it out. A second request before that replaces
// the first.
void QZSteam_RequestLobbyOwner(uint64_t newOwnerId) {
  s_lobby.pendingLobbyOwner = newOwnerId;
  s_lobby.ownerChangePending = true;
}

void QZSteam_ApplyLobbyOwnerChange() {
  if (!s_lobby.ownerChangePending) return;
  // Cleared before the checks, so a request that cannot be carried out now is dropped, not
  // retried.
  s_lobby.ownerChangePending = false;
  if (!PlatformRuns() || !s_lobby.inLobby || !QZSteam_IsValidSteamId(s_lobby.lobbyId)) return;
  if (!OwnsLobby()) {
    s_lobby.publishesHostData = 0;
    return;
  }
  const uint64_t owner = s_lobby.pendingLobbyOwner;
  if (QZSteam_IsValidSteamId(owner) && owner != SteamMatchmaking_GetLobbyOwner(s_lobby.lobbyId)) HandLobbyTo(owner);
}

uint64_t QZSteam_GetLobbyId() { return s_lobby.lobbyId; }
// Points into the live record, so the next read of lobby data or a reset changes what the caller
// sees.
const LobbyHostData* QZSteam_GetLobbyHostData() { return &s_lobby.hostData; }
bool QZSteam_IsLobbyCreatePending() { return s_lobby.lobbyCreatePending; }
bool QZSteam_IsLobbyJoinLocked() { return s_lobby.lobbyJoinLocked; }
void QZSteam_ClearLobbyJoinLock() { s_lobby.lobbyJoinLocked = false; }
bool QZSteam_IsLobbyHostDataPending() { return s_lobby.hostDataPending != 0; }
bool QZSteam_IsInLobby() { return s_lobby.inLobby; }
uint64_t QZSteam_GetArmedLobbyCreateCall() { return s_lobby.createCall; }
uint64_t QZSteam_GetArmedLobbyEnterCall() { return s_lobby.enterCall; }

bool QZSteam_GetLobbyHostAddress(qvPeerAddress* out) {
  if (!out) return false;
  *out = s_hostAddress;
  return true;
}

bool QZSteam_IsLobbyMember(uint64_t id) {
  const int count = SteamMatchmaking_GetNumLobbyMembers(s_lobby.lobbyId);
  for (int i = 0; i < count; i++) {
    if (SteamMatchmaking_GetLobbyMemberByIndex(s_lobby.lobbyId, i) == id) return true;
  }
  return false;
}

bool QZSteam_CanInviteToLobby() {
  return PlatformRuns() && QZSteam_IsLobbyId(s_lobby.lobbyId) &&
         QZSteam_IsValidSteamId(SteamMatchmaking_GetLobbyOwner(s_lobby.lobbyId)) &&
         SteamMatchmaking_GetNumLobbyMembers(s_lobby.lobbyId) != 0;
}

bool QZSteam_ParseSteamId(const char* text, uint64_t* out) {
  *out = 0;
  unsigned long long value = 0;
  // Leading blanks are skipped and text after the digits is ignored: " 42x" gives 42. A null text
  // or one without a number returns false with the output at 0; the output pointer itself must not
  // be null.
  if (!text || sscanf(text, "%32llu", &value) != 1) return false;
  *out = value;
  return true;
}

// badLobbyId is 0 until a lobby is refused, so an id of 0 is excluded first.
bool QZSteam_IsLobbyIdBad(uint64_t lobbyId) { return lobbyId != 0 && lobbyId == s_lobby.badLobbyId; }
