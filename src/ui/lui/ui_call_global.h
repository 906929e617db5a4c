#pragma once
// The program asking the UI scripts questions through their global functions, and raising
// UI events with a few integer fields, for the matchmaking bridge.

struct MatchmakingUiField;

// The global function of that name called with no arguments; 0 (false) when the UI is not
// running, the call fails or the answer is not a number (a boolean).
int UI_CallGlobalInt(const char* name);
bool UI_CallGlobalBool(const char* name);
// The UI event of that name for the controller's local client, with "immediate" true and the
// fields given; nothing when the UI is not running.
void UI_SendMatchmakingEvent(int controller, const char* name, const MatchmakingUiField* fields, int count);
