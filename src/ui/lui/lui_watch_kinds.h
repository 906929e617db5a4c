#pragma once
// The element kinds that follow the game by themselves: countdowns to a server time, numbers
// and bars on HUD watches, bursts of random digits, and images and texts bound to watches.

#include <cstdint>

struct lua_State;
struct LUIElement;

// A countdown's end in ms of the server clock: its own, or the match's when it has none.
uint32_t LUI_GetCountdownEndTime(int localClient, const LUIElement* element);

// Interns the field names the kinds read every frame, once per new script state.
void LUI_InternWatchKindKeys(lua_State* L);

// The element rows that make these kinds.
int LUI_SetupUICountdownRow(lua_State* L);
int LUI_SetupUILongCountdownRow(lua_State* L);
int LUI_SetupUIIntWatchRow(lua_State* L);
int LUI_SetupUIScorebarRow(lua_State* L);
int LUI_SetupTechyDigitsRow(lua_State* L);
int LUI_SetupUIBindImageRow(lua_State* L);
int LUI_SetupUIBindTextRow(lua_State* L);

// A long countdown's text (10 bytes) from its end and the online clock, in seconds.
void LUI_LongCountdownText(uint32_t end, uint32_t now, char* text);
// A score bar's width for a value out of a maximum; 0 without a maximum.
float LUI_ScorebarWidth(int32_t value, float maximum, float width);
// digits (1-255) random digits and a terminator; the second digit even while a server is assigned.
void LUI_TechyDigitsText(int digits, bool serverAssigned, char* text);
// Whether a script's format is literal text with exactly one %d or %i (flags and width allowed).
bool LUI_IsSafeNumberFormat(const char* format);
// The value through the format when it is safe, else alone.
void LUI_FormatWatchNumber(const char* format, int32_t value, char* text, int size);
