/*
 * Draws a box round the local player's model and one round each other client entity that passes
 * the filters in CG_DrawPlayerBoxes, coloured by sight and designation. CG_DrawFofBoxes fetches
 * the predicted player state and the active frame, then runs the self box before the walk over
 * client slots. Both get a pixel rectangle from CG_FofScreenBoxForEntity, which shares its sizing
 * with the vehicle variant, and hand it to CG_DrawFofBox. Nothing is remembered here between
 * frames: fade start times and designations are read from the client entities.
 */
#include "cgame/hud/cg_fof_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "collision/cm_trace.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int CG_ET_PLAYER = 1;
constexpr int CG_ET_AGENT = 18;
constexpr int32_t CG_EFLAG_NO_BOX = 0x20;
constexpr float CG_FOF_HEAD_RISE = 60.0f;
constexpr float CG_FOF_VEHICLE_HALF_MAX = 60.0f;
constexpr float CG_FOF_VEHICLE_BIG = 50.0f;
constexpr float CG_FOF_VEHICLE_DROP = 100.0f;
constexpr uint16_t CG_FOF_SKIP_NONE = 2047;
constexpr uint8_t CG_FOF_DESIGNATED = 0x1;
constexpr int CG_FOF_CLIENT_SLOTS = 42;

bool CG_IsBoxedType(const ClientEntity* cent) {
  return cent->currentState.eType == CG_ET_PLAYER || cent->currentState.eType == CG_ET_AGENT;
}

bool CG_IsEntityValid(const ClientEntity* cent) { return cent && (cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT); }

// Steps 2 and 3: sized by the screen distance of two projected points, centred between them.
bool CG_FofBoxFromPoints(int localClient, const float* a, const float* b, CgFofBox* out) {
  // Both points must project in front of the viewer. If either fails, there is no box and out is
  // left as it was.
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  float ax, ay, bx, by;
  if (!CG_WorldPosToScreen(localClient, m, a, &ax, &ay) || !CG_WorldPosToScreen(localClient, m, b, &bx, &by)) {
    return false;
  }
  const float d = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  // The width is 1.3 times the on-screen distance, held between 30 and 640 virtual units. At a
  // scale of 1, points 100 pixels apart give 130, while points 10 apart give 13, raised to 30.
  out->w = std::max(CG_FOF_MIN_WIDTH * m->scaleX, std::min(CG_FOF_MAX_WIDTH * m->scaleX, d * CG_FOF_SIZE_PER_HEIGHT));
  // The height follows the clamped width, so a box has the same proportions at any distance.
  out->h = out->w * CL_GetPixelAspectFactor();
  out->x = (ax + bx) * 0.5f - out->w * 0.5f;
  out->y = (ay + by) * 0.5f - out->h * 0.5f;
  return true;
}

const Material* CG_FofMaterial(CgFofBoxMaterial which) { return CG_GetMedia()->fofBoxes[which]; }

void CG_DrawSelfBox(int localClient, const PlayerState* ps) {
  const ClientEntity* self = CG_GetClientEntity(localClient, ps->clientNum);
  // The frame guard in CG_DrawFofBoxes does not cover the entity, so it is checked here before its
  // fields are read. The self box skips the fade and is drawn at full alpha.
  if ((ps->eFlags & CG_EFLAG_NO_BOX) || !CG_IsEntityValid(self) || !CG_IsBoxedType(self)) return;
  CgFofBox box;
  if (CG_FofScreenBoxForEntity(localClient, self, &box)) {
    CG_DrawFofBox(box.x, box.y, box.w, box.h, CG_FofMaterial(CG_FOF_BOX_SELF), 1.0f);
  }
}

