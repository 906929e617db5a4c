// A script model's animation as the server names it in the entity state: the client gives the
// model a tree of that one animation (the server's own kind of tree for script models) and poses
// it at the time elapsed since the animation started, so that every client sees the same frame.

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_entity_fields.h"
#include "cgame/cg_entity_models.h"
#include "cgame/cg_entity_services.h"
#include "cgame/cg_globals.h"
#include "client/cl_local.h"

bool CG_ScriptMoverAnimsEnabled() { return true; }

void CG_UpdateScriptMoverAnim(int localClient, ClientEntity* cent, DObj* dobj) {
  const EntityState& es = cent->currentState;
  const uint32_t index = es.typeData[CG_MOVER_ANIM_WORD];
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  // An index outside the range names no animation: the model goes back to its base pose.
  const char* name = index > 0 && index < static_cast<uint32_t>(CG_MP_ANIM_COUNT)
                         ? CL_GetConfigstring(localClient, CG_CS_MP_ANIMS + static_cast<int>(index))
                         : nullptr;
  XAnimTree* tree = DObj_GetTree(dobj);
  if (!name || !name[0] || !cgs) {
    if (XAnim_IsSimpleTree1(tree)) CG_DetachScriptTree(localClient, es.number);
    return;
  }
  if (!XAnim_IsSimpleTree1(tree) || std::strcmp(XAnim_GetSimpleAnimName1(tree), name) != 0) {
    // Another kind of tree is not this code's to replace.
    if (tree && !XAnim_IsSimpleTree1(tree)) return;
    CG_DetachScriptTree(localClient, es.number);
    tree = XAnim_CreateSimpleTree1(name);
    DObj_SetTree(dobj, tree);
    // Posed from the state's times below, never advanced by a rate.
    XAnim_SetGoalWeight(dobj, 1, 1.0f, 0.0f, 0.0f, 0, 0, true);
  }
  const XAnimSet* anims = XAnim_GetAnims(tree);
  const float length = XAnim_GetLength(anims, 1);
  const uint32_t pause = es.typeData[CG_MOVER_ANIM_PAUSE_WORD];
  const int32_t now = pause ? static_cast<int32_t>(pause) : cgs->time;
  const float elapsed = static_cast<float>(now - static_cast<int32_t>(es.typeData[CG_MOVER_ANIM_START_WORD])) * 0.001f;
  float fraction = length > 0.0f ? elapsed / length : 1.0f;
  if (XAnim_IsLooped(anims, 1)) {
    fraction -= std::floor(fraction);
  } else {
    fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  }
  XAnim_SetTime(tree, 1, fraction);
}
