// The gamepad: axis and button events of the active controller, the analogue-pad keys of the
// left stick, the virtual axes of "bindaxis", and the gamepad's share of a user command.

#include <cmath>
#include <cstdlib>

#include "bgame/bg_input_rules.h"
#include "bgame/bg_player_util.h"
#include "cgame/predict/cg_input.h"
#include "cgame/view/cg_aim_assist.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "ui/lui/lui_input.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_main.h"

// One entry per local client. CL_GamepadEvent stores the raw stick and trigger values here,
// "bindaxis" sets which physical axis feeds each virtual one, and CL_GamepadAxisValue joins the
// two when a user command is built.
GamepadAxes g_clGamepadAxes[CL_MAX_LOCAL_CLIENTS];

namespace {

constexpr uint32_t CL_FOCUS_MENUS_OR_LUI = CL_FOCUS_MENUS | CL_FOCUS_LUI;
constexpr uint32_t BUTTON_ATTACK = 0x1;
constexpr uint32_t BUTTON_SPRINT = 0x2;
constexpr uint32_t BUTTON_MELEE = 0x4;
constexpr uint32_t BUTTON_ADS = 0x800;
constexpr uint32_t BUTTON_GAMEPAD_EXTRA_1 = 0x1000000;
constexpr uint32_t BUTTON_GAMEPAD_EXTRA_2 = 0x2000000;
constexpr uint32_t MOVE_FROZEN = 0x800;
constexpr int32_t EF_GAMEPAD_EXTRAS = 1 << 21;
// The gamepad layer's codes of the two analogue triggers and of the B button.
constexpr uint32_t GPAD_CODE_ANALOG_0 = GAMEPAD_CODE_TRIGGER | 0;
constexpr uint32_t GPAD_CODE_ANALOG_1 = GAMEPAD_CODE_TRIGGER | 1;
constexpr uint32_t GPAD_CODE_BUTTON_B = GAMEPAD_CODE_BUTTON | GPAD_B;

// A name's position is the axis number that "bindaxis" stores and that later indexes the raw
// values, so the order must match the GPA_ constants. The virtual axis and mapping tables follow
// the same rule for theirs.
const char* const kPhysicalAxisNames[CL_GAMEPAD_AXIS_COUNT] = {"A_RSTICK_X", "A_RSTICK_Y", "A_LSTICK_X",
                                                                "A_LSTICK_Y", "A_RTRIGGER", "A_LTRIGGER"};
const char* const kVirtualAxisNames[CL_GAMEPAD_AXIS_COUNT] = {"VA_SIDE", "VA_FORWARD", "VA_UP",
                                                               "VA_YAW",  "VA_PITCH",   "VA_ATTACK"};
const char* const kMappingNames[2] = {"MAP_LINEAR", "MAP_SQUARED"};
// The other axis of the same stick, for the squared mapping.
constexpr int kPartnerAxis[CL_GAMEPAD_AXIS_COUNT] = {1, 0, 3, 2, CL_GAMEPAD_NO_AXIS, CL_GAMEPAD_NO_AXIS};
// The gamepad layer's stick half of each physical stick axis (its axes: left x, left y, right x, right y).
constexpr int kStickCode[4] = {2, 3, 0, 1};

// The keys a stick axis's two directions press; the right stick presses none.
struct StickKeys {
  int axis;
  int first;
  int second;
};
// The first key belongs to the gamepad layer's direction 0 of the axis and the second to direction
// 1, as CL_PressStickKeys asks for them.
constexpr StickKeys kStickKeys[] = {{GPA_LSTICK_Y, K_APAD_UP, K_APAD_DOWN}, {GPA_LSTICK_X, K_APAD_RIGHT, K_APAD_LEFT}};

// These keys repeat while held in the menus or LUI; CL_GamepadRepeatHeld sends no others again.
constexpr int kNavigationKeys[] = {K_DPAD_UP,  K_DPAD_DOWN,  K_DPAD_LEFT,  K_DPAD_RIGHT,
                                   K_APAD_UP,  K_APAD_DOWN,  K_APAD_LEFT,  K_APAD_RIGHT};

struct GamepadGlobals {
  int lastButtonController;
  int lastDpadKey;  // 0: none yet
  uint32_t dpadDebounceUntil;
  CmdFunction bindAxisCommand;
  CmdFunction unbindAllAxisCommand;
};

GamepadGlobals s_pad;

bool CL_IsNavigationKey(int key) {
  for (int k : kNavigationKeys) {
    if (k == key) return true;
  }
  return false;
}

bool CL_IsDpadKey(int key) { return key >= K_DPAD_UP && key <= K_DPAD_RIGHT; }

// Up and down against left and right.
bool CL_DpadVertical(int key) { return key == K_DPAD_UP || key == K_DPAD_DOWN; }

// Gives the index of the matching name, or -1. The argument is copied into a bounded buffer first,
// so an overlong one is cut before it is compared.
int CL_FindNameIgnoringCase(const char* const* names, int count, int argument) {
  char text[CL_KEY_ARG_MAX_CHARS + 1];
  I_strncpy(text, Cmd_GetArg(argument), sizeof(text));
  for (int i = 0; i < count; i++) {
    if (!I_stricmp(text, names[i])) return i;
  }
  return -1;
}

// "bindaxis" physicalAxis virtualAxis [mapping]
void CL_BindAxis_f() {
  if (Cmd_Argc() < 3) return;
  const int physical = CL_FindNameIgnoringCase(kPhysicalAxisNames, CL_GAMEPAD_AXIS_COUNT, 1);
  if (physical < 0) return;
  const int virtualAxis = CL_FindNameIgnoringCase(kVirtualAxisNames, CL_GAMEPAD_AXIS_COUNT, 2);
  if (virtualAxis < 0) return;
  int mapping = GPM_SQUARED;
  if (Cmd_Argc() > 3) {
    mapping = CL_FindNameIgnoringCase(kMappingNames, 2, 3);
    // An unknown mapping name abandons the whole command and the earlier binding stays; only a
    // missing one falls back to squared.
    if (mapping < 0) return;
  }
  g_clGamepadAxes[0].virtualAxes[virtualAxis] = {physical, mapping};
  Dvar_AddModifiedFlags(DVAR_ARCHIVE);
}

void CL_UnbindAllAxis_f() {
  // The mapping can keep its old value, because CL_GamepadAxisValue returns 0 for an unbound axis
  // before it looks at the mapping.
  for (GamepadAxisBinding& b : g_clGamepadAxes[0].virtualAxes) b.physicalAxis = CL_GAMEPAD_NO_AXIS;
  Dvar_AddModifiedFlags(DVAR_ARCHIVE);
}

// Step 1 of the key path: true when a D-pad press on the other axis comes too soon.
bool CL_DpadDebounced(int localClient, int key, uint32_t focus) {
  // In menus every direction counts at once, so quick turns from vertical to horizontal are not
  // held back there.
  const bool menusOwnDpad = UI_GetActiveMenu(localClient) != UIMENU_NONE && (focus & CL_FOCUS_MENUS_OR_LUI);
  if (!CL_IsDpadKey(key) || menusOwnDpad) return false;
  const uint32_t now = Sys_GetTimeMs();
  // The signed difference keeps the comparison right when the millisecond counter wraps. With a
  // debounce of 100, Up at 1000 blocks Right at 1060 and lets it through at 1100.
  if (s_pad.lastDpadKey && CL_DpadVertical(s_pad.lastDpadKey) != CL_DpadVertical(key) &&
      static_cast<int32_t>(now - s_pad.dpadDebounceUntil) < 0) {
    return true;
  }
  // Reached by accepted presses only: another press on the same axis extends the wait, a dropped
  // one does not.
  s_pad.dpadDebounceUntil = now + static_cast<uint32_t>(Dvar_GetIntByHash(CL_DVAR_DPAD_DEBOUNCE));
  s_pad.lastDpadKey = key;
  return false;
}

// Step 3: true when this press is a repeat that is dropped.
bool CL_GamepadRepeatDropped(int key, int repeats, uint32_t time, uint32_t focus) {
  const bool repeating = (focus & CL_FOCUS_MENUS_OR_LUI) && CL_IsNavigationKey(key);
  // A first press always passes and, for a navigation key in the menus, starts the repeat timer.
  // Later ones pass only when that timer says so, and outside the menus they are all dropped.
  if (repeats == 1) {
    if (repeating) CL_ArmKeyRepeat(time);
    return false;
  }
  return !repeating || !CL_KeyRepeatDue(time, repeats);
}

// Step 4: true when the location selector took the event.
bool CL_GamepadLocationSelection(int localClient, int key, int down, int binding, uint32_t focus) {
  KeyState* ks = &g_clKeys[localClient];
  // Releases are let through even during selection, so a key held from before still ends its
  // binding. They also clear the result, which therefore lasts only until the next release.
  if (!(focus & CL_FOCUS_LOCATION) || !down) {
    ks->selectionResult = 0;
    return false;
  }
  // Tested ahead of the attack bindings, so B or X gives 2 even when it is bound to attack. Any
  // other press is swallowed too, without changing the result.
  if (key == K_BUTTON_B || key == K_BUTTON_X) {
    ks->selectionResult = 2;
  } else if (key == K_BUTTON_A || binding == CL_BIND_ATTACK || binding == CL_BIND_ATTACK_AKIMBO) {
    ks->selectionResult = 1;
  }
  return true;
}

void CL_PressStickKeys(int localClient, int controller, int axis, uint32_t time) {
  for (const StickKeys& row : kStickKeys) {
    if (row.axis != axis) continue;
    const uint32_t code = GAMEPAD_CODE_AXIS | static_cast<uint32_t>(kStickCode[axis]);
    if (Gamepad_AxisDirPressed(controller, code, 0)) {
      CL_GamepadKeyEvent(localClient, controller, row.first, 1, time);
    } else if (Gamepad_AxisDirPressed(controller, code, 1)) {
      CL_GamepadKeyEvent(localClient, controller, row.second, 1, time);
    }
    // Tested apart from the presses because a stick flicked across its centre can press one
    // direction and release the other in the same event.
    if (Gamepad_AxisDirReleased(controller, code, 0)) {
      CL_GamepadKeyEvent(localClient, controller, row.first, 0, time);
    } else if (Gamepad_AxisDirReleased(controller, code, 1)) {
      CL_GamepadKeyEvent(localClient, controller, row.second, 0, time);
    }
  }
}

// Step 2 of the gamepad movement: a diagonal of the square stick reaches the full range.
void CL_GamepadMove(float side, float forward, UserCmd* cmd) {
  float scale = 127.0f;
  if (std::fabs(side) > 0.0f || std::fabs(forward) > 0.0f) {
    // The smaller value is divided by the larger, so the divisor is never 0 and the ratio stays
    // within -1 and 1. For side 0.6 and forward 0.3 the ratio is 0.5 and the scale about 142,
    // giving moves of 85 and 42.
    const float r = std::fabs(side) > std::fabs(forward) ? forward / side : side / forward;
    scale = 127.0f * std::sqrt(r * r + 1.0f);
  }
  const int right = static_cast<int>(scale * side);
  const int ahead = static_cast<int>(scale * forward);
  // A centred axis leaves the move already in the command alone. The clamp has to precede the
  // cast: a full diagonal reaches 179, which does not fit in eight signed bits.
  if (right) cmd->rightmove = static_cast<int8_t>(CL_ClampMove(right));
  if (ahead) cmd->forwardmove = static_cast<int8_t>(CL_ClampMove(ahead));
}

// Steps 3 and 4: the buttons the gamepad adds.
void CL_GamepadButtons(int localClient, float attack, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  const PlayerState& ps = g_clSnap[localClient].snap.ps;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  // Button and toggle cancel each other: holding the button while the toggle is on drops the aim
  // instead of keeping it.
  if ((in->buttons[CLB_SPEED].active != 0) != (in->adsToggle != 0)) cmd->buttons |= BUTTON_ADS;
  // Sprint is cleared first, so that its bit comes from the CLB_SPRINT button alone and not from
  // what the command held before.
  cmd->buttons &= ~BUTTON_SPRINT;
  CL_TakeButtonBit(localClient, &cmd->buttons, CLB_SPRINT, BUTTON_SPRINT);
  if (attack >= CL_GAMEPAD_ATTACK_THRESHOLD) cmd->buttons |= BUTTON_ATTACK;
  // Has to follow the trigger test above, so that an attack from the analogue axis also brings
  // melee for weapons that fire with it.
  if ((cmd->buttons & BUTTON_ATTACK) && BG_WeaponFiresWithMelee(ps.weapon, BG_PlayerInAltMode(&ps))) {
    cmd->buttons |= BUTTON_MELEE;
  }
  if (ps.eFlags & EF_GAMEPAD_EXTRAS) {
    if (Gamepad_GetButtonValue(controller, GPAD_CODE_ANALOG_1) != 0.0f) cmd->buttons |= BUTTON_GAMEPAD_EXTRA_1;
    if (Gamepad_GetButtonValue(controller, GPAD_CODE_ANALOG_0) != 0.0f ||
        Gamepad_GetButtonValue(controller, GPAD_CODE_BUTTON_B) != 0.0f) {
      cmd->buttons |= BUTTON_GAMEPAD_EXTRA_2;
    }
  }
}

}  // namespace

