/*
 * Turns key, mouse and gamepad state into numbered user commands and sends the newest ones to the
 * server. Input handlers collect presses, held time and mouse counts in g_clInput; building a
 * command consumes them, so the order and number of reads per frame matter. CL_StoreNewUserCmd
 * advances cmdNumber and fills that ring slot through CL_BuildUserCmd, which turns the view, takes
 * one of three input paths and stamps weapon, time and angles last. CL_WritePacket later reads the
 * same ring, adds unacknowledged reliable commands, compresses the message and records what it
 * sent, which the next packet uses for pacing and repeats.
 */
#include "client/cl_usercmd.h"

#include <cmath>
#include <cstring>

#include "cgame/predict/cg_input.h"
#include "cgame/predict/cg_spectator_input.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_spawn_visibility.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_disconnect.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_held_buttons.h"
#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "core/config/dvar.h"
#include "core/input/mouse.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "ui/lui/lui_input.h"

ClientInput g_clInput[CL_MAX_LOCAL_CLIENTS];

namespace {

// Client message operations.
constexpr uint32_t CLOP_MOVE = 0;
constexpr uint32_t CLOP_MOVE_NO_DELTA = 1;
constexpr uint32_t CLOP_COMMAND = 2;
// The codes are written with two bits, so these four values fill the space and a fifth would not
// fit.
constexpr uint32_t CLOP_END = 3;

// Button bits the client sets.
constexpr uint32_t BUTTON_ATTACK = 0x1;
constexpr uint32_t BUTTON_SPRINT = 0x2;
constexpr uint32_t BUTTON_MELEE = 0x4;
constexpr uint32_t BUTTON_ACTIVATE = 0x8;
constexpr uint32_t BUTTON_RELOAD = 0x10;
constexpr uint32_t BUTTON_USERELOAD = 0x20;
constexpr uint32_t BUTTON_LEANLEFT = 0x40;
constexpr uint32_t BUTTON_LEANRIGHT = 0x80;
constexpr uint32_t BUTTON_PRONE = 0x100;
constexpr uint32_t BUTTON_CROUCH = 0x200;
constexpr uint32_t BUTTON_GOSTAND = 0x400;
constexpr uint32_t BUTTON_ADS = 0x800;
// Goes with the prone or crouch bit while the key itself is down; the analog and location paths
// strip it again.
constexpr uint32_t BUTTON_STANCE_HELD = 0x1000;
constexpr uint32_t BUTTON_HOLDBREATH = 0x2000;
constexpr uint32_t BUTTON_FRAG = 0x4000;
constexpr uint32_t BUTTON_SMOKE = 0x8000;
constexpr uint32_t BUTTON_SELECT_CONFIRM = 0x10000;
constexpr uint32_t BUTTON_SELECT_CANCEL = 0x20000;
constexpr uint32_t BUTTON_THROW = 0x80000;
constexpr uint32_t BUTTON_ANALOG = 0x100000;
constexpr uint32_t BUTTON_WEAPON_SELECT = 0x400000;
constexpr uint32_t BUTTON_INPUT_HELD = 0x800000;
constexpr uint32_t BUTTON_CHANGEZOOM = 0x4000000;
// Marks an aim that comes from the toggle alone, without the key being held.
constexpr uint32_t BUTTON_ADS_LATCHED = 0x10000000;
constexpr uint32_t BUTTON_GAMEPAD = 0x20000000;

// Movement flags of the shared rules that steer the command.
constexpr uint32_t MOVE_FROZEN = 0x800;
constexpr uint32_t MOVE_ANALOG = 0x80000;

constexpr uint32_t FOCUS_LOCATION = 8;

// 65536 / 360: a full turn fills 16 bits and wraps to 0.
constexpr float ANGLE_UNITS_PER_DEGREE = 182.04445f;
// The most the pitch may change in one command, in degrees, either way.
constexpr float PITCH_STEP_LIMIT = 90.0f;

struct ButtonBit {
  int index;
  uint32_t bit;
};

// CLB_STAND gives the go-stand bit here; CLB_GOSTAND gives the same bit only through
// CL_CommandButtons, for noclip and spectator movement.
constexpr ButtonBit kButtonBits[] = {
    {CLB_ATTACK, BUTTON_ATTACK},       {CLB_MELEE, BUTTON_MELEE},         {CLB_ACTIVATE, BUTTON_ACTIVATE},
    {CLB_RELOAD, BUTTON_RELOAD},       {CLB_USERELOAD, BUTTON_USERELOAD}, {CLB_LEANLEFT, BUTTON_LEANLEFT},
    {CLB_LEANRIGHT, BUTTON_LEANRIGHT}, {CLB_STAND, BUTTON_GOSTAND},       {CLB_HOLDBREATH, BUTTON_HOLDBREATH},
    {CLB_FRAG, BUTTON_FRAG},           {CLB_SMOKE, BUTTON_SMOKE},         {CLB_THROW, BUTTON_THROW},
    {CLB_CHANGEZOOM, BUTTON_CHANGEZOOM},
};

constexpr ButtonBit kAnalogButtonBits[] = {
    {CLB_ATTACK, BUTTON_ATTACK}, {CLB_ACTIVATE, BUTTON_ACTIVATE}, {CLB_USERELOAD, BUTTON_USERELOAD},
    {CLB_FRAG, BUTTON_FRAG},     {CLB_SMOKE, BUTTON_SMOKE},
};

const PlayerState& CL_SnapshotPlayerState(int localClient) { return g_clSnap[localClient].snap.ps; }

int CL_FrameMsec() { return g_clRuntime.frameMsec; }

// Held time becomes 0 to 127, truncated: half a frame gives 63. The read consumes the held time,
// so a key has to be asked once per command and the result kept.
int CL_MoveTerm(int localClient, int index) {
  return static_cast<int>(127.0f * CL_ButtonFraction(localClient, &g_clInput[localClient].buttons[index]));
}

float CL_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Step 2: keys turn the view.
void CL_AdjustAngles(int localClient) {
  ClientInput* in = &g_clInput[localClient];
  if (CL_SnapshotPlayerState(localClient).moveFlags & MOVE_FROZEN) return;
  // The frame in seconds, so speeds are degrees per second: 16 ms at 100 degrees per second with
  // the key down throughout turns 1.6 degrees.
  float speed = static_cast<float>(CL_FrameMsec()) * 0.001f;
  if (in->buttons[CLB_SPEED].active) speed *= Dvar_GetFloatByHash(CL_DVAR_TURN_FACTOR);
  float yawSpeed = Dvar_GetFloatByHash(CL_DVAR_YAW_SPEED);
  // A cap of 0 or less means no cap.
  if (in->cgYawSpeedCap > 0.0f && yawSpeed > in->cgYawSpeedCap) yawSpeed = in->cgYawSpeedCap;
  float pitchSpeed = Dvar_GetFloatByHash(CL_DVAR_PITCH_SPEED);
  if (in->cgPitchSpeedCap > 0.0f && pitchSpeed > in->cgPitchSpeedCap) pitchSpeed = in->cgPitchSpeedCap;
  // With strafe down the left and right keys are left unread here, so that CL_KeyMove still finds
  // their held time and can turn it into sideways movement.
  if (!in->buttons[CLB_STRAFE].active) {
    in->viewAngles[1] -= speed * yawSpeed * CL_ButtonFraction(localClient, &in->buttons[CLB_RIGHT]);
    in->viewAngles[1] += speed * yawSpeed * CL_ButtonFraction(localClient, &in->buttons[CLB_LEFT]);
  }
  // Pitch grows downwards, so looking up subtracts.
  in->viewAngles[0] -= speed * pitchSpeed * CL_ButtonFraction(localClient, &in->buttons[CLB_LOOKUP]);
  in->viewAngles[0] += speed * pitchSpeed * CL_ButtonFraction(localClient, &in->buttons[CLB_LOOKDOWN]);
}

// The stance bits of step 7, shared by the location selection and the analog mode.
void CL_StanceBits(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  const bool prone = in->buttons[CLB_PRONE].active != 0;
  if (prone || in->buttons[CLB_MOVEDOWN].active) {
    // The stance is 0 standing, 1 crouched, 2 prone. A held prone or crouch key forces its bit and
    // resets the stored stance, so letting go stands the player up.
    in->stance = 0;
    cmd->buttons |= prone ? BUTTON_PRONE : BUTTON_CROUCH;
    cmd->buttons |= BUTTON_STANCE_HELD;
    return;
  }
  // A long hold of the stance key goes prone, or stands up if the player was prone when it went
  // down. The unsigned difference stays right when the clock wraps.
  if (in->stanceKeyHeld && in->frameTime - static_cast<uint32_t>(in->stanceKeyTime) >= CL_STANCE_HOLD_MSEC) {
    // Cleared so that the hold acts once and CL_StanceKeyUp does not change the stance again on
    // release.
    in->stanceKeyHeld = 0;
    in->stance = in->stanceAtPress == 2 ? 0 : 2;
  }
  cmd->buttons &= ~(BUTTON_PRONE | BUTTON_CROUCH | BUTTON_STANCE_HELD);
  if (in->stance == 1) cmd->buttons |= BUTTON_CROUCH;
  if (in->stance == 2) cmd->buttons |= BUTTON_PRONE;
}

// The mouse counters of the frame, averaged over both slots with the filter on.
void CL_ReadMouse(int localClient, float* mx, float* my) {
  ClientInput* in = &g_clInput[localClient];
  // CL_AddMouseDelta adds into the current slot and the other one keeps the previous read's
  // counts. With the filter on, 10 counts now and 4 before give 7.
  const int cur = in->mouseSlot & 1;
  if (Dvar_GetBoolByHash(CL_DVAR_MOUSE_FILTER)) {
    *mx = static_cast<float>(in->mouse[0][0] + in->mouse[1][0]) * 0.5f;
    *my = static_cast<float>(in->mouse[0][1] + in->mouse[1][1]) * 0.5f;
  } else {
    *mx = static_cast<float>(in->mouse[cur][0]);
    *my = static_cast<float>(in->mouse[cur][1]);
  }
  // Swapping and then clearing leaves the counts just read as the filter's history. A second read
  // for the same command would find an empty slot, so each input path reads the mouse at most
  // once.
  in->mouseSlot = cur ^ 1;
  in->mouse[in->mouseSlot][0] = 0;
  in->mouse[in->mouseSlot][1] = 0;
  // The slots have been swapped by now, so mouse counts do not pile up while a gamepad is in use.
  if (CL_IsGamepadEnabled(localClient)) *mx = *my = 0.0f;
}

void CL_ButtonBitsFromTable(int localClient, UserCmd* cmd, const ButtonBit* table, int count) {
  for (int i = 0; i < count; i++) CL_TakeButtonBit(localClient, &cmd->buttons, table[i].index, table[i].bit);
}

// Step 4: the command for a remotely controlled view.
void CL_AnalogControl(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  CL_ButtonBitsFromTable(localClient, cmd, kAnalogButtonBits, sizeof(kAnalogButtonBits) / sizeof(kAnalogButtonBits[0]));
  // The stance is still tracked in this mode, but the held mark is taken off so that just the
  // stance bits remain.
  CL_StanceBits(localClient, cmd);
  cmd->buttons &= ~BUTTON_STANCE_HELD;
  // The second attack button fires as the ordinary attack here.
  CL_TakeButtonBit(localClient, &cmd->buttons, CLB_ATTACK_AKIMBO, BUTTON_ATTACK);
  cmd->buttons |= BUTTON_ANALOG;
  float mx;
  float my;
  CL_ReadMouse(localClient, &mx, &my);
  // In order: pitch, yaw, forward, sideways, and the frag button against the smoke button.
  float v[5];
  v[0] = my * Dvar_GetFloatByHash(CL_DVAR_MOUSE_PITCH);
  v[1] = -(mx * Dvar_GetFloatByHash(CL_DVAR_MOUSE_YAW));
  v[2] = CL_ButtonFraction(localClient, &in->buttons[CLB_FORWARD]) - CL_ButtonFraction(localClient, &in->buttons[CLB_BACK]);
  v[3] = CL_ButtonFraction(localClient, &in->buttons[CLB_MOVERIGHT]) -
         CL_ButtonFraction(localClient, &in->buttons[CLB_MOVELEFT]);
  // Frag counts as +1 and smoke as -1; both together cancel to 0. The bits were set from the table
  // above, so this has to come after it.
  v[4] = ((cmd->buttons & BUTTON_FRAG) ? 1.0f : 0.0f) - ((cmd->buttons & BUTTON_SMOKE) ? 1.0f : 0.0f);
  for (int i = 0; i < 5; i++) {
    // Rounds -1..1 to -127..127 and stores it as a two's complement byte: 0.5 becomes 64, -1
    // becomes -127, held as 129.
    cmd->remoteControl[i] = static_cast<uint8_t>(static_cast<int>(floorf(CL_Clamp(v[i], -1.0f, 1.0f) * 127.0f + 0.5f)));
  }
}

// Step 5: true when the location selector took the frame.
bool CL_LocationSelection(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  ClientLocationSelector* sel = &in->selector;
  // Without a selector the focus bit is dropped and false is returned, so the caller goes on to
  // the normal buttons in the same frame.
  if (!sel->kind) {
    g_clLocal[localClient].keyFocus &= ~FOCUS_LOCATION;
    return false;
  }
  CL_StanceBits(localClient, cmd);
  cmd->buttons &= ~BUTTON_STANCE_HELD;
  cmd->buttons |= BUTTON_INPUT_HELD;
  const float dt = g_clRuntime.frameSeconds;
  // A map of zero height is treated as square, which avoids the division.
  const float aspect = sel->mapHeight != 0.0f ? sel->mapWidth / sel->mapHeight : 1.0f;
  // The top bit of the kind says that a direction goes with the chosen point.
  const bool withDirection = (sel->kind & 0x80000000) != 0;
  if (!CL_IsGamepadEnabled(localClient)) {
    float mx;
    float my;
    CL_ReadMouse(localClient, &mx, &my);
    const float scale = sel->speed * dt * 0.1f;
    sel->cursor[0] += mx * scale;
    // The aspect keeps motion equal in map units. On a 2000 by 1000 map a sideways step of 0.01 is
    // 20 units, and the same mouse motion downwards gives 0.02, also 20 units.
    sel->cursor[1] += my * scale * aspect;
    sel->point[0] = sel->cursor[0];
    sel->point[1] = sel->cursor[1];
  }
  // Clamped even when the mouse was not read, because the byte conversion below relies on
  // fractions from 0 to 1.
  for (int i = 0; i < 2; i++) {
    sel->cursor[i] = CL_Clamp(sel->cursor[i], 0.0f, 1.0f);
    sel->point[i] = CL_Clamp(sel->point[i], 0.0f, 1.0f);
  }
  sel->direction = CL_Clamp(sel->direction, 0.0f, 360.0f);
  const int result = g_clKeys[localClient].selectionResult;
  if (result == 1) {
    cmd->buttons |= BUTTON_SELECT_CONFIRM;
    cmd->locationX = static_cast<int8_t>(CL_LocationSelectByte(sel->cursor[0]));
    cmd->locationY = static_cast<int8_t>(CL_LocationSelectByte(sel->cursor[1]));
    // 255 / 360 maps degrees to a byte: 90 gives 63.75, rounded to 64, and 360 gives 255.
    cmd->locationYaw = withDirection ? static_cast<uint8_t>(floorf(sel->direction * 0.7083333f + 0.5f)) : 0;
  } else if (result == 2) {
    cmd->buttons |= BUTTON_SELECT_CANCEL;
  }
  return true;
}

// Step 6: the button table and its side effects.
void CL_CommandButtons(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  const PlayerState& ps = CL_SnapshotPlayerState(localClient);
  CL_ButtonBitsFromTable(localClient, cmd, kButtonBits, sizeof(kButtonBits) / sizeof(kButtonBits[0]));
  // The client game picks the next weapon itself; the press is taken here.
  if (in->buttons[CLB_WEAPNEXT].wasPressed) CG_CycleWeaponCommand(localClient, true, false);
  in->buttons[CLB_WEAPNEXT].wasPressed = 0;
  // Any key focus marks the input as held unless one of the two settings turns that off.
  // CL_KeyMove then ends an aim toggle.
  if (g_clLocal[localClient].keyFocus && !Dvar_GetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT) &&
      !Dvar_GetBoolByHash(CL_DVAR_INPUT_HELD_OFF)) {
    cmd->buttons |= BUTTON_INPUT_HELD;
  }
  if (g_clLocal[localClient].connectionState > CA_CONNECTED &&
      (ps.pm_type == PM_TYPE_NOCLIP || ps.pm_type == PM_TYPE_NOCLIP_LEVEL || ps.pm_type == PM_TYPE_SPECTATOR)) {
    CL_TakeButtonBit(localClient, &cmd->buttons, CLB_GOSTAND, BUTTON_GOSTAND);
  }
  // This looks at the press without taking it; CL_KeyMove clears it later in the frame.
  if (CL_ButtonActiveOrPressed(localClient, CLB_ADS_AKIMBO)) cmd->buttons |= BUTTON_ADS;
  // Read before the next line takes the press, or a quick tap would be missed by the throw test
  // below.
  const bool akimbo = CL_ButtonActiveOrPressed(localClient, CLB_ATTACK_AKIMBO);
  CL_TakeButtonBit(localClient, &cmd->buttons, CLB_ATTACK_AKIMBO, BUTTON_ATTACK);
  // With dualWield at 1 the same button sends both the attack and the throw bit.
  if (akimbo && ps.dualWield == 1) cmd->buttons |= BUTTON_THROW;
}

