/*
 * Creates GPU buffers and views for loading assets and keeps a list that ties each object to a
 * zone, so that the zone's unload can release it. A creation call logs the request, makes the
 * object, writes its pointer into the asset's field and enters it in the list under the loading
 * zone or the thread's override. An object leaves the list by its zone's unload, by a release or
 * replacement through its field, or by being forgotten. One mutex guards that list and another the
 * creation log's writes.
 */
#include "render/resources/r_buffers.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_zonelist.h"
#include "database/load/db_records.h"
#include "render/backend/r_dynamic_buffers.h"

// The names the objects were made under, in order: the device keeps none.
static struct {
  std::mutex lock;
  RCreationRecord records[R_CREATION_LOG_CAPACITY];
  int count;
} s_rCreations;

void R_NoteCreation(const char* name, uint64_t bytes) {
  std::lock_guard<std::mutex> hold(s_rCreations.lock);
  // A full log drops further requests and keeps the first R_CREATION_LOG_CAPACITY.
  if (s_rCreations.count == R_CREATION_LOG_CAPACITY) return;
  RCreationRecord* record = &s_rCreations.records[s_rCreations.count++];
  // Names longer than 95 characters are cut. The name goes in as an argument, so a percent sign in
  // it is not read as a format.
  snprintf(record->name, sizeof(record->name), "%s", name);
  record->bytes = bytes;
}

int R_GetCreationLog(const RCreationRecord** records) {
  *records = s_rCreations.records;
  return s_rCreations.count;
}

void R_ClearCreationLog() {
  std::lock_guard<std::mutex> hold(s_rCreations.lock);
  s_rCreations.count = 0;
}

// The objects of loaded zones. Zones load on the database thread and unload on the main thread.
namespace {
enum ZoneGpuObjectKind : uint8_t { ZONE_GPU_VIEW, ZONE_GPU_BUFFER, ZONE_GPU_SHADER, ZONE_GPU_INPUT_LAYOUT, ZONE_GPU_TEXTURE };
struct ZoneGpuObject {
  void* object;
  uint16_t zone;
  ZoneGpuObjectKind kind;
};
// Entries 0 .. count - 1 are live and in no lasting order, since a removal may move the last entry
// into the gap.
struct ZoneGpuObjects {
  std::mutex lock;
  ZoneGpuObject objects[R_MAX_ZONE_GPU_OBJECTS];
  int count;
};
ZoneGpuObjects s_zoneObjects;
}  // namespace

// The pointer carries no type, so the kind alone picks the release call; it must match what the
// object was made as. The zone is not read here.
static void R_ReleaseZoneObject(const ZoneGpuObject& o) {
  if (o.kind == ZONE_GPU_VIEW) {
    Gpu_ReleaseView(static_cast<GpuView*>(o.object));
  } else if (o.kind == ZONE_GPU_BUFFER) {
    R_ReleaseBuffer(static_cast<GpuBuffer*>(o.object));
  } else if (o.kind == ZONE_GPU_SHADER) {
    Gpu_ReleaseShader(static_cast<GpuShader*>(o.object));
  } else if (o.kind == ZONE_GPU_TEXTURE) {
    Gpu_ReleaseTexture(static_cast<GpuTexture*>(o.object));
  } else {
    Gpu_ReleaseInputLayout(static_cast<GpuInputLayout*>(o.object));
  }
}

// The zone of a restore's asset, or -1: the zone being loaded.
static thread_local int t_keepZone = -1;

// The previous value is saved and put back, so scopes can nest on a thread; other threads' loads
// are not affected.
RKeepZoneScope::RKeepZoneScope(uint16_t zone) : saved(t_keepZone) { t_keepZone = zone; }
RKeepZoneScope::~RKeepZoneScope() { t_keepZone = saved; }

// Walks the name's hash chain, and under each entry its chain of overrides. Copies of one asset
// share a name, so the header pointer decides which copy is meant.
uint16_t R_GetAssetZoneIndex(uint32_t type, const void* header) {
  XAsset asset = {type, const_cast<void*>(header)};
  const char* name = DB_GetXAssetName(&asset);
  if (!name) return 0;
  for (uint32_t i = DB_GetBucketHead(DB_HashXAssetName(type, name)); i != 0;) {
    const XAssetEntry* entry = DB_GetXAssetEntry(i);
    for (const XAssetEntry* e = entry; e; e = e->nextOverride ? DB_GetXAssetEntry(e->nextOverride) : nullptr) {
      if (e->asset.type == type && e->asset.header == header) return e->zoneIndex;
    }
    // The hash chain continues from the outer entry, not from the last override visited; index 0
    // ends both chains.
    i = entry->nextHash;
  }
  return 0;
}

