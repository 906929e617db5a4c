/*
 * Each frame, finds which art volumes hold the view's point and turns them into fog, light set,
 * colour table, sound zone and water. CG_UpdateArtVolumes classifies the point once and hands the
 * result to one step per effect, then refreshes the fog slots last. Server-driven calls such as
 * CG_ForceFogByName and CG_SetSoundZone mostly write requests into the client's CgArtFrameState,
 * and the next frame's update acts on them ahead of the volumes. Fog fades live in the slots kept
 * here, while sound fades live in the frame state. Volume numbers index the map's volumes, their
 * shapes and the bindings alike.
 */
#include "cgame/art/cg_art_volumes.h"
#include "cgame/cg_server_services.h"
#include "cgame/view/cg_view_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_clut.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/view/cg_view.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "render/frontend/r_sun_file.h"
#include "render/resources/r_code_constant_blocks.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"
#include "sound/snd_init.h"
#include "sound/snd_reverb_levels.h"

namespace {

constexpr int kFogSlotCount = 6;
// Widens boxes and slabs by one unit on every side, so a point just outside a face still counts as
// inside.
constexpr float kVolumeTolerance = 1.0f;
// How far from the view the sun stands for its flare.
constexpr float kSunDistance = 8192.0f;

struct CgArtVolumeGlobals {
  CgFogSlots fogSlots[CG_MAX_LOCAL_CLIENTS];
};
CgArtVolumeGlobals s_artVolumes;

int32_t Now(int localClientNum) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  return cgs ? cgs->time : 0;
}

int32_t FrameMsec(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  return cg ? cg->frameTime : 0;
}

// Rounds to the nearest millisecond: 1.2346 seconds gives floor(1235.1), which is 1235.
int32_t Milliseconds(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }

// A map with more volumes than the bindings can hold counts as having none, so an index below this
// count is always within the binding arrays.
uint32_t VolumeCount() {
  uint32_t count = 0;
  CM_GetArtVolumes(&count);
  return count <= CG_MAX_BOUND_ART_VOLUMES ? count : 0;
}

// CG_VISION_SET_FOG_NONE is 128, the table's capacity, so it fails the count test and comes back
// as null like any other unloaded index.
const VisionSetFog* Fog(uint16_t index) {
  const CgVisionSetFogTable* t = CG_GetVisionSetFogTable();
  return index < t->count ? &t->fogs[index] : nullptr;
}

bool FogsLoaded() { return CG_GetVisionSetFogTable()->count > 0; }

uint16_t VolumeFog(uint32_t volume) {
  const CgArtBindings* b = CG_GetArtBindings();
  // The limit itself is allowed because a forced fog is bound at the index just past the map's
  // last volume, which is CG_MAX_BOUND_ART_VOLUMES when the map is full. VolumeZone stops one
  // earlier, as no sound zone is bound that way.
  return volume <= CG_MAX_BOUND_ART_VOLUMES ? b->volumeFogIndex[volume] : CG_VISION_SET_FOG_NONE;
}

// Matches the fallback in CG_SetFogSlot: a volume without a loaded fog is still usable if the map
// has one.
bool VolumeOrMapFogExists(uint32_t volume) {
  return (volume != CG_ART_VOLUME_NONE && Fog(VolumeFog(volume))) || Fog(CG_GetArtBindings()->mapFogIndex);
}

uint32_t VolumeZone(uint32_t volume) {
  const CgArtBindings* b = CG_GetArtBindings();
  return volume < CG_MAX_BOUND_ART_VOLUMES ? b->volumeSoundZoneIndex[volume] : CG_ART_VOLUME_NO_ZONE;
}

uint32_t MapZone() { return CG_GetSoundTables()->mapSoundZoneIndex; }

// Two markers mean no zone: the one a volume binding holds and the one the frame state holds. Both
// must be turned away before a zone number reaches the sound calls.
bool IsZone(uint32_t zone) { return zone != CG_ART_VOLUME_NO_ZONE && zone < CG_SOUND_ZONE_NONE; }

bool SoundZonesApply() { return SND_IsInitialised() && !SND_IsReverbLevelActive(2); }