// A movement direction pressed again within 250 ms of system time names itself in the
// command, for keyboard players with the profile's double-tap setting on.
constexpr uint32_t CL_DOUBLE_TAP_MSEC = 250;
void CL_DoubleTaps(int localClient, UserCmd* cmd) {
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  if (GamerProfile_IsGamepadEnabled(controller) || !GamerProfile_GetDoubleTapDodge(controller)) return;
  ClientInput* in = &g_clInput[localClient];
  // The order fixes the value sent: 1 forward, 2 back, 3 left, 4 right.
  const bool on[4] = {cmd->forwardmove > 0, cmd->forwardmove < 0, cmd->rightmove < 0, cmd->rightmove > 0};
  const uint32_t now = Sys_GetTimeMs();
  for (int i = 0; i < 4; i++) {
    // Only the change from not moving to moving counts as a tap; a direction kept down is not one.
    if (on[i] && !in->tapDirectionOn[i]) {
      // Taps at 1000 and 1200 ms are 200 apart and count; exactly 250 apart does not. If two
      // directions qualify in one command, the later one in the list is kept.
      if (in->tapTime[i] && now - in->tapTime[i] < CL_DOUBLE_TAP_MSEC) cmd->doubleTap = static_cast<uint8_t>(i + 1);
      // A stored 0 means no tap yet, so a tap at clock value 0 is kept as 1.
      in->tapTime[i] = now ? now : 1;
    }
    in->tapDirectionOn[i] = on[i];
  }
}