static void R_KeepZoneObject(void* object, ZoneGpuObjectKind kind) {
  // Creation calls pass on their null results, which take no slot in the list.
  if (!object) return;
  // The override is tested with >= 0 because zone 0 is a valid index and -1 means none.
  const uint16_t zone = t_keepZone >= 0 ? static_cast<uint16_t>(t_keepZone) : DB_GetCurrentZoneIndex();
  const ZoneGpuObject kept = {object, zone, kind};
  {
    std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
    if (s_zoneObjects.count < R_MAX_ZONE_GPU_OBJECTS) {
      s_zoneObjects.objects[s_zoneObjects.count++] = kept;
      return;
    }
  }
  // An object without a slot would be missed by its zone's unload, so it is released at once. The
  // block above has ended, so the lock is no longer held for the release or the error.
  R_ReleaseZoneObject(kept);
  Com_Error(ERR_DROP, "More than %i GPU objects in the loaded zones\n", R_MAX_ZONE_GPU_OBJECTS);
}

void R_KeepZoneShader(GpuShader* shader) { R_KeepZoneObject(shader, ZONE_GPU_SHADER); }
void R_KeepZoneBuffer(GpuBuffer* buffer) { R_KeepZoneObject(buffer, ZONE_GPU_BUFFER); }
void R_KeepZoneInputLayout(GpuInputLayout* layout) { R_KeepZoneObject(layout, ZONE_GPU_INPUT_LAYOUT); }
void R_KeepZoneTexture(GpuTexture* texture) { R_KeepZoneObject(texture, ZONE_GPU_TEXTURE); }

// Takes the texture off the list without releasing it; on true, the release is left to the caller.
bool R_ForgetZoneTexture(const GpuTexture* texture) {
  if (!texture) return false;
  std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
  for (int i = 0; i < s_zoneObjects.count; i++) {
    if (s_zoneObjects.objects[i].object != texture) continue;
    // The last entry fills the gap: removing index 0 of three moves entry 2 there and leaves a
    // count of 2.
    s_zoneObjects.objects[i] = s_zoneObjects.objects[--s_zoneObjects.count];
    return true;
  }
  return false;
}

static void R_ReleaseZoneObjects(bool all, uint16_t zoneIndex) {
  // Held through the releases too. The mutex is not recursive, so nothing called from here may
  // enter the list's other functions.
  std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
  // Views before the buffers they look at.
  for (int pass = 0; pass < 2; pass++) {
    int kept = 0;
    for (int i = 0; i < s_zoneObjects.count; i++) {
      const ZoneGpuObject& o = s_zoneObjects.objects[i];
      // An entry stays when it belongs to another zone or to the other pass. Unloading zone 3 from
      // [buffer 3, view 3, buffer 5] leaves [buffer 3, buffer 5] after the first pass and [buffer
      // 5] after the second.
      if ((!all && o.zone != zoneIndex) || (o.kind == ZONE_GPU_VIEW) != (pass == 0)) {
        // Compacts in place; kept never passes i, so no unread entry is overwritten.
        s_zoneObjects.objects[kept++] = o;
      } else {
        R_ReleaseZoneObject(o);
      }
    }
    s_zoneObjects.count = kept;
  }
}

void R_ReleaseZoneBuffers(uint16_t zoneIndex) { R_ReleaseZoneObjects(false, zoneIndex); }
void R_ReleaseAllZoneBuffers() { R_ReleaseZoneObjects(true, 0); }

int R_GetZoneGpuObjectCount() {
  std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
  return s_zoneObjects.count;
}

// ownedOnly: an object no zone keeps is another asset's (a default copies its source's fields):
// the field is cleared, the object left to its owner.
static void R_ReleaseHeldObject(void* field, ZoneGpuObjectKind kind, bool ownedOnly = false) {
  void* object = nullptr;
  // Copied by bytes because the field may lie on a 4-byte boundary, where a direct pointer read
  // would be misaligned.
  memcpy(&object, field, 8);
  if (!object) return;
  bool kept = false;
  {
    std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
    for (int i = 0; i < s_zoneObjects.count; i++) {
      if (s_zoneObjects.objects[i].object != object) continue;
      s_zoneObjects.objects[i] = s_zoneObjects.objects[--s_zoneObjects.count];
      kept = true;
      break;
    }
  }
  // The entry is already off the list, so the zone's unload will not meet this object again.
  // Without ownedOnly the object is released even when no zone kept it.
  if (kept || !ownedOnly) R_ReleaseZoneObject({object, 0, kind});
  // A cleared field makes a second release through it do nothing.
  memset(field, 0, 8);
}

void R_ReleaseBufferObject(void* field) { R_ReleaseHeldObject(field, ZONE_GPU_BUFFER); }
void R_ReleaseZoneBufferField(void* field) { R_ReleaseHeldObject(field, ZONE_GPU_BUFFER, true); }