// Projects the point on the segment and clamps to its ends. With a segment from (0,0,0) to
// (100,0,0) and a point at (25,40,0) the result is 2500 / 10000 = 0.25; the sideways offset does
// not count. A segment of no length gives 0, its first end, and avoids a division by zero.
float SegmentFraction(const ArtVolumeShape& s, const float* p) {
  float d[3], v[3];
  for (int i = 0; i < 3; i++) {
    d[i] = s.segmentEnd[i] - s.segmentStart[i];
    v[i] = p[i] - s.segmentStart[i];
  }
  const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (len2 <= 0.0f) return 0.0f;
  const float t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / len2;
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The later volume's first box holds the current one's first box.
bool BoxContains(const ArtVolumeShape& outer, const ArtVolumeShape& inner) {
  if (!outer.boxCount || !inner.boxCount) return false;
  const ArtVolumeBox& o = outer.boxes[0];
  const ArtVolumeBox& i = inner.boxes[0];
  for (int k = 0; k < 3; k++) {
    // On each axis the centres may differ by no more than the spare room. With half extents of 100
    // and 30 the room is 70, so an offset of 60 is contained and one of 80 is not. An inner box
    // larger than the outer makes the room negative and always fails.
    if (std::fabs(o.centre[k] - i.centre[k]) > o.halfExtents[k] - i.halfExtents[k]) return false;
  }
  return true;
}

using VolumesAtPoint = CgArtVolumesAtPoint;

VolumesAtPoint ClassifyVolumes(const float* p) {
  VolumesAtPoint r;
  uint32_t count = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&count);
  const ArtVolumeShape* shapes = CM_GetArtVolumeShapes();
  // Without shapes, or with too many volumes to be bound, the point is treated as outside every
  // volume.
  if (!shapes || count > CG_MAX_BOUND_ART_VOLUMES) count = 0;
  CG_FindArtVolumesAtPoint(volumes, shapes, count, p, &r);
  return r;
}

// 3. The fog of slot 0.
void UpdateFog(int lc, CgArtFrameState* f, const VolumesAtPoint& v, const float* p) {
  uint32_t fog = v.fog;
  // True for the one frame in which a forced fog ends, since the stored value is last frame's and
  // is overwritten on the next line. The comparison has to come before that copy.
  const bool released = f->forcedFogStoredVolume != CG_ART_VOLUME_NONE && f->forcedFogVolume == CG_ART_VOLUME_NONE;
  f->forcedFogStoredVolume = f->forcedFogVolume;
  if (f->forcedFogVolume != CG_ART_VOLUME_NONE) {
    fog = f->forcedFogVolume;
    // Runs every frame while the fog is forced. CG_SetFogSlot restarts the fade only when the
    // fog's name changes, so repeating the call just advances it.
    if (VolumeOrMapFogExists(fog) && FogsLoaded()) CG_SetFogSlot(lc, 0, fog, fog, 0.0f, -1);
    return;
  }
  // Outside all fog volumes nothing below would touch the slot, so the forced fog would stay. This
  // sends it back to the map's fog over the time given with the release. Inside a volume the
  // ordinary path takes over instead.
  if (released && fog == CG_ART_VOLUME_NONE && v.fogTransition == CG_ART_VOLUME_NONE) {
    if (Fog(CG_GetArtBindings()->mapFogIndex) && FogsLoaded()) {
      CG_SetFogSlot(lc, 0, CG_ART_VOLUME_NONE, CG_ART_VOLUME_NONE, 0.0f, f->forcedFogTransitionMs);
    }
    return;
  }
  if (v.fogTransition != CG_ART_VOLUME_NONE) {
    const ArtVolumeShape& s = CM_GetArtVolumeShapes()[v.fogTransition];
    const uint32_t a = s.segmentVolumes[0] == ART_VOLUME_SHAPE_NO_VOLUME ? CG_ART_VOLUME_NONE : s.segmentVolumes[0];
    const uint32_t b = s.segmentVolumes[1] == ART_VOLUME_SHAPE_NO_VOLUME ? CG_ART_VOLUME_NONE : s.segmentVolumes[1];
    // Inside a transition volume the position along the segment sets the mix, not the clock, so
    // standing still holds it.
    if (VolumeOrMapFogExists(a) && FogsLoaded()) CG_SetFogSlot(lc, 0, a, b, SegmentFraction(s, p), -1);
  } else if (fog != CG_ART_VOLUME_NONE) {
    if (VolumeOrMapFogExists(fog) && FogsLoaded()) CG_SetFogSlot(lc, 0, fog, fog, 0.0f, -1);
  }
}

// 4. The light set.
void UpdateLightSet(int lc, uint32_t volume) {
  // Leaving every light-set volume changes nothing: the last set stays until another volume or a
  // call replaces it. The colour table behaves the same way.
  if (volume == CG_ART_VOLUME_NONE) return;
  uint16_t index = CG_GetArtBindings()->volumeLightSetIndex[volume];
  // A volume whose set was not found uses the map's set.
  if (index == CG_LIGHT_SET_NONE) index = CG_GetArtBindings()->mapLightSetIndex;
  if (index == CG_LIGHT_SET_NONE || index >= CG_GetLightSetTable()->count) return;
  const LightSet* set = &CG_GetLightSetTable()->sets[index];
  // Called only on a change, as this step runs every frame.
  if (CG_GetLightSetBlendState()->slots[0] != set) CG_SetLightSet(lc, set);
}

// 5. The colour table.
void UpdateColorTable(int lc, uint32_t volume) {
  if (volume == CG_ART_VOLUME_NONE) return;
  const ArtVolumeShape& s = CM_GetArtVolumeShapes()[volume];
  const char* name = CM_GetMapString(s.colorTableName);
  CG_SetVisionClut(lc, name ? name : "", Milliseconds(s.transitionTime));
}

uint32_t ZoneOrMap(uint32_t volume) {
  if (volume == CG_ART_VOLUME_NONE) return MapZone();
  return VolumeZone(volume);
}

