#pragma once
// Keys of a local client: the key events of the window and of the gamepad, the input focus
// that says who owns the keyboard, the bound commands that keys run, the key names in both
// directions, the console's bind commands and the text saved as "keys_mp.cfg".

#include <cstdint>

#include "core/platform/sys_event.h"  // K_MOUSE1 and the other key numbers the window sends

constexpr int CL_KEY_COUNT = 256;
// Key names and bound command names taken from the console or a file are cut to this.
constexpr int CL_KEY_ARG_MAX_CHARS = 1023;
// The longest key text a line can carry ("KP_RIGHTARROW") and the longest bound command name
// ("+attack_akimbo_accessible"): every binding of every key fits in the saved text.
constexpr int CL_KEY_TEXT_MAX_CHARS = 13;
constexpr int CL_BINDING_NAME_MAX_CHARS = 25;
constexpr int CL_BINDING_LINE_MAX_CHARS = 5 + CL_KEY_TEXT_MAX_CHARS + 2 + CL_BINDING_NAME_MAX_CHARS + 2;
constexpr int CL_KEY_BINDINGS_TEXT_SIZE = 16384;
static_assert(CL_KEY_COUNT * CL_BINDING_LINE_MAX_CHARS + 4 < CL_KEY_BINDINGS_TEXT_SIZE,
              "the saved text holds a line for every key");
constexpr int CL_KEY_DISPLAY_NAME_SIZE = 128;

// Key numbers: printable characters stand for themselves.
constexpr int K_TAB = 9;
constexpr int K_ENTER = 13;
constexpr int K_ESCAPE = 27;
constexpr int K_SPACE = 32;
constexpr int K_GRAVE = 96;
constexpr int K_BACKSPACE = 127;
constexpr int K_UPARROW = 154;
constexpr int K_DOWNARROW = 155;
constexpr int K_LEFTARROW = 156;
constexpr int K_RIGHTARROW = 157;
constexpr int K_ALT = 158;
constexpr int K_PGDN = 163;
constexpr int K_PGUP = 164;
constexpr int K_F4 = 170;
constexpr int K_MOUSE2 = 201;
constexpr int K_MOUSE3 = 202;
// Gamepad buttons.
constexpr int K_BUTTON_A = 1;
constexpr int K_BUTTON_B = 2;
constexpr int K_BUTTON_X = 3;
constexpr int K_BUTTON_Y = 4;
constexpr int K_BUTTON_LSHLDR = 5;
constexpr int K_BUTTON_RSHLDR = 6;
constexpr int K_BUTTON_START = 14;
constexpr int K_BUTTON_BACK = 15;
constexpr int K_BUTTON_LTRIG = 18;
constexpr int K_BUTTON_RTRIG = 19;
constexpr int K_DPAD_UP = 20;
constexpr int K_DPAD_DOWN = 21;
constexpr int K_DPAD_LEFT = 22;
constexpr int K_DPAD_RIGHT = 23;
constexpr int K_APAD_UP = 28;
constexpr int K_APAD_DOWN = 29;
constexpr int K_APAD_LEFT = 30;
constexpr int K_APAD_RIGHT = 31;

// Input-focus flags of a local client (LocalClientStatus::keyFocus).
constexpr uint32_t CL_FOCUS_CONSOLE = 1;
constexpr uint32_t CL_FOCUS_LOCATION = 8;
constexpr uint32_t CL_FOCUS_MENUS = 16;
constexpr uint32_t CL_FOCUS_CHAT = 32;
constexpr uint32_t CL_FOCUS_LUI = 64;

// Bound commands the key code names (numbers into the bindable-command table).
constexpr int CL_BIND_ATTACK = 1;
constexpr int CL_BIND_USERELOAD = 11;
constexpr int CL_BIND_ATTACK_AKIMBO = 45;
constexpr int CL_BIND_TALK = 87;
constexpr int CL_BIND_TALK_RELEASE = 88;
constexpr int CL_BIND_PLUS_LIMIT = 93;  // an odd binding below it is a plus command
constexpr int CL_BIND_CHAT_PUBLIC = 95;
constexpr int CL_BIND_CHAT_TEAM = 96;