// Step 7: stance, aim down sight and the movement keys.
void CL_KeyMove(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  CL_StanceBits(localClient, cmd);
  if (!(cmd->buttons & BUTTON_INPUT_HELD)) {
    const uint8_t held = in->buttons[CLB_SPEED].active ? 1 : 0;
    // The held key inverts the toggle: either one alone aims, both together do not.
    if (held != (in->adsToggle ? 1 : 0)) cmd->buttons |= BUTTON_ADS;
    if (in->adsToggle && !held) cmd->buttons |= BUTTON_ADS_LATCHED;
  } else {
    // Dropping the toggle keeps the player from going back to aiming by himself once the input is
    // released.
    in->adsToggle = 0;
  }
  // Takes the press that CL_CommandButtons only looked at.
  in->buttons[CLB_ADS_AKIMBO].wasPressed = 0;
  // Opposite keys cancel: both down for the whole frame give 127 - 127 = 0.
  int side = CL_MoveTerm(localClient, CLB_MOVERIGHT) - CL_MoveTerm(localClient, CLB_MOVELEFT);
  const int forward = CL_MoveTerm(localClient, CLB_FORWARD) - CL_MoveTerm(localClient, CLB_BACK);
  cmd->buttons &= ~BUTTON_SPRINT;
  CL_TakeButtonBit(localClient, &cmd->buttons, CLB_SPRINT, BUTTON_SPRINT);
  // These keys still have their held time, since CL_AdjustAngles skips them while strafe is down.
  // Sprinting ignores them.
  if (in->buttons[CLB_STRAFE].active && !(cmd->buttons & BUTTON_SPRINT)) {
    side += CL_MoveTerm(localClient, CLB_RIGHT) - CL_MoveTerm(localClient, CLB_LEFT);
  }
  // The clamp has to come before the narrowing: a sum of 254 would turn into -2 in a signed byte.
  cmd->forwardmove = static_cast<int8_t>(CL_ClampMove(forward));
  cmd->rightmove = static_cast<int8_t>(CL_ClampMove(side));
  cmd->doubleTap = 0;
  // Reads the signs of the finished move bytes, and runs before CL_AddMouseMovement, so mouse
  // strafing cannot pass for a tap.
  CL_DoubleTaps(localClient, cmd);
}

