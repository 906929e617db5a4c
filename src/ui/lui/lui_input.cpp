/*
 * Turns the client's keys, characters, cursor and sticks into events for the Lua state.
 * LUI_KeyEvent is the main path: each consumer it tries may end the key's journey, and what
 * remains is looked up in a table that gives it a button name. The controller state is shared
 * between calls: LUI_MouseMove stores the cursor that LUI_MouseButton later reports, and the stick
 * update compares against the values it last stored. An event is built by a begin call, its fields
 * and LUI_EndEvent, and a begin that returns false means no fields and no end call.
 */
#include "ui/lui/lui_input.h"

#include <cmath>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "render/backend/r_device.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/lui/lui_text_edit.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int K_KEYPAD_ENTER = 191;
constexpr int K_MOUSE4 = 203;
constexpr int K_F1_KEY = 167;
constexpr int K_F2_KEY = 168;
constexpr int K_LSTICK = 16;
constexpr int K_RSTICK = 17;
constexpr int K_INS = 161;
constexpr int K_DEL = 162;
constexpr int K_HOME = 165;
constexpr int K_END = 166;
// Sent as both x and y when the cursor is outside the display, so that Lua still gets a
// "mousemove" for leaving.
constexpr float LUI_MOUSE_OUTSIDE = -1000.0f;
constexpr float LUI_RAD_TO_DEG = 57.29577951308232f;
constexpr uint32_t LUI_DVAR_ENABLED = 0x81e50f48;
constexpr uint32_t LUI_DVAR_MAIN_MENU = 0x558358d3;

// SEND_ALWAYS goes out without conditions. SEND_WANTED needs the focus flag or
// UI_LUIWantsInputDuringGameplay. SEND_PRESS_ALWAYS sends a press without conditions but holds its
// release to the SEND_WANTED test.
enum LUIKeySend : uint8_t { SEND_ALWAYS, SEND_WANTED, SEND_PRESS_ALWAYS };

// One key's translation: the button name Lua sees, the device it is reported as, and when it may
// be sent.
struct LUIKeyRow {
  int key;
  const char* button;
  const char* qualifier;  // null: "gamepad" for gamepad keys, else "keyboard"
  LUIKeySend send;
};