// Share of the timed zone change that has passed. From 1000 to 3000 at time 1500 it is 0.25; a
// change with no length is complete at once, which also keeps the divisor above zero.
float RecordFraction(const CgArtFrameState* f, int32_t now) {
  if (f->zoneEndTime <= f->zoneStartTime) return 1.0f;
  const float t = static_cast<float>(now - f->zoneStartTime) / static_cast<float>(f->zoneEndTime - f->zoneStartTime);
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Forgets the volume-driven crossfade while something else controls the zones. With both ends
// empty and the fraction at 0, the next CG_CrossfadeSoundZone takes its zone at once instead of
// fading from a stale one.
void ResetCrossfade(CgArtFrameState* f) {
  f->crossfadeZoneA = f->crossfadeZoneB = CG_SOUND_ZONE_NONE;
  f->crossfadeFraction = 0.0f;
  f->crossfadeRate = 0.0f;
}

// 6. The sound zones.
void UpdateSoundZones(int lc, CgArtFrameState* f, const VolumesAtPoint& v, const float* p) {
  const int32_t now = Now(lc);
  if (f->zoneTarget != CG_SOUND_ZONE_NONE) {
    if (SoundZonesApply() && IsZone(f->zoneCurrent) && IsZone(f->zoneTarget)) {
      CG_SetSoundZones(lc, static_cast<int>(f->zoneCurrent), static_cast<int>(f->zoneTarget),
                       static_cast<int>(f->zoneCategoryMask));
      if (f->zoneCurrent != f->zoneTarget) CG_BlendSoundZones(lc, f->zoneFraction);
    }
    ResetCrossfade(f);
    return;
  }
  const uint32_t volumesZone = CG_GetSoundZoneAtPoint(lc, v.zoneTransition, p, ZoneOrMap(v.soundZone));
  if (f->zoneCurrent != CG_SOUND_ZONE_NONE) {
    // No zone was set before this one, so the fade starts from what the volumes give at this
    // point. It is stored once, so walking on during the fade does not change its start.
    if (f->zonePrevious == CG_SOUND_ZONE_NONE) f->zonePrevious = volumesZone;
    if (now < f->zoneEndTime) {
      CG_ApplySoundZoneBlend(lc, f->zonePrevious, f->zoneCurrent, RecordFraction(f, now),
                             static_cast<int>(f->zoneCategoryMask));
    } else {
      if (SoundZonesApply() && IsZone(f->zoneCurrent)) {
        CG_SetSoundZones(lc, static_cast<int>(f->zoneCurrent), static_cast<int>(f->zoneCurrent),
                         static_cast<int>(f->zoneCategoryMask));
      }
      f->zonePrevious = f->zoneCurrent;
    }
    ResetCrossfade(f);
    return;
  }
  // A released zone fades to whatever the volumes give now, so the far end may change as the
  // player moves.
  if (now < f->zoneEndTime && f->zonePrevious != CG_SOUND_ZONE_NONE) {
    CG_ApplySoundZoneBlend(lc, f->zonePrevious, volumesZone, RecordFraction(f, now), CG_SOUND_ZONE_ALL);
    ResetCrossfade(f);
    return;
  }
  if (v.zoneTransition != CG_ART_VOLUME_NONE) {
    const ArtVolumeShape& s = CM_GetArtVolumeShapes()[v.zoneTransition];
    const uint32_t a = ZoneOrMap(s.segmentVolumes[0] == ART_VOLUME_SHAPE_NO_VOLUME ? CG_ART_VOLUME_NONE : s.segmentVolumes[0]);
    const uint32_t b = ZoneOrMap(s.segmentVolumes[1] == ART_VOLUME_SHAPE_NO_VOLUME ? CG_ART_VOLUME_NONE : s.segmentVolumes[1]);
    CG_ApplySoundZoneBlend(lc, a, b, SegmentFraction(s, p), CG_SOUND_ZONE_ALL);
    // zoneCurrent is CG_SOUND_ZONE_NONE here, as the earlier case returned otherwise, so this
    // clears the zone left by a finished release.
    f->zonePrevious = f->zoneCurrent;
    ResetCrossfade(f);
    return;
  }
  if (v.soundZone != CG_ART_VOLUME_NONE) {
    CG_CrossfadeSoundZone(lc, VolumeZone(v.soundZone), CM_GetArtVolumeShapes()[v.soundZone].transitionTime,
                          CG_SOUND_ZONE_ALL);
    // Remembered so that walking out into the map's zone can use the same volume's transition
    // time.
    f->lastSoundZoneVolume = v.soundZone;
    return;
  }
  const uint32_t last = f->lastSoundZoneVolume;
  // With no valid last volume the time is 0, and the map's zone is taken without a fade.
  const float seconds = last < VolumeCount() ? CM_GetArtVolumeShapes()[last].transitionTime : 0.0f;
  CG_CrossfadeSoundZone(lc, MapZone(), seconds, CG_SOUND_ZONE_ALL);
}

bool PointIsFinite(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

const SoundZone* FindZoneByName(const char* name, uint32_t* index) {
  const CgSoundTables* t = CG_GetSoundTables();
  for (uint32_t z = 0; z < t->zoneCount; z++) {
    if (!I_stricmp(t->zones[z].name, name)) {
      *index = z;
      return &t->zones[z];
    }
  }
  return nullptr;
}

}  // namespace

// The point is inside if any one box holds it, and within a box it must pass the extents and every
// slab. outPlane receives the slab that first turned the point away, or -1 if the point is inside
// or failed on extents alone.
bool CG_PointInArtVolume(const ArtVolumeShape*, const ArtVolumeShape* shape, const float* p, float tolerance,
                         int* outPlane) {
  if (outPlane) *outPlane = -1;
  for (uint32_t b = 0; b < shape->boxCount; b++) {
    const ArtVolumeBox& box = shape->boxes[b];
    bool inside = true;
    // The comparison is strict: with a half extent of 50 and a tolerance of 1, an offset of 50.9
    // is inside and 51 is not.
    for (int k = 0; k < 3 && inside; k++) inside = std::fabs(p[k] - box.centre[k]) < box.halfExtents[k] + tolerance;
    if (!inside) continue;
    for (uint32_t s = 0; s < box.slabCount; s++) {
      const ArtVolumeSlab& slab = box.slabs[s];
      float d = -slab.distance;
      // Slabs are measured from the shape's origin, whereas box centres are compared with the
      // point directly.
      for (int k = 0; k < 3; k++) d += slab.normal[k] * (p[k] - shape->origin[k]);
      // Written as a negated less-than so that a distance that is not a number counts as outside.
      if (!(std::fabs(d) < slab.halfWidth + tolerance)) {
        if (outPlane && *outPlane < 0) *outPlane = static_cast<int>(s);
        inside = false;
        break;
      }
    }
    if (inside) {
      // Clears a slab noted by an earlier box that failed, since this box holds the point.
      if (outPlane) *outPlane = -1;
      return true;
    }
  }
  return false;
}

void CG_FindArtVolumesAtPoint(const ArtVolume* volumes, const ArtVolumeShape* shapes, uint32_t count, const float* p,
                              CgArtVolumesAtPoint* out) {
  CgArtVolumesAtPoint& r = *out;
  r.fog = r.lightSet = r.colorTable = r.soundZone = CG_ART_VOLUME_NONE;
  r.fogTransition = r.zoneTransition = r.water = CG_ART_VOLUME_NONE;
  for (uint32_t i = 0; i < count; i++) {
    if (!CG_PointInArtVolume(shapes, &shapes[i], p, kVolumeTolerance, nullptr)) continue;
    const uint16_t flags = volumes[i].flags;
    // Fog, light set and colour table keep the first matching volume, so the map's volume order
    // decides overlaps. Transitions and water below overwrite and so keep the last.
    if ((flags & ART_VOLUME_NAMES_FOG) && r.fog == CG_ART_VOLUME_NONE) r.fog = i;
    if ((flags & ART_VOLUME_NAMES_LIGHT_SET) && r.lightSet == CG_ART_VOLUME_NONE) r.lightSet = i;
    if ((flags & ART_VOLUME_COLOR_TABLE) && r.colorTable == CG_ART_VOLUME_NONE) r.colorTable = i;
    if (flags & ART_VOLUME_NAMES_SOUND_ZONE) {
      // A later volume takes over unless its first box encloses that of the one chosen so far. A
      // small room inside a large area therefore wins in either order, and between partly
      // overlapping volumes the later one wins.
      if (r.soundZone == CG_ART_VOLUME_NONE || !BoxContains(shapes[i], shapes[r.soundZone])) r.soundZone = i;
    }
    if (flags & ART_VOLUME_FOG_TRANSITION) r.fogTransition = i;
    if (flags & ART_VOLUME_SOUND_ZONE_TRANSITION) r.zoneTransition = i;
    if (flags & ART_VOLUME_NAMES_WATER) r.water = i;
  }
}

const float* CG_ArtVolumePoint(const CgViewState* V, bool followCameraActive) {
  // On a view discontinuity the follow point is passed over and the player's own position is used.
  if (followCameraActive && V->followPointValid && !V->scene.viewDiscontinuity) return V->followPoint;
  return V->scene.playerPosition;
}

void CG_UpdateArtVolumes(int localClientNum) {
  const CgViewState* V = CG_GetViewState(localClientNum);
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  if (!V || !f) return;
  // 1.
  const float* p = CG_ArtVolumePoint(V, CG_FollowCameraActive(localClientNum));
  // A point that is not finite would lie in no volume, and so would leave the water and fade to
  // the map's sound zone. Returning keeps every effect as it was.
  if (!PointIsFinite(p)) return;
  const VolumesAtPoint v = ClassifyVolumes(p);
  UpdateFog(localClientNum, f, v, p);
  UpdateLightSet(localClientNum, v.lightSet);
  UpdateColorTable(localClientNum, v.colorTable);
  UpdateSoundZones(localClientNum, f, v, p);
  if (v.water != CG_ART_VOLUME_NONE) {
    CG_UpdateWater(localClientNum, v.water, p);
  } else {
    CG_ExitWater(localClientNum);
  }
  // Must follow UpdateFog, which may have changed slot 0 this frame. The other slots are advanced
  // here too.
  CG_UpdateFogSlots(localClientNum, CG_GetFogSlots(localClientNum), Now(localClientNum));
}

// Gives a single zone rather than a mix: that of the nearer segment end, with exactly 0.5 going to
// the second. A volume number out of range gives defaultZone, and an end that names no volume
// gives the map's zone.
uint32_t CG_GetSoundZoneAtPoint(int, uint32_t transitionVolume, const float* point, uint32_t defaultZone) {
  if (transitionVolume >= VolumeCount()) return defaultZone;
  const ArtVolumeShape& s = CM_GetArtVolumeShapes()[transitionVolume];
  const uint16_t end = s.segmentVolumes[SegmentFraction(s, point) < 0.5f ? 0 : 1];
  return ZoneOrMap(end == ART_VOLUME_SHAPE_NO_VOLUME ? CG_ART_VOLUME_NONE : end);
}

SndContext* CG_GetSoundContextAtPoint(const float point[3]) {
  uint32_t count = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&count);
  if (count > CG_MAX_BOUND_ART_VOLUMES) count = 0;
  const ArtVolumeShape* shapes = CM_GetArtVolumeShapes();
  if (!point || !volumes || !shapes) return nullptr;
  const CgSoundTables* t = CG_GetSoundTables();
  // Takes the first volume in map order whose zone has a sound context, not the innermost as the
  // frame update does. A zone without one is passed over, so a later overlapping volume can still
  // supply it. The box test comes last because it costs the most.
  for (uint32_t i = 0; i < count; i++) {
    if (!(volumes[i].flags & ART_VOLUME_NAMES_SOUND_ZONE)) continue;
    const uint32_t zone = VolumeZone(i);
    if (zone >= t->zoneCount || !t->zones[zone].soundContext) continue;
    if (!CG_PointInArtVolume(shapes, &shapes[i], point, kVolumeTolerance, nullptr)) continue;
    return SND_FindSoundContext(SL_ConvertToString(t->zones[zone].soundContext));
  }
  return nullptr;
}

