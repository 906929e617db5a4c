#include <cstdio>

#include "online/community/analytics.h"

namespace {
ComScoreEventForTest s_last = {"", -1, 0};
}  // namespace

// Not built yet: analytics are off; the stand-in only notes what it was handed.
void ComScore_RecordScriptEvent(lua_State*, int tableIndex, int controller, const char* eventName) {
  snprintf(s_last.name, sizeof(s_last.name), "%s", eventName ? eventName : "");
  s_last.controller = controller;
  s_last.tableIndex = tableIndex;
}
const ComScoreEventForTest* ComScore_GetLastEventForTest() { return &s_last; }
