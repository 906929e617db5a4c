#pragma once
// The online data a player waits for: when it does not come, the error that names what is
// missing.

#include <cstdint>

// The list of missing bits: one item per status bit 0-17, the letter 'A' + bit when set, '-'
// when not, each followed by ','.
constexpr int LIVE_MISSING_LIST_SIZE = 18 * 2 + 1;
void Live_FormatMissingDataList(uint32_t flags, char out[LIVE_MISSING_LIST_SIZE]);

// What the report asks of the layers above, installed by the start-up; unset does nothing.
struct LiveOnlineDataHooks {
  void (*giveUpImageOfTheDay)();  // its downloads flushed, no longer required
  void (*closeFindGamePopup)();
};
void Live_SetOnlineDataHooks(const LiveOnlineDataHooks& hooks);

// Online data still missing after the player waited: "EXE_ERR_ONLINE_DATA" with the missing
// flags and their list as a level-1 error, parties and the join stopped; true when raised. A
// missing image of the day alone is given up instead.
bool Live_ReportMissingOnlineData(int controller, int32_t waitedMs);
