/*
 * Fixed answers for the member questions, plus a small table of display names that tests fill
 * through Party_SetMemberNamesForTest and Party_GetMemberNames reads back. The other answers do
 * not look at that table.
 */
#include "online/party/party_members.h"

// Not built yet: no party is ever active.
int Party_GetMemberFlagForXuid(uint64_t) { return 0; }
bool Party_IsHostXuid(uint64_t) { return false; }
bool Party_IsTeamBased(const PartyData*) { return false; }
void Party_SetMemberTeam(PartyData*, uint64_t, int) {}
uint64_t Party_GetMemberId(const PartyData*, int) { return 0; }
bool Party_GetMemberByte(const PartyData*, int, uint8_t*) { return false; }

namespace {
constexpr int PARTY_STANDIN_SLOTS = 18;
// Entry 0 is the lobby and entry 1 the party; both functions below must pick the same way.
struct PartyStandInNames {
  bool inUse;
  bool used[PARTY_STANDIN_SLOTS];
  PartyMemberNames names[PARTY_STANDIN_SLOTS];
} s_partyNames[2];
}  // namespace

// Not built yet: no party is in use unless a test put members in.
PartyNamesResult Party_GetMemberNames(bool lobby, int slot, PartyMemberNames* out) {
  const PartyStandInNames& p = s_partyNames[lobby ? 0 : 1];
  if (!p.inUse) return PARTY_NAMES_NOT_IN_USE;
  if (slot < 0 || slot >= PARTY_STANDIN_SLOTS || !p.used[slot]) return PARTY_NAMES_SLOT_FREE;
  *out = p.names[slot];
  return PARTY_NAMES_FOUND;
}

void Party_SetMemberNamesForTest(bool lobby, int slot, const PartyMemberNames* names) {
  PartyStandInNames& p = s_partyNames[lobby ? 0 : 1];
  // Null clears the whole party, whatever slot is given.
  if (!names) {
    p = {};
    return;
  }
  // Checked before inUse is set, so a slot out of range changes nothing.
  if (slot < 0 || slot >= PARTY_STANDIN_SLOTS) return;
  p.inUse = true;
  p.used[slot] = true;
  p.names[slot] = *names;
}
bool Party_GetMemberAddress(const PartyData*, int, NetAdr*) { return false; }
int Party_GetIndexOfSessionMember(const PartyData*, int) { return 0; }