// Events

void CL_GamepadEvent(int controller, int axis, int value, uint32_t time) {
  if (!CL_IsControllerActive(controller)) return;
  // The axis indexes the raw array below, so a bad number must not get past this point; the error
  // does not return.
  if (axis < 0 || axis >= CL_GAMEPAD_AXIS_COUNT) Com_Error(ERR_DROP, "\x1f" "CL_GamepadEvent: bad axis %i", axis);
  const int localClient = CL_GetLocalClientForController(controller);
  GamepadAxes* axes = &g_clGamepadAxes[localClient];
  // Compared before the new value is stored. A pad that keeps reporting the same position does not
  // count as player input.
  if (value != axes->raw[axis]) CL_NoteInput(localClient, controller, Sys_GetTimeMs());
  // The four stick axes come first in the numbering; triggers lie beyond them and have no entry in
  // kStickCode.
  if (axis <= GPA_LSTICK_Y) CL_PressStickKeys(localClient, controller, axis, time);
  axes->raw[axis] = value;
}

void CL_GamepadButtonEvent(int controller, int key, int down, uint32_t time) {
  if (!CL_IsControllerActive(controller)) return;
  s_pad.lastButtonController = controller;
  const int localClient = CL_GetLocalClientForController(controller);
  if ((g_clLocal[localClient].keyFocus & CL_FOCUS_MENUS_OR_LUI) && down && CL_IsNavigationKey(key)) {
    CL_ArmKeyRepeat(time);
  }
  CL_GamepadKeyEvent(localClient, controller, key, down, time);
}

