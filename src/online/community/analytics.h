#pragma once
// Start-up of analytics, and the analytics event builder that game
// scripts feed.

// Not built yet: starts the analytics events.
void ComScore_Init();
// Not built yet: whether the analytics setting is on.
bool Analytics_IsEnabled();
// Not built yet: starts a new event of that message name, adds a field to it, sends it.
void Analytics_BeginEvent(const char* name);
void Analytics_AddField(const char* name, const char* value);
void Analytics_SendEvent();

struct lua_State;
// Not built yet: records a script's analytics event from the table at that stack index when
// analytics are on and the name is accepted (fields encoded in at most 4096 bytes).
void ComScore_RecordScriptEvent(lua_State* L, int tableIndex, int controller, const char* eventName);
// Tests: the last event the stand-in was handed.
struct ComScoreEventForTest {
  char name[64];
  int controller;
  int tableIndex;
};
const ComScoreEventForTest* ComScore_GetLastEventForTest();
