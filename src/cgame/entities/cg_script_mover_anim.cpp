// A script model's animation as the server names it in the entity state: the client gives the
// model a tree of that one animation (the server's own kind of tree for script models) and poses
// it at the time elapsed since the animation started, so that every client sees the same frame.

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bgame/bg_state.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"

bool CG_ScriptMoverAnimsEnabled() { return true; }

void CG_UpdateScriptAnim(int localClient, const EntityState* es, DObj* dobj) {
  if (!es || !dobj) return;
  const uint32_t index = es->typeData[CG_MOVER_ANIM_WORD];
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  // An index outside the range names no animation: the model goes back to its base pose.
  const char* name = index > 0 && index < static_cast<uint32_t>(CG_MP_ANIM_COUNT)
                         ? CL_GetConfigstring(localClient, CG_CS_MP_ANIMS + static_cast<int>(index))
                         : nullptr;
  XAnimTree* tree = DObj_GetTree(dobj);
  if (!name || !name[0] || !cgs) {
    if (XAnim_IsSimpleTree1(tree)) CG_DetachScriptTree(localClient, es->number);
    return;
  }
  // A killcam replays the past: the animation is where it was that long ago, and one that had
  // not started then changes nothing.
  const uint32_t pause = es->typeData[CG_MOVER_ANIM_PAUSE_WORD];
  int32_t now = pause ? static_cast<int32_t>(pause) : cgs->time;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const bool killcam = CG_IsKillCamEntityActive(localClient) && ps;
  if (killcam) now -= static_cast<int32_t>(BG_KillcamTime(ps));
  const int32_t elapsedMs = now - static_cast<int32_t>(es->typeData[CG_MOVER_ANIM_START_WORD]);
  if (elapsedMs < 0 && killcam) return;
  if (!XAnim_IsSimpleTree1(tree) || std::strcmp(XAnim_GetSimpleAnimName1(tree), name) != 0) {
    // Another kind of tree is not this code's to replace.
    if (tree && !XAnim_IsSimpleTree1(tree)) return;
    CG_DetachScriptTree(localClient, es->number);
    tree = XAnim_CreateSimpleTree1(name);
    DObj_SetTree(dobj, tree);
    // Posed from the state's times below each frame: nothing advances a client entity's tree.
    XAnim_SetGoalWeight(dobj, 1, 1.0f, 0.0f, 0.0f, 0, 0, true);
  }
  // A paused animation holds its frame.
  if (pause) {
    dobj->flags |= DOBJ_FLAG_TIME_FROZEN;
  } else {
    dobj->flags &= static_cast<uint8_t>(~DOBJ_FLAG_TIME_FROZEN);
  }
  const XAnimSet* anims = XAnim_GetAnims(tree);
  const float length = XAnim_GetLength(anims, 1);
  const float elapsed = static_cast<float>(elapsedMs) * 0.001f;
  float fraction = length > 0.0f ? elapsed / length : 1.0f;
  if (XAnim_IsLooped(anims, 1)) {
    fraction -= std::floor(fraction);
  } else {
    fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  }
  XAnim_SetTime(tree, 1, fraction);
}
