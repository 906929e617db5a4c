/*
 * Works out where a carried object is shown and poses the satellite-dish models.
 * CG_UpdateCarriedObject takes the carrier's origin, eye and angles from the predicted player
 * state or from the carrier's entity, then passes them with the output pointers to the placement
 * trace. CG_UpdateSatcomDish instead changes the entity's interpolated pose in place.
 */
#include "cgame/weapons/cg_turret_world.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_placement.h"
#include "bgame/bg_player_queries.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"

namespace {

constexpr float kDishRaise = 15.0f;
constexpr float kProneEye = 11.0f, kCrouchEye = 40.0f, kStandEye = 60.0f;
constexpr uint32_t kProneFlag = 8, kCrouchFlag = 4;

bool IsCharacter(uint8_t eType) { return eType == ET_PLAYER || eType == ET_AGENT; }

}  // namespace

void CG_UpdateCarriedObject(int localClient, ClientEntity* object, float* outOrigin, float* outAngles, float distance) {
  if (!object || !object->carriedObject) return;
  const int carrier = object->carrierEntity;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  float eye[3], angles[3], origin[3];
  // The predicted state serves only the local player's own first-person view; during a killcam, in
  // third person or for another carrier the carrier's entity is used. The early returns leave both
  // outputs as the caller set them.
  if (ps && carrier == ps->clientNum && !CG_IsKillCamEntityActive(localClient) && !BG_IsThirdPerson(ps)) {
    std::memcpy(origin, ps->origin, sizeof(origin));
    std::memcpy(angles, ps->viewAngles, sizeof(angles));
    eye[0] = origin[0], eye[1] = origin[1], eye[2] = origin[2] + ps->viewHeightCurrent;
  } else {
    const ClientEntity* ce = CG_GetClientEntity(localClient, carrier);
    if (!ce || !(ce->flags & 1) || !IsCharacter(ce->currentState.eType)) return;
    const CgClientInfo* info = CG_GetClientInfo(localClient, ce->currentState.clientNum);
    if (!info || !info->valid) return;
    std::memcpy(origin, ce->lerpOrigin, sizeof(origin));
    std::memcpy(angles, ce->lerpAngles, sizeof(angles));
    const uint32_t flags = ce->currentState.eFlags;
    // Prone wins when both bits are set: flags 12 give an eye height of 11, flags 4 give 40, and
    // neither bit gives 60.
    const float height = (flags & kProneFlag) ? kProneEye : (flags & kCrouchFlag) ? kCrouchEye : kStandEye;
    eye[0] = origin[0], eye[1] = origin[1], eye[2] = origin[2] + height;
  }
  BG_TracePlacement(BG_PLACEMENT_CLIENT, carrier, origin, eye, angles, outOrigin, outAngles, nullptr, distance);
}

void CG_UpdateSatcomDish(const DObj* modelInstance, ClientEntity* cent) {
  if (!modelInstance || !cent || !cent->carriedObject) return;
  const XModel* model = DObj_GetModel(modelInstance, 0);
  const char* name = model ? XModel_GetName(model) : nullptr;
  if (!name || (std::strcmp(name, "mp_satcom_obj") != 0 && std::strcmp(name, "mp_satcom_obj_red") != 0)) return;
  // Raise and turn both build on the stored pose, so a second call on the same pose would lift it
  // by 30 and turn it twice.
  cent->lerpOrigin[2] += kDishRaise;
  const float turn[3] = {0.0f, 90.0f, 0.0f};
  Mat33 a, b, out;
  Math_AnglesToAxis(turn, a);
  Math_AnglesToAxis(cent->lerpAngles, b);
  Mat33_Multiply(a, b, out);
  Math_AxisToAngles(out, cent->lerpAngles);
}