// ---- fog slots ----

CgFogSlots* CG_GetFogSlots(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_artVolumes.fogSlots[localClientNum] : nullptr;
}

uint16_t CG_FindVisionSetFogByName(const char* name) { return CG_FindVisionSetFog(name); }

// Mixes by a given fraction with no clock. The client and slot must already be in range, as they
// index the array directly.
void CG_BlendFogSlot(int localClientNum, int slot, const VisionSetFog* a, const VisionSetFog* b, float fraction,
                     float value) {
  CgFogSlot& s = s_artVolumes.fogSlots[localClientNum].slots[slot];
  CG_BlendVisionSetFog(a, b, &s.current, fraction);
  s.value = value;
}

// Recomputes the slot's timed fade at the present time; it does not set the clock, which
// CG_SetFogSlot does. At 500 ms into a 2000 ms fade the mix is 0.25 from the saved start to the
// target. A duration of 0 gives 1, the target at once. Calling it repeatedly is harmless because
// the start is kept apart from the current result.
void CG_StartFogSlotTransition(int localClientNum, int slot, const VisionSetFog* fog, float value) {
  CgFogSlot& s = s_artVolumes.fogSlots[localClientNum].slots[slot];
  s.target = *fog;
  s.value = value;
  const int32_t elapsed = Now(localClientNum) - s.startTime;
  const float t = s.duration > 0 ? static_cast<float>(elapsed) / static_cast<float>(s.duration) : 1.0f;
  CG_BlendVisionSetFog(&s.from, &s.target, &s.current, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}

void CG_SetFogSlot(int localClientNum, int slot, uint32_t volumeA, uint32_t volumeB, float fraction, int transitionMs) {
  CgFogSlots* slots = CG_GetFogSlots(localClientNum);
  if (!slots || slot < 0 || slot >= kFogSlotCount) return;
  CgFogSlot& s = slots->slots[slot];
  const CgArtBindings* b = CG_GetArtBindings();
  const CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  // 1.
  uint16_t fogA = b->mapFogIndex, fogB = b->mapFogIndex;
  if (volumeA != CG_ART_VOLUME_NONE && volumeB != CG_ART_VOLUME_NONE) {
    fogA = VolumeFog(volumeA);
    fogB = VolumeFog(volumeB);
    if (fogA == CG_VISION_SET_FOG_NONE || fogB == CG_VISION_SET_FOG_NONE) fogA = fogB = b->mapFogIndex;
  }
  const VisionSetFog* a = Fog(fogA);
  const VisionSetFog* bf = Fog(fogB);
  // Leaves the slot untouched when a record is not loaded.
  if (!a || !bf) return;
  // 2.
  s.fraction = fraction;
  s.fogA = fogA;
  s.fogB = fogB;
  const bool same = volumeA == volumeB;
  // Settled case: one volume on both sides and the fog name already in the slot. The clock is left
  // alone and only step 7 runs, which is what lets callers repeat this every frame.
  if (!(same && !strcmp(s.name, a->name))) {
    // 4.
    int32_t T;
    // The map's fog has no transition time of its own, so leaving a volume reuses the time of the
    // last one entered. A forced fog takes the time it was given, and a blend by position takes
    // none.
    if (volumeA == CG_ART_VOLUME_NONE) {
      T = s.lastTransitionMs;
    } else if (!same) {
      T = 0;
    } else if (volumeA == f->forcedFogVolume && volumeA == VolumeCount()) {
      T = f->forcedFogTransitionMs;
    } else {
      T = volumeA < VolumeCount() ? Milliseconds(CM_GetArtVolumeShapes() ? CM_GetArtVolumeShapes()[volumeA].transitionTime : 0.0f) : 0;
    }
    if (volumeA != CG_ART_VOLUME_NONE) s.lastTransitionMs = T;
    // An explicit time overrides the choice for this fade only: lastTransitionMs was stored above
    // without it.
    if (transitionMs >= 0) T = transitionMs;
    if (same) {
      // 5.
      const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
      s.state = s.blending ? 1 : 2;
      // A teleport shows the new fog at once, since a slow fade would carry over the look of the
      // old place.
      s.duration = cgs && cgs->localPlayerTeleported ? 0 : T;
      // Starts from the mix now on show, so a change halfway through a fade does not jump.
      s.from = s.current;
      s.startTime = Now(localClientNum);
      I_strncpy(s.name, a->name, sizeof(s.name));
      s.blending = false;
    } else {
      // 6.
      CG_BlendFogSlot(localClientNum, slot, a, bf, fraction, fraction);
      I_strncpy(s.name, a->name, sizeof(s.name));
      s.blending = true;
    }
  }
  // 7.
  if (same) CG_StartFogSlotTransition(localClientNum, slot, a, fraction);
  float block[R_CODE_CONSTANT_BLOCK_VALUES];
  // The block is read back first because only its first two values belong to the slots; the rest
  // must be written back unchanged.
  R_GetCodeConstantBlock(localClientNum, CG_FOG_SLOT_BLOCK, block);
  block[0] = slots->blockValues[0];
  block[1] = slots->blockValues[1];
  R_SetCodeConstantBlock(localClientNum, CG_FOG_SLOT_BLOCK, block);
}

void CG_UpdateFogSlots(int localClientNum, CgFogSlots* slots, int32_t) {
  if (!slots || Dvar_GetBoolByHash(CG_DVAR_ART_FOG_DISABLE) || !FogsLoaded()) return;
  for (int i = 0; i < kFogSlotCount; i++) {
    CgFogSlot& s = slots->slots[i];
    const VisionSetFog* a = Fog(s.fogA);
    const VisionSetFog* b = Fog(s.fogB);
    if (!a || !b) continue;
    // Equal records mean a fade by time, so it is advanced with the clock. Different ones are
    // mixed again with the fraction saved by the last CG_SetFogSlot.
    if (s.fogA == s.fogB) {
      CG_StartFogSlotTransition(localClientNum, i, a, s.value);
    } else {
      CG_BlendFogSlot(localClientNum, i, a, b, s.fraction, s.value);
    }
  }
  float block[R_CODE_CONSTANT_BLOCK_VALUES];
  R_GetCodeConstantBlock(localClientNum, CG_FOG_SLOT_BLOCK, block);
  block[0] = slots->blockValues[0];
  block[1] = slots->blockValues[1];
  R_SetCodeConstantBlock(localClientNum, CG_FOG_SLOT_BLOCK, block);
}

// The fog an art volume names: what the server's fog command forces by volume index.
const char* CG_GetArtVolumeName(int, int index) {
  uint32_t count = 0;
  const ArtVolume* volumes = CM_GetArtVolumes(&count);
  if (!volumes || index < 0 || static_cast<uint32_t>(index) >= count) return "";
  const char* name = CM_GetMapString(volumes[index].fogName);
  return name ? name : "";
}

// Only records the request; UpdateFog applies it on the next frame. A null or unknown name
// releases the forced fog, and seconds is stored first so that it also times that release.
void CG_ForceFogByName(int localClient, const char* name, float seconds) {
  CgArtFrameState* f = CG_GetArtFrameState(localClient);
  if (!f) return;
  f->forcedFogTransitionMs = Milliseconds(seconds);
  const uint16_t fog = name ? CG_FindVisionSetFogByName(name) : CG_VISION_SET_FOG_NONE;
  if (fog == CG_VISION_SET_FOG_NONE) {
    f->forcedFogVolume = CG_ART_VOLUME_NONE;
    return;
  }
  // The index just past the real volumes stands for a volume that exists only in the bindings.
  // With 12 volumes, numbered 0 to 11, the forced fog is bound at 12. Forcing another fog reuses
  // that index, and the change is noticed by the record's name.
  const uint32_t virtualVolume = VolumeCount();
  CG_GetMutableArtBindings()->volumeFogIndex[virtualVolume] = fog;
  f->forcedFogVolume = virtualVolume;
}

// A negative transitionMs uses the time of the last volume that set the slot.
void CG_RestoreMapFog(int localClientNum, int transitionMs) {
  if (Fog(CG_GetArtBindings()->mapFogIndex) && FogsLoaded()) {
    CG_SetFogSlot(localClientNum, 0, CG_ART_VOLUME_NONE, CG_ART_VOLUME_NONE, 0.0f, transitionMs);
  }
}

// ---- light sets ----

void CG_SetLightSetByName(int localClient, const char* name) {
  if (!name || !name[0]) {
    CG_RestoreMapLightSet(localClient);
    return;
  }
  if (const LightSet* set = CG_FindLightSetByName(name)) CG_SetLightSet(localClient, set);
}

const LightSet* CG_FindLightSetByName(const char* name) {
  const uint16_t index = CG_FindLightSet(name);
  return index < CG_GetLightSetTable()->count ? &CG_GetLightSetTable()->sets[index] : nullptr;
}

void CG_RestoreMapLightSet(int localClientNum) {
  const uint16_t index = CG_GetArtBindings()->mapLightSetIndex;
  if (index == CG_LIGHT_SET_NONE || index >= CG_GetLightSetTable()->count) return;
  CG_SetLightSet(localClientNum, &CG_GetLightSetTable()->sets[index]);
}

// ---- sound zones ----

void CG_BlendSoundZonesByName(int localClientNum, const char* nameA, const char* nameB, float fraction, int mask) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  if (!f || !nameA || !nameB) return;
  // "<current>" stands for the zone already held on that side, or the map's zone if there is none.
  // Both names must resolve before anything is written, so a bad name leaves the state whole.
  const auto resolve = [&](const char* name, uint32_t current, uint32_t* out) {
    if (!I_stricmp(name, "<current>")) {
      *out = current != CG_SOUND_ZONE_NONE ? current : MapZone();
      return *out < CG_SOUND_ZONE_NONE;
    }
    return FindZoneByName(name, out) != nullptr;
  };
  uint32_t a = 0, b = 0;
  if (!resolve(nameA, f->zoneCurrent, &a) || !resolve(nameB, f->zoneTarget, &b)) return;
  const int32_t now = Now(localClientNum);
  f->zoneCurrent = a;
  f->zoneTarget = b;
  // Equal times mean no timed fade: the mix stays at the given fraction until another call changes
  // it.
  f->zoneStartTime = f->zoneEndTime = now;
  f->zoneFraction = fraction;
  f->zoneCategoryMask = static_cast<uint32_t>(mask);
  f->zonePrevious = CG_SOUND_ZONE_NONE;
}

