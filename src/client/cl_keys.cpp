/*
 * Turns key and character events into button presses, commands and user-interface input for each
 * local client. A key event first updates the key's record, then meets the focus owners in a fixed
 * order: location selector, escape, Lua UI, console, menus, chat, and last the key's binding. Plus
 * bindings come in pairs, an odd number for the press and the next even one for the release, and
 * most of them act on the button records in g_clInput. Handlers may end an event early, so the
 * order of the steps decides who sees a key.
 */
#include "client/cl_keys.h"

#include <cstring>

#include "bgame/bg_player_util.h"
#include "cgame/cg_player_answers.h"
#include "cgame/predict/cg_input.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "client/cl_cgame.h"
#include "client/cl_chat.h"
#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_held_buttons.h"
#include "client/cl_input.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_time.h"
#include "ui/lui/lui_input.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_main.h"

KeyState g_clKeys[CL_MAX_LOCAL_CLIENTS];

namespace {

constexpr uint32_t CL_FOCUS_MENUS_OR_LUI = CL_FOCUS_MENUS | CL_FOCUS_LUI;
constexpr uint32_t CL_STATUS_SPECTATING = 0x4000;
constexpr int CL_MENU_COMMAND_INGAME = 1;
constexpr int CL_MENU_COMMAND_PAUSE = 2;

struct KeyGlobals {
  // A single timer for all keys and local clients: a first press of any navigation key sets it
  // anew for the others too.
  int32_t nextRepeatTime;
  uint32_t lastInputTime;  // the whole client's, while it is not connecting
  uint32_t controllerInputTime[GAMEPAD_CONTROLLER_COUNT];
};

KeyGlobals s_keys;

bool CL_IsTalkBinding(int binding) { return binding == CL_BIND_TALK || binding == CL_BIND_TALK_RELEASE; }

bool CL_IsAttackBinding(int binding) { return binding == CL_BIND_ATTACK || binding == CL_BIND_ATTACK_AKIMBO; }

// The first test takes everything between the two arrow constants, so it relies on the arrow keys
// being numbered together.
bool CL_IsMenuRepeatKey(int key) {
  return (key >= K_UPARROW && key <= K_RIGHTARROW) || key == K_PGDN || key == K_PGUP;
}

InputButton* CL_Button(int localClient, int index) { return &g_clInput[localClient].buttons[index]; }

// Presses and releases are stamped with the client's frame time, not with the time of the key
// event.
uint32_t CL_BindingTime(int localClient) { return g_clInput[localClient].frameTime; }

// The key number goes along with both press and release, so the button can tell which key is
// holding it.
void CL_Press(int localClient, int index, int key) {
  CL_ButtonPress(CL_Button(localClient, index), static_cast<uint32_t>(key), CL_BindingTime(localClient));
}

void CL_Release(int localClient, int index, int key) {
  CL_ButtonRelease(CL_Button(localClient, index), static_cast<uint32_t>(key), CL_BindingTime(localClient));
}

void CL_Tap(int localClient, int index, int key) { CL_ButtonTap(CL_Button(localClient, index), static_cast<uint32_t>(key)); }

// Relies on the order of the connection states: everything from CA_CONNECTED up counts.
bool CL_Connected(int localClient) { return g_clLocal[localClient].connectionState >= CA_CONNECTED; }

// A reference into the stored snapshot, not a copy; it does not check that the snapshot is valid.
const PlayerState& CL_SnapPs(int localClient) { return g_clSnap[localClient].snap.ps; }

// Step 2 of a key event: true when this press is a repeat that is dropped.
bool CL_KeyRepeatDropped(int localClient, int key, int repeats, uint32_t time) {
  const uint32_t focus = g_clLocal[localClient].keyFocus;
  // Typing wants repeats, so a held letter or backspace passes; escape and the console keys act
  // once per press.
  if (focus & (CL_FOCUS_CONSOLE | CL_FOCUS_CHAT)) {
    return repeats > 1 && (key == K_ESCAPE || key == K_GRAVE || key == K_CONSOLE);
  }
  // Elsewhere only the first press passes, except for navigation keys while menus or the Lua UI
  // have the focus.
  if (!(focus & CL_FOCUS_MENUS_OR_LUI) || !CL_IsMenuRepeatKey(key)) return repeats > 1;
  // The first press always passes and starts the wait before the first repeat.
  if (repeats == 1) {
    CL_ArmKeyRepeat(time);
    return false;
  }
  return !CL_KeyRepeatDue(time, repeats);
}

// Step 3: the location selector takes presses (and a wheel's release); true when it ended the event.
bool CL_KeyLocationSelection(int localClient, int key, int down, int binding) {
  KeyState* ks = &g_clKeys[localClient];
  // Every press ends here, even one that selects nothing, so no binding runs from a press while
  // the selector has the focus.
  if (down) {
    if (key == K_ESCAPE) {
      ks->selectionResult = 2;
    } else if (CL_IsAttackBinding(binding)) {
      ks->selectionResult = 1;
    }
    return true;
  }
  // Resetting the result here would wipe a wheel's selection as soon as the wheel's release
  // arrived.
  if ((key == K_MWHEELDOWN || key == K_MWHEELUP) && CL_IsAttackBinding(binding)) {
    ks->selectionResult = 1;
    return true;
  }
  // Other releases go on, so a button held since before the selector opened can still be let go.
  ks->selectionResult = 0;
  return false;
}

// Step 4: ESCAPE pressed.
void CL_EscapePressed(int localClient, int key, uint32_t focus) {
  const LocalClientStatus* status = &g_clLocal[localClient];
  if (focus & CL_FOCUS_CHAT) {
    CL_ChatKeyEvent(localClient, key);
    return;
  }
  // The Lua UI gets the key only when it runs and has the focus; the menus get it in either case.
  if (focus & CL_FOCUS_MENUS_OR_LUI) {
    if (LUI_IsRunning() && (focus & CL_FOCUS_LUI)) {
      LUI_KeyEvent(localClient, CL_GetLocalClientControllerIndex(localClient), key, 1, focus,
                   g_clKeys[localClient].keys[key].repeats);
    }
    UI_KeyEvent(localClient, key, 1);
    return;
  }
  const int state = status->connectionState;
  if (state == CA_CINEMATIC || state == CA_LOGO) {
    CL_SkipIntro(localClient);
  } else if ((state >= CA_CONNECTING && state <= CA_SYNCING) || state == CA_PRIMED) {
    // Escape does nothing while the connection is being set up. CA_PRIMED is tested apart from the
    // range that ends at CA_SYNCING.
    return;
  } else if (state == CA_ACTIVE) {
    // The pause menu needs both no waiting screen and no local server; otherwise a dvar picks the
    // Lua or the older in-game menu.
    if (!status->waitingScreen && !CL_IsLocalServerRunning()) {
      UI_SetActiveMenu(localClient, CL_MENU_COMMAND_PAUSE);
    } else if (Dvar_GetBoolByHash(CL_DVAR_LUI_INGAME_MENU)) {
      LUI_OpenInGameMenu(localClient);
    } else {
      UI_SetActiveMenu(localClient, CL_MENU_COMMAND_INGAME);
    }
  } else {
    UI_SetActiveMenu(localClient, UI_GetReturnMenuCommand());
  }
}

// Step 5: true when the Lua UI swallowed the key.
bool CL_LuiSwallowsKey(int localClient, int key, int down, int binding, uint32_t focus) {
  // While the console has the focus the Lua UI does not even see the key.
  if (!g_clRuntime.uiStarted || !LUI_IsRunning() || (focus & CL_FOCUS_CONSOLE)) return false;
  // Delivered before the focus is tested, so the Lua UI hears of keys that it then leaves to the
  // game.
  LUI_KeyEvent(localClient, CL_GetLocalClientControllerIndex(localClient), key, down, focus,
               g_clKeys[localClient].keys[key].repeats);
  if (!(focus & CL_FOCUS_LUI) && !LUI_WantsGameplayKey(localClient, key)) return false;
  // Talk keys pass through to their binding unless the Lua UI claims them.
  return !CL_IsTalkBinding(binding) || LUI_ClaimsTalk();
}

// Step 6: a press past the focus owners runs its binding.
void CL_KeyPressed(int localClient, int key, int binding, bool swallowed, uint32_t focus) {
  if (focus & CL_FOCUS_MENUS) {
    // With the dvar on, mouse buttons 1 to 3 and keys the menu has no use for go on towards their
    // binding; all others stop at the menu.
    const bool passOn = Dvar_GetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT) &&
                        ((key >= K_MOUSE1 && key <= K_MOUSE3) || !UI_MenuHandlesKey(localClient, key));
    if (!passOn) {
      UI_KeyEvent(localClient, key, 1);
      return;
    }
  }
  if (focus & CL_FOCUS_CHAT) {
    CL_ChatKeyEvent(localClient, key);
    return;
  }
  // With no connection only talk may run.
  if (g_clLocal[localClient].connectionState == CA_DISCONNECTED && !CL_IsTalkBinding(binding)) return;
  // Tested after menus and chat, so those still receive a key the Lua UI swallowed.
  if (swallowed) return;
  // With the gamepad setting on, the keyboard keeps only chat and talk.
  const bool keyboardMayRun = !CL_IsGamepadEnabled(localClient) || CL_IsTalkBinding(binding) ||
                              binding == CL_BIND_CHAT_PUBLIC || binding == CL_BIND_CHAT_TEAM;
  if (binding && keyboardMayRun) CL_ExecuteBinding(localClient, binding, key, 0);
  // Runs whether or not the binding did, as spectator and alternate-view keys work by key number.
  CL_HandleSpecialViewKey(localClient, key, binding, 1);
}