// Needs the active frame to exist, because the traces start at its view origin. CG_DrawFofBoxes
// checks that before calling.
void CG_DrawPlayerBoxes(int localClient, const PlayerState* ps, int32_t now) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const int ownTeam = CG_GetClientTeam(localClient, ps->clientNum);
  const uint32_t head = SL_FindString("j_head");
  for (int i = 0; i < CG_FOF_CLIENT_SLOTS; i++) {
    if (i == ps->clientNum || !CG_GetSnapshotClient(localClient, i)) continue;
    // Team 0 is exempt from the team test, so a player on team 0 gets boxes on everyone else,
    // including others on team 0.
    if (ownTeam != 0 && CG_GetClientTeam(localClient, i) == ownTeam) continue;
    const ClientEntity* cent = CG_GetClientEntity(localClient, i);
    if (!CG_IsEntityValid(cent) || !CG_IsBoxedType(cent)) continue;
    const EntityState& es = cent->currentState;
    if ((es.eFlags & CG_EFLAG_NO_BOX) || es.otherEntityNum == ps->clientNum) continue;
    // The head when the model has one, else the feet: a player behind a low wall whose head
    // shows is in plain view.
    float target[3];
    if (!CG_GetBoneWorldPosition(localClient, i, head, target)) memcpy(target, cent->lerpOrigin, sizeof(target));
    TraceResult trace{};
    CG_PointTrace(&trace, cg->scene.viewOrigin, target, CG_FOF_SKIP_NONE, CG_FOF_TRACE_CONTENTS);
    // Plain view means that the first thing the trace strikes is this very entity. A wall or
    // another player in between makes it obstructed.
    const bool visible = trace.fraction < 1.0f && Trace_GetEntityHitId(&trace) == i;
    const bool designated = (cent->fofDesignation & CG_FOF_DESIGNATED) != 0;
    const float alpha = CG_FofBoxAlpha(now, cent->fofBoxStartTime);
    CgFofBox box;
    if (!CG_FofScreenBoxForEntity(localClient, cent, &box)) continue;
    const CgFofBoxMaterial material = visible ? (designated ? CG_FOF_BOX_DESIGNATED : CG_FOF_BOX_HOSTILE)
                                              : (designated ? CG_FOF_BOX_DESIGNATED_OBSTRUCTED
                                                            : CG_FOF_BOX_HOSTILE_OBSTRUCTED);
    CG_DrawFofBox(box.x, box.y, box.w, box.h, CG_FofMaterial(material), alpha);
  }
}

}  // namespace

float CG_FofBoxAlpha(int32_t now, int32_t startTime) {
  // The subtraction is done in 64 bits so that distant times cannot overflow. With a delay of 1000
  // ms and a fade of 5000 ms, 3500 ms elapsed gives (3500 - 1000) / 5000 = 0.5, and 6000 ms or
  // more gives 1.
  const float elapsed = static_cast<float>(static_cast<int64_t>(now) - startTime);
  const float delay = CG_FOF_FADE_DELAY_S * 1000.0f;
  if (elapsed <= delay) return 0.0f;
  return std::min(1.0f, (elapsed - delay) / (CG_FOF_FADE_DURATION_S * 1000.0f));
}

bool CG_FofScreenBoxForEntity(int localClient, const ClientEntity* cent, CgFofBox* out) {
  if (!CG_IsBoxedType(cent)) return false;
  const float* feet = cent->lerpOrigin;
  const float head[3] = {feet[0], feet[1], feet[2] + CG_FOF_HEAD_RISE};
  return CG_FofBoxFromPoints(localClient, feet, head, out);
}

bool CG_FofScreenBoxForPoint(int localClient, const float* point, float modelRadius, CgFofBox* out) {
  // The half size is capped at 60, but the drop is decided by the uncapped radius. Radius 80 gives
  // r = 60 and a drop of 100, so the points lie 160 and 40 below the origin; radius 40 gives r =
  // 40 and no drop.
  const float r = std::min(CG_FOF_VEHICLE_HALF_MAX, modelRadius);
  const float drop = modelRadius > CG_FOF_VEHICLE_BIG ? CG_FOF_VEHICLE_DROP : 0.0f;
  const float lo[3] = {point[0] - r, point[1] - r, point[2] - r - drop};
  const float hi[3] = {point[0] + r, point[1] + r, point[2] + r - drop};
  return CG_FofBoxFromPoints(localClient, lo, hi, out);
}

void CG_DrawFofBox(float x, float y, float w, float h, const Material* material, float alpha) {
  // Tiling rewrites the local copies of the rectangle, so it has to run before the draw reads
  // them.
  CL_ApplyScreenTiling(&x, &y, &w, &h);
  const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
  CL_DrawStretchedMaterial(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, color, material);
}

void CG_DrawFofBoxes(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!ps || !cg) return;
  CG_DrawSelfBox(localClient, ps);
  // Vehicle boxes come from the vehicle system's walk of its slots, which calls
  // CG_FofScreenBoxForPoint; it does not walk them on the client yet.
  CG_DrawPlayerBoxes(localClient, ps, cg->time);
}