void CG_SetSoundZoneByName(int localClientNum, const char* name, float seconds, int mask) {
  uint32_t zone = 0;
  if (!name || !name[0] || !FindZoneByName(name, &zone)) return;
  CG_SetSoundZone(localClientNum, zone, seconds, mask);
}

void CG_ReleaseSoundZone(int localClientNum, float seconds) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  if (!f || f->zoneCurrent == CG_SOUND_ZONE_NONE) return;
  const int32_t now = Now(localClientNum);
  f->zoneStartTime = now;
  // The server's seconds are outside input: not a number or below 0 is at once, and the
  // release takes an hour at most, so that the end time stays a time.
  constexpr float kMaxReleaseSeconds = 3600.0f;
  const float s = seconds > 0.0f ? std::min(seconds, kMaxReleaseSeconds) : 0.0f;
  // At the cap this adds 3,600,000 ms to the present time.
  f->zoneEndTime = now + Milliseconds(s);
  f->zoneCategoryMask = CG_SOUND_ZONE_ALL;
  f->zoneTarget = CG_SOUND_ZONE_NONE;
  // Must come before zoneCurrent is cleared, as the fade out starts from this zone.
  f->zonePrevious = f->zoneCurrent;
  f->zoneCurrent = CG_SOUND_ZONE_NONE;
}