// Executing a binding, step 3: the stance and aim bindings.
void CL_GoStand(int localClient, int key) {
  CL_Press(localClient, CLB_GOSTAND, key);
  const PlayerState* predicted = CG_PredictedPlayerState(localClient);
  // During a mantle only the go-stand button is pressed; the stance stays as it is.
  if (predicted && (predicted->moveFlags & PMF_MANTLE)) return;
  // Already standing, the key presses the stand button as well. From stance 2 the first press only
  // asks for stance 0, and once that is reached the next one presses the button.
  if (g_clInput[localClient].stance == 0) {
    CL_Press(localClient, CLB_STAND, key);
  } else {
    CL_SetStanceIfFree(localClient, 0);
  }
}

void CL_AdsAkimbo(int localClient, int key) {
  ClientInput* in = &g_clInput[localClient];
  if (CL_Connected(localClient)) {
    const PlayerState& ps = CL_SnapPs(localClient);
    // Dual-wielded weapons use the key as a hold: the toggle is cleared and speed and throw go
    // down. Any other weapon flips the aim toggle instead.
    if (BG_PlayerWeaponDualWield(&ps, ps.weapon) == 1) {
      in->adsToggle = 0;
      CL_Press(localClient, CLB_SPEED, key);
      CL_Press(localClient, CLB_THROW, key);
    } else {
      in->adsToggle ^= 1;
    }
  }
  // Pressed even without a connection; binding 44 releases this button together with speed and
  // throw, whichever branch ran.
  CL_Press(localClient, CLB_ADS_AKIMBO, key);
}