// oldPitch is the pitch before the keys turned the view, so the limit covers keys, mouse and
// gamepad together. From 10 degrees the result stays within -80 to 100.
void CL_ClampPitchStep(int localClient, float oldPitch) {
  float* pitch = &g_clInput[localClient].viewAngles[0];
  *pitch = CL_Clamp(*pitch, oldPitch - PITCH_STEP_LIMIT, oldPitch + PITCH_STEP_LIMIT);
}

}  // namespace

// For pitch, yaw and roll; an index outside 0 to 2 is ignored.
void CL_ClampViewAngle(int localClient, int index, float minimum, float maximum) {
  if (index < 0 || index > 2) return;
  float* angle = &g_clInput[localClient].viewAngles[index];
  *angle = CL_Clamp(*angle, minimum, maximum);
}

// Buttons

int CL_ClampMove(int v) { return v < -127 ? -127 : (v > 127 ? 127 : v); }

// Two keys may hold one button; a repeat of a key already down and a third key are ignored. Key 0
// marks an empty slot, so a press with key 0 has no effect.
void CL_ButtonPress(InputButton* button, uint32_t key, uint32_t time) {
  if (button->downKeys[0] == key || button->downKeys[1] == key) return;
  if (!button->downKeys[0]) {
    button->downKeys[0] = key;
  } else if (!button->downKeys[1]) {
    button->downKeys[1] = key;
  } else {
    return;
  }
  // A second key must not restart the time or count as a new press.
  if (button->active) return;
  button->downTime = time;
  button->active = 1;
  // Outlives the release, so a press shorter than a frame still reaches a command.
  button->wasPressed = 1;
}

// The button goes up when its last key does; a key that is not in either slot is ignored.
void CL_ButtonRelease(InputButton* button, uint32_t key, uint32_t time) {
  int slot;
  if (button->downKeys[0] == key) {
    slot = 0;
  } else if (button->downKeys[1] == key) {
    slot = 1;
  } else {
    return;
  }
  button->downKeys[slot] = 0;
  if (button->downKeys[slot ^ 1]) return;
  button->active = 0;
  // Adds up over several presses in a frame: down at 1000 and up at 1010 adds 10 ms. A time of 0
  // means unknown and counts as half a frame.
  button->heldMsec += time ? time - button->downTime : static_cast<uint32_t>(CL_FrameMsec() / 2);
}

