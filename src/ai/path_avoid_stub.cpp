// Stand-in for the path search's avoidance areas: the table is kept so that what scripts
// register is there to read; no path avoids anything yet.
#include "ai/path_avoid.h"

#include "script/scr_stringlist.h"

namespace {
AvoidArea s_areas[AVOID_AREA_SLOTS];

// A named area holds its name, so that the id stays that name's while the area lives.
void FreeSlot(AvoidArea* a) {
  if (a->name) SL_RemoveRefToString(a->name);
  *a = {};
}
}  // namespace

int AvoidArea_Add(const AvoidArea* area) {
  if (area->name) AvoidArea_Delete(area->name);
  for (int i = 0; i < AVOID_AREA_SLOTS; i++) {
    if (!s_areas[i].kind) {
      s_areas[i] = *area;
      if (area->name) SL_AddRefToString(area->name);
      return i;
    }
  }
  return -1;
}

void AvoidArea_Delete(uint32_t name) {
  for (AvoidArea& a : s_areas) {
    if (a.kind && a.name == name) FreeSlot(&a);
  }
}

void AvoidArea_RecheckPaths() {}

const AvoidArea* AvoidArea_Get(int slot) {
  return slot >= 0 && slot < AVOID_AREA_SLOTS && s_areas[slot].kind ? &s_areas[slot] : nullptr;
}

void AvoidArea_Clear() {
  for (AvoidArea& a : s_areas) {
    if (a.kind) FreeSlot(&a);
  }
}

bool BadPlace_SegmentCrossesArc(const float*, const float*, uint32_t) { return false; }