// Presses and releases from buttons, stick directions and held-key repeats all pass through here.
// The order matters: the debounce comes before any key state changes, the repeat check needs the
// updated count, and the location selector can stop a press before LUI or a binding sees it.
void CL_GamepadKeyEvent(int localClient, int controller, int key, int down, uint32_t time) {
  if (!CL_IsGamepadKey(key)) {
    CL_KeyEvent(localClient, key, down, time);
    return;
  }
  const uint32_t focus = g_clLocal[localClient].keyFocus;
  // A press dropped here leaves the key marked as up, so its later release does not lower the
  // count of held keys.
  if (down && CL_DpadDebounced(localClient, key, focus)) return;
  KeyState* ks = &g_clKeys[localClient];
  KeyStateKey* k = &ks->keys[key];
  const bool wasDown = k->down != 0;
  k->down = down ? 1 : 0;
  // A time of 0 marks an event that does not count as player input.
  if (time) CL_NoteInput(localClient, controller, Sys_GetTimeMs());
  if (down) {
    // Repeats raise the key's own count, but the number of held keys grows only on the first
    // press.
    if (++k->repeats == 1) ks->anyKeyDown++;
    if (CL_GamepadRepeatDropped(key, k->repeats, time, focus)) return;
  } else {
    k->repeats = 0;
    if (wasDown && ks->anyKeyDown > 0) ks->anyKeyDown--;
  }
  const int binding = k->binding;
  if (CL_GamepadLocationSelection(localClient, key, down, binding, focus)) return;
  const int state = g_clLocal[localClient].connectionState;
  if (down && (key == K_BUTTON_A || key == K_BUTTON_START) && (state == CA_CINEMATIC || state == CA_LOGO)) {
    CL_SkipIntro(localClient);
  }
  bool claimed = false;
  // A claim by LUI can hold back presses only. Releases carry on below, so an action begun before
  // LUI took the focus still ends.
  if (g_clRuntime.uiStarted && LUI_IsRunning() && !(focus & CL_FOCUS_CONSOLE) && CL_IsGamepadEnabled(localClient)) {
    LUI_KeyEvent(localClient, controller, key, down, focus, k->repeats);
    claimed = (focus & CL_FOCUS_LUI) || LUI_WantsGameplayKey(localClient, key);
  }
  if (down) {
    if (claimed && !CL_IsLocalServerRunning()) return;
    if (state == CA_DISCONNECTED || !binding) return;
    if (!CL_HandleSpecialViewKey(localClient, key, binding, 1)) CL_ExecuteBinding(localClient, binding, key, 0);
    return;
  }
  if (CL_HandleSpecialViewKey(localClient, key, binding, 0)) return;
  // Bindings under the limit come in pairs, the odd one for the press and the next for the
  // release: a key bound to 5 runs 6 here. Unbound keys have 0, which is even, and run nothing.
  if (binding < CL_BIND_PLUS_LIMIT && (binding & 1)) CL_ExecuteBinding(localClient, binding + 1, key, 1);
  if (focus & CL_FOCUS_MENUS) UI_KeyEvent(localClient, key, 0);
}

