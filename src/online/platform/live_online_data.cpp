#include "online/platform/live_online_data.h"

#include <cstdio>

#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "online/platform/live_disconnect.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_status.h"

namespace {
LiveOnlineDataHooks s_dataHooks;
constexpr int LIVE_MISSING_TEXT_SIZE = 1024;
}  // namespace

void Live_SetOnlineDataHooks(const LiveOnlineDataHooks& hooks) { s_dataHooks = hooks; }

void Live_FormatMissingDataList(uint32_t flags, char out[LIVE_MISSING_LIST_SIZE]) {
  for (int bit = 0; bit < LIVE_STATUS_BIT_COUNT; bit++) {
    out[2 * bit] = flags & (1u << bit) ? static_cast<char>('A' + bit) : '-';
    out[2 * bit + 1] = ',';
  }
  out[2 * LIVE_STATUS_BIT_COUNT] = '\0';
}
static_assert(LIVE_MISSING_LIST_SIZE == 2 * LIVE_STATUS_BIT_COUNT + 1);

bool Live_ReportMissingOnlineData(int controller, int32_t) {
  uint32_t flags = Live_GetOnlineStatusFlags(controller);
  if (flags & LIVE_STATUS_NO_IMAGE_OF_THE_DAY) {
    if (s_dataHooks.giveUpImageOfTheDay) s_dataHooks.giveUpImageOfTheDay();
    flags &= ~LIVE_STATUS_NO_IMAGE_OF_THE_DAY;
  }
  if (!Live_IsPreparedJoinInProgress() && s_dataHooks.closeFindGamePopup) s_dataHooks.closeFindGamePopup();
  flags &= Live_GetOnlineDataMask();
  if (!flags) return false;
  char list[LIVE_MISSING_LIST_SIZE];
  Live_FormatMissingDataList(flags, list);
  char text[LIVE_MISSING_TEXT_SIZE];
  snprintf(text, sizeof(text), "%s\n%s",
           Loc_FormatWithInt(Loc_LocalizeTextMessage("EXE_ERR_ONLINE_DATA", "online data", 0), static_cast<int>(flags)),
           list);
  Live_StopParties();
  Live_CancelPartyJoin();
  Live_ResetPendingJoin();
  Live_LeavePlatformLobby();
  // The text is shown as it is.
  Com_Error(ERR_DROP, "\x1f%s", text);
  return true;
}
