// The view code's helpers that ride on the entity pass: the flicker fade of models, the killcam
// entity's pose, the third-person flag, the remote-control input focus and the player velocity
// aim assist reads.

#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_aim_assist.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "core/platform/sys_time.h"

namespace {

constexpr float CG_FLICKER_STEP_MS = 16.666666f;
constexpr int CG_FLICKER_LAST_STEP = CG_FLICKER_STEPS - 1;
// Characters start their return this far into the flicker: 500 ms is step 30 at 16.67 ms a step.
constexpr int32_t CG_APPEAR_HEAD_START_MS = 500;
constexpr uint32_t CG_MOVER_FLAG_FLICKER_HALF = 0x1;  // the mover's flag word: fade to half at once
constexpr uint32_t CG_KEY_FOCUS_REMOTE = 8;
constexpr uint32_t CG_STATUS_SPECTATING = 0x4000;
constexpr uint8_t CG_PM_TYPE_THIRD_PERSON = 7;
constexpr uint8_t CG_PM_TYPE_NO_REMOTE = 5;
constexpr int CG_RIDE_FIRST = 116, CG_RIDE_LAST = 2045;

const uint8_t kFlicker[CG_FLICKER_STEPS] = {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1,
                                            1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0};

// Kept per local client from one call to the next, so a function that returns early leaves the
// previous values standing.
struct CgViewHelperGlobals {
  uint8_t thirdPerson;
  float stickValues[2][2];
  float previousOrigin[3];
  int32_t previousCommandTime;
  float rideVector[3];
  float killcamOrigin[3];
  float killcamAngles[3];
  float followedOrigin[3];
};
CgViewHelperGlobals s_cgView[CG_MAX_LOCAL_CLIENTS];

// Whole steps since start, rounded down: 40 ms gives 2. A start in the future gives 0. There is no
// upper cap, because the caller recognises the end of a return by a step past the last one.
int CG_FlickerStep(int32_t start) {
  const int step = static_cast<int>(static_cast<float>(static_cast<int32_t>(Sys_GetTimeMs()) - start) / CG_FLICKER_STEP_MS);
  return step < 0 ? 0 : step;
}

// value is how visible the model is, 1 for fully shown. Only exactly 0 sets the hidden bit, so the
// half fade of 0.5 leaves it clear.
void CG_SetModelVisibility(DObj* dobj, float value) {
  if (!dobj) return;
  DObj_SetFade(dobj, value, 0.0f, true);
  if (value == 0.0f) {
    dobj->flags |= CG_HIDDEN_MODEL_BIT;
  } else {
    dobj->flags &= ~CG_HIDDEN_MODEL_BIT;
  }
}

void CG_CentreSticks(int localClient, CgViewHelperGlobals* view) {
  view->stickValues[0][0] = view->stickValues[0][1] = 0.5f;
  // The second pair is left alone while a gamepad is enabled.
  if (!CL_IsGamepadEnabled(localClient)) view->stickValues[1][0] = view->stickValues[1][1] = 0.5f;
}

}  // namespace

float CG_FlickerValue(int step) {
  if (step < 0) step = 0;
  if (step > CG_FLICKER_LAST_STEP) step = CG_FLICKER_LAST_STEP;
  return static_cast<float>(kFlicker[step]);
}

// Two bits in fadeState drive this. CG_FLICKER_VANISHING remembers the direction last started, so
// a change of the entity flag is noticed once; CG_FLICKER_RUNNING says there are still values to
// apply. A vanish leaves the running bit set and goes on applying the last step, while a return
// clears it when done.
void CG_UpdateEntityFlicker(DObj* dobj, DObj* const* extra, int extraCount, bool mainOnly, ClientEntity* cent,
                            int32_t entityFlags, uint32_t* fadeState) {
  float value;
  if (entityFlags & CG_EF_VANISH) {
    const bool halfMover = cent->currentState.eType == ET_SCRIPTMOVER &&
                           (cent->currentState.typeData[0] & CG_MOVER_FLAG_FLICKER_HALF);
    if (halfMover) {
      // The half fade is applied once, on the call that first sees the flag.
      if (*fadeState & CG_FLICKER_VANISHING) return;
      *fadeState |= CG_FLICKER_VANISHING;
      value = 0.5f;
    } else {
      if (!(*fadeState & CG_FLICKER_VANISHING)) {
        *fadeState |= CG_FLICKER_VANISHING | CG_FLICKER_RUNNING;
        cent->flickerStart = static_cast<int32_t>(Sys_GetTimeMs());
      }
      // Reached with the running bit clear when the vanish began as a half fade and the mover's
      // flag was dropped later; the model then keeps its half fade.
      if (!(*fadeState & CG_FLICKER_RUNNING)) return;
      value = CG_FlickerValue(CG_FlickerStep(cent->flickerStart));
    }
  } else {
    // The entity flag is gone but the vanish bit remains: this is the first call of the return.
    if (*fadeState & CG_FLICKER_VANISHING) {
      *fadeState = (*fadeState & ~CG_FLICKER_VANISHING) | CG_FLICKER_RUNNING;
      cent->flickerStart = static_cast<int32_t>(Sys_GetTimeMs());
      if (cent->currentState.number < MAX_CHARACTERS) cent->flickerStart -= CG_APPEAR_HEAD_START_MS;
    }
    // An entity that never vanished leaves here with its models untouched.
    if (!(*fadeState & CG_FLICKER_RUNNING)) return;
    int step = CG_FlickerStep(cent->flickerStart);
    // The final step is still applied on this call, so the model settles on it even if the calls
    // came too far apart to hit that step.
    if (step > CG_FLICKER_LAST_STEP) {
      step = CG_FLICKER_LAST_STEP;
      *fadeState &= ~CG_FLICKER_RUNNING;
    }
    // The return plays the same table inverted, so a 0 in it means shown.
    value = 1.0f - CG_FlickerValue(step);
  }
  CG_SetModelVisibility(dobj, value);
  if (mainOnly) return;
  for (int i = 0; i < extraCount; i++) CG_SetModelVisibility(extra[i], value);
}

