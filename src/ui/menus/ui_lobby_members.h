#pragma once
// The menus' view of the lobby and party members: counts, the ids at list positions, the
// selected member's two ids and the actions on it, which open confirmation popups.

#include <cstdint>

int UI_CountLobbyMembers();
int UI_CountPartyMembers();
// The player id of the member at a whole-list position (0 when none), and at a team position.
uint64_t UI_GetPrivatePartyMemberXuid(int position);
uint64_t UI_GetLobbyMemberXuid(int position);
uint64_t UI_GetLobbyTeamMemberXuid(int controller, int team, int position);

// The selected member: the first id is the one information and clan rows read; kicking acts
// only when both are equal.
struct UISelectedMember {
  uint64_t first;
  uint64_t second;
};
UISelectedMember* UI_GetSelectedMember();

// Not built yet: the old menus' member actions for a local client.
bool UI_IsSelectedMemberAway(int localClient);
void UI_SelectedMemberToggleMute(int localClient);
void UI_SelectedMemberTryKick(int localClient);
void UI_SelectedMemberKick(int localClient);
void UI_SelectedMemberTryMigrateHost(int localClient);
void UI_SelectedMemberMigrateHost(int localClient);
void UI_SelectedMemberReport(int localClient, int reason);

// Tests: the last popup the actions opened ("" none) and its text.
struct UIMemberPopupForTest {
  const char* popup = "";
  const char* textKey = "";
};
UIMemberPopupForTest* UI_GetMemberPopupForTest();
