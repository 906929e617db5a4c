#include "render/resources/r_zone_state.h"

#include <cstdio>

#include "core/platform/com_error.h"
#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_state_objects.h"
#include "render/resources/r_buffers.h"

// The zone's sets are numbered by its index: the state entries and passes of its materials
// carry that index and find their objects there. Every request is also recorded with its count.
static bool R_BeginZoneStateSet(const char* what, uint32_t count, uint16_t* set) {
  R_NoteCreation(what, count);
  *set = DB_GetCurrentZoneIndex();
  // Set 0 is the renderer's own: outside a zone's load nothing is made.
  if (Gpu_GetBackend() == GPU_BACKEND_NONE || *set == 0 || *set >= R_MAX_STATE_SETS) return false;
  if (R_HasDeviceMutex()) R_LockDevice();
  return true;
}

static void R_EndZoneStateSet() {
  if (R_HasDeviceMutex()) R_UnlockDevice();
}

void R_CreateZoneStateTable1(void* slots, const void* descriptors, uint32_t count) {
  uint16_t set;
  if (!R_BeginZoneStateSet("zoneStateTable1", count, &set)) return;
  R_CreateDepthStencilStateSet(set, static_cast<GpuState**>(slots), static_cast<const uint32_t(*)[2]>(descriptors),
                               static_cast<int>(count));
  R_EndZoneStateSet();
}

void R_CreateZoneStateTable2(void* slots, const void* descriptors, uint32_t count) {
  uint16_t set;
  if (!R_BeginZoneStateSet("zoneStateTable2", count, &set)) return;
  R_CreateBlendStateSet(set, static_cast<GpuState**>(slots), static_cast<const uint32_t*>(descriptors),
                        static_cast<int>(count));
  R_EndZoneStateSet();
}

void R_CreateZoneStateObjects(uint32_t kind, void* slots, const void* descriptors, uint32_t count) {
  char name[32];
  snprintf(name, sizeof(name), "zoneStateObjects%u", kind);
  // Sizes come from the zone: none may pass what a constant buffer can hold.
  const uint32_t* sizes = static_cast<const uint32_t*>(descriptors);
  for (uint32_t i = 0; i < count; i++) {
    if (sizes[i] > R_MAX_ZONE_CONSTANT_BUFFER_BYTES) {
      Com_Error(ERR_DROP, "Zone constant buffer %u of kind %u is %u bytes, above the limit of %u\n", i, kind, sizes[i],
                R_MAX_ZONE_CONSTANT_BUFFER_BYTES);
    }
  }
  uint16_t set;
  if (kind >= R_CB_KIND_COUNT || !R_BeginZoneStateSet(name, count, &set)) return;
  R_CreateConstantBufferSet(static_cast<int>(kind), set, static_cast<GpuBuffer**>(slots), sizes,
                            static_cast<int>(count));
  R_EndZoneStateSet();
}

void R_ReleaseZoneStateSet(uint16_t zoneIndex) {
  if (zoneIndex == 0 || zoneIndex >= R_MAX_STATE_SETS) return;
  R_ReleaseMaterialStateSet(zoneIndex);
}

void R_ReleaseAllZoneStateSets() {
  for (uint16_t set = 1; set < R_MAX_STATE_SETS; set++) R_ReleaseMaterialStateSet(set);
}