// The server's delta is added to the view angle, so its negative brings the pitch to zero: with a
// delta of 10 the angle becomes -10.
void CL_CenterView(int localClient) { g_clInput[localClient].viewAngles[0] = -CL_SnapPs(localClient).deltaAngles[0]; }

void CL_ToggleStance(int localClient, int stance) {
  // A held stance key has the say until it is let go.
  if (CL_IsStanceKeyHeld(localClient)) return;
  ClientInput* in = &g_clInput[localClient];
  // Asking for the current stance stands up: with stance 1 asked for, 1 becomes 0, while 0 or 2
  // becomes 1.
  in->stance = in->stance == stance ? 0 : stance;
}

// A pair of plus and minus bindings on one button: the odd number presses.
struct ButtonBinding {
  int binding;
  int button;
};

// Looked up before the switch in CL_ExecuteOtherBinding, so a number covered here never reaches
// it. The entry 51 means 51 presses forward and 52 releases it.
constexpr ButtonBinding kButtonBindings[] = {
    {1, CLB_ATTACK},       {5, CLB_FRAG},       {7, CLB_SMOKE},         {11, CLB_USERELOAD},  {13, CLB_LEANLEFT},
    {15, CLB_LEANRIGHT},   {41, CLB_CHANGEZOOM}, {45, CLB_ATTACK_AKIMBO}, {51, CLB_FORWARD},  {53, CLB_BACK},
    {55, CLB_MOVELEFT},    {57, CLB_MOVERIGHT}, {59, CLB_MOVEDOWN},     {61, CLB_LEFT},       {63, CLB_RIGHT},
    {65, CLB_LOOKUP},      {67, CLB_LOOKDOWN},  {69, CLB_STRAFE},       {71, CLB_HOLDBREATH}, {73, CLB_ACTIVATE},
    {75, CLB_RELOAD},      {77, CLB_PRONE},     {83, CLB_SPRINT},       {87, CLB_TALK},       {91, CLB_WEAPNEXT},
};

