#include "client/cl_controller.h"
#include "online/community/clan_member.h"
#include "online/community/user_groups_popup.h"
#include "ui/menus/ui_menu_commands.h"

// The group popup of a lobby member: only while the groups feature is switched on.
void UI_ShowCommonGroups(int localClient, uint64_t playerId) {
  if (!UserGroups_IsSwitchOn()) return;
  UserGroups_SetPopupPlayer(CL_GetLocalClientControllerIndex(localClient), playerId);
  UI_OpenMenuByName(localClient, "user_group_popup");
}
