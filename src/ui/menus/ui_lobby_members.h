#pragma once
// The menus' view of the lobby and party members: counts, the ids at list positions, the
// selected member's two ids and the actions on it, which open confirmation popups.

#include <cstdint>

int UI_CountLobbyMembers();
int UI_CountPartyMembers();
// The player id of the member at a whole-list position, and at a team position; 0 when there is
// none or the member is hidden from the user.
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

// The old menus' member actions for a local client: whether the selected member is away from
// the lobby, muting it, kicking it and handing it the hosting (each asked first in a question
// popup), and reporting it.
bool UI_IsSelectedMemberAway(int localClient);
// The selected member is a user of this machine (an unset id is nobody's).
bool UI_IsSelectedMemberLocal(int localClient);
void UI_TogglePlayerMute(int localClient);
void UI_AskKickPlayer(int localClient);
void UI_KickPlayer(int localClient);
void UI_AskMakeHost(int localClient);
void UI_MakeHost(int localClient);
void UI_ReportPlayer(int localClient, int reason);

// The last popup the actions opened ("" none), its text key and the question with the
// member's name.
constexpr int UI_MEMBER_QUESTION_SIZE = 256;
struct UIMemberPopupForTest {
  const char* popup = "";
  const char* textKey = "";
  char text[UI_MEMBER_QUESTION_SIZE] = {};
};
UIMemberPopupForTest* UI_GetMemberPopupForTest();
