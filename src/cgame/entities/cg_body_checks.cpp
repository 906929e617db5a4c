#include "cgame/entities/cg_body_checks.h"

#include <algorithm>
#include <cmath>

#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/entities/cg_trace.h"
#include "core/config/dvar.h"

float CG_GetEntityStanceHeight(ClientEntity* cent) {
  if (!cent) return 0.0f;
  const int type = cent->currentState.eType;
  if (type != ET_PLAYER && type != ET_AGENT) return 0.0f;
  float height = 0.0f;
  if (CG_GetHeadHeight(cent, &height)) return height;
  const int32_t flags = cent->currentState.eFlags;
  if (flags & CG_EF_PRONE) return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightProne);
  if (flags & CG_EF_CROUCHING) return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightCrouch);
  return Dvar_GetFloat(g_cgMarkerDvars.cg_stanceHeightStand);
}

bool CG_CheckStowedModelPlacement(int localClient, const ClientEntity* cent, const XModel* model,
                                  const float* position, const float* direction, int axisIndex) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg || !cent || !model || axisIndex < 0 || axisIndex > 2) return false;
  XModelBounds bounds;
  XModel_GetBounds(model, &bounds);
  const float mins = bounds.centre[axisIndex] - bounds.halfSize[axisIndex];
  const float maxs = bounds.centre[axisIndex] + bounds.halfSize[axisIndex];
  const XModelBaseMat* base = XModel_GetBaseMats(model);
  const float t = base ? base[0].trans[axisIndex] : 0.0f;
  const float d = mins - maxs - t;
  const float e = 2.0f * maxs - 3.0f;
  float s[3], f[3];
  for (int i = 0; i < 3; i++) s[i] = position[i] + direction[i] * d;
  for (int i = 0; i < 3; i++) f[i] = s[i] + direction[i] * e;
  // The start stays inside the body so that the test never begins in a neighbouring wall.
  const float* o = cent->lerpOrigin;
  for (int i = 0; i < 2; i++) s[i] = std::clamp(s[i], o[i] - CG_STOW_REACH, o[i] + CG_STOW_REACH);
  s[2] = std::clamp(s[2], o[2] + CG_STOW_FLOOR, o[2] + CG_STOW_CEILING);
  if (!CG_TraceFirstHit(localClient, s, f, CG_STOW_TRACE_MASK)) return true;
  const float* view = cg->scene.viewOrigin;
  float away[3] = {s[0] - view[0], s[1] - view[1], s[2] - view[2]};
  const float distance = std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
  if (distance > CG_STOW_VIEW_LIMIT) {
    for (int i = 0; i < 3; i++) s[i] = view[i] + away[i] * (CG_STOW_VIEW_LIMIT / distance);
  }
  return !CG_TraceFirstHit(localClient, s, view, CG_STOW_TRACE_MASK);
}
