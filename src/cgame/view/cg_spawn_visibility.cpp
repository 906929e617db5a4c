/*
 * Grades how well the points of one spawn set can be seen from the local player's eye, a few sight
 * traces per frame. Each update first collects the traces queued before, rebuilds the point list
 * if the chosen set's name has changed, then queues the next batch from a cursor that circles the
 * list. Pending traces point into that list, so they must be collected before it is cleared or
 * rebuilt. The state is a single static record shared by all local clients, and packing turns the
 * grades into two bit masks.
 */
#include "cgame/view/cg_spawn_visibility.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bgame/bg_match.h"
#include "bgame/bg_pmove.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/predict/cg_predict.h"
#include "collision/cm_spawns.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t CG_DVAR_MAPNAME = 0x86B15458u;
constexpr int SPAWNMOD_COL_MAP = 0, SPAWNMOD_COL_ACTION = 1, SPAWNMOD_COL_ORIGIN = 2, SPAWNMOD_COL_NAME = 8;

struct SightTrace {
  CgTraceHandle handle;
  TraceResult result;
  CgSpawnVisPoint* target;  // null: no trace pending
};

struct SpawnVisGlobals {
  CgSpawnVisibility vis;
  SightTrace traces[CG_SPAWN_VIS_TRACES];
};

SpawnVisGlobals s_spawnVis = {{CG_SPAWN_VIS_NO_SET, 0, 0, -1, {}}, {}};

float EyeHeight(const PlayerState* ps) {
  if (ps->moveFlags & PMF_PRONE) return 32.0f;
  if (ps->moveFlags & PMF_DUCKED) return 44.0f;
  return 64.0f;
}

// Points beyond the storage are dropped without notice. A new point starts at grade 0 until a
// trace reports on it.
void Append(const float* origin, bool skip) {
  CgSpawnVisibility& v = s_spawnVis.vis;
  if (v.pointCount >= CG_SPAWN_VIS_POINT_RECORDS) return;
  CgSpawnVisPoint& p = v.points[v.pointCount++];
  std::memcpy(p.origin, origin, sizeof(p.origin));
  p.visibility = 0;
  p.skip = skip ? 1 : 0;
}

// Lists the set's own records first, then the points the table adds for this map, last row first.
// The index and name come in by value, as the clearing below wipes the fields they may have been
// read from.
void Rebuild(uint16_t setIndex, uint32_t setName) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(CG_SPAWN_VIS_TABLE, &table);
  CgSpawnVisibility& v = s_spawnVis.vis;
  // Traces still pending point at records about to change: wait for them first.
  CG_CollectSightTraceResults();
  std::memset(&v, 0, sizeof(v));
  v.setIndex = setIndex;
  v.setName = setName;
  v.cursor = -1;
  const char* map = Dvar_GetStringByHash(CG_DVAR_MAPNAME);
  if (!map) map = "";
  int count = 0;
  const CollisionSpawnRecord* records = CM_GetSpawnRecords(&count);
  int inSet = 0;
  for (int i = 0; i < count; i++) {
    if (records[i].name != setName) continue;
    float origin[3], angles[3];
    std::memcpy(origin, records[i].origin, sizeof(origin));
    std::memcpy(angles, records[i].angles, sizeof(angles));
    BG_DropToGround(origin, true);
    const float before[3] = {origin[0], origin[1], origin[2]};
    // Without a table every record is kept. The table may also move the point, and inSet counts
    // removed records too, so that later ones keep their number.
    const bool kept = !table || BG_GetSpawnModification(table, map, inSet, setName, origin, angles, nullptr, nullptr,
                                                        nullptr, true);
    inSet++;
    // Only a point that was moved needs to be set on the ground again.
    if (std::memcmp(before, origin, sizeof(before)) != 0) BG_DropToGround(origin, true);
    // A removed record still takes a slot, marked as skipped, so the points after it keep their
    // index and mask bit.
    Append(origin, !kept);
  }
  if (table) {
    for (int row = StringTable_GetRowCount(table) - 1; row >= 0; row--) {
      if (std::strcmp(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_MAP), map) != 0) continue;
      if (strcasecmp(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_ACTION), "add") != 0) continue;
      if (SL_FindString(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_NAME)) != setName) continue;
      float origin[3];
      for (int k = 0; k < 3; k++) {
        origin[k] = static_cast<float>(std::atof(StringTable_GetColumnValueForRow(table, row, SPAWNMOD_COL_ORIGIN + k)));
      }
      BG_DropToGround(origin, true);
      Append(origin, false);
    }
  }
  if (v.pointCount > CG_SPAWN_VIS_MAX_POINTS) v.pointCount = CG_SPAWN_VIS_MAX_POINTS;
}

}  // namespace