// Sends held navigation keys again as presses. It may be called more often than keys should
// repeat, since CL_GamepadRepeatDropped lets through only those that are due.
void CL_GamepadRepeatHeld(int localClient, int controller) {
  for (int key : kNavigationKeys) {
    if (g_clKeys[localClient].keys[key].down) CL_GamepadKeyEvent(localClient, controller, key, 1, Sys_GetTimeMs());
  }
}

// Axes

float CL_GamepadAxisValue(int localClient, int virtualAxis) {
  if (virtualAxis < 0 || virtualAxis >= CL_GAMEPAD_AXIS_COUNT) return 0.0f;
  const GamepadAxes* axes = &g_clGamepadAxes[localClient];
  const GamepadAxisBinding& b = axes->virtualAxes[virtualAxis];
  if (b.physicalAxis < 0 || b.physicalAxis >= CL_GAMEPAD_AXIS_COUNT) return 0.0f;
  const float v = static_cast<float>(axes->raw[b.physicalAxis]) * CL_GAMEPAD_AXIS_SCALE;
  if (b.mapping == GPM_LINEAR) return v;
  const int partner = kPartnerAxis[b.physicalAxis];
  const float w = partner < 0 ? 0.0f : static_cast<float>(axes->raw[partner]) * CL_GAMEPAD_AXIS_SCALE;
  // Scaled by the stick's whole deflection, so the direction is kept and small movements become
  // finer: 0.5 alone gives 0.25, while 0.6 with a partner of 0.8 has length 1 and stays 0.6. The
  // sign comes from v; a trigger has no partner and is simply squared.
  return v * std::sqrt(w * w + v * v);
}

