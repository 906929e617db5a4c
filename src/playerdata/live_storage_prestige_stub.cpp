/*
 * Keeps the title and save requests as text in one fixed static buffer, so a test can read them
 * back in call order until it clears them.
 */
#include <cstdio>
#include <cstring>

#include "playerdata/live_storage_prestige.h"

namespace {
constexpr int PRESTIGE_LOG_SIZE = 512;
char s_log[PRESTIGE_LOG_SIZE];

void Log(const char* line) {
  const size_t used = strlen(s_log);
  // A title "x" and then a save give "title x; save"; text past the buffer is cut.
  snprintf(s_log + used, sizeof(s_log) - used, "%s%s", used ? "; " : "", line);
}
}  // namespace

// Not built yet: the title and the save are only noted.
void LiveStorage_SetCommonPrestigeTitle(int, const char* title) {
  char line[96];
  snprintf(line, sizeof(line), "title %s", title);
  Log(line);
}
void LiveStorage_SavePlayerData(int) { Log("save"); }

const char* LiveStorage_GetPrestigeLogForTest() { return s_log; }
void LiveStorage_ClearPrestigeLogForTest() { s_log[0] = '\0'; }