// A press and release in one call: in a 16 ms frame it adds 8 ms, half movement, and leaves
// wasPressed set for CL_TakeButtonBit.
void CL_ButtonTap(InputButton* button, uint32_t key) {
  CL_ButtonPress(button, key, 0);
  button->downTime = 0;
  CL_ButtonRelease(button, key, 0);
}

// The share of the frame the button was down, from 0 to 1. It resets what it counts, so a second
// call within the same frame no longer sees that time.
float CL_ButtonFraction(int localClient, InputButton* button) {
  const uint32_t now = g_clInput[localClient].frameTime;
  uint32_t total = button->heldMsec;
  button->heldMsec = 0;
  if (button->active) {
    // A downTime of 0 means a press without a time stamp; counting from 0 normally fills the whole
    // frame.
    total += button->downTime ? now - button->downTime : now;
    // Moves the start to now, so the next frame counts just the time after this one.
    button->downTime = now;
  }
  const int frameMsec = CL_FrameMsec();
  if (total < 1) return 0.0f;
  // 4 ms of a 16 ms frame gives 0.25. With a frame of 0 ms the test fails and 1 is returned, so
  // there is no division by zero.
  if (static_cast<int64_t>(total) < frameMsec) return static_cast<float>(total) / static_cast<float>(frameMsec);
  return 1.0f;
}

// Covers the keys that hold a stance while down, not the toggling stance key, which stanceKeyHeld
// tracks.
bool CL_IsStanceKeyHeld(int localClient) {
  const ClientInput* in = &g_clInput[localClient];
  return in->buttons[CLB_PRONE].active || in->buttons[CLB_MOVEDOWN].active;
}

// A held prone or crouch key wins: the request is dropped, not kept for later.
void CL_SetStanceIfFree(int localClient, int stance) {
  if (!CL_IsStanceKeyHeld(localClient)) g_clInput[localClient].stance = stance;
}

// Leaves the press in place, so whoever uses this must have it cleared elsewhere or it is seen
// again by the next command.
bool CL_ButtonActiveOrPressed(int localClient, int index) {
  const InputButton& b = g_clInput[localClient].buttons[index];
  return b.active || b.wasPressed;
}

// Sets the bit for a button that is down or was tapped since the last take, then forgets the tap,
// so one tap shows up in one command. The bit is not cleared when the button is up, so several
// buttons can share it.
void CL_TakeButtonBit(int localClient, uint32_t* bits, int index, uint32_t bit) {
  if (CL_ButtonActiveOrPressed(localClient, index)) *bits |= bit;
  g_clInput[localClient].buttons[index].wasPressed = 0;
}

// Forgets presses and held time outright, unlike CL_ClearHeldButtons, which goes through the
// normal release.
void CL_ClearInputButtons(int localClient) {
  memset(g_clInput[localClient].buttons, 0, sizeof(g_clInput[localClient].buttons));
}

// Numbering starts again, so the next stored command is number 1.
void CL_ClearUserCmds(int localClient) {
  ClientInput* in = &g_clInput[localClient];
  memset(in->cmds, 0, sizeof(in->cmds));
  in->cmdNumber = 0;
}

// Releases at time 0, so each button that goes up still gets half a frame of held time and keeps
// its press mark.
void CL_ClearHeldButtons(int localClient) {
  for (InputButton& b : g_clInput[localClient].buttons) {
    // The list copies both keys first, because the release clears the slots being walked.
    for (uint32_t key : {b.downKeys[0], b.downKeys[1]}) {
      if (key) CL_ButtonRelease(&b, key, 0);
    }
  }
}

// Crouches at once and remembers the earlier stance. A tap takes standing to crouched, crouched to
// standing and prone to crouched; a hold is settled later by CL_StanceBits, which goes prone or,
// from prone, stands up.
void CL_StanceKeyDown(int localClient, uint32_t time) {
  ClientInput* in = &g_clInput[localClient];
  if (CL_IsStanceKeyHeld(localClient) || g_clLocal[localClient].connectionState < CA_CONNECTED) return;
  in->stanceKeyHeld = 1;
  in->stanceKeyTime = static_cast<int32_t>(time);
  in->stanceAtPress = in->stance;
  in->stance = 1;
}

void CL_StanceKeyUp(int localClient) {
  ClientInput* in = &g_clInput[localClient];
  if (CL_IsStanceKeyHeld(localClient) || g_clLocal[localClient].connectionState < CA_CONNECTED) return;
  // Going down left a crouched player crouched, so the release does the standing up. After a long
  // hold stanceKeyHeld is already 0 and the stance stays.
  if (in->stanceKeyHeld && in->stanceAtPress == 1) in->stance = 0;
  in->stanceKeyHeld = 0;
}

// Returns 0 when the Lua UI took the movement and 1 when it was counted for the view.
int CL_AddMouseDelta(int localClient, int dx, int dy) {
  // The view turns with the pointer hidden; the focused Lua UI draws a cursor of its own.
  if (Sys_GetCursorVisible()) Sys_SetCursorVisible(0);
  // The UI gets the absolute pointer position, and the deltas are dropped so the view does not
  // turn behind it.
  if (g_clLocal[localClient].keyFocus & CL_FOCUS_LUI) {
    int x;
    int y;
    Sys_GetCursorClientPos(&x, &y);
    LUI_MouseMove(localClient, x, y);
    return 0;
  }
  ClientInput* in = &g_clInput[localClient];
  // Summed, since several mouse events can arrive before CL_ReadMouse empties the slot.
  in->mouse[in->mouseSlot & 1][0] += dx;
  in->mouse[in->mouseSlot & 1][1] += dy;
  return 1;
}

// Commands