float CL_GamepadPitchSign(int localClient) {
  return GamerProfile_GetInvertedPitch(CL_GetLocalClientControllerIndex(localClient)) ? 1.0f : -1.0f;
}

void CL_AddGamepadMovement(int localClient, float frameScale, UserCmd* cmd) {
  const PlayerState& ps = g_clSnap[localClient].snap.ps;
  if (!CL_IsGamepadEnabled(localClient) || (ps.moveFlags & MOVE_FROZEN)) return;
  const float side = CL_GamepadAxisValue(localClient, GVA_SIDE);
  const float forward = CL_GamepadAxisValue(localClient, GVA_FORWARD);
  const float yaw = CL_GamepadAxisValue(localClient, GVA_YAW);
  const float pitch = CL_GamepadAxisValue(localClient, GVA_PITCH);
  const float attack = CL_GamepadAxisValue(localClient, GVA_ATTACK);
  CL_GamepadMove(side, forward, cmd);
  CL_GamepadButtons(localClient, attack, cmd);
  // Refusing aim stops the view only; movement and buttons are in the command by now.
  if (!CG_AcceptsGamepadAim(localClient)) return;
  ClientInput* in = &g_clInput[localClient];
  AimAssistInput aim = {};
  aim.pitchAxis = pitch * CL_GamepadPitchSign(localClient);
  aim.yawAxis = BG_ScaleYawInput(&ps, yaw);
  aim.pitchRateCap = in->cgPitchSpeedCap;
  aim.yawRateCap = in->cgYawSpeedCap;
  // The aim step gets the stick values as read, not the scaled and clamped moves written to the
  // command.
  aim.forwardAxis = forward;
  aim.strafeAxis = side;
  CL_RunAimStep(localClient, frameScale, cmd, &aim, AimAssist_UpdateGamepadInput);
}