void CG_UpdateKillcamEntityPose(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!ps || !frame) return;
  CgViewHelperGlobals* view = &s_cgView[localClient];
  const ClientEntity* cent = CG_GetClientEntity(localClient, ps->psMember024);
  // Without a killcam or a valid entity the last pose is kept; the followed position below is
  // refreshed either way.
  if (frame->killCamState && cent && ps->psMember024 != CG_ENTITY_NONE) {
    memcpy(view->killcamOrigin, cent->lerpOrigin, sizeof(view->killcamOrigin));
    memcpy(view->killcamAngles, cent->lerpAngles, sizeof(view->killcamAngles));
  }
  CG_GetFollowedEntityPosition(localClient, view->followedOrigin);
}

// Reads the next snapshot, not the predicted state. With no snapshot or frame the flag keeps its
// old value.
void CG_UpdateThirdPersonFlag(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!cgs || !cgs->nextSnapshot || !frame) return;
  const PlayerState& ps = cgs->nextSnapshot->ps;
  CgViewHelperGlobals* view = &s_cgView[localClient];
  const KillcamState* k = CG_GetKillcamState(localClient);
  const bool killcam = frame->killCamState != 0 || (k && k->active);
  // Every camera mode looks from outside the killer; mode 0 keeps the player's own eyes.
  const bool killcamCamera = k && k->active && k->kind != 0;
  // Any one of these forces third person and wins over the spectator's preference below.
  if (ps.pm_type >= CG_PM_TYPE_THIRD_PERSON || (ps.statusFlags & (1u << 2)) || (ps.linkFlags & 4) || killcamCamera) {
    view->thirdPerson = 1;
  } else if ((ps.statusFlags & CG_STATUS_SPECTATING) && !killcam && !(ps.statusFlags & (1u << 29))) {
    // For a spectator outside a killcam bit 28 forces the flag, and otherwise the preference
    // decides. Bit 29 keeps a spectator out of this branch, which leaves the flag at 0.
    view->thirdPerson = (ps.statusFlags & (1u << 28)) ? 1 : (CG_PrefersFollowView(localClient) ? 1 : 0);
  } else {
    view->thirdPerson = 0;
  }
}

// The index is checked here, unlike in the update functions, which use it as given.
bool CG_IsThirdPersonFlagSet(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS && s_cgView[localClient].thirdPerson;
}

void CG_UpdateRemoteControlFocus(int localClient, ClientGameGlobals*) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps) return;
  CgViewHelperGlobals* view = &s_cgView[localClient];
  const bool remote = CG_IsRemoteControlling(ps) && !(ps->statusFlags & CG_STATUS_SPECTATING) &&
                      ps->pm_type != CG_PM_TYPE_NO_REMOTE;
  const bool focused = CL_HasKeyFocus(localClient, CG_KEY_FOCUS_REMOTE);
  if (remote) {
    // The sticks are centred only at the moment focus is taken, so later calls do not wipe the
    // input while the remote control lasts. Outside remote control they are centred on each call.
    if (!focused) {
      CL_AddKeyFocus(localClient, CG_KEY_FOCUS_REMOTE);
      CG_CentreSticks(localClient, view);
    }
    return;
  }
  // The mask has every bit set except the remote one.
  if (focused) CL_MaskKeyFocus(localClient, ~CG_KEY_FOCUS_REMOTE);
  CG_CentreSticks(localClient, view);
}

void CG_UpdateAimAssistPlayerVelocity(int localClient, const PlayerState* ps, ClientGameGlobals*) {
  CgViewHelperGlobals* view = &s_cgView[localClient];
  const int ride = ps->moverEntityNum;
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  // Off a mover the player's own velocity is used. On one it is measured from the change of origin
  // between commands: 5 units in 50 ms give 5 * 1000 / 50 = 100 units a second.
  if (ride < CG_RIDE_FIRST || ride > CG_RIDE_LAST) {
    AimAssist_UpdatePlayerSnapshot(localClient, ps, ps->velocity, zero);
  } else {
    const int32_t dt = ps->commandTime - view->previousCommandTime;
    // A repeated command time would divide by zero; the velocity then stays zero.
    if (dt != 0) {
      for (int i = 0; i < 3; i++) velocity[i] = (ps->origin[i] - view->previousOrigin[i]) * 1000.0f / static_cast<float>(dt);
    }
    AimAssist_UpdatePlayerSnapshot(localClient, ps, velocity, view->rideVector);
  }
  // Stored off movers too, so the first call on a ride has a recent origin to measure from.
  memcpy(view->previousOrigin, ps->origin, sizeof(view->previousOrigin));
  view->previousCommandTime = ps->commandTime;
}