// Several keys share one button name, so Lua handles "primary" once for K_BUTTON_A, K_ENTER and
// K_KEYPAD_ENTER. Letters stand in both cases because the lookup compares key numbers exactly. The
// first match wins, so a second row for the same key would never be reached.
constexpr LUIKeyRow kKeyRows[] = {
    {K_BUTTON_A, "primary", nullptr, SEND_ALWAYS},
    {K_ENTER, "primary", nullptr, SEND_ALWAYS},
    {K_KEYPAD_ENTER, "primary", nullptr, SEND_ALWAYS},
    {K_BUTTON_B, "secondary", nullptr, SEND_ALWAYS},
    {K_ESCAPE, "secondary", nullptr, SEND_ALWAYS},
    {K_MOUSE4, "secondary", nullptr, SEND_ALWAYS},
    {K_BUTTON_X, "alt1", nullptr, SEND_WANTED},
    {K_F2_KEY, "alt1", nullptr, SEND_WANTED},
    {K_BUTTON_Y, "alt2", nullptr, SEND_WANTED},
    {K_F1_KEY, "alt2", nullptr, SEND_WANTED},
    {K_BUTTON_LSHLDR, "shoulderl", nullptr, SEND_WANTED},
    {'A', "shoulderl", nullptr, SEND_WANTED},
    {'a', "shoulderl", nullptr, SEND_WANTED},
    {K_BUTTON_RSHLDR, "shoulderr", nullptr, SEND_WANTED},
    {'D', "shoulderr", nullptr, SEND_WANTED},
    {'d', "shoulderr", nullptr, SEND_WANTED},
    {K_TAB, "select", nullptr, SEND_WANTED},
    {K_BUTTON_BACK, "select", nullptr, SEND_WANTED},
    {K_BUTTON_START, "start", nullptr, SEND_WANTED},
    {K_SPACE, "start", nullptr, SEND_WANTED},
    {K_LSTICK, "left_stick_pressed", "gamepad", SEND_PRESS_ALWAYS},
    {K_RSTICK, "right_stick_pressed", "gamepad", SEND_PRESS_ALWAYS},
    {K_BUTTON_LTRIG, "left_trigger", nullptr, SEND_ALWAYS},
    {'Q', "left_trigger", nullptr, SEND_ALWAYS},
    {'q', "left_trigger", nullptr, SEND_ALWAYS},
    {K_BUTTON_RTRIG, "right_trigger", nullptr, SEND_ALWAYS},
    {'E', "right_trigger", nullptr, SEND_ALWAYS},
    {'e', "right_trigger", nullptr, SEND_ALWAYS},
    {K_DPAD_UP, "up", "dpad", SEND_ALWAYS},
    {K_DPAD_DOWN, "down", "dpad", SEND_ALWAYS},
    {K_DPAD_LEFT, "left", "dpad", SEND_ALWAYS},
    {K_DPAD_RIGHT, "right", "dpad", SEND_ALWAYS},
    {'W', "up", "keyboard", SEND_ALWAYS},
    {'w', "up", "keyboard", SEND_ALWAYS},
    {K_UPARROW, "up", "keyboard", SEND_ALWAYS},
    {'S', "down", "keyboard", SEND_ALWAYS},
    {'s', "down", "keyboard", SEND_ALWAYS},
    {K_DOWNARROW, "down", "keyboard", SEND_ALWAYS},
    {K_LEFTARROW, "left", "keyboard", SEND_ALWAYS},
    {K_RIGHTARROW, "right", "keyboard", SEND_ALWAYS},
    {K_APAD_UP, "up", "gamepad", SEND_WANTED},
    {K_MWHEELUP, "up", "mousewheel", SEND_WANTED},
    {K_APAD_DOWN, "down", "gamepad", SEND_WANTED},
    {K_MWHEELDOWN, "down", "mousewheel", SEND_WANTED},
    {K_APAD_LEFT, "left", "gamepad", SEND_WANTED},
    {K_APAD_RIGHT, "right", "gamepad", SEND_WANTED},
    {'F', "friends", nullptr, SEND_WANTED},
    {'f', "friends", nullptr, SEND_WANTED},
    {K_INS, "ins", nullptr, SEND_WANTED},
    {K_DEL, "del", nullptr, SEND_WANTED},
    {K_PGDN, "page_down", nullptr, SEND_WANTED},
    {K_PGUP, "page_up", nullptr, SEND_WANTED},
    {K_HOME, "home", nullptr, SEND_WANTED},
    {K_END, "end", nullptr, SEND_WANTED},
};

// The action commands a mouse wheel would only ever nudge.
constexpr const char* kNoWheelCommands[] = {
    "+forward", "+back",  "+moveright", "+moveleft", "+left",     "+right", "+strafe",
    "+lookup",  "+lookdown", "+mlook",  "+talk",     "+movedown", "+prone", "+speed_throw",
};

// Null means the key has no button name, and LUI_KeyEvent then drops it.
const LUIKeyRow* FindKeyRow(int key) {
  for (const LUIKeyRow& row : kKeyRows) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The state may be null, and the callers test for that before they use it.
LUIControllerState* StateOfClient(int localClient) {
  return LUI_GetControllerState(CL_GetLocalClientControllerIndex(localClient));
}

// The root a client's mouse events go to: its own outside the front end, else the full-screen one.
const char* MouseRootName(int localClient) {
  return LUI_GetRootNameForClient(CL_GetLocalClientControllerIndex(localClient));
}

// The conversion runs under the LUI lock. Keep this free of early returns, or the lock would stay
// held.
void CentredUnits(int localClient, float x, float y, float* outX, float* outY, lua_State* L) {
  LUI_Lock("LUI_MouseUnits");
  LUI_RootPixelsToCentredUnits(MouseRootName(localClient), x, y, outX, outY, L);
  LUI_Unlock();
}

}  // namespace

