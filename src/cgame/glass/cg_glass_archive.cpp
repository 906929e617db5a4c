// The glass across a renderer restart: every live shape with its outline words and its physics
// body written to a memory file, and read back into a cleared pool packed from slot 0.

#include <cstring>

#include "cgame/glass/cg_glass_local.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "physics/phys_body.h"

namespace {

constexpr int kGlassWorld = 1;
constexpr char kMarker = 'g';
constexpr char kBadSave[] = "GAME_ERR_SAVEGAME_BAD";

bool HasBody(const GlassMotion& m) { return !Phys_IsNullBody(m.body); }

void WriteU32(MemFile* file, uint32_t v) { MemFile_WriteData(file, sizeof(v), &v); }

uint32_t ReadU32(MemFile* file) {
  uint32_t v = 0;
  MemFile_ReadData(file, sizeof(v), &v);
  return v;
}

// The file comes from this run, but a shape that would index past the pool or its words would
// corrupt the glass: such a file is as bad as a wrong marker.
bool ShapeFits(const GlassSystem* s, const GlassShape& shape, uint32_t vertexUsed) {
  return shape.defIndex < s->defCount && shape.pane < s->paneCount &&
         uint32_t{shape.vertexOffset} + Glass_ShapeWords(&shape) <= vertexUsed;
}

void RebuildFreeList(GlassSystem* s, uint32_t live) {
  for (uint32_t slot = live; slot < s->capacity; slot++) {
    const uint32_t next = slot + 1 < s->capacity ? slot + 1 : GLASS_NO_SLOT;
    std::memcpy(&s->poses[slot].quat[0], &next, sizeof(next));
  }
  s->liveCount = live;
  s->freeHead = live < s->capacity ? live : GLASS_NO_SLOT;
}

// False when the file ended inside the entry: the slot stays free.
bool RestoreEntry(GlassSystem* s, MemFile* file, uint32_t slot, uint32_t vertexUsed) {
  GlassMotion& motion = s->motions[slot];
  MemFile_ReadData(file, sizeof(GlassPose), &s->poses[slot]);
  MemFile_ReadData(file, sizeof(GlassShape), &s->shapes[slot]);
  MemFile_ReadData(file, sizeof(GlassMotion), &motion);
  if (file->failed) return false;
  if (!ShapeFits(s, s->shapes[slot], vertexUsed)) Sys_Error("%s", kBadSave);
  s->slotThickness[slot] = s->defs[s->shapes[slot].defIndex].thickness;
  // Hinges are not kept: a hinged piece comes back as a plain body, keeping its release time.
  motion.hinge = {};
  if (HasBody(motion)) {
    // A body that cannot be made again leaves the piece falling on its own from time 0.
    motion.body = Phys_ReadBodyState(kGlassWorld, file);
    Glass_CreateBodyShape(s, slot);
    Glass_RelinkShape(s, slot);
  } else {
    Glass_LinkShape(s, slot);
  }
  s->liveMask[slot / 32] |= Glass_Bit(slot);
  return true;
}

}  // namespace

void Glass_SaveState(MemFile* file) {
  const char marker = kMarker;
  MemFile_WriteData(file, 1, &marker);
  MemFile_WriteData(file, 1, &marker);
  GlassSystem* s = Glass_GetSystem();
  if (!s || s->paneCount == 0) return;
  Glass_CompactVertices(s);
  WriteU32(file, s->vertexUsed);
  if (s->vertexUsed) MemFile_WriteData(file, sizeof(uint32_t) * s->vertexUsed, s->vertexWords);
  uint16_t slots[GLASS_MAX_SHAPES];
  const uint32_t count = Glass_CollectLive(s, slots);
  WriteU32(file, count);
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t slot = slots[i];
    MemFile_WriteData(file, sizeof(GlassPose), &s->poses[slot]);
    MemFile_WriteData(file, sizeof(GlassShape), &s->shapes[slot]);
    MemFile_WriteData(file, sizeof(GlassMotion), &s->motions[slot]);
    if (HasBody(s->motions[slot])) Phys_WriteBodyState(kGlassWorld, s->motions[slot].body, file);
  }
}

void Glass_RestoreState(MemFile* file) {
  char markers[2] = {};
  MemFile_ReadData(file, 1, &markers[0]);
  MemFile_ReadData(file, 1, &markers[1]);
  if (file->failed || markers[0] != kMarker || markers[1] != kMarker) Sys_Error("%s", kBadSave);
  GlassSystem* s = Glass_GetSystem();
  if (!s || s->paneCount == 0) return;
  Glass_ClearShapes();
  const uint32_t vertexUsed = ReadU32(file);
  if (file->failed) return;
  if (vertexUsed > s->vertexCapacity) Sys_Error("%s", kBadSave);
  if (vertexUsed) MemFile_ReadData(file, sizeof(uint32_t) * vertexUsed, s->vertexWords);
  const uint32_t live = ReadU32(file);
  if (file->failed) return;
  if (live > s->capacity) Sys_Error("%s", kBadSave);
  s->vertexUsed = vertexUsed;
  std::memset(s->liveMask, 0, sizeof(uint32_t) * s->maskWords);
  // A cut file keeps the entries read whole; the memory file has reported the cut.
  uint32_t restored = 0;
  while (restored < live && RestoreEntry(s, file, restored, vertexUsed)) restored++;
  RebuildFreeList(s, restored);
}

void Glass_ArchiveState(MemFile* file) {
  if (MemFile_IsWriting(file))
    Glass_SaveState(file);
  else
    Glass_RestoreState(file);
}
