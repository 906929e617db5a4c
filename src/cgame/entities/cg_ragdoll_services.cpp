/*
 * Bridges the ragdoll code to the client game through a table of functions that
 * CG_InstallRagdollServices hands over and CG_RemoveRagdollServices replaces with null. The
 * instance and pose lookups range-check the entity number first, and both traces are reduced to
 * one RagdollTrace form in which entity -1 means that no entity was hit. Bone positions are
 * relative to the scene origin, so that origin is one of the answers too.
 */
#include "cgame/entities/cg_ragdoll_services.h"

#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_trace.h"
#include "client/cl_controller.h"
#include "collision/cm_trace.h"
#include "physics/ragdoll.h"

namespace {

bool CG_RagdollEntityInRange(int entnum) { return entnum >= 0 && entnum < CG_MAX_ENTITIES; }

DObj* CG_RagdollDObj(int, int entnum) { return CG_RagdollEntityInRange(entnum) ? Com_GetClientDObj(entnum) : nullptr; }

// Only entities of the newest snapshot: a removed corpse has no place to start from.
bool CG_RagdollEntityPose(int localClient, int entnum, float* origin, float* angles) {
  const ClientEntity* cent = CG_RagdollEntityInRange(entnum) ? CG_GetValidEntity(localClient, entnum, true) : nullptr;
  // On false neither origin nor angles has been written, so the result must be tested before they
  // are read.
  if (!cent) return false;
  std::memcpy(origin, cent->lerpOrigin, 3 * sizeof(float));
  std::memcpy(angles, cent->lerpAngles, 3 * sizeof(float));
  return true;
}

void CG_RagdollSkeletonOrigin(int, float* out) { std::memcpy(out, CG_GetSceneOrigin(), 3 * sizeof(float)); }

void CG_RagdollTraceResult(const TraceResult& tr, int entity, RagdollTrace* out) {
  out->fraction = tr.fraction;
  std::memcpy(out->normal, tr.normal, sizeof(out->normal));
  out->startSolid = tr.startSolid != 0;
  out->allSolid = tr.allSolid != 0;
  out->entity = entity;
}

void CG_RagdollTraceStaticWorld(int, const float* start, const float* end, uint32_t mask, RagdollTrace* out) {
  TraceResult tr = {};
  CG_TraceStaticWorld(&tr, start, end, nullptr, mask, nullptr);
  CG_RagdollTraceResult(tr, -1, out);
}

void CG_RagdollTraceBox(int, const float* start, const float* end, int skipEntity, uint32_t mask, RagdollTrace* out) {
  const Bounds point = {};
  TraceResult tr = {};
  // The number is narrowed to 16 bits, where -1 would become 65535; a number out of range is
  // replaced by CG_ENTITY_NONE instead.
  const uint16_t skip = CG_RagdollEntityInRange(skipEntity) ? static_cast<uint16_t>(skipEntity) : CG_ENTITY_NONE;
  CG_TraceBox(&tr, start, end, &point, skip, mask, 0);
  // hitId is taken as an entity number for an entity hit alone; other results report -1.
  CG_RagdollTraceResult(tr, tr.hitType == TRACE_HIT_ENTITY ? tr.hitId : -1, out);
}

const DObjAnimMat* CG_RagdollSkeleton(int, int entnum, DObj* dobj, const uint32_t* bones) {
  return CG_DObjCalcPose(entnum, dobj, bones);
}

// The initializers are matched by position, so their order must follow the members of
// RagdollClientGame.
const RagdollClientGame kServices = {CG_RagdollDObj,
                                     CG_RagdollEntityPose,
                                     CG_RagdollSkeletonOrigin,
                                     CG_RagdollTraceStaticWorld,
                                     CG_RagdollTraceBox,
                                     CL_GetLocalClientCount,
                                     CG_RagdollSkeleton};

}  // namespace

void CG_InstallRagdollServices() { Ragdoll_SetClientGame(&kServices); }
void CG_RemoveRagdollServices() { Ragdoll_SetClientGame(nullptr); }
