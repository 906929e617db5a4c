/*
 * Builds the line of group names shown for the player a controller's popup is about. Each
 * controller has its own slot holding that player, the group names, the controller's own group ids
 * and a text buffer. A caller sets the player first and then asks for the text, which is put
 * together anew from the recent-players mask, a bit's number serving as the index of its name.
 */
#include "online/community/user_groups_popup.h"

#include <cstring>

#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "online/community/friends_list.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/recent_players.h"

namespace {
struct UserGroupsPopup {
  uint64_t player;
  char names[USER_GROUPS_MAX][USER_GROUP_NAME_SIZE];
  uint64_t ids[USER_GROUPS_MAX];
  int idCount;
  char text[USER_GROUPS_POPUP_TEXT_SIZE];
};
UserGroupsPopup s_popups[FRIENDS_CONTROLLERS];

UserGroupsPopup* Popup(int controller) {
  return controller >= 0 && controller < FRIENDS_CONTROLLERS ? &s_popups[controller] : nullptr;
}

// Appends while room is left; the text always ends in a terminator.
void Append(char* text, const char* part) {
  const size_t used = strlen(text);
  if (used + 1 >= USER_GROUPS_POPUP_TEXT_SIZE) return;
  // strncat adds a terminator after what it copies, so the limit leaves one byte for it.
  strncat(text, part, USER_GROUPS_POPUP_TEXT_SIZE - 1 - used);
}
// A group name without its colour codes (the service's names may carry them).
void AppendName(char* text, const char* name) {
  char clean[USER_GROUP_NAME_SIZE];
  int n = 0;
  for (int i = 0; name[i] && i < USER_GROUP_NAME_SIZE - 1; i++) {
    if (I_IsColorString(name + i)) {
      // Steps onto the code's second character; the loop's own increment then passes it, so both
      // are dropped.
      i++;
      continue;
    }
    clean[n++] = name[i];
  }
  clean[n] = '\0';
  Append(text, clean);
}
}  // namespace

// Not built yet: the groups service never lists groups unless a test names them.
bool UserGroups_IsSwitchOn() { return PublisherVariables_GetInt(USER_GROUPS_SWITCH_HASH, 0) != 0; }

void UserGroups_SetPopupPlayer(int controller, uint64_t playerId) {
  if (UserGroupsPopup* p = Popup(controller)) p->player = playerId;
}

uint64_t UserGroups_GetPopupPlayer(int controller) {
  const UserGroupsPopup* p = Popup(controller);
  return p ? p->player : 0;
}

// A mask of 5 has bits 0 and 2 set and gives name 0, the separator, name 2. The pointer leads into
// the controller's buffer, which the next call for that controller overwrites.
const char* UserGroups_GetPopupText(int controller) {
  UserGroupsPopup* p = Popup(controller);
  const char* none = Loc_TranslateOrCopy("MENU_NO_COMMON_GROUPS");
  if (!p) return none;
  const uint32_t mask = RecentPlayers_GetGroupMask(controller, p->player);
  p->text[0] = '\0';
  bool first = true;
  for (int bit = 0; bit < USER_GROUPS_MAX; bit++) {
    if (!(mask & (1u << bit))) continue;
    if (!first) Append(p->text, Loc_TranslateOrCopy("MENU_USER_GROUP_SEPERATOR"));
    AppendName(p->text, p->names[bit]);
    first = false;
  }
  return first ? none : p->text;
}

void UserGroups_SetGroupNamesForTest(int controller, const char* const* names, int count) {
  UserGroupsPopup* p = Popup(controller);
  if (!p) return;
  // Empties the slots past count too, and zeroes the last byte of each name, which the strncpy
  // below leaves alone.
  memset(p->names, 0, sizeof(p->names));
  for (int i = 0; names && i < count && i < USER_GROUPS_MAX; i++) {
    strncpy(p->names[i], names[i] ? names[i] : "", USER_GROUP_NAME_SIZE - 1);
  }
}

int UserGroups_GetOwnGroupIds(int controller, uint64_t* ids, int max) {
  const UserGroupsPopup* p = Popup(controller);
  if (!p || !ids) return 0;
  const int n = p->idCount < max ? p->idCount : max;
  for (int i = 0; i < n; i++) ids[i] = p->ids[i];
  // A negative max makes n negative: nothing is copied and the answer is 0.
  return n > 0 ? n : 0;
}

void UserGroups_SetGroupIdsForTest(int controller, const uint64_t* ids, int count) {
  UserGroupsPopup* p = Popup(controller);
  if (!p) return;
  p->idCount = 0;
  for (int i = 0; ids && i < count && i < USER_GROUPS_MAX; i++) p->ids[p->idCount++] = ids[i];
}
