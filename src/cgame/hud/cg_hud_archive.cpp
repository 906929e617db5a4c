// The HUD's state across a renderer restart, one list walked the same way to write and to read:
// what the HUD and the views it tints had on screen comes back as it was.

#include <cstdint>

#include "cgame/art/cg_vision.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_shellshock.h"
#include "core/memory/mem_file.h"

namespace {

// One record per local client. CG_GetHudRecord hands out pointers into this array, so callers
// change it in place.
CgHudRecord s_hudRecords[CG_MAX_LOCAL_CLIENTS];

// Moves the raw bytes of value in whichever direction the file is open. No tag or size goes with
// them, so T must be plain data, and the calls must come in the same order with the same types on
// both sides.
template <typename T>
void Pass(MemFile* file, T* value) {
  MemFile_Transfer(file, sizeof(T), value);
}

void ArchiveSetTimes(MemFile* file) {
  // The current times are fetched even when reading; the transfer then overwrites them before they
  // are restored.
  int32_t times[5];
  CG_SaveHudSetTimes(times);
  for (int32_t& t : times) Pass(file, &t);
  if (!MemFile_IsWriting(file)) CG_RestoreHudSetTimes(times);
}

void ArchivePainVision(int localClient, MemFile* file) {
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  // Skipping writes nothing, so the reading side has to skip under the same condition or every
  // later field shifts.
  if (!fb) return;
  Pass(file, &fb->painVisionActive);
  Pass(file, &fb->painLevel);
  Pass(file, &fb->painZoneApplied);
}

void ArchiveVisionSlots(int localClient, MemFile* file) {
  VisionState* vision = CG_GetVisionState(localClient);
  if (!vision) return;
  for (VisionSlot& slot : vision->slots) Pass(file, &slot.start);
  for (VisionSlot& slot : vision->slots) Pass(file, &slot.target);
  for (VisionSlot& slot : vision->slots) Pass(file, &slot.current);
  for (VisionSlot& slot : vision->slots) {
    Pass(file, &slot.startTime);
    Pass(file, &slot.duration);
    Pass(file, &slot.state);
  }
}

void ArchiveMissileCamera(int localClient, MemFile* file) {
  VisionState* vision = CG_GetVisionState(localClient);
  if (vision) Pass(file, &vision->missileCamera);
}

}  // namespace

// Null for a client number out of range, which CG_ArchiveHudState takes as nothing to transfer.
CgHudRecord* CG_GetHudRecord(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_hudRecords[localClient] : nullptr;
}

void CG_ArchiveHudState(int localClient, MemFile* file) {
  CG_ArchiveShellShockSoundMark(localClient, file);
  ArchiveSetTimes(file);
  ArchivePainVision(localClient, file);
  CG_ArchiveObjectiveState(localClient, file);
  ArchiveVisionSlots(localClient, file);
  ArchiveMissileCamera(localClient, file);
  if (CgHudRecord* record = CG_GetHudRecord(localClient)) CG_SerializeHudRecord(file, record);
}