// Keys other than the two wheel directions pass without a look at the command. The comparison
// ignores case, so the wheel is refused for "+FORWARD" as for "+forward". A null command matches
// no name and is allowed.
bool LUI_IsKeyAllowedForCommand(const char* command, int key) {
  if (key != K_MWHEELDOWN && key != K_MWHEELUP) return true;
  for (const char* name : kNoWheelCommands) {
    if (command && I_stricmp(command, name) == 0) return false;
  }
  return true;
}

bool LUI_UseLuaMainMenu() { return Dvar_GetBoolByHash(LUI_DVAR_ENABLED) && Dvar_GetBoolByHash(LUI_DVAR_MAIN_MENU); }

// The key is tested first, so the scoreboard is asked about these three keys only.
bool LUI_WantsGameplayKey(int localClient, int key) {
  if (key != K_BUTTON_X && key != K_DPAD_UP && key != K_DPAD_DOWN) return false;
  return LUI_IsScoreboardOpen(localClient);
}

void LUI_KeyEvent(int localClient, int controller, int key, int down, unsigned focus, int repeats) {
  // While a binding is pending, releases are swallowed as well, and no other consumer sees the
  // key.
  if (LUI_IsBindingPending()) {
    if (down) LUI_BindPendingKey(localClient, key);
    return;
  }
  const LUIControllerState* state = LUI_GetControllerState(controller);
  // Only presses go to the text edit. A release goes on to the mouse and button steps below, even
  // while an edit is active.
  if (state && state->activeTextEdit != LUI_NOREF && down) {
    LUI_Lock("LUI_TextEditKeyEvent");
    LUI_TextEditKeyEvent(localClient, state->activeTextEdit, key, LUI_GetLuaState());
    LUI_Unlock();
    return;
  }
  if (LUI_MouseButton(localClient, key, down)) return;
  const LUIKeyRow* row = FindKeyRow(key);
  if (!row) return;
  // For K_LSTICK, a press (down = 1) makes this true and is sent even during play, while its
  // release (down = 0) leaves it false and needs one of the two conditions on the next line.
  const bool always = row->send == SEND_ALWAYS || (row->send == SEND_PRESS_ALWAYS && down);
  if (!always && !(focus & LUI_FOCUS_FLAG) && !UI_LUIWantsInputDuringGameplay(localClient)) return;
  lua_State* L = LUI_GetLuaState();
  if (!LUI_BeginCachedEvent(localClient, LUI_CACHED_GAMEPAD_BUTTON, L)) return;
  // Tells apart devices that share a button name: K_ENTER and K_BUTTON_A are both "primary", but
  // the first goes out as "keyboard" and the second as "gamepad". A row's own qualifier takes
  // precedence, as "dpad" and "mousewheel" do.
  const char* qualifier = row->qualifier ? row->qualifier : (CL_IsGamepadKey(key) ? "gamepad" : "keyboard");
  LUI_SetFieldInt("controller", controller, L);
  LUI_SetFieldString("button", row->button, L);
  LUI_SetFieldBool("down", down != 0, L);
  LUI_SetFieldInt("repeats", repeats, L);
  LUI_SetFieldString("qualifier", qualifier, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}

void LUI_CharEvent(int localClient, int character) {
  const LUIControllerState* state = StateOfClient(localClient);
  lua_State* L = LUI_GetLuaState();
  // Without an active text edit the character is dropped. The tests come before the lock, so this
  // return leaves nothing held.
  if (!state || state->activeTextEdit == LUI_NOREF || !L) return;
  LUI_Lock("LUI_TextEditCharEvent");
  LUI_TextEditCharEvent(localClient, state->activeTextEdit, character, L);
  LUI_Unlock();
}

// No alternate input is ever set: typed text goes where the key catchers send it.
bool LUI_IsAlternateInput() { return false; }

// Asks about local client 0 only; an edit active for another client's controller does not count.
bool LUI_HasTextFieldFocus() {
  const LUIControllerState* state = StateOfClient(0);
  return state && state->activeTextEdit != LUI_NOREF;
}

// Escape cancels and Backspace unbinds, so neither can itself be bound here. Any other accepted
// key joins the command's single existing key, or replaces both when it already has two.
void LUI_BindPendingKey(int localClient, int key) {
  if (key == K_ESCAPE) {
    LUI_SetBindingPending(false);
    return;
  }
  const char* command = LUI_GetBindingCommand();
  // The console keys and refused keys leave the binding waiting.
  if (key == K_GRAVE || key == K_CONSOLE || !LUI_IsKeyAllowedForCommand(command, key)) return;
  const int binding = Cmd_FindActionCommand(command);
  // Held from the lookup to the last change, so that the keys found are still the command's keys
  // when they are cleared.
  Sys_EnterCriticalSection(CRITSECT_KEY_BINDINGS);
  int keys[2];
  const int bound = CL_FindKeysForCommand(localClient, command, keys);
  // With a command on 'w' and K_UPARROW, pressing 'i' clears both and leaves only 'i'. With 'w'
  // alone nothing is cleared and both 'w' and 'i' end up bound. Backspace clears whatever was
  // found.
  if (key == K_BACKSPACE || bound == 2) {
    for (int i = 0; i < bound; i++) CL_SetKeyBinding(localClient, keys[i], 0);
  }
  // A binding of 0 is what the loop above uses to clear a key, so a command that was not found (0)
  // sets nothing.
  if (key != K_BACKSPACE && binding) CL_SetKeyBinding(localClient, key, binding);
  Sys_LeaveCriticalSection(CRITSECT_KEY_BINDINGS);
  // Ended before "key_bound" is built, so whatever reacts to the event finds the binding finished.
  LUI_SetBindingPending(false);
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  lua_State* L = LUI_GetLuaState();
  // The event goes to the client that the controller maps back to; a negative answer falls back to
  // the client passed in.
  if (!LUI_BeginEvent(CL_GetLocalClientForController(controller) >= 0 ? CL_GetLocalClientForController(controller)
                                                                        : localClient,
                      "key_bound", L)) {
    return;
  }
  LUI_SetFieldInt("controller", controller, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}

bool LUI_MouseButton(int localClient, int key, int down) {
  if (key != K_MOUSE1 && key != K_MOUSE2) return false;
  lua_State* L = LUI_GetLuaState();
  const LUIControllerState* state = StateOfClient(localClient);
  // Still true: the answer says that the key was a mouse button, not that an event went out.
  if (!L || !state) return true;
  float x, y;
  // The position comes from the last LUI_MouseMove and is stored in window pixels, so it is
  // converted anew for each click.
  CentredUnits(localClient, state->mouseX, state->mouseY, &x, &y, L);
  if (!LUI_BeginEvent(localClient, down ? "mousedown" : "mouseup", L)) return true;
  LUI_SetFieldBool("immediate", true, L);
  LUI_SetFieldString("rootName", MouseRootName(localClient), L);
  LUI_SetFieldFloat("x", x, L);
  LUI_SetFieldFloat("y", y, L);
  LUI_SetFieldInt("controller", CL_GetLocalClientControllerIndex(localClient), L);
  LUI_SetFieldString("button", key == K_MOUSE1 ? "left" : "right", L);
  LUI_EndEvent(L);
  return true;
}

void LUI_MouseMove(int localClient, int x, int y) {
  LUIControllerState* state = StateOfClient(localClient);
  if (!state) return;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // A repeated position sends nothing, so this can be called again with an unmoved cursor at
  // little cost.
  if (fx == state->mouseX && fy == state->mouseY) return;
  // Stored before the Lua state is tested, so the position stays current for later clicks even
  // when no event can be sent.
  state->mouseX = fx;
  state->mouseY = fy;
  lua_State* L = LUI_GetLuaState();
  if (!L) return;
  const GfxVidConfig* vid = R_GetVidConfig();
  float ux = LUI_MOUSE_OUTSIDE, uy = LUI_MOUSE_OUTSIDE;
  // Both far edges count as inside. On a display 1920 wide, x = 1920 is converted, while x = 1921
  // or x = -1 sends -1000 for both axes, even if y is in range.
  if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) <= vid->displayWidth &&
      static_cast<uint32_t>(y) <= vid->displayHeight) {
    CentredUnits(localClient, fx, fy, &ux, &uy, L);
  }
  if (!LUI_BeginEvent(localClient, "mousemove", L)) return;
  LUI_SetFieldBool("immediate", true, L);
  LUI_SetFieldString("rootName", MouseRootName(localClient), L);
  LUI_SetFieldBool("waitingForKeyBind", false, L);
  LUI_SetFieldFloat("x", ux, L);
  LUI_SetFieldFloat("y", uy, L);
  LUI_SetFieldInt("controller", CL_GetLocalClientControllerIndex(localClient), L);
  LUI_EndEvent(L);
}