bool CL_ExecuteButtonBinding(int localClient, int binding, int key) {
  for (const ButtonBinding& b : kButtonBindings) {
    if (binding == b.binding) {
      CL_Press(localClient, b.button, key);
      return true;
    }
    if (binding == b.binding + 1) {
      CL_Release(localClient, b.button, key);
      return true;
    }
  }
  return false;
}

void CL_QueueCommand(int localClient, const char* text) { CmdBuf_AddText(localClient, text); }

// The bindings that are not a plain button.
void CL_ExecuteOtherBinding(int localClient, int binding, int key) {
  ClientInput* in = &g_clInput[localClient];
  const bool connected = CL_Connected(localClient);
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  // Eight slots with two numbers each. Bindings 23 and 24 both give slot 2, as 4 / 2 and 5 / 2
  // round down to 2; the odd one is the press.
  if (binding >= 19 && binding <= 34) {
    const int slot = (binding - 19) / 2;
    if (binding & 1) {
      CG_ActionSlotDown(localClient, slot);
    } else {
      CG_ActionSlotUp(localClient, slot);
    }
    return;
  }
  switch (binding) {
    case 3:  // +melee
    case 39:  // +melee_zoom
    case 47:  // +melee_breath
      // Shared by three bindings, which then add their own button; 4, 40 and 48 release the
      // matching sets.
      CL_Press(localClient, CLB_MELEE, key);
      if (!CL_IsGamepadEnabled(localClient)) CL_Tap(localClient, 14, key);
      if (binding == 39) CL_Press(localClient, CLB_CHANGEZOOM, key);
      if (binding == 47) CL_Press(localClient, CLB_HOLDBREATH, key);
      break;
    case 4: CL_Release(localClient, CLB_MELEE, key); break;
    case 40:
      CL_Release(localClient, CLB_MELEE, key);
      CL_Release(localClient, CLB_CHANGEZOOM, key);
      break;
    case 48:
      CL_Release(localClient, CLB_MELEE, key);
      CL_Release(localClient, CLB_HOLDBREATH, key);
      break;
    case 9:  // +breath_sprint
      CL_Press(localClient, CLB_HOLDBREATH, key);
      CL_Press(localClient, CLB_SPRINT, key);
      break;
    case 10:
      CL_Release(localClient, CLB_HOLDBREATH, key);
      CL_Release(localClient, CLB_SPRINT, key);
      break;
    case 17:  // +speed_throw
      if (connected) {
        // Holding takes over from the toggle, so aim does not stay on from an earlier toggle once
        // the key is let go.
        in->adsToggle = 0;
        CL_Press(localClient, CLB_SPEED, key);
      }
      CL_Press(localClient, CLB_THROW, key);
      break;
    case 18:
      if (connected) CL_Release(localClient, CLB_SPEED, key);
      CL_Release(localClient, CLB_THROW, key);
      break;
    case 35: CL_StanceKeyDown(localClient, CL_BindingTime(localClient)); break;
    case 36: CL_StanceKeyUp(localClient); break;
    case 37:
      if (connected) CL_GoStand(localClient, key);
      break;
    case 38:
      if (connected) {
        // The press may have used only one of these, depending on the stance at that moment, so
        // both are released.
        CL_Release(localClient, CLB_GOSTAND, key);
        CL_Release(localClient, CLB_STAND, key);
      }
      break;
    case 43: CL_AdsAkimbo(localClient, key); break;
    case 44:
      CL_Release(localClient, CLB_ADS_AKIMBO, key);
      CL_Release(localClient, CLB_SPEED, key);
      CL_Release(localClient, CLB_THROW, key);
      break;
    case 49:  // +sprint_zoom
      CL_Press(localClient, CLB_SPRINT, key);
      CL_Press(localClient, CLB_CHANGEZOOM, key);
      break;
    case 50:
      CL_Release(localClient, CLB_SPRINT, key);
      CL_Release(localClient, CLB_CHANGEZOOM, key);
      break;
    // Set directly, with no key recorded as the holder, and cleared the same way by 80.
    case 79: in->buttons[CLB_MLOOK].active = 1; break;
    case 80:
      if (connected) {
        in->buttons[CLB_MLOOK].active = 0;
        // Without free look, letting go of mouse look levels the view.
        if (!Dvar_GetBoolByHash(CL_DVAR_FREE_LOOK)) CL_CenterView(localClient);
      }
      break;
    case 81:  // +toggleads_throw
      if (connected) in->adsToggle ^= 1;
      CL_Press(localClient, CLB_THROW, key);
      break;
    case 82: CL_Release(localClient, CLB_THROW, key); break;
    case 85:
    case 107: LUI_SendToggleScoreboard(controller, false); break;
    case 86: LUI_SendToggleScoreboard(controller, true); break;
    case 89: CL_ToggleStance(localClient, 1); break;
    case 93:
    case 94: LUI_TogglePause(controller); break;
    case 95:
    case 96:
      // With chat switched off the key does nothing.
      if (Dvar_GetBoolByHash(CL_DVAR_CHAT_ENABLED)) {
        CL_QueueCommand(localClient, binding == 95 ? "chatmodepublic\n" : "chatmodeteam\n");
      }
      break;
    case 97: CG_CycleWeaponCommand(localClient, false, false); break;
    case 98:
      if (connected) CL_CenterView(localClient);
      break;
    case 99: CL_ToggleStance(localClient, 2); break;
    // Unlike the toggles at 89 and 99, a second press does not stand the player up again.
    case 100: CL_SetStanceIfFree(localClient, 2); break;
    case 101: CL_SetStanceIfFree(localClient, 1); break;
    case 102:
      if (connected) in->adsToggle ^= 1;
      break;
    case 103:
      if (connected) in->adsToggle = 0;
      break;
    case 106: CL_QueueCommand(localClient, "screenshotJpeg\n"); break;
    default: break;  // 90, 104, 105, 108 and 109 are only reported
  }
}