uint16_t CL_AngleToShort(float degrees) {
  // Going through a signed 64-bit integer lets negative angles wrap: 90 becomes 16384 and -90
  // becomes 49152. A direct conversion of a negative float to unsigned would be undefined.
  return static_cast<uint16_t>(static_cast<int64_t>(floorf(degrees * ANGLE_UNITS_PER_DEGREE + 0.5f)));
}

// Shifts the range by 128 so it reads as a signed byte centred on the map: 0 gives -128, 0.5 gives
// 0 and 1 gives 127.
uint8_t CL_LocationSelectByte(float fraction) {
  return static_cast<uint8_t>((static_cast<int>(floorf(fraction * 255.0f + 0.5f)) & 255) + 128);
}

void CL_AddMouseMovement(int localClient, UserCmd* cmd, float frameScale) {
  ClientInput* in = &g_clInput[localClient];
  const int frameMsec = CL_FrameMsec();
  // Returns before the mouse is read, so its counts wait for the next frame, and before the
  // division by the frame time.
  if (!frameMsec) return;
  float mx;
  float my;
  CL_ReadMouse(localClient, &mx, &my);
  // Sensitivity grows with speed in counts per millisecond: a move of 3 and 4 is 5 counts, over 10
  // ms that is 0.5, so an acceleration of 2 adds 1 to the sensitivity.
  float rate = (sqrtf(mx * mx + my * my) / static_cast<float>(frameMsec)) * Dvar_GetFloatByHash(CL_DVAR_MOUSE_ACCEL) +
               Dvar_GetFloatByHash(CL_DVAR_SENSITIVITY);
  rate *= in->cgSensitivity;
  mx *= rate;
  my *= rate;
  // Zeroed first, so a still, frozen or strafing frame does not report the last turn again.
  in->mousePitchDelta = 0.0f;
  in->mouseYawDelta = 0.0f;
  if (!(CL_SnapshotPlayerState(localClient).moveFlags & MOVE_FROZEN) && (mx != 0.0f || my != 0.0f)) {
    const bool strafe = in->buttons[CLB_STRAFE].active != 0;
    if (strafe) {
      // Adds to what the keys gave, then clamps so the sum fits the signed byte.
      cmd->rightmove = static_cast<int8_t>(
          CL_ClampMove(cmd->rightmove + static_cast<int>(floorf(Dvar_GetFloatByHash(CL_DVAR_MOUSE_SIDE) * mx + 0.5f))));
    } else {
      float d = Dvar_GetFloatByHash(CL_DVAR_MOUSE_YAW) * mx;
      if (in->cgYawSpeedCap > 0.0f) {
        // The cap is per second, so it is scaled to the frame: 90 degrees per second over 10 ms
        // allows 0.9 degrees.
        const float cap = static_cast<float>(frameMsec) * in->cgYawSpeedCap * 0.001f;
        d = CL_Clamp(d, -cap, cap);
      }
      in->viewAngles[1] -= d;
      in->mouseYawDelta = -d;
    }
    // Vertical motion walks instead of looking when strafe is down, or when neither the look
    // button nor the free-look setting is on.
    if (strafe || (!in->buttons[CLB_MLOOK].active && !Dvar_GetBoolByHash(CL_DVAR_FREE_LOOK))) {
      cmd->forwardmove = static_cast<int8_t>(CL_ClampMove(
          cmd->forwardmove - static_cast<int>(floorf(Dvar_GetFloatByHash(CL_DVAR_MOUSE_FORWARD) * my + 0.5f))));
    } else {
      float d = Dvar_GetFloatByHash(CL_DVAR_MOUSE_PITCH) * my;
      if (in->cgPitchSpeedCap > 0.0f) {
        const float cap = static_cast<float>(frameMsec) * in->cgPitchSpeedCap * 0.001f;
        d = CL_Clamp(d, -cap, cap);
      }
      in->viewAngles[0] += d;
      in->mousePitchDelta = d;
    }
  }
  // With a gamepad the mouse aim step is skipped and the command keeps no melee target from here.
  if (CL_IsGamepadEnabled(localClient)) {
    cmd->meleeChargeEnt = CL_NO_AIM_TARGET;
    cmd->meleeChargeDist = 0;
    return;
  }
  // Zeroed because CL_RunAimStep fills only the fields it knows.
  AimAssistInput aim = {};
  CL_RunAimStep(localClient, frameScale, cmd, &aim, AimAssist_UpdateMouseInput);
}

// Carries view, buttons and melee target into an aim step and its answer back. The caller may set
// further inputs in aim first; step chooses the kind of aiming.
void CL_RunAimStep(int localClient, float frameScale, UserCmd* cmd, AimAssistInput* aim,
                   void (*step)(const AimAssistInput*, AimAssistOutput*)) {
  ClientInput* in = &g_clInput[localClient];
  aim->localClient = localClient;
  aim->frameTime = frameScale;
  // The plain frame time, beside the one the caller may have raised to a minimum.
  aim->unscaledFrameTime = g_clRuntime.frameSeconds;
  aim->pitch = in->viewAngles[0];
  aim->yaw = in->viewAngles[1];
  aim->buttons = cmd->buttons;
  aim->meleeChargeEnt = cmd->meleeChargeEnt;
  aim->meleeChargeDist = cmd->meleeChargeDist;
  // Not initialised here: step has to fill the four fields copied back below, as they replace the
  // view and target without a check.
  AimAssistOutput result;
  step(aim, &result);
  in->viewAngles[0] = result.pitch;
  in->viewAngles[1] = result.yaw;
  cmd->meleeChargeEnt = result.meleeChargeEnt;
  cmd->meleeChargeDist = result.meleeChargeDist;
}

