/*
 * Answers who is in a party record and tells the menus which member is selected. Most questions
 * here first ask whether the record is in use, then walk its member slots by status. Visible is
 * wider than present: it can include members still joining, and the member count is built on it.
 * Party_PublishSelection turns a selection into settings, writing only those whose value changed.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

struct PartySelectionDvars {
  Dvar* playerVisible;
  Dvar* selectedIsLocal;
  Dvar* partyFull;
  Dvar* selectedIndex;
  Dvar* selectedIndexChangedTime;
};

// A setting that already exists is returned with its current value; only a new one starts as
// false.
Dvar* FindOrRegisterBool(const char* name) {
  const uint32_t hash = Dvar_HashName(name);
  if (Dvar* d = Dvar_FindByHash(hash)) return d;
  return Dvar_RegisterBool(hash, name, false, DVAR_INIT);
}
Dvar* FindOrRegisterInt(const char* name, int max) {
  const uint32_t hash = Dvar_HashName(name);
  if (Dvar* d = Dvar_FindByHash(hash)) return d;
  return Dvar_RegisterInt(hash, name, 0, 0, max, DVAR_INIT);
}
// The party's start-up is not built: the selection settings are registered on first use.
PartySelectionDvars SelectionDvars() {
  // Nothing is cached, so each call looks up all five by hash. The values fill the struct by
  // position and must follow its field order.
  return {FindOrRegisterBool("party_playervisible"), FindOrRegisterBool("party_selectedIsLocal"),
          FindOrRegisterBool("party_isFull"), FindOrRegisterInt("party_selectedIndex", PARTY_MAX_MEMBERS),
          FindOrRegisterInt("party_selectedIndexChangedTime", 0x7fffffff)};
}

// Written only when the value changes, so the menus' change watches fire once.
void SetBoolIfChanged(Dvar* d, bool value) {
  if (Dvar_GetBool(d) != value) Dvar_SetBool(d, value);
}
}  // namespace

// A null member counts as unused, as does any status below PARTY_STATUS_IN_MATCH other than
// joining.
bool PartyMember_IsSlotUsed(const PartyLobbyMember* member) {
  return member && (member->status == PARTY_STATUS_JOINING || member->status >= PARTY_STATUS_IN_MATCH);
}

bool Party_IsActive(const PartyData* party) { return Party_IsInUse(party) && Party_IsRunning(party); }
bool Party_IsActive() { return Party_IsActive(Party_GetInstance(PARTY_PRIVATE_INSTANCE)); }
// Asks only for in use, so it can be true while Party_LobbyIsActive is false because the lobby is
// not running.
bool Party_LobbyInPartyFlag() { return Party_IsInUse(Party_GetInstance(PARTY_LOBBY_INSTANCE)); }
bool Party_LobbyIsActive() { return Party_IsActive(Party_GetInstance(PARTY_LOBBY_INSTANCE)); }
// The private party wins while it is active. Otherwise the lobby record is returned without a
// check, so the result does not prove that a party is active.
PartyData* Party_GetActive() {
  PartyData* priv = Party_GetInstance(PARTY_PRIVATE_INSTANCE);
  return Party_IsActive(priv) ? priv : Party_GetInstance(PARTY_LOBBY_INSTANCE);
}

// Gives the slot, or -1. Members still joining are not found, and id 0 is refused so that it
// cannot match a record holding no id.
int Party_FindMemberByXuid(const PartyData* party, uint64_t playerId) {
  if (!Party_IsInUse(party) || playerId == 0) return -1;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) {
    const PartyMember& m = party->members[slot];
    if (m.status >= PARTYSTATUS_PRESENT && m.xuid == playerId) return slot;
  }
  return -1;
}
const char* Party_GetMemberName(const PartyData* party, int slot) {
  const PartyLobbyMember* m = Party_GetMember(party, slot);
  return m ? m->name : "";
}

bool Party_IsMemberVisible(const PartyData* party, int slot) {
  if (!party || !party->inUse || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return false;
  const uint8_t status = party->members[slot].status;
  if (status >= PARTYSTATUS_PRESENT) return true;
  if (status != PARTYSTATUS_JOINING && status != PARTYSTATUS_COMMITTED) return false;
  // A member not yet present shows in the private party, in a private match, or when that player
  // is in the party. In a public lobby, other joining players stay hidden until they are present.
  return party == Party_GetInstance(PARTY_PRIVATE_INSTANCE) || Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) ||
         Party_IsPlayerInParty(party->members[slot].xuid);
}

// Counts visible members, not only present ones: a private party with three present and one
// joining gives 4.
int Party_CountPresentMembers(const PartyData* party) {
  if (!Party_IsInUse(party)) return 0;
  // A host whose hosting is not ready yet shows nobody rather than a half-built list.
  if (Party_IsHosting(party) && Party_GetHostReadyTime(party) == 0) return 0;
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) count += Party_IsMemberVisible(party, slot) ? 1 : 0;
  return count;
}

// True when every present member has a tag and all tags are equal, case included. One tagged
// member alone is enough; an empty party gives false.
bool Party_MembersShareClan(const PartyData* party) {
  if (!Party_IsInUse(party)) return false;
  const char* clan = nullptr;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) {
    if (!Party_IsMemberPresent(party, slot)) continue;
    const PartyMemberInfo& info = party->members[slot].info;
    // The tag is compared within its field: a description read from the wire is terminated there.
    if (info.clanTagMode == 0 || info.clanTag[0] == '\0') return false;
    if (clan && strncmp(clan, info.clanTag, PARTY_TAG_SIZE) != 0) return false;
    // Comparing each tag with the one before it is enough, since equality carries along the chain.
    clan = info.clanTag;
  }
  return clan != nullptr;
}

// A player id of 0 publishes that no player is visible. The first argument is not used.
void Party_PublishSelection(int, int position, const PartyData* party, uint64_t playerId) {
  const PartySelectionDvars dvars = SelectionDvars();
  SetBoolIfChanged(dvars.playerVisible, playerId != 0);
  SetBoolIfChanged(dvars.selectedIsLocal, Live_IsLocalXuid(playerId));
  const SessionData* session = Party_GetSession(party);
  // A party without a session is never published as full.
  SetBoolIfChanged(dvars.partyFull,
                   session && Party_CountMembersInUse(party) >= Session_GetTotalSlots(session));
  // The time moves only with the index, so publishing the same position again leaves it alone.
  if (Dvar_GetInt(dvars.selectedIndex) != position) {
    Dvar_SetInt(dvars.selectedIndex, position);
    // The mask keeps the time inside the setting's range of 0 to 0x7fffffff: 0x80000005 is stored
    // as 5.
    Dvar_SetInt(dvars.selectedIndexChangedTime, static_cast<int>(Sys_GetTimeMs() & 0x7fffffff));
  }
}
