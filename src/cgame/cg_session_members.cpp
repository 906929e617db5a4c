// Session members from the client-slot configstrings. Of the party's side of the same change
// only the removals are made here: adding and updating party members belongs to the party
// layer, which keeps no members yet.

#include "cgame/cg_session_members.h"

#include <cstring>

#include "cgame/cg_configstrings.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "net/net_adr.h"
#include "online/party/party.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"

namespace {

constexpr int CG_HEX_WORD_DIGITS = 8;
constexpr uint32_t CG_MEMBER_ADDRESS_REMOTE = 4;

// A token of the text: its start and length; the cursor moves past it.
bool NextToken(const char** cursor, const char** start, int* length) {
  const char* p = *cursor;
  while (*p == ' ') p++;
  if (!*p) return false;
  *start = p;
  while (*p && *p != ' ') p++;
  *length = static_cast<int>(p - *start);
  *cursor = p;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly count hexadecimal digits into a value.
bool ReadHex(const char* text, int count, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < count; i++) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

bool ReadInt(const char* text, int length, int32_t* out) {
  if (length < 1 || length > 11) return false;
  int64_t v = 0;
  int i = text[0] == '-' ? 1 : 0;
  if (i == length) return false;
  for (; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = static_cast<int32_t>(text[0] == '-' ? -v : v);
  return true;
}

// The member's address from the block's host information; cleared when it names none.
NetAdr MemberAddress(const CgSessionMemberText& m, int slot, int localClient) {
  NetAdr address{};
  if (slot == 0) {
    // The host member is the server this client is connected to.
    return g_clConn[localClient].serverAddress;
  }
  uint8_t hostRecord[CG_ADDRESS_BLOCK_WORDS * 4];
  memcpy(hostRecord, m.addressBlock, sizeof(hostRecord));
  uint32_t index = 0;
  uint16_t port = 0;
  if (!NET_AdrFromHostInfo(hostRecord, &index, &port) || !NET_AdrFromRegistryIndex(index, port, &address)) {
    address = NetAdr{};
  }
  return address;
}

}  // namespace

bool CG_ParseSessionMemberText(const char* text, CgSessionMemberText* out) {
  *out = {};
  const char* cursor = text;
  const char* token;
  int length;
  if (!NextToken(&cursor, &token, &length) || length < 1 || length > 16 || !ReadHex(token, length, &out->playerId)) {
    return false;
  }
  if (!NextToken(&cursor, &token, &length) || length != CG_ADDRESS_BLOCK_WORDS * CG_HEX_WORD_DIGITS) return false;
  for (int w = 0; w < CG_ADDRESS_BLOCK_WORDS; w++) {
    uint64_t word;
    if (!ReadHex(token + w * CG_HEX_WORD_DIGITS, CG_HEX_WORD_DIGITS, &word)) return false;
    out->addressBlock[w] = static_cast<uint32_t>(word);
  }
  if (!NextToken(&cursor, &token, &length) || !ReadInt(token, length, &out->team)) return false;
  if (out->team < 1) out->team = 3;
  if (!NextToken(&cursor, &token, &length)) return false;  // unused
  if (!NextToken(&cursor, &token, &length) || length != 2 * CG_HEX_WORD_DIGITS || !ReadHex(token, length, &out->value)) {
    return false;
  }
  return true;
}

void CG_SyncSessionMembers(int localClient) {
  const CgServerInfo* info = CG_GetServerInfo(localClient);
  SessionData* session = Session_GetGameSession();
  if (!info || !session || CG_IsHostingClient(localClient)) return;
  Session_UpdateGameSessionMembers();
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  bool named[SESSION_MAX_MEMBERS] = {};
  for (int s = 0; s < CG_CLIENT_SLOT_COUNT; s++) {
    CgSessionMemberText m;
    if (!CG_ParseSessionMemberText(CL_GetConfigstring(localClient, CG_CS_CLIENT_SLOTS + s), &m)) continue;
    const int at = Session_FindMemberByXuid(session, m.playerId);
    if (at >= 0 && at < SESSION_MAX_MEMBERS) named[at] = true;
    if (at == s) continue;
    if (at >= 0 && Party_IsActive()) CG_RemovePartyMember(at);
    NetAdr address = MemberAddress(m, s, localClient);
    if (s != 0) NET_SetAddressType(&address, m.playerId == Live_GetXuid(controller) ? NA_LOOPBACK : CG_MEMBER_ADDRESS_REMOTE);
    const bool added = Session_AddMember(controller, session, m.playerId, s < info->privateClients, s,
                                         static_cast<uint32_t>(m.value), m.addressBlock, address);
    if (added && s < SESSION_MAX_MEMBERS) named[s] = true;
  }
  // Members no slot names any more leave: the party's (unless they are this machine's
  // players), or, with no party, a system-link game's session.
  const bool party = Party_IsActive();
  if (!party && !Live_IsSystemLink()) return;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    if (named[slot] || !Session_IsMemberRegistered(session, slot)) continue;
    if (!party) {
      Session_RemoveMember(session, slot);
    } else if (Session_GetMemberXuid(session, slot) != Live_GetXuid(controller)) {
      CG_RemovePartyMember(slot);
    }
  }
}

void CG_RemovePartyMember(int slot) {
  PartyData* lobby = Party_GetLobbyParty();
  if (Party_UsesAcquiredServer(lobby)) {
    Party_RemoveAcquiredServerMember(slot);
  } else {
    Party_RemoveMember(lobby, slot, 0, nullptr);
  }
}