// Has to run after all changes to the view, because the angles are converted here.
void CL_StampUserCmd(int localClient, UserCmd* cmd) {
  ClientInput* in = &g_clInput[localClient];
  cmd->weapon = in->cgWeapon;
  cmd->offHandWeapon = in->cgOffhand;
  if (in->cgWeaponSelectFlag) cmd->buttons |= BUTTON_WEAPON_SELECT;
  if (CL_IsGamepadEnabled(localClient)) cmd->buttons |= BUTTON_GAMEPAD;
  cmd->serverTime = g_clCGameTime[localClient].serverTime;
  // The offset goes into the sent angles only; the stored view is not moved by it.
  for (int i = 0; i < 3; i++) cmd->angles[i] = CL_AngleToShort(in->viewAngles[i] + in->cgAngleOffset[i]);
  cmd->buttons |= in->cgExtraButtons;
  // Extra buttons are good for one command.
  in->cgExtraButtons = 0;
}

void CL_BuildUserCmd(UserCmd* cmd, int localClient) {
  ClientInput* in = &g_clInput[localClient];
  const PlayerState& ps = CL_SnapshotPlayerState(localClient);
  // Taken before the keys turn the view, so the step limit later measures the whole change.
  const float oldPitch = in->viewAngles[0];
  CL_AdjustAngles(localClient);
  memset(cmd, 0, sizeof(*cmd));
  // Set up front for the analog and location paths, which run no aim step.
  cmd->meleeChargeEnt = CL_NO_AIM_TARGET;
  // The spawn points the server asked about, and what the player sees of them.
  cmd->streamState = CG_GetSpawnVisibility()->setIndex;
  if (ps.pm_type <= PM_TYPE_HELD) CG_PackSpawnVisibility(cmd->streamSlotMasks);
  if (ps.moveFlags & MOVE_ANALOG) {
    CL_AnalogControl(localClient, cmd);
  } else if (!((g_clLocal[localClient].keyFocus & FOCUS_LOCATION) && CL_LocationSelection(localClient, cmd))) {
    CL_CommandButtons(localClient, cmd);
    // Presses were already taken above, so they do not wait for input to be allowed again;
    // movement simply stays 0.
    if (CG_IsGameplayInputAllowed(localClient)) {
      CL_KeyMove(localClient, cmd);
      // At least 1 ms, so an aim step does not get a frame time of 0.
      const float frameScale = g_clRuntime.frameSeconds > 0.001f ? g_clRuntime.frameSeconds : 0.001f;
      CL_AddMouseMovement(localClient, cmd, frameScale);
      CL_AddGamepadMovement(localClient, frameScale, cmd);
      CL_ClampPitchStep(localClient, oldPitch);
    }
  }
  CG_AdjustSpectatorButtons(localClient, &cmd->buttons);
  CL_StampUserCmd(localClient, cmd);
}

void CL_StoreNewUserCmd(int localClient) {
  const int state = g_clLocal[localClient].connectionState;
  if (state != CA_PRIMED && state != CA_ACTIVE) return;
  ClientInput* in = &g_clInput[localClient];
  // The number keeps growing and its low bits choose the slot, so new commands overwrite the
  // oldest.
  in->cmdNumber++;
  UserCmd* cmd = &in->cmds[in->cmdNumber & CL_CMD_MASK];
  const uint32_t mode = g_clLocal[localClient].migrationMode;
  // In these migration modes the command repeats the snapshot's player state, and live input is
  // left unread.
  if (mode != 0 && mode != 3) {
    MSG_UserCmdFromPlayerState(&CL_SnapshotPlayerState(localClient), cmd);
    return;
  }
  CL_BuildUserCmd(cmd, localClient);
}

// Packets

bool CL_IsPacketDue() {
  // Timing follows client 0, whichever client the packet is for.
  const LocalClientStatus* status = &g_clLocal[0];
  const ClientConnection* conn = &g_clConn[0];
  const int state = status->connectionState;
  if (state == CA_CINEMATIC || state == CA_LOGO || status->migrationMode == 2) return false;
  // Before the client is primed, one packet a second is enough.
  if (state != CA_PRIMED && state != CA_ACTIVE && g_clRuntime.realtime - conn->lastPacketSentTime < 1000) return false;
  if (conn->serverAddress.type == NA_LOOPBACK) return true;
  const ClientSnapshotState* st = &g_clSnap[0];
  // outgoingSequence is the number of the next packet, so the last one sent is one behind.
  const ClientOutPacket& last = st->outPackets[(conn->netchan.outgoingSequence - 1) & CL_PACKET_MASK];
  int pps = Dvar_GetIntByHash(CL_DVAR_PACKETS_PER_SECOND);
  // Keeps the division below from failing on 0.
  if (pps < 1) pps = 1;
  // Whole milliseconds: 30 packets a second gives a gap of 33.
  return g_clRuntime.realtime - last.realtime >= 1000 / pps;
}

