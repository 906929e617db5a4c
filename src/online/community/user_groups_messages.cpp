/*
 * Handles a two-step exchange of group ids between players. UserGroups_DispatchMessage matches the
 * tokenized head against a table and passes the message, read position after the name, to its
 * handler. One handler stores a sender's groups next to the player's own and replies with a
 * confirmation; the other takes such a confirmation and records how long it holds. The hooks
 * supply the controller and the way to send.
 */
#include "online/community/user_groups.h"

#include <cstdint>

#include "core/config/cmd_tokenizer.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/msg.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/recent_players.h"
#include "online/community/user_groups_popup.h"
#include "online/platform/live_user.h"

namespace {

constexpr int USER_GROUPS_REPLY_SIZE = 64;

UserGroupsHooks s_hooks;

int ControllerOf(int localClient) { return s_hooks.controllerOf ? s_hooks.controllerOf(localClient) : 0; }

// Sender id, a byte and a count that may not pass the ids an entry takes, then the ids. A
// message cut short or announcing more is dropped whole.
void OnMyGroups(int localClient, NetMsg* msg) {
  const uint64_t sender = static_cast<uint64_t>(MSG_ReadInt64(msg));
  const int limit = MSG_ReadByte(msg);
  const int count = MSG_ReadByte(msg);
  // Checked before the loop, because count bounds the writes into ids; the second overflow test
  // catches a message that ends among the ids.
  if (msg->overflowed || limit > RECENT_PLAYER_GROUPS_USED || count > RECENT_PLAYER_GROUPS_USED) return;
  uint64_t ids[RECENT_PLAYER_GROUPS_USED];
  for (int i = 0; i < count; i++) ids[i] = static_cast<uint64_t>(MSG_ReadInt64(msg));
  if (msg->overflowed) return;
  const int controller = ControllerOf(localClient);
  uint64_t own[USER_GROUPS_MAX];
  const int ownCount = UserGroups_GetOwnGroupIds(controller, own, USER_GROUPS_MAX);
  // Groups that were not stored are not confirmed to the sender.
  if (!RecentPlayers_StoreGroups(controller, sender, ids, count, own, ownCount)) return;
  if (!s_hooks.sendToLobbyMember) return;
  // The reply takes 28 bytes: 19 characters, the terminator and an 8-byte id.
  uint8_t buffer[USER_GROUPS_REPLY_SIZE];
  NetMsg reply;
  MSG_Init(&reply, buffer, sizeof(buffer));
  MSG_WriteString(&reply, USER_GROUPS_MSG_CONFIRMED);
  MSG_WriteInt64(&reply, static_cast<int64_t>(Live_GetXuid(controller)));
  s_hooks.sendToLobbyMember(localClient, sender, reply.data, reply.cursize);
}

void OnGroupsConfirmed(int localClient, NetMsg* msg) {
  const uint64_t sender = static_cast<uint64_t>(MSG_ReadInt64(msg));
  if (msg->overflowed) return;
  int valid = PublisherVariables_GetInt(USER_GROUPS_DVAR_CONFIRM_SECONDS, USER_GROUPS_CONFIRM_SECONDS_DEFAULT);
  // A negative setting would turn into a huge unsigned time below. With 1200, a confirmation at
  // second 5000 holds until 6200.
  if (valid < 0) valid = 0;
  RecentPlayers_ConfirmGroups(ControllerOf(localClient), sender, Sys_SecondsSince2010() + static_cast<uint32_t>(valid));
}

struct UserGroupsHandler {
  const char* name;
  void (*handle)(int localClient, NetMsg* msg);
};
const UserGroupsHandler kHandlers[] = {
    {USER_GROUPS_MSG_MY_GROUPS, OnMyGroups},
    {USER_GROUPS_MSG_CONFIRMED, OnGroupsConfirmed},
};

}  // namespace

void UserGroups_SetHooks(const UserGroupsHooks& hooks) { s_hooks = hooks; }

bool UserGroups_DispatchMessage(int localClient, const NetAdr&, NetMsg* msg) {
  const char* head = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  for (const UserGroupsHandler& h : kHandlers) {
    if (I_stricmp(head, h.name) != 0) continue;
    if (msg) h.handle(localClient, msg);
    // True means the name was recognised, even if msg is null or the handler dropped the content.
    return true;
  }
  return false;
}
