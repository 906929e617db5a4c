/*
 * Adjusts a spectating client's command buttons and decides whether gameplay input is sampled,
 * both judged from the predicted player state. CG_AdjustSpectatorButtons reads the switch-view
 * action, gives it a meaning that depends on the camera mode, and hands the resulting view to
 * CG_SetSpectatorThirdPerson, which applies the view rule and sets the spectator field of view.
 * The detached flag comes in through CG_SetDetachedView and changes what the same action does.
 * Both values are kept per local client, and the public functions that index them check the client
 * number first.
 */
#include "cgame/predict/cg_spectator_input.h"

#include "bgame/bg_state.h"

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_team_colors.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "client/cl_usercmd.h"
#include "core/config/dvar.h"

namespace {


constexpr uint8_t kMoveTypeSpectator = 5;
constexpr uint32_t kStatusFollowing = 0x4000;
constexpr uint32_t kStatusCameraA = 0x10000;
constexpr uint32_t kStatusFreeLook = 0x20000;
constexpr uint32_t kStatusLockedCamera = 0x10000000;
constexpr int kActionSwitchView = 14;
constexpr int kActionCameraForward = 15;
constexpr int kActionCameraUp = 16;
constexpr uint32_t kButtonSwitchViewFree = 0x4;
constexpr uint32_t kButtonCameraUp = 0x2;
constexpr uint32_t kButtonCameraForward = 0x2000;
// The three camera button bits together: 0x2000 | 0x4 | 0x2 = 0x2006. With a gamepad all three are
// cleared before the actions are mapped, otherwise just 0x4.
constexpr uint32_t kGamepadClears = 0x2006;
constexpr uint32_t kAnyFocus = CL_FOCUS_CONSOLE | CL_FOCUS_MENUS | CL_FOCUS_CHAT | CL_FOCUS_LUI;

struct CgSpectatorInput {
  int thirdPerson[CG_MAX_LOCAL_CLIENTS];
  bool detached[CG_MAX_LOCAL_CLIENTS];
};
CgSpectatorInput s_cgSpectator;

bool Valid(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

// Does not check the index, so callers test Valid first.
const PlayerState& State(int localClient) { return cgameGlob[localClient].localPredictedState; }

bool IsSpectating(const PlayerState& ps) {
  return ps.pm_type == kMoveTypeSpectator || (ps.statusFlags & kStatusFollowing);
}

}  // namespace

void CG_RegisterSpectatorDvars() {
  Dvar_RegisterBool(Dvar_HashName(CG_DVAR_CASTER_ONLY_CAMERA), CG_DVAR_CASTER_ONLY_CAMERA, false, 0);
  // Third person sets 40: the lower limit has to let it in.
  Dvar_RegisterFloat(Dvar_HashName(CG_DVAR_SPECTATOR_FOV), CG_DVAR_SPECTATOR_FOV, 65.0f, CG_SPECTATOR_THIRD_PERSON_FOV,
                     90.0f, 0);
}

void CG_SetDetachedView(int localClient, bool detached) {
  if (Valid(localClient)) s_cgSpectator.detached[localClient] = detached;
}

int CG_GetSpectatorThirdPerson(int localClient) { return Valid(localClient) ? s_cgSpectator.thirdPerson[localClient] : 0; }

void CG_SetSpectatorThirdPerson(int localClient, int wanted) {
  if (!Valid(localClient)) return;
  const bool caster = CG_IsCasterView(localClient);
  const int rule = Dvar_GetIntByHash(CG_DVAR_SPECTATOR_VIEW_RULE);
  // For a spectator who is not a caster, a nonzero rule replaces the caller's wish: 2 forces third
  // person, any other nonzero value first person. This comes before the comparison below, so a
  // refused wish counts as no change.
  if (IsSpectating(State(localClient)) && rule != 0 && !caster) wanted = rule == 2 ? 1 : 0;
  // An unchanged view returns before the field of view is written, so calling this for every
  // command does not overwrite a value set in between.
  if (wanted == s_cgSpectator.thirdPerson[localClient]) return;
  if (Dvar_GetBoolByHash(Dvar_HashName(CG_DVAR_CASTER_ONLY_CAMERA)) && !caster) return;
  s_cgSpectator.thirdPerson[localClient] = wanted;
  Dvar* fov = Dvar_FindByHash(Dvar_HashName(CG_DVAR_SPECTATOR_FOV));
  if (!fov) return;
  if (wanted) {
    Dvar_SetFloat(fov, CG_SPECTATOR_THIRD_PERSON_FOV);
  } else {
    const Dvar* player = Dvar_FindByHash(CG_DVAR_FIELD_OF_VIEW);
    Dvar_SetFloat(fov, player ? Dvar_GetFloat(player) : fov->reset.value);
  }
}

void CG_SetThirdPerson(int localClient, bool on) { CG_SetSpectatorThirdPerson(localClient, on ? 1 : 0); }

void CG_AdjustSpectatorButtons(int localClient, uint32_t* buttons) {
  if (!Valid(localClient)) return;
  const PlayerState& ps = State(localClient);
  if (!IsSpectating(ps) || CG_IsCasterView(localClient)) return;
  // 1. The bits the camera takes over from the plain controls.
  *buttons &= CL_IsGamepadEnabled(localClient) ? ~kGamepadClears : ~kButtonSwitchViewFree;
  // 2. What the switch-view action means in this camera mode.
  const bool detached = s_cgSpectator.detached[localClient];
  const bool a14 = CL_ButtonActiveOrPressed(localClient, kActionSwitchView);
  bool third = s_cgSpectator.thirdPerson[localClient] == 1;
  uint32_t bit14 = 0;
  // Free look is tested before following, so it wins when both flags are set. A press while
  // attached switches to third person and leaves the button bit 0; in the other cases the action
  // maps to 0x4.
  if (ps.statusFlags & kStatusFreeLook) {
    if (a14 && !detached) {
      third = true;
    } else {
      bit14 = kButtonSwitchViewFree;
    }
  } else if (ps.statusFlags & kStatusFollowing) {
    if (a14) third = !detached;
  } else {
    // Neither free look nor following: the action maps to 0x2000 instead, and a press also leaves
    // third person.
    bit14 = kButtonCameraForward;
    if (a14) third = false;
  }
  CL_TakeButtonBit(localClient, buttons, kActionSwitchView, bit14);
  // 3.
  CG_SetSpectatorThirdPerson(localClient, third && !Dvar_GetBoolByHash(CG_DVAR_THIRD_PERSON) ? 1 : 0);
  // 4. The camera's own movement actions.
  const bool camera = (ps.statusFlags & kStatusCameraA) != 0;
  CL_TakeButtonBit(localClient, buttons, kActionCameraUp, camera ? kButtonCameraUp : 0);
  CL_TakeButtonBit(localClient, buttons, kActionCameraForward, camera ? kButtonCameraForward : 0);
  // A killcam replay steers the view itself: its pitch is left alone.
  if (camera && detached && BG_KillcamTime(&ps) == 0) CL_ClampViewAngle(localClient, 0, -90.0f, 90.0f);
}

void CG_ResetViewAngles(int localClient) {
  static const float kZero[3] = {0, 0, 0};
  CL_SetViewAngles(localClient, kZero);
}

bool CG_IsGameplayInputAllowed(int localClient) {
  if (!Valid(localClient)) return false;
  if (CL_HasKeyFocus(localClient, kAnyFocus)) return false;
  const PlayerState& ps = State(localClient);
  // This query has a side effect: a locked camera without free look gets its view angles zeroed on
  // each call. The focus test comes first, so an open console or menu leaves the angles as they
  // are.
  if (IsSpectating(ps) && (ps.statusFlags & kStatusLockedCamera) && !(ps.statusFlags & kStatusFreeLook)) {
    CG_ResetViewAngles(localClient);
    return false;
  }
  return true;
}