namespace {

// Step 4: the unacknowledged reliable commands, until the loop has written more than 1024 bytes.
void CL_WriteReliableCommands(const ClientConnection* conn, NetMsg* msg) {
  const int start = msg->cursize;
  // Starts after the last acknowledged command, so a command goes out again in later packets until
  // the server confirms it.
  for (int32_t i = conn->reliableAcknowledge + 1; i <= conn->reliableSequence; i++) {
    MSG_WriteBits(msg, CLOP_COMMAND, 2);
    MSG_WriteLong(msg, i);
    const char* slot = conn->reliableCommands[i & CL_RELIABLE_MASK];
    // A first byte of 1 marks binary data with its length in the next two bytes, low byte first:
    // 44 and 1 mean 300, and 303 bytes are written with the header.
    if (slot[0] == 1) {
      int length = static_cast<uint8_t>(slot[1]) | (static_cast<uint8_t>(slot[2]) << 8);
      if (length > CL_COMMAND_SIZE - 3) length = CL_COMMAND_SIZE - 3;
      MSG_WriteData(msg, slot, 3 + length);
    } else {
      MSG_WriteString(msg, slot);
    }
    // Tested after writing, so at least one command gets through however long it is, and the rest
    // wait for a later packet.
    if (msg->cursize - start > CL_PACKET_RELIABLE_BUDGET) break;
  }
}

// Step 5: the newest user commands, delta-coded from the player-state command.
void CL_WriteUserCmds(int localClient, const UserCmd* base, int32_t* lastServerTime, NetMsg* msg) {
  ClientConnection* conn = &g_clConn[localClient];
  ClientSnapshotState* st = &g_clSnap[localClient];
  const ClientInput* in = &g_clInput[localClient];
  const int repeat = Dvar_GetIntByHash(CL_DVAR_PACKET_REPEAT);
  // Looks repeat + 1 packets back, so each command is normally sent in repeat + 1 packets and
  // survives the loss of one when repeat is at least 1.
  const int oldPacket = static_cast<int>((conn->netchan.outgoingSequence - static_cast<uint32_t>(repeat) - 1) & CL_PACKET_MASK);
  int count = in->cmdNumber - st->outPackets[oldPacket].cmdNumber;
  // Past the limit the oldest commands are left out, since the loop below ends at the newest.
  if (count > CL_PACKET_MAX_CMDS) count = CL_PACKET_MAX_CMDS;
  if (count < 1) return;
  // The delta form is announced only when the valid snapshot is also the newest server message.
  const bool deltaBase = st->snap.valid && st->snap.messageNum == conn->serverMessageSequence;
  MSG_WriteBits(msg, deltaBase ? CLOP_MOVE : CLOP_MOVE_NO_DELTA, 2);
  MSG_WriteByte(msg, count);
  const char* acked = conn->serverCommands[conn->serverCommandSequence & CL_RELIABLE_MASK];
  // Built from the checksum feed and the two acknowledgements in the header, so the reader needs
  // the same values to undo it.
  const uint32_t key = static_cast<uint32_t>(conn->checksumFeed) ^ static_cast<uint32_t>(conn->serverMessageSequence) ^
                       static_cast<uint32_t>(Com_HashStringWeighted(acked, 32));
  const UserCmd* from = base;
  // With number 50 and a count of 3 this writes 48, 49 and 50. The first is coded against the
  // player-state command and each later one against its predecessor, so the order matters.
  for (int n = in->cmdNumber - count + 1; n <= in->cmdNumber; n++) {
    const UserCmd* to = &in->cmds[n & CL_CMD_MASK];
    MSG_WriteDeltaUsercmdKey(msg, key, from, to);
    from = to;
  }
  *lastServerTime = from->serverTime;
  int32_t words[3];
  // Copies the raw bits, so the values are sent without conversion.
  memcpy(words, st->predictedSent, sizeof(words));
  for (int32_t w : words) MSG_WriteLong(msg, w);
  MSG_WriteLong(msg, st->predictedCommandTime);
  CL_RecordPredictionHistory(st, st->predictedCommandTime);
}

}  // namespace

void CL_WritePacket(int localClient) {
  const int state = g_clLocal[localClient].connectionState;
  if (state == CA_DISCONNECTED || state == CA_CINEMATIC || state == CA_LOGO || state == CA_SENDINGSTATS) return;
  ClientConnection* conn = &g_clConn[localClient];
  ClientSnapshotState* st = &g_clSnap[localClient];
  UserCmd base;
  MSG_UserCmdFromPlayerState(&st->snap.ps, &base);
  // The bit writer wants a few bytes of room past the last whole byte; a message that needs
  // them has passed its 2048 bytes in any case.
  uint8_t data[CL_PACKET_SIZE + MSG_BITS_MIN_FREE_BYTES];
  NetMsg msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteByte(&msg, g_clConfigstrings[localClient].serverId & 0xFF);
  MSG_WriteLong(&msg, conn->serverMessageSequence);
  MSG_WriteLong(&msg, conn->serverCommandSequence);
  CL_WriteReliableCommands(conn, &msg);
  // Stands in when no user command is written.
  int32_t lastServerTime = base.serverTime;
  CL_WriteUserCmds(localClient, &base, &lastServerTime, &msg);
  MSG_WriteBits(&msg, CLOP_END, 2);
  // Checks the plain size first; the spare bytes in data let the writer go past the limit far
  // enough to be caught here.
  if (msg.overflowed || msg.cursize > CL_PACKET_SIZE) Com_Error(ERR_DROP, "Overflow compressed msg buf in CL_WritePacket()");
  uint8_t packet[CL_PACKET_SIZE];
  // These leading bytes stay uncompressed, and compression starts right after them.
  memcpy(packet, data, CL_PACKET_RAW_BYTES);
  const int packed = Huff_Compress(data + CL_PACKET_RAW_BYTES, msg.cursize - CL_PACKET_RAW_BYTES,
                                   packet + CL_PACKET_RAW_BYTES, CL_PACKET_SIZE - CL_PACKET_RAW_BYTES);
  if (packed < 0) Com_Error(ERR_DROP, "Overflow compressed msg buf in CL_WritePacket()");
  // Filed under this packet's number before sending; CL_IsPacketDue uses its time and
  // CL_WriteUserCmds its command number.
  ClientOutPacket* out = &st->outPackets[conn->netchan.outgoingSequence & CL_PACKET_MASK];
  out->cmdNumber = g_clInput[localClient].cmdNumber;
  out->serverTime = lastServerTime;
  out->realtime = g_clRuntime.realtime;
  conn->lastPacketSentTime = g_clRuntime.realtime;
  // A failed send ends the connection, unless an error is already pending or the client is
  // shutting down.
  if (!CL_NetchanTransmit(localClient, CL_PACKET_RAW_BYTES + packed, packet) && !Com_ErrorIsPending() &&
      !g_clFlags.tearingDown) {
    CL_HandleServerDisconnect(localClient, "XBOXLIVE_NETCONNECTION", nullptr);
  }
  // Sends the remaining pieces of a large packet at once; a failure ends the loop, which could
  // otherwise go on forever.
  while (conn->netchan.unsentFragments) {
    if (!CL_NetchanTransmitNextFragment(localClient)) break;
  }
}

void CL_SendPacketIfDue(int localClient) {
  if (CL_IsPacketDue()) CL_WritePacket(localClient);
}
