#include "render/resources/r_zone_state.h"

#include <cstdio>

#include "render/resources/r_buffers.h"

// Not built yet: no device, so the slots stay null; each request is recorded with its count.
void R_CreateZoneStateTable1(void*, const void*, uint32_t count) { R_NoteCreation("zoneStateTable1", count); }

void R_CreateZoneStateTable2(void*, const void*, uint32_t count) { R_NoteCreation("zoneStateTable2", count); }

void R_CreateZoneStateObjects(uint32_t kind, void*, const void*, uint32_t count) {
  char name[32];
  snprintf(name, sizeof(name), "zoneStateObjects%u", kind);
  R_NoteCreation(name, count);
}
