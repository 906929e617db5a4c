#include "ui/menus/ui_lobby_members.h"

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "online/party/party_lobby.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_main.h"
#include "online/platform/live_tracker.h"
#include "online/platform/live_user.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_services.h"

namespace {

struct UIMembersGlobals {
  UISelectedMember selected;
  UIMemberPopupForTest popup;  // the last question popup and its text
};
UIMembersGlobals s_members;

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

// The id of a shown member at a whole-list position, 0 when none or hidden from the user.
uint64_t ShownIdAt(const PartyData* party, int position) {
  return Party_GetMemberXuidByDisplayIndex(party, CL_GetFirstActiveControllerIndex(), position);
}

// The slot of a used member with that id (neither empty nor only reserved), -1 when none.
int UsedSlotOf(const PartyData* party, uint64_t playerId) {
  for (int slot = 0; playerId != 0 && slot < PARTY_MAX_MEMBERS; slot++) {
    const PartyLobbyMember* m = Party_GetMember(party, slot);
    if (PartyMember_IsSlotUsed(m) && m->playerId == playerId) return slot;
  }
  return -1;
}

// The party a kick acts in: the private party, or the lobby in a private match; hosted here.
PartyData* KickParty() {
  if (Party_IsInUse(Private())) return Party_IsHosting(Private()) ? Private() : nullptr;
  if (Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) && Party_IsHosting(Lobby())) return Lobby();
  return nullptr;
}

// The selected member's slot in the party when the host may act on it, else -1.
int ActionSlot(const PartyData* party) {
  const UISelectedMember& s = s_members.selected;
  if (!party || s.first != s.second || Live_IsLocalXuid(s.first)) return -1;
  return Party_FindMemberByXuid(party, s.first);
}

PartyData* MigrateParty() {
  PartyData* active = Party_GetActive();
  return active == Private() && Party_IsHosting(active) ? active : nullptr;
}

// Sets the question with the member's name and opens its popup.
void AskAbout(int localClient, const PartyData* party, int slot, const char* popup, const char* key) {
  s_members.popup.popup = popup;
  s_members.popup.textKey = key;
  I_strncpy(s_members.popup.text, Loc_FormatWithString(Loc_TranslateOrCopy(key), Party_GetMemberName(party, slot)),
            sizeof(s_members.popup.text));
  UI_OpenLUIMenu(localClient, popup, true, false, false);
}

void OpenPopup(int localClient, const char* popup) {
  s_members.popup.popup = popup;
  s_members.popup.textKey = "";
  s_members.popup.text[0] = '\0';
  UI_OpenLUIMenu(localClient, popup, true, false, false);
}

// Toggles a member's mute in a party's session; false when it may not be changed.
bool ToggleMute(const PartyData* party, int slot) {
  SessionData* session = Party_GetSession(party);
  if (!session || !Voice_CanChangeMute(session, slot)) return false;
  Voice_ToggleMute(session, slot);
  return true;
}
}  // namespace

int UI_CountLobbyMembers() { return Party_CountPresentMembers(Lobby()); }
int UI_CountPartyMembers() { return Party_CountPresentMembers(Private()); }
uint64_t UI_GetPrivatePartyMemberXuid(int position) { return ShownIdAt(Private(), position); }
uint64_t UI_GetLobbyMemberXuid(int position) { return ShownIdAt(Lobby(), position); }
uint64_t UI_GetLobbyTeamMemberXuid(int controller, int team, int position) {
  if (!Party_CanShowTeamMember(Lobby(), controller, team, position)) return 0;
  return Party_GetTeamMember(Lobby(), controller, team, position)->playerId;
}
UISelectedMember* UI_GetSelectedMember() { return &s_members.selected; }

bool UI_IsSelectedMemberLocal(int) { return s_members.selected.first != 0 && Live_IsLocalXuid(s_members.selected.first); }

bool UI_IsSelectedMemberAway(int) {
  PartyData* party = Party_LobbyIsActive() ? Lobby() : Party_IsActive(Private()) ? Private() : nullptr;
  return party && Party_GetMemberByXuidAbsent(party, s_members.selected.first);
}
void UI_TogglePlayerMute(int localClient) {
  PartyData* first = Party_IsInUse(Private()) ? Private() : Party_LobbyIsActive() ? Lobby() : nullptr;
  const uint64_t id = s_members.selected.first;
  const int slot = first ? UsedSlotOf(first, id) : -1;
  if (slot < 0 || Live_IsLocalXuid(id)) return;
  if (!ToggleMute(first, slot)) {
    OpenPopup(localClient, "playerUnmutable");
    return;
  }
  // The member's mute follows in the other party record.
  PartyData* second = first == Private() ? Lobby() : Private();
  const int other = Party_IsInUse(second) ? UsedSlotOf(second, id) : -1;
  if (other >= 0) ToggleMute(second, other);
}
void UI_AskKickPlayer(int localClient) {
  PartyData* party = KickParty();
  const int slot = ActionSlot(party);
  if (slot >= 0) AskAbout(localClient, party, slot, "kickwarning", "XBOXLIVE_KICKPLAYER");
}
void UI_KickPlayer(int) {
  PartyData* party = KickParty();
  const int slot = ActionSlot(party);
  if (slot >= 0) Party_KickMember(party, slot);
}
void UI_AskMakeHost(int localClient) {
  PartyData* party = MigrateParty();
  const int slot = ActionSlot(party);
  if (slot >= 0) AskAbout(localClient, party, slot, "hostchangewarning", "MPUI_MAKEHOSTQUESTION");
}
void UI_MakeHost(int) {
  PartyData* party = MigrateParty();
  const int slot = ActionSlot(party);
  if (slot >= 0 && !Party_IsMigrating(party)) Party_MigrateHostTo(party, slot, s_members.selected.first);
}
void UI_ReportPlayer(int localClient, int reason) {
  const uint64_t id = s_members.selected.first;
  // Only a member of the lobby or the party can be reported.
  if (UsedSlotOf(Lobby(), id) < 0 && UsedSlotOf(Private(), id) < 0) return;
  Tracker_RecordEvent(CL_GetLocalClientControllerIndex(localClient), reason, s_members.selected.first);
  if (LUI_HasFocus(localClient)) return;
  Com_ShowErrorMessage("MENU_REPORT_OFFENSIVE_SUBMIT");
  s_members.popup.popup = "error_popmenu_party";
  s_members.popup.textKey = "MENU_REPORT_OFFENSIVE_SUBMIT";
  s_members.popup.text[0] = '\0';
  UI_OpenLUIMenu(localClient, "error_popmenu_party", true, true, false);
}
UIMemberPopupForTest* UI_GetMemberPopupForTest() { return &s_members.popup; }