void LUI_UpdateSticks(int localClient) {
  if (!CL_HasKeyFocus(localClient, LUI_FOCUS_FLAG)) return;
  LUIControllerState* state = StateOfClient(localClient);
  if (!state) return;
  const float lx = CL_GamepadAxisValue(localClient, GVA_SIDE), ly = CL_GamepadAxisValue(localClient, GVA_FORWARD);
  const float rx = CL_GamepadAxisValue(localClient, GVA_YAW), ry = CL_GamepadAxisValue(localClient, GVA_PITCH);
  // Direction is in degrees from the positive side axis, between -180 and 180. Side 0 with forward
  // 1 gives 90 and magnitude 1; side -1 with forward 0 gives 180. The magnitude is not clamped:
  // both axes at 1 give about 1.41.
  const float leftMagnitude = std::sqrt(lx * lx + ly * ly), leftDirection = std::atan2(ly, lx) * LUI_RAD_TO_DEG;
  const float rightMagnitude = std::sqrt(rx * rx + ry * ry), rightDirection = std::atan2(ry, rx) * LUI_RAD_TO_DEG;
  // Exact comparison of all four values: sticks held still send nothing, and the smallest change
  // in one of them sends both sticks.
  if (leftMagnitude == state->leftStickMagnitude && leftDirection == state->leftStickDirection &&
      rightMagnitude == state->rightStickMagnitude && rightDirection == state->rightStickDirection) {
    return;
  }
  // Stored before the event is begun, so values whose event is refused are not sent again until a
  // stick changes.
  state->leftStickDirection = leftDirection;
  state->leftStickMagnitude = leftMagnitude;
  state->rightStickDirection = rightDirection;
  state->rightStickMagnitude = rightMagnitude;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  lua_State* L = LUI_GetLuaState();
  const int client = CL_GetLocalClientForController(controller);
  if (!LUI_BeginEvent(client >= 0 ? client : localClient, "gamepad_sticks", L)) return;
  LUI_SetFieldInt("controller", controller, L);
  LUI_SetFieldFloat("leftStickDirection", leftDirection, L);
  LUI_SetFieldFloat("leftStickMagnitude", leftMagnitude, L);
  LUI_SetFieldFloat("rightStickDirection", rightDirection, L);
  LUI_SetFieldFloat("rightStickMagnitude", rightMagnitude, L);
  LUI_SetFieldBool("immediate", true, L);
  LUI_EndEvent(L);
}
