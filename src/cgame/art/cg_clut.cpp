/*
 * Keeps two colour tables for each local client, the base in slot 0 and the override in slot 1,
 * with null meaning no colour change. A name is resolved to a table and stored in its slot; if
 * that changes what the active slot shows, the blend's fraction and times restart. The map's table
 * is shared by all clients, so it has to be loaded before an empty name or a map reset can select
 * it.
 */
#include "cgame/art/cg_clut.h"

#include <cstdio>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"

namespace {

struct CgClutGlobals {
  CgColorTableState state[CG_MAX_LOCAL_CLIENTS];
  // The output and source working tables of each client.
  Clut working[CG_MAX_LOCAL_CLIENTS][2];
  uint8_t texels[CG_MAX_LOCAL_CLIENTS][2][R_CLUT_BYTES];
  const Clut* mapClut;
};
CgClutGlobals s_clut;

// A loaded table of that name, or none: no default table stands in for a missing one.
const Clut* FindClut(const char* name) { return DB_XAssetExists(ASSET_TYPE_CLUT, name) ? R_FindClut(name) : nullptr; }

// Compares contents as well as pointers, so an asset under another name that holds the identity
// values counts too. Both tables must be well formed before R_CLUT_BYTES are read from them.
bool IsIdentity(const Clut* c) {
  const Clut* identity = R_GetIdentityClut();
  if (!c || !identity) return false;
  if (c == identity) return true;
  return R_IsClutWellFormed(c) && R_IsClutWellFormed(identity) && !memcmp(c->table, identity->table, R_CLUT_BYTES);
}

const Clut* Resolve(const char* name) {
  const Clut* c = nullptr;
  if (!name || !name[0]) {
    c = s_clut.mapClut;
  } else if (strcmp(name, "disabled") != 0) {
    c = FindClut(name);
  }
  // Identity becomes null so that Select sees "no table" and "identity table" as equal and starts
  // no blend between them.
  return IsIdentity(c) ? nullptr : c;
}

int32_t Now(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  return cgs ? cgs->time : 0;
}

// 1-4 of every selection.
void Select(int localClientNum, int slot, const Clut* table, int activeSlot, int blendMs, bool atOnce) {
  CgColorTableState* s = CG_GetClutState(localClientNum);
  if (!s) return;
  const void* old = s->images[s->activeSlot];
  s->images[slot] = table;
  s->activeSlot = activeSlot;
  // A new base under an active override is stored but leaves the shown image alone, so no blend
  // starts.
  if (s->images[s->activeSlot] == old) return;
  const int32_t now = Now(localClientNum);
  s->fraction = 0.0f;
  s->startTime = s->currentTime = now;
  // At time 5000 with blendMs 300 the blend ends at 5300; with atOnce it ends at 5000, its start.
  s->endTime = atOnce ? now : now + blendMs;
}

}  // namespace

CgColorTableState* CG_GetClutState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_clut.state[localClientNum] : nullptr;
}

void CG_InitClutState(int localClientNum) {
  CgColorTableState* s = CG_GetClutState(localClientNum);
  if (!s) return;
  *s = CgColorTableState{};
  for (int i = 0; i < 2; i++) {
    Clut& c = s_clut.working[localClientNum][i];
    c = Clut{};
    c.dimensions[0] = c.dimensions[1] = c.dimensions[2] = R_CLUT_SIZE3D;
    // The table needs its size and static texel storage before the identity copy writes through
    // it.
    c.table = s_clut.texels[localClientNum][i];
    R_CopyIdentityClut(&c);
    s->records[i] = &c;
  }
  if (CgViewState* V = CG_GetViewState(localClientNum)) V->colorTable = s;
}

void CG_LoadMapClut(const char* mapName) {
  char name[256];
  snprintf(name, sizeof(name), "clut_%s", mapName);
  s_clut.mapClut = FindClut(name);
}

const Clut* CG_GetMapClut() { return s_clut.mapClut; }

void CG_SetVisionClut(int localClientNum, const char* name, int blendMs) {
  const CgColorTableState* s = CG_GetClutState(localClientNum);
  if (s) Select(localClientNum, 0, Resolve(name), s->activeSlot, blendMs, false);
}

void CG_SetClutOverride(int localClientNum, const char* name, int blendMs) {
  Select(localClientNum, 1, Resolve(name), 1, blendMs, false);
}

void CG_ClearClutOverride(int localClientNum, int blendMs) {
  const CgColorTableState* s = CG_GetClutState(localClientNum);
  if (!s) return;
  const Clut* base = static_cast<const Clut*>(s->images[0]);
  // The base is stored again unchanged; the real change is the active slot going back to 0.
  Select(localClientNum, 0, IsIdentity(base) ? nullptr : base, 0, blendMs, false);
}

void CG_ResetMapClut(int localClientNum) {
  const CgColorTableState* s = CG_GetClutState(localClientNum);
  if (s) Select(localClientNum, 0, IsIdentity(s_clut.mapClut) ? nullptr : s_clut.mapClut, s->activeSlot, 0, true);
}

void CG_SetColorTable(int localClient, char mode, int ms, const char* name) {
  if (mode == 'a') CG_SetVisionClut(localClient, name, ms);
  if (mode == 'b') CG_SetClutOverride(localClient, name, ms);
  if (mode == 'c') CG_ClearClutOverride(localClient, ms);
}