// Settings read by the key handling.
constexpr uint32_t CL_DVAR_REPEAT_INITIAL = 0xAD644D28;
constexpr uint32_t CL_DVAR_REPEAT_DELAY = 0x7737526D;
constexpr uint32_t CL_DVAR_REPEAT_STEP = 0x99B53C25;
constexpr uint32_t CL_DVAR_REPEAT_MINIMUM = 0xCFDCB2A2;
constexpr uint32_t CL_DVAR_CHAT_ENABLED = 0x9497514D;
constexpr uint32_t CL_DVAR_LUI_INGAME_MENU = 0xBE8267BD;

struct KeyStateKey {
  uint32_t down;
  int32_t repeats;  // presses since the last release
  int32_t binding;  // 0: none
};

struct KeyState {
  uint32_t chatTeam;
  uint32_t overstrike;
  int32_t anyKeyDown;  // never below 0
  KeyStateKey keys[CL_KEY_COUNT];
  int32_t selectionResult;  // location selector: 0 none, 1 confirm, 2 cancel
};

extern KeyState g_clKeys[];

// Key events: a key of the window's event loop (key number, 1 down / 0 up, event time in ms),
// a typed character (CL_CharEvent is the event loop's entry), a bound command run for a key
// (arg 0 a press, non-zero the release of a plus command).
void CL_KeyEvent(int localClient, int key, int down, uint32_t time);
void CL_CharEvent(int localClient, int character);
void CL_HandleCharEvent(int localClient, int character);
void CL_ExecuteBinding(int localClient, int binding, int key, int arg);
// True when a spectator's or a special view's key rule took the key.
bool CL_HandleSpecialViewKey(int localClient, int key, int binding, int down);
// Every key that is down is released through its binding; every input button goes up.
void CL_ReleaseAllKeys(int localClient);
// Menu key repeat: true when a repeat at `time` is due (and the next one is scheduled).
void CL_ArmKeyRepeat(uint32_t time);
bool CL_KeyRepeatDue(uint32_t time, int repeats);
// A key or axis change of a controller at system time `now`.
void CL_NoteInput(int localClient, int controller, uint32_t now);

// Focus.
void CL_AddKeyFocus(int localClient, uint32_t flags);
void CL_SetKeyFocus(int localClient, uint32_t flags);
void CL_MaskKeyFocus(int localClient, uint32_t mask);
bool CL_HasKeyFocus(int localClient, uint32_t flags);
// The HUD is suppressed while the menus hold the input focus.
bool CL_HudAllowed(int localClient);

// Key state.
bool CL_IsKeyDown(int localClient, int key);
int CL_GetKeyBinding(int localClient, int key);
void CL_SetKeyBinding(int localClient, int key, int binding);
uint32_t CL_GetOverstrike(int localClient);
void CL_SetOverstrike(int localClient, uint32_t overstrike);
// The same flag as the UI's text fields see it: on or off.
bool CL_GetOverstrikeMode(int localClient);
void CL_SetOverstrikeMode(int localClient, bool on);
uint32_t CL_GetLastInputTime(int controller);
uint32_t CL_GetClientLastInputTime();
bool CL_IsTalkButtonHeld();
// Gamepad buttons 1..6, 14..23 and 28..31.
bool CL_IsGamepadKey(int key);

// Key names and bindings.
void CL_RegisterBindCommands();
int CL_ParseKeyName(const char* name);
const char* CL_KeyNumToName(int key, int displayNames, int gamepadMode);
int CL_FindKeysForCommand(int localClient, const char* commandName, int keys[2]);
int CL_GetKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE],
                          int gamepadOnly);
int CL_GetGamepadKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE]);
int CL_GetAnyKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE]);
void CL_ClearAllBindings();
int CL_BuildKeyBindingsText(int localClient, char* buffer, int size);
void CL_WriteKeyBindings(int localClient, int fileHandle);