void CG_ResetSpawnVisibility() {
  CG_CollectSightTraceResults();
  std::memset(&s_spawnVis.vis, 0, sizeof(s_spawnVis.vis));
  s_spawnVis.vis.setIndex = CG_SPAWN_VIS_NO_SET;
  s_spawnVis.vis.cursor = -1;
}

// Only stores the index; the next update notices the new name and rebuilds.
void CG_SelectSpawnVisibilitySet(int, int set) { s_spawnVis.vis.setIndex = static_cast<uint16_t>(set); }

const CgSpawnVisibility* CG_GetSpawnVisibility() { return &s_spawnVis.vis; }

void CG_PackSpawnVisibility(uint64_t* masks) {
  masks[0] = masks[1] = 0;
  const CgSpawnVisibility& v = s_spawnVis.vis;
  for (int i = 0; i < v.pointCount && i < CG_SPAWN_VIS_MAX_POINTS; i++) {
    const uint32_t seen = v.points[i].visibility;
    // Grade 1 goes to the first mask and grade 2 to the second, with bit i for point i: point 5 at
    // grade 2 sets bit 5 of masks[1]. Grade 0 sets neither.
    if (seen == 1 || seen == 2) masks[seen - 1] |= uint64_t{1} << i;
  }
}

void CG_CollectSightTraceResults() {
  for (SightTrace& t : s_spawnVis.traces) {
    if (!t.target) continue;
    // The result may be read only once the trace is done, so this blocks until then.
    CG_WaitForTrace(&t.handle);
    const float f = t.result.fraction;
    // A trace that covers more than 95% of the way counts as 2; one stopped halfway, at 0.5, as 1;
    // one stopped at its start as 0.
    t.target->visibility = f > 0.95f ? 2 : f > 0.0f ? 1 : 0;
    t.target = nullptr;
  }
}

void CG_UpdateSpawnVisibility(int localClient) {
  CG_CollectSightTraceResults();
  CgSpawnVisibility& v = s_spawnVis.vis;
  int count = 0;
  const CollisionSpawnRecord* records = CM_GetSpawnRecords(&count);
  // An index outside the records gives name 0, and so a rebuild if another set was listed.
  const uint32_t wanted = v.setIndex < count ? records[v.setIndex].name : 0;
  // Names are compared, not indices, so another record of the same set keeps the list and its
  // grades.
  if (wanted != v.setName) Rebuild(v.setIndex, wanted);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || ps->pm_type > 1 || v.pointCount == 0) return;
  if (v.cursor < 0 || v.cursor >= v.pointCount) v.cursor = 0;
  const float height = EyeHeight(ps);
  float eye[3];
  const ClientEntity* self = CG_GetClientEntity(localClient, ps->clientNum);
  std::memcpy(eye, self ? self->lerpOrigin : ps->origin, sizeof(eye));
  eye[2] += height;
  const int first = v.cursor;
  int queued = 0;
  // Ends when the traces are used up or the cursor is back where it began, so no point is queued
  // twice and a list of skipped points still ends. With 10 points, room for 4 traces and the
  // cursor at 8, it takes 8, 9, 0 and 1 and leaves the cursor at 2.
  do {
    CgSpawnVisPoint& p = v.points[v.cursor];
    if (!p.skip) {
      SightTrace& t = s_spawnVis.traces[queued++];
      // The point is raised by the player's own eye height, so the trace runs between two eyes in
      // the same stance.
      const float from[3] = {p.origin[0], p.origin[1], p.origin[2] + height};
      t.target = &p;
      CG_QueueTrace(&t.handle, &t.result, localClient, from, eye, ps->clientNum, CG_SPAWN_VIS_CONTENTS);
    }
    v.cursor = (v.cursor + 1) % v.pointCount;
  } while (queued < CG_SPAWN_VIS_TRACES && v.cursor != first);
}