bool CL_SpectatorKey(int localClient, int key, int binding, int down) {
  const PlayerState* predicted = CG_PredictedPlayerState(localClient);
  // Either the movement type or the status flag makes a spectator; with no predicted state the key
  // is left alone.
  if (!predicted || (predicted->pm_type != PM_TYPE_SPECTATOR && !(predicted->statusFlags & CL_STATUS_SPECTATING))) {
    return false;
  }
  // The triggers are real holds, so both directions are handled, with 0 in place of the frame
  // time.
  if (key == K_BUTTON_LTRIG || key == K_BUTTON_RTRIG) {
    InputButton* b = CL_Button(localClient, key == K_BUTTON_LTRIG ? CLB_THROW : CLB_ATTACK);
    if (down) {
      CL_ButtonPress(b, static_cast<uint32_t>(key), 0);
    } else {
      CL_ButtonRelease(b, static_cast<uint32_t>(key), 0);
    }
    return true;
  }
  // Everything below acts on the press alone.
  if (!down) return false;
  if (key == K_BUTTON_LSHLDR || key == K_MOUSE1) {
    CL_Tap(localClient, 16, key);
  } else if (key == K_BUTTON_RSHLDR || key == K_MOUSE2) {
    CL_Tap(localClient, 15, key);
  } else if (key == K_BUTTON_Y || key == K_MOUSE3) {
    CL_Tap(localClient, 14, key);
  } else if ((key == K_BUTTON_START || key == K_BUTTON_BACK) && binding) {
    CL_ExecuteBinding(localClient, binding, key, 0);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Key events

void CL_KeyEvent(int localClient, int key, int down, uint32_t time) {
  // The key indexes the record array, so this must stay ahead of any access.
  if (key < 0 || key >= CL_KEY_COUNT) return;
  KeyState* ks = &g_clKeys[localClient];
  KeyStateKey* k = &ks->keys[key];
  // Leaves before F4's record changes, so the quitting press is not counted as held.
  if (down && key == K_F4 && ks->keys[K_ALT].down) {
    Sys_RequestQuit();
    return;
  }
  const bool wasDown = k->down != 0;
  k->down = down ? 1 : 0;
  if (down) {
    // Counts held keys, not events: three presses of one key without a release raise its repeats
    // to 3 but the counter by 1.
    if (++k->repeats == 1) ks->anyKeyDown++;
    // The record is updated before this exit, so dropped repeats still count towards the next
    // interval.
    if (CL_KeyRepeatDropped(localClient, key, k->repeats, time)) return;
  } else {
    k->repeats = 0;
    // A release with no press before it must not lower the counter.
    if (wasDown && ks->anyKeyDown > 0) ks->anyKeyDown--;
  }
  // Read once for the whole event: a handler that changes the focus affects the next event, not
  // the remaining steps of this one.
  const uint32_t focus = g_clLocal[localClient].keyFocus;
  const int binding = k->binding;
  if ((focus & CL_FOCUS_LOCATION) && CL_KeyLocationSelection(localClient, key, down, binding)) return;
  if (down && key == K_ESCAPE) {
    CL_EscapePressed(localClient, key, focus);
    return;
  }
  const bool swallowed = CL_LuiSwallowsKey(localClient, key, down, binding, focus);
  if (focus & CL_FOCUS_CONSOLE) return;
  if (down) {
    CL_KeyPressed(localClient, key, binding, swallowed, focus);
    return;
  }
  // Only plus bindings have a release, so 51 runs 52 here. Neither menu focus nor the swallowed
  // result stops it, so a button pressed before a menu opened does not stay down.
  if (binding < CL_BIND_PLUS_LIMIT && (binding & 1)) CL_ExecuteBinding(localClient, binding + 1, key, 1);
  if (focus & CL_FOCUS_MENUS) UI_KeyEvent(localClient, key, 0);
}

void CL_CharEvent(int localClient, int character) { CL_HandleCharEvent(localClient, character); }

void CL_HandleCharEvent(int localClient, int character) {
  // Keeps the character of the console key from being typed into chat or a menu.
  if (character == K_GRAVE || character == K_CONSOLE) return;
  const uint32_t focus = g_clLocal[localClient].keyFocus;
  if (focus & CL_FOCUS_CONSOLE) return;
  if (focus & CL_FOCUS_CHAT) {
    CL_ChatCharEvent(localClient, character);
  } else if (focus & CL_FOCUS_MENUS) {
    // The extra bit sets characters apart from key numbers: "a", 97, is sent as 1121.
    UI_KeyEvent(localClient, character | 0x400, 1);
  } else if (focus & CL_FOCUS_LUI) {
    LUI_CharEvent(localClient, character);
  }
}

void CL_ExecuteBinding(int localClient, int binding, int key, int arg) {
  // Zero is an unbound key, so it ends here quietly.
  if (binding <= 0 || binding >= CMD_ACTION_COUNT) return;
  // Talk works without a game; everything else needs a running client game and a valid snapshot,
  // for releases as well as presses.
  if (!CL_IsTalkBinding(binding) && !(CL_IsCGameRunning(localClient) && g_clSnap[localClient].snap.valid)) return;
  // The notification goes out before the binding acts, with 0 for a press and 1 for a release.
  CL_SendKeyNotify(localClient, binding, arg);
  if (!CL_ExecuteButtonBinding(localClient, binding, key)) CL_ExecuteOtherBinding(localClient, binding, key);
}

bool CL_HandleSpecialViewKey(int localClient, int key, int binding, int down) {
  if (!CL_IsCGameRunning(localClient)) return false;
  // While this view is on, keys other than X, start and back report false and never reach the
  // spectator keys.
  if (CG_GetAlternateViewState(localClient)) {
    if (key == K_BUTTON_X) {
      // The negation gives the same 0 for press and 1 for release that CL_ExecuteBinding sends.
      CL_SendKeyNotify(localClient, CL_BIND_USERELOAD, !down);
      CL_Tap(localClient, CLB_USERELOAD, key);
      return true;
    }
    if (down && (key == K_BUTTON_START || key == K_BUTTON_BACK) && binding) {
      CL_ExecuteBinding(localClient, binding, key, 0);
      return true;
    }
    return false;
  }
  // A marked local player has every key reported as handled, with no action taken.
  if (CG_IsLocalPlayerMarked(localClient)) return true;
  return CL_SpectatorKey(localClient, key, binding, down);
}

void CL_ReleaseAllKeys(int localClient) {
  KeyState* ks = &g_clKeys[localClient];
  // Zeroed ahead of the releases below; CL_KeyEvent lowers it only while it is above zero, so it
  // can't go negative.
  ks->anyKeyDown = 0;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    // Sent as ordinary releases, so that the bindings of held keys run their release half.
    if (ks->keys[key].down) CL_GamepadKeyEvent(localClient, controller, key, 0, 0);
  }
  // Clears what the releases above may have left behind, so the next press counts as a first one.
  for (KeyStateKey& k : ks->keys) {
    k.down = 0;
    k.repeats = 0;
  }
  // A binding that could not run its release (no client game any more) and the console's
  // button lines leave buttons held: they go up as well.
  CL_ClearHeldButtons(localClient);
}

void CL_ArmKeyRepeat(uint32_t time) {
  s_keys.nextRepeatTime = static_cast<int32_t>(time) + Dvar_GetIntByHash(CL_DVAR_REPEAT_INITIAL);
}

bool CL_KeyRepeatDue(uint32_t time, int repeats) {
  // The signed difference must be above zero, so a repeat exactly at the set time still waits.
  if (static_cast<int32_t>(time) - s_keys.nextRepeatTime <= 0) return false;
  const int delay = Dvar_GetIntByHash(CL_DVAR_REPEAT_DELAY);
  // Repeats speed up the longer a key is held: with a delay of 200 and a step of 10, the fifth
  // press event gives 150.
  int next = delay - Dvar_GetIntByHash(CL_DVAR_REPEAT_STEP) * repeats;
  // A negative step would lengthen the wait; it is capped at the plain delay.
  if (next > delay) next = delay;
  const int minimum = Dvar_GetIntByHash(CL_DVAR_REPEAT_MINIMUM);
  // Applied last, so the minimum wins even over a shorter delay.
  if (next < minimum) next = minimum;
  // Counted from this event rather than from the missed deadline, so late repeats are not made up
  // in a burst.
  s_keys.nextRepeatTime = static_cast<int32_t>(time) + next;
  return true;
}

void CL_NoteInput(int localClient, int controller, uint32_t now) {
  // The client-wide time stands still from connecting onwards, while the controller's own time
  // goes on.
  if (g_clLocal[localClient].connectionState < CA_CONNECTING) s_keys.lastInputTime = now;
  if (controller >= 0 && controller < GAMEPAD_CONTROLLER_COUNT) s_keys.controllerInputTime[controller] = now;
}

// Focus

void CL_AddKeyFocus(int localClient, uint32_t flags) { g_clLocal[localClient].keyFocus |= flags; }

// Replaces every flag but the console's: setting 0 still leaves an open console in focus.
void CL_SetKeyFocus(int localClient, uint32_t flags) {
  uint32_t* focus = &g_clLocal[localClient].keyFocus;
  *focus = flags | (*focus & CL_FOCUS_CONSOLE);
}

// The mask names the flags to keep; to drop one, pass its complement.
void CL_MaskKeyFocus(int localClient, uint32_t mask) { g_clLocal[localClient].keyFocus &= mask; }

// Any one of the given flags is enough.
bool CL_HasKeyFocus(int localClient, uint32_t flags) { return (g_clLocal[localClient].keyFocus & flags) != 0; }
bool CL_HudAllowed(int localClient) { return !CL_HasKeyFocus(localClient, CL_FOCUS_MENUS); }

int CL_GetKeyCatchers(int localClient) { return static_cast<int>(g_clLocal[localClient].keyFocus); }

// Key state

bool CL_IsKeyDown(int localClient, int key) {
  if (key < 0 || key >= CL_KEY_COUNT) return false;
  return g_clKeys[localClient].keys[key].down != 0;
}

int CL_GetKeyBinding(int localClient, int key) {
  // An invalid key gives the same 0 as an unbound one.
  if (key < 0 || key >= CL_KEY_COUNT) return 0;
  return g_clKeys[localClient].keys[key].binding;
}

uint32_t CL_GetOverstrike(int localClient) { return g_clKeys[localClient].overstrike; }
void CL_SetOverstrike(int localClient, uint32_t overstrike) { g_clKeys[localClient].overstrike = overstrike; }
bool CL_GetOverstrikeMode(int localClient) { return CL_GetOverstrike(localClient) != 0; }
void CL_SetOverstrikeMode(int localClient, bool on) { CL_SetOverstrike(localClient, on ? 1u : 0u); }

uint32_t CL_GetLastInputTime(int controller) {
  // The same 0 comes back for a controller that has had no input yet.
  if (controller < 0 || controller >= GAMEPAD_CONTROLLER_COUNT) return 0;
  return s_keys.controllerInputTime[controller];
}

uint32_t CL_GetClientLastInputTime() { return s_keys.lastInputTime; }

// Looks at local client 0 only.
bool CL_IsTalkButtonHeld() { return g_clInput[0].buttons[CLB_TALK].active != 0; }

bool CL_IsGamepadKey(int key) {
  // Three separate ranges: any key numbered between the right shoulder and start, or between the
  // D-pad and the third group, does not count.
  return (key >= K_BUTTON_A && key <= K_BUTTON_RSHLDR) || (key >= K_BUTTON_START && key <= K_DPAD_RIGHT) ||
         (key >= K_APAD_UP && key <= K_APAD_RIGHT);
}
