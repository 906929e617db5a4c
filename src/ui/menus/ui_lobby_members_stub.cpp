/*
 * Answers the menus' questions about members from the lobby and the private party, and keeps the
 * selection and the last popup in s_members. Callers set the selected ids through the pointer
 * UI_GetSelectedMember returns, and the actions read them from there. Kicking and handing over the
 * hosting come in pairs: the asking function only records a popup, and the acting one works out
 * party and slot again, so a member who left in between is not acted on.
 */
#include "ui/menus/ui_lobby_members.h"

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"

namespace {
constexpr uint32_t UI_DVAR_PRIVATE_MATCH = 0x8DA26386;

// Shared by all local clients: only the report uses its client argument, and just for the
// controller index.
struct UIMemberStandIn {
  UISelectedMember selected;
  UIMemberPopupForTest popup;
};
UIMemberStandIn s_members;

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

uint64_t IdAt(const PartyData* party, int position) {
  const PartyMember* m = Party_GetMemberAtPosition(party, position);
  return m ? m->playerId : 0;
}

// The party a kick acts in: the private party, or the lobby in a private match; hosted here.
PartyData* KickParty() {
  // A private party in use decides alone: hosted elsewhere, it gives null even when this machine
  // hosts a private match's lobby.
  if (Party_IsInUse(Private())) return Party_IsHosting(Private()) ? Private() : nullptr;
  if (Dvar_GetBoolByHash(UI_DVAR_PRIVATE_MATCH) && Party_IsHosting(Lobby())) return Lobby();
  return nullptr;
}

// The selected member's slot in the party when the host may act on it, else -1.
int ActionSlot(const PartyData* party) {
  const UISelectedMember& s = s_members.selected;
  // Null is how KickParty and MigrateParty refuse, so it is tested before the search. Local users
  // are refused too, which keeps the host from acting on itself.
  if (!party || s.first != s.second || Live_IsLocalXuid(s.first)) return -1;
  return Party_FindMemberByXuid(party, s.first);
}

// The private party must be both active and hosted here; while another party is active nothing can
// be handed over.
PartyData* MigrateParty() {
  PartyData* active = Party_GetActive();
  return active == Private() && Party_IsHosting(active) ? active : nullptr;
}
}  // namespace

int UI_CountLobbyMembers() { return Party_CountPresentMembers(Lobby()); }
int UI_CountPartyMembers() { return Party_CountPresentMembers(Private()); }
uint64_t UI_GetPrivatePartyMemberXuid(int position) { return IdAt(Private(), position); }
uint64_t UI_GetLobbyMemberXuid(int position) { return IdAt(Lobby(), position); }
uint64_t UI_GetLobbyTeamMemberXuid(int controller, int team, int position) {
  const PartyMember* m = Party_GetTeamMember(Lobby(), controller, team, position);
  return m ? m->playerId : 0;
}
UISelectedMember* UI_GetSelectedMember() { return &s_members.selected; }

// Not built yet: the actions' conditions as the menus keep them; the popups are only recorded.
bool UI_IsSelectedMemberAway(int) {
  PartyData* party = Party_LobbyIsActive() ? Lobby() : Party_IsInUse(Private()) ? Private() : nullptr;
  // Without a party the slot stays -1, which also keeps Party_GetMember from running.
  const int slot = party ? Party_FindMemberByXuid(party, s_members.selected.first) : -1;
  return slot >= 0 && Party_GetMember(party, slot)->away != 0;
}
void UI_SelectedMemberToggleMute(int) {}
void UI_SelectedMemberTryKick(int) {
  // The fresh record also empties the question text, as its third member falls back to its
  // default.
  if (ActionSlot(KickParty()) >= 0) s_members.popup = {"kickwarning", "XBOXLIVE_KICKPLAYER"};
}
void UI_SelectedMemberKick(int) {
  PartyData* party = KickParty();
  const int slot = ActionSlot(party);
  if (slot >= 0) Party_KickMember(party, slot);
}
void UI_SelectedMemberTryMigrateHost(int) {
  if (ActionSlot(MigrateParty()) >= 0) s_members.popup = {"hostchangewarning", "MPUI_MAKEHOSTQUESTION"};
}
void UI_SelectedMemberMigrateHost(int) {
  PartyData* party = MigrateParty();
  const int slot = ActionSlot(party);
  // A running migration is tested only here: the question can still open during one, but accepting
  // it does nothing.
  if (slot >= 0 && !Party_IsMigrating(party)) Party_MigrateHostTo(party, slot, s_members.selected.first);
}
void UI_SelectedMemberReport(int localClient, int reason) {
  // Only the first id counts for a report, so two differing ids do not stop it.
  if (s_members.selected.first == 0) return;
  Tracker_RecordEvent(CL_GetLocalClientControllerIndex(localClient), reason,
                      s_members.selected.first);
  s_members.popup = {"error_popmenu_party", "MENU_REPORT_OFFENSIVE_SUBMIT"};
}
UIMemberPopupForTest* UI_GetMemberPopupForTest() { return &s_members.popup; }
