#include "render/resources/r_zone_state.h"

#include <cstdio>
#include <mutex>

#include "core/platform/com_error.h"
#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_state_objects.h"
#include "render/resources/r_buffers.h"

// What each zone handed over, kept while the zone is loaded: a device made again (a full
// restart) makes the objects of the zones that stayed from the same descriptors.
namespace {
enum { ZONE_TABLE_DEPTH_STENCIL, ZONE_TABLE_BLEND, ZONE_TABLE_BUFFERS, ZONE_TABLE_COUNT = ZONE_TABLE_BUFFERS + R_CB_KIND_COUNT };
struct ZoneStateTable {
  void* slots;
  const void* descriptors;
  uint32_t count;
};
struct ZoneStateTables {
  std::mutex lock;  // the database thread hands over and unloads while the main thread remakes
  ZoneStateTable sets[R_MAX_STATE_SETS][ZONE_TABLE_COUNT];
};
ZoneStateTables s_zoneTables;
}  // namespace

// The device's lock is taken before the tables' (the device's release holds it when it releases
// every set).
struct ZoneTablesHold {
  bool device = R_HasDeviceMutex();
  ZoneTablesHold() {
    if (device) R_LockDevice();
    s_zoneTables.lock.lock();
  }
  ~ZoneTablesHold() {
    s_zoneTables.lock.unlock();
    if (device) R_UnlockDevice();
  }
};

static void R_MakeZoneStateTable(uint16_t set, int table, const ZoneStateTable& t) {
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return;
  const int count = static_cast<int>(t.count);
  if (table == ZONE_TABLE_DEPTH_STENCIL) {
    R_CreateDepthStencilStateSet(set, static_cast<GpuState**>(t.slots), static_cast<const uint32_t(*)[2]>(t.descriptors),
                                 count);
  } else if (table == ZONE_TABLE_BLEND) {
    R_CreateBlendStateSet(set, static_cast<GpuState**>(t.slots), static_cast<const uint32_t*>(t.descriptors), count);
  } else {
    R_CreateConstantBufferSet(table - ZONE_TABLE_BUFFERS, set, static_cast<GpuBuffer**>(t.slots),
                              static_cast<const uint32_t*>(t.descriptors), count);
  }
}

// The zone's sets are numbered by its index: the state entries and passes of its materials
// carry that index and find their objects there. Every request is also recorded with its count.
// Set 0 is the renderer's own: outside a zone's load nothing is made.
static void R_HandOverZoneStateTable(const char* what, int table, void* slots, const void* descriptors,
                                     uint32_t count) {
  R_NoteCreation(what, count);
  const uint16_t set = DB_GetCurrentZoneIndex();
  if (set == 0 || set >= R_MAX_STATE_SETS) return;
  ZoneTablesHold hold;
  ZoneStateTable& kept = s_zoneTables.sets[set][table];
  kept = {slots, descriptors, count};
  R_MakeZoneStateTable(set, table, kept);
}

void R_CreateZoneStateTable1(void* slots, const void* descriptors, uint32_t count) {
  R_HandOverZoneStateTable("zoneStateTable1", ZONE_TABLE_DEPTH_STENCIL, slots, descriptors, count);
}

void R_CreateZoneStateTable2(void* slots, const void* descriptors, uint32_t count) {
  R_HandOverZoneStateTable("zoneStateTable2", ZONE_TABLE_BLEND, slots, descriptors, count);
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
  if (kind >= R_CB_KIND_COUNT) return;
  R_HandOverZoneStateTable(name, ZONE_TABLE_BUFFERS + static_cast<int>(kind), slots, descriptors, count);
}

void R_ReleaseZoneStateSet(uint16_t zoneIndex) {
  if (zoneIndex == 0 || zoneIndex >= R_MAX_STATE_SETS) return;
  std::lock_guard<std::mutex> hold(s_zoneTables.lock);
  for (ZoneStateTable& table : s_zoneTables.sets[zoneIndex]) table = {};
  R_ReleaseMaterialStateSet(zoneIndex);
}

void R_ReleaseAllZoneStateSets() {
  std::lock_guard<std::mutex> hold(s_zoneTables.lock);
  for (uint16_t set = 1; set < R_MAX_STATE_SETS; set++) R_ReleaseMaterialStateSet(set);
}

void R_RecreateZoneStateSets() {
  ZoneTablesHold hold;
  for (uint16_t set = 1; set < R_MAX_STATE_SETS; set++) {
    for (int table = 0; table < ZONE_TABLE_COUNT; table++) {
      const ZoneStateTable& kept = s_zoneTables.sets[set][table];
      if (kept.slots) R_MakeZoneStateTable(set, table, kept);
    }
  }
}