// The new buffer takes over the old one's list entry, and with it the zone. It must not be the
// buffer the field already holds, since the old one is released in any case.
void R_ReplaceZoneBuffer(void* field, GpuBuffer* buffer) {
  void* old = nullptr;
  memcpy(&old, field, 8);
  bool replaced = false;
  if (old) {
    std::lock_guard<std::mutex> hold(s_zoneObjects.lock);
    for (int i = 0; i < s_zoneObjects.count && !replaced; i++) {
      if (s_zoneObjects.objects[i].object != old) continue;
      if (buffer) {
        s_zoneObjects.objects[i].object = buffer;
      } else {
        // Without a new buffer the entry is removed instead, so no null stays in the list.
        s_zoneObjects.objects[i] = s_zoneObjects.objects[--s_zoneObjects.count];
      }
      replaced = true;
    }
  }
  if (old) R_ReleaseZoneObject({old, 0, ZONE_GPU_BUFFER});
  memcpy(field, &buffer, 8);
  // Reached with no old buffer, or with one the list did not hold; a null buffer is ignored there.
  if (!replaced) R_KeepZoneObject(buffer, ZONE_GPU_BUFFER);
}
void R_ReleaseShaderViewObject(void* field) { R_ReleaseHeldObject(field, ZONE_GPU_VIEW); }
void R_ReleaseShaderField(void* field) { R_ReleaseHeldObject(field, ZONE_GPU_SHADER, true); }
void R_ReleaseInputLayoutField(void* field) { R_ReleaseHeldObject(field, ZONE_GPU_INPUT_LAYOUT, true); }

static void R_StoreField(void* field, GpuBuffer* buffer) {
  memcpy(field, &buffer, 8);
  R_KeepZoneObject(buffer, ZONE_GPU_BUFFER);
}
static void R_StoreField(void* field, GpuView* view) {
  memcpy(field, &view, 8);
  R_KeepZoneObject(view, ZONE_GPU_VIEW);
}

void R_StoreZoneBufferField(void* field, GpuBuffer* buffer) { R_StoreField(field, buffer); }
void R_StoreZoneViewField(void* field, GpuView* view) { R_StoreField(field, view); }

// The format must hold exactly one %s, which takes the loading asset's name.
static void R_NoteAssetCreation(const char* format, uint64_t bytes) {
  char name[96];
  snprintf(name, sizeof(name), format, DB_GetLoadingXAssetName());
  R_NoteCreation(name, bytes);
}

void R_CreateVertexBuffer(void* field, const void* data, uint32_t byteSize) {
  // Logged before the creation, so a request that yields null is recorded as well.
  R_NoteAssetCreation("%s vertex buffer", byteSize);
  R_StoreField(field, R_CreateStaticVertexBuffer(data, byteSize));
}

void R_CreateIndexBuffer(void* field, const void* indices, uint32_t indexCount) {
  // Two bytes an index, so 300 indices are logged as 600 bytes; the count is widened first so that
  // the product cannot wrap at 32 bits.
  R_NoteAssetCreation("%s index buffer", uint64_t{indexCount} * 2);
  R_StoreField(field, R_CreateStaticIndexBuffer(static_cast<const uint16_t*>(indices), indexCount));
}

void R_CreateDataBuffer(void* field, const void* data, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  R_StoreField(field, R_CreateRawBufferFromData(data, byteSize, name));
}

static GpuBuffer* R_LoadBuffer(const void* field) {
  GpuBuffer* buffer;
  memcpy(&buffer, field, sizeof(buffer));
  return buffer;
}

// Raw views count 32-bit words.
void R_CreateDataBufferView(void* field, const void* buffer, const void* data, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  GpuBuffer* b = static_cast<GpuBuffer*>(const_cast<void*>(buffer));
  // The data is only tested for null, never read: it tells whether the buffer had contents. A size
  // of 64 bytes gives a view of 16 words.
  R_StoreField(field, data ? R_CreateRawShaderView(b, byteSize / 4, name) : static_cast<GpuView*>(nullptr));
}

void R_CreateBufferView(void* field, const void* buffer, uint32_t byteSize, const char* name) {
  R_NoteCreation(name, byteSize);
  R_StoreField(field, R_CreateRawShaderView(static_cast<GpuBuffer*>(const_cast<void*>(buffer)), byteSize / 4, name));
}

void R_CreateStructuredBufferField(void* field, const void* data, uint32_t count, const char* name) {
  // Ten elements are logged as 320 bytes.
  R_NoteCreation(name, uint64_t{count} * 32);
  R_StoreField(field, R_CreateStructuredBuffer32(data, count, name));
}

void R_CreateStructuredBufferView(void* field, const void* bufferField, const char* name) {
  R_NoteCreation(name, 0);
  // Takes the address of the field, not the buffer, so the buffer must have been stored there
  // first.
  R_StoreField(field, R_CreateStructuredView32(R_LoadBuffer(bufferField), 0));
}

