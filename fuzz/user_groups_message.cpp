// A connectionless user-groups message from another client: its name, then its body.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/cmd_tokenizer.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "online/community/recent_players.h"
#include "online/community/user_groups.h"
#include "online/community/user_groups_popup.h"

namespace {
bool Send(int, uint64_t, const void*, int) { return true; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const uint64_t own[] = {1, 2, 3};
  UserGroups_SetGroupIdsForTest(0, own, 3);
  UserGroups_SetHooks({nullptr, Send});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  RecentPlayers_Init();
  // The first sender id the body names is a recent player, so the handlers reach the list.
  uint64_t sender = 0;
  if (size >= 9) memcpy(&sender, data + 1, 8);
  RecentPlayers_Add(0, sender ? sender : 1, "met");
  NetMsg msg;
  MSG_InitReadOnly(&msg, data + 1, static_cast<int>(size - 1));
  MSG_BeginReading(&msg);
  Cmd_PushTokenizer(data[0] & 1 ? USER_GROUPS_MSG_MY_GROUPS : USER_GROUPS_MSG_CONFIRMED, 8);
  NetAdr from = {};
  UserGroups_DispatchMessage(0, from, &msg);
  Cmd_PopTokenizer();
  const MetPlayerData* d = RecentPlayers_GetData(0);
  for (int i = 0; i < d->count; i++) {
    if (d->entries[i].groupCount > RECENT_PLAYER_GROUPS_USED) __builtin_trap();
  }
  return 0;
}