// The controller

// A pad coming or going runs the layouts that the profile's gamepad setting chooses.
void CL_OnGamepadConnected(int controller) {
  CL_OnControllerRestored(controller);
  if (CL_IsControllerActive(controller)) GamerProfile_ExecButtonConfig(controller);
}

void CL_OnGamepadDisconnected(int controller) {
  if (!CL_IsControllerActive(controller)) return;
  // The layer has put the pad at rest already: every held button and stick key goes up.
  Gamepad_SendNeutralEvents(controller);
  CL_OnControllerLost(controller);
  GamerProfile_ExecButtonConfig(controller);
}

// Commands

void CL_ResetGamepadAxes() {
  // Covers every local client and removes the bindings as well as the values, so all virtual axes
  // read 0 until "bindaxis" runs again.
  for (GamepadAxes& axes : g_clGamepadAxes) {
    for (int i = 0; i < CL_GAMEPAD_AXIS_COUNT; i++) {
      axes.raw[i] = 0;
      axes.virtualAxes[i] = {CL_GAMEPAD_NO_AXIS, GPM_SQUARED};
    }
  }
}

void CL_ForgetDpadPressForTest() {
  // With no last key the next D-pad press is accepted whatever the time.
  s_pad.lastDpadKey = 0;
  s_pad.dpadDebounceUntil = 0;
}

// The reset wipes the axis bindings, so any configuration holding "bindaxis" lines has to run
// after this. The command records live in s_pad, which lasts as long as the program.
void CL_RegisterAxisCommands() {
  Cmd_AddCommand("bindaxis", CL_BindAxis_f, &s_pad.bindAxisCommand);
  Cmd_AddCommand("unbindallaxis", CL_UnbindAllAxis_f, &s_pad.unbindAllAxisCommand);
  CL_ResetGamepadAxes();
}