void CG_SetSoundZone(int localClientNum, uint32_t zone, float seconds, int mask) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  if (!f) return;
  const int32_t now = Now(localClientNum);
  f->zoneStartTime = now;
  f->zoneEndTime = now + static_cast<int32_t>(seconds * 1000.0f);
  f->zoneCategoryMask = static_cast<uint32_t>(mask);
  // Ends any named blend, which would otherwise keep its priority in UpdateSoundZones.
  f->zoneTarget = CG_SOUND_ZONE_NONE;
  // May be CG_SOUND_ZONE_NONE if no zone was set; UpdateSoundZones then fills it in with the
  // volumes' zone.
  f->zonePrevious = f->zoneCurrent;
  f->zoneCurrent = zone;
}

void CG_ApplySoundZoneBlend(int localClientNum, uint32_t zoneA, uint32_t zoneB, float fraction, int mask) {
  if (!SoundZonesApply() || !IsZone(zoneA) || !IsZone(zoneB)) return;
  CG_SetSoundZones(localClientNum, static_cast<int>(zoneA), static_cast<int>(zoneB), mask);
  if (zoneA != zoneB) CG_BlendSoundZones(localClientNum, fraction);
}

// Fades between two ends, A at fraction 0 and B at fraction 1, and must be called once a frame as
// each call advances it. A new zone goes into whichever end is silent, so successive fades run
// alternately up and down. If a third zone is asked for during a fade, no case matches: the fade
// runs out first, and a later call starts the new one.
void CG_CrossfadeSoundZone(int localClientNum, uint32_t zone, float seconds, int mask) {
  CgArtFrameState* s = CG_GetArtFrameState(localClientNum);
  if (!s) return;
  uint32_t& A = s->crossfadeZoneA;
  uint32_t& B = s->crossfadeZoneB;
  float& f = s->crossfadeFraction;
  float& r = s->crossfadeRate;
  const bool fading = f > 0.0f && f < 1.0f;
  if (zone == A || zone == B) {
    // 1.
    if (fading) {
      // Turning back in mid-fade only flips the direction. At 0.3 on the way to B, a return to A
      // takes three tenths of the full time.
      r = std::fabs(r) * (zone == B ? 1.0f : -1.0f);
    } else if (f == 0.0f) {
      // The fade has come to rest, so the silent end is given the audible zone and no blend is
      // needed.
      B = A;
    } else {
      A = B;
    }
  } else if (A != CG_SOUND_ZONE_NONE && f == 0.0f) {
    // 2.
    if (seconds > 0.0f) {
      B = zone;
      // The rate is per millisecond: 2 seconds gives 0.0005, so a 50 ms frame moves the fraction
      // by 0.025.
      r = 1.0f / (seconds * 1000.0f);
    } else {
      A = B = zone;
      f = 1.0f;
      r = 0.0f;
    }
  } else if (B != CG_SOUND_ZONE_NONE && f == 1.0f) {
    // 3.
    if (seconds > 0.0f) {
      A = zone;
      r = -1.0f / (seconds * 1000.0f);
    } else {
      A = B = zone;
      f = 0.0f;
      r = 0.0f;
    }
  } else if (!fading) {
    // 4.
    A = B = zone;
    f = 0.0f;
    r = 0.0f;
  }
  // 5.
  if (SoundZonesApply() && IsZone(A) && IsZone(B)) {
    CG_SetSoundZones(localClientNum, static_cast<int>(A), static_cast<int>(B), mask);
    if (A != B) CG_BlendSoundZones(localClientNum, f);
  }
  // 6.
  f += static_cast<float>(FrameMsec(localClientNum)) * r;
  // The clamp makes the fraction land on exactly 0 or 1, which the equality tests above rely on to
  // see that a fade has ended.
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// ---- state ----

void CG_FreeSoundZoneNames() {
  CgSoundTables* t = CG_GetMutableSoundTables();
  for (uint32_t i = 0; i < t->zoneCount; i++) {
    SoundZone& z = t->zones[i];
    if (z.soundContext) SL_RemoveRefToString(z.soundContext);
    if (z.volumeModGroup) SL_RemoveRefToString(z.volumeModGroup);
    z.soundContext = z.volumeModGroup = 0;
  }
}

void CG_ResetArtState(int localClientNum) {
  CG_ResetLightSetBlend();
  // Must run before zoneCount is set to 0, because it walks the zones by that count and would
  // otherwise release nothing.
  CG_FreeSoundZoneNames();
  CG_GetMutableSoundTables()->zoneCount = 0;
  if (CgArtFrameState* f = CG_GetArtFrameState(localClientNum)) f->zoneCurrent = f->zoneTarget = CG_SOUND_ZONE_NONE;
}

void CG_UpdateSunPosition(int localClientNum, const float* direction) {
  CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  const CgViewState* V = CG_GetViewState(localClientNum);
  if (!f || !V || !direction) return;
  const GfxSunSettings* world = R_GetWorldSunSettings();
  // The world's own sun direction wins when valid; the argument is the fallback.
  const float* d = world && world->valid ? world->direction : direction;
  // Placed relative to the view, so it moves with the viewer. From origin (100,0,50) with
  // direction (0,0,1) it stands at (100,0,8242); the distance is 8192 only for a direction of
  // length 1.
  for (int i = 0; i < 3; i++) f->sunPosition[i] = V->origin[i] + kSunDistance * d[i];
  f->sunPlaced = true;
}

void CG_ClearSunPosition(int localClientNum) {
  if (CgArtFrameState* f = CG_GetArtFrameState(localClientNum)) {
    f->sunPosition[0] = f->sunPosition[1] = f->sunPosition[2] = 0.0f;
    f->sunPlaced = false;
  }
}

const float* CG_GetSunPosition(int localClientNum) {
  const CgArtFrameState* f = CG_GetArtFrameState(localClientNum);
  // Null means no sun is placed, which a caller could not tell from a position at the world
  // origin.
  return f && f->sunPlaced ? f->sunPosition : nullptr;
}
