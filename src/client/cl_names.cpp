#include "client/cl_names.h"

#include <cstring>

#include "ai/ai_agent.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "game/g_client_state.h"
#include "online/party/party_members.h"

namespace {

constexpr char CL_DEFAULT_RESET_COLOUR = '7';

void CL_ClearText(char* out, int size) {
  if (out && size > 0) out[0] = 0;
}

// The members' records of the lobby party when it is in use, else of the party: found, or
// false when neither is in use or the slot is free.
bool CL_FindPartyMember(int clientNum, PartyMemberNames* member, bool* lobby) {
  for (bool l : {true, false}) {
    const PartyNamesResult r = Party_GetMemberNames(l, clientNum, member);
    if (r == PARTY_NAMES_NOT_IN_USE) continue;
    *lobby = l;
    return r == PARTY_NAMES_FOUND;
  }
  return false;
}

// On a remote server the snapshot's client states name the players; so they do in a match this
// process hosts without a party (one started from the console), which has no member records.
bool CL_NamesFromSnapshot(int clientNum) {
  if (CL_IsActiveOnRemoteServer()) return true;
  if (!CL_IsActive()) return false;
  PartyMemberNames m;
  return Party_GetMemberNames(true, clientNum, &m) == PARTY_NAMES_NOT_IN_USE &&
         Party_GetMemberNames(false, clientNum, &m) == PARTY_NAMES_NOT_IN_USE;
}

// The membership tag in its colour (2 yellow, 3 red), closed by the reset colour; false for
// other types.
bool CL_FormatMembershipTag(const PartyMemberNames& m, char resetColour, const char* name, char* out, int size) {
  const char* format = nullptr;
  if (m.tagType == 2) format = name ? "[^3%s^%c]%s" : "[^3%s^%c]";
  else if (m.tagType == 3) format = name ? "[^1%s^%c]%s" : "[^1%s^%c]";
  if (!format) return false;
  I_snprintf(out, size, format, m.membershipTag, resetColour, name ? name : "");
  return true;
}

}  // namespace

const ClientState* CL_FindSnapshotClient(int localClient, int clientNum) {
  const ClientSnapshotState* st = &g_clSnap[localClient];
  const ClientSnapshot& snap = st->snap;
  for (int i = 0; i < snap.numClients; i++) {
    const ClientState* cs = &st->parseClients[(snap.firstClient + i) % CL_MAX_PARSE_CLIENTS];
    if (cs->clientNum == clientNum) return cs;
  }
  return nullptr;
}

bool CL_GetClientName(int localClient, int agentNumber, int relatedClient, char* out, int size) {
  CL_ClearText(out, size);
  const ClientSnapshotState* st = &g_clSnap[localClient];
  const ClientSnapshot& snap = st->snap;
  if (!snap.valid || snap.numAgents <= 0) return false;
  const AgentState* agent = nullptr;
  for (int i = 0; i < snap.numAgents && !agent; i++) {
    const AgentState* a = &st->parseAgents[(snap.firstAgent + i) % CL_MAX_PARSE_AGENTS];
    if (a->agentNum == agentNumber) agent = a;
  }
  if (!agent) return false;
  if (const int index = Agent_GetNameIndex(agent)) {
    I_strncpy(out, Loc_TranslateOrCopy(CL_GetConfigstring(localClient, CL_CONFIGSTRING_AGENT_NAMES + index)), size);
  } else if (relatedClient != CL_RELATED_CLIENT_NONE) {
    char name[PARTY_MEMBER_NAME_SIZE];
    char clan[CL_AGENT_CLAN_SIZE];
    CL_GetPlayerNameAndClanTag(localClient, relatedClient, name, sizeof(name), clan, sizeof(clan),
                               CL_DEFAULT_RESET_COLOUR);
    I_snprintf(out, size, "[%s]", name);
  }
  return true;
}

bool CL_GetPlayerNameAndClanTag(int localClient, int clientNum, char* name, int nameSize, char* clan, int clanSize,
                                char resetColour) {
  CL_ClearText(name, nameSize);
  CL_ClearText(clan, clanSize);
  if (CL_NamesFromSnapshot(clientNum)) {
    const ClientState* cs = CL_FindSnapshotClient(localClient, clientNum);
    if (!cs) return false;
    I_strncpy(name, G_GetClientStateName(cs), nameSize);
    return true;
  }
  PartyMemberNames m;
  bool lobby = false;
  if (!CL_FindPartyMember(clientNum, &m, &lobby)) return false;
  m.name[PARTY_MEMBER_NAME_SIZE - 1] = 0;
  I_strncpy(name, m.name, nameSize);
  if (m.clanTag[0] && m.tagType == 0) {
    I_snprintf(clan, clanSize, "[%s]", m.clanTag);
  } else if (m.membershipTag[0]) {
    CL_FormatMembershipTag(m, resetColour, nullptr, clan, clanSize);
  }
  return true;
}

bool CL_GetPlayerNameAndClanTagDefault(int localClient, int clientNum, char* name, int nameSize, char* clan,
                                       int clanSize) {
  return CL_GetPlayerNameAndClanTag(localClient, clientNum, name, nameSize, clan, clanSize, CL_DEFAULT_RESET_COLOUR);
}

bool CL_GetPlayerNameWithClanTag(int localClient, int clientNum, char* out, int size, char resetColour) {
  CL_ClearText(out, size);
  if (CL_NamesFromSnapshot(clientNum)) {
    const ClientState* cs = CL_FindSnapshotClient(localClient, clientNum);
    if (!cs) return false;
    I_strncpy(out, G_GetClientStateName(cs), size);
    return true;
  }
  PartyMemberNames m;
  bool lobby = false;
  if (!CL_FindPartyMember(clientNum, &m, &lobby)) return false;
  m.name[PARTY_MEMBER_NAME_SIZE - 1] = 0;
  if (m.clanTag[0] && m.tagType == 0) {
    I_snprintf(out, size, "[%s]%s", m.clanTag, m.name);
  } else if (m.membershipTag[0] && (m.tagType == 1 && lobby)) {
    // A lobby member's plain membership tag; the party shows none for type 1.
    I_snprintf(out, size, "[%s]%s", m.membershipTag, m.name);
  } else if (!m.membershipTag[0] || !CL_FormatMembershipTag(m, resetColour, m.name, out, size)) {
    I_strncpy(out, m.name, size);
  }
  return true;
}

bool CL_GetPlayerNameWithClanTagDefault(int localClient, int clientNum, char* out, int size) {
  return CL_GetPlayerNameWithClanTag(localClient, clientNum, out, size, CL_DEFAULT_RESET_COLOUR);
}

void CL_GetConnectionInfo(int localClient, ClConnectionInfo* out) {
  out->connectionState = g_clLocal[localClient].connectionState;
  out->connectPacketCount = g_clConn[localClient].connectPacketCount;
  I_strncpy(out->serverName, g_clRuntime.serverName, sizeof(out->serverName));
  I_strncpy(out->serverMessage, g_clConn[localClient].serverMessage, sizeof(out->serverMessage));
}

void CL_GetKeyDisplayName(int, char* out, int size, int key) {
  I_strncpy(out, Loc_TranslateOrCopy(CL_KeyNumToName(key, 1, 0)), size);
}
