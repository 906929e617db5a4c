// Streaming priorities: what the renderer and the client game used and saw in a frame becomes,
// once per frame, a demand value per model and material and then a mip-unit priority for each
// part of every image of every material in use. Lower is more urgent; 127 is no demand.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_stream_local.h"
#include "database/db_stream_marks.h"

namespace {

constexpr float DB_STREAM_NO_DISTANCE = 1e6f;
// At this distance the quarter taken for part 1 is 508 x 0.25 = 127, the value of no demand.
constexpr float DB_STREAM_FAR_DISTANCE = 508.0f;
// Upper limit of the A value and the T value of a material that nothing has asked for.
constexpr float DB_STREAM_TOUCH_START = 16.0f;
constexpr float DB_STREAM_PART2_START = 5.0f;
constexpr float DB_STREAM_PRELOAD_BIAS = 3072.0f;
// Fixed values for a touched material, rising with the part, so its coarser parts are asked for
// first: -0.0015, then -0.0005, then 0.0005. Part 3 has no such value.
constexpr float DB_STREAM_TOUCHED_PART0 = -0.0015f;
constexpr float DB_STREAM_TOUCHED_PART1 = -0.0005f;
constexpr float DB_STREAM_TOUCHED_PART2 = 0.0005f;
constexpr int DB_STREAM_LINK_MAX = 256;
constexpr int DB_STREAM_VIEW_GROUPS = 3;
constexpr int DB_STREAM_VIEW_CLIENTS = 18;
constexpr int DB_STREAM_MODEL_MATERIAL_MAX = 255;

// Materials are in ascending order without repeats. A weight is a fraction of 65536 that scales
// the model's distance for that material. Count 0 makes the model pass skip the model.
struct ModelStreamRecord {
  uint32_t count;
  float scale;  // 1 / the last level-of-detail distance, 0 when it is 1e6 or more
  uint16_t material[DB_STREAM_MODEL_MATERIAL_MAX];
  uint16_t weight[DB_STREAM_MODEL_MATERIAL_MAX];
};

struct StreamViewPoint {
  bool flag;
  float origin[3];
};

// Shared by the reports, the job and the registry hooks. Reports lower T and D or set touched
// bits; the model pass adds the models' demand; the material pass turns it into priorities and
// resets it. A and B outlive the frame and limit how fast demand fades.
struct PriorityGlobals {
  // Materials.
  float T[DB_STREAM_MATERIAL_SLOTS];
  float D[DB_STREAM_MATERIAL_SLOTS];
  float A[DB_STREAM_MATERIAL_SLOTS];
  float B[DB_STREAM_MATERIAL_SLOTS];
  uint32_t touched[DB_STREAM_MATERIAL_WORDS];
  uint32_t partial[DB_STREAM_MATERIAL_WORDS];
  // Models.
  ModelStreamRecord models[DB_STREAM_MODEL_SLOTS];
  float radius[DB_STREAM_MODEL_SLOTS];
  float D1[DB_STREAM_MODEL_SLOTS];
  float D1pending[DB_STREAM_MODEL_SLOTS];
  float D2[DB_STREAM_MODEL_SLOTS];
  float D3[DB_STREAM_MODEL_SLOTS];
  uint32_t modelInUse[DB_STREAM_MODEL_WORDS];
  uint32_t modelTouched[DB_STREAM_MODEL_WORDS];
  // Cells and glass: reports of the frame go to the pending copy.
  float cellPending[DB_STREAM_WORLD_DISTANCES];
  float cell[DB_STREAM_WORLD_DISTANCES];
  float glassPending[DB_STREAM_FX_MAP_DISTANCES];
  float glass[DB_STREAM_FX_MAP_DISTANCES];
  bool glassChanged;
  // The frame.
  uint32_t links[DB_STREAM_LINK_MAX][2];
  int linkCount;
  StreamViewPoint viewPoints[DB_STREAM_VIEW_GROUPS][DB_STREAM_VIEW_CLIENTS];
  int frameTime;
  bool viewFlag;
  float frameScale;
  // The job.
  bool jobInFlight;
  bool jobViewFlag;
  bool jobPreload;
  bool fullUpdateRequest;
  bool fullUpdateRunning;
} s_prio;

bool DB_MaterialInUse(uint32_t m) { return DB_StreamTestBit(DB_GetStreamMarks()->work, m); }
bool DB_MaterialPartComplete(uint32_t m, int level) { return DB_StreamTestBit(DB_GetStreamMarks()->materials[level], m); }

uint32_t DB_MaterialIndexOf(const void* material) {
  return DB_GetMaterialIndex(const_cast<void*>(material));
}

// Links run in the order they were recorded, so a chain carries through only if its earlier link
// comes first. The destination is marked touched whether or not the source was. The list itself
// stays until DB_StreamClearLinks.
void DB_ApplyLinks() {
  for (int i = 0; i < s_prio.linkCount; i++) {
    const uint32_t from = s_prio.links[i][0];
    const uint32_t to = s_prio.links[i][1];
    DB_StreamSetBit(s_prio.touched, to);
    s_prio.T[to] = std::min(s_prio.T[to], s_prio.T[from]);
    s_prio.D[to] = std::min(s_prio.D[to], s_prio.D[from]);
  }
}

// 2. Model pass: the models' demand reaches their materials.
void DB_ModelPass(bool preload) {
  const float bias = preload ? DB_STREAM_PRELOAD_BIAS : 0.0f;
  for (uint32_t w = 0; w < DB_STREAM_MODEL_WORDS; w++) {
    for (uint32_t word = s_prio.modelInUse[w]; word;) {
      // Bit 0 is the top bit, so the count of leading zeros is the index within the word:
      // 0x40000000 in word 2 is model 65.
      const int lead = std::countl_zero(word);
      word &= ~(0x80000000u >> lead);
      const uint32_t m = w * 32 + static_cast<uint32_t>(lead);
      const ModelStreamRecord& record = s_prio.models[m];
      if (!record.count) continue;
      const float d = std::min({s_prio.D1[m], s_prio.D2[m], s_prio.D3[m]});
      // The exact comparison works because idle values are set from this same constant and min
      // passes it through unchanged.
      if (d == DB_STREAM_NO_DISTANCE) continue;
      // The demand is used up here. Without the reset, a model seen once would keep pulling its
      // materials close in later frames.
      s_prio.D1[m] = s_prio.D2[m] = s_prio.D3[m] = DB_STREAM_NO_DISTANCE;
      if (record.scale != 0.0f) {
        const float v = (d - bias) * record.scale;
        const bool touched = DB_StreamTestBit(s_prio.modelTouched, m);
        if (touched) DB_StreamClearBit(s_prio.modelTouched, m);
        for (uint32_t i = 0; i < record.count; i++) {
          const uint32_t material = record.material[i];
          if (touched) DB_StreamSetBit(s_prio.touched, material);
          s_prio.T[material] = std::min(s_prio.T[material], v);
        }
      }
      for (uint32_t i = 0; i < record.count; i++) {
        const uint32_t material = record.material[i];
        // A weight of 32768 halves the distance: 200 becomes 100. Weight 0 gives distance 0, the
        // closest there is.
        s_prio.D[material] = std::min(s_prio.D[material], static_cast<float>(record.weight[i]) * d / 65536.0f);
      }
    }
  }
}

// An image can belong to several materials, and the lowest value wins. A touched material sets its
// fixed value outright; an untouched one that follows can only lower it.
void DB_LowerPriority(uint16_t image, uint32_t level, float value, bool set) {
  float* priority = &g_stream.priority[level * DB_STREAM_IMAGE_SLOTS + image];
  *priority = set ? value : std::min(*priority, value);
}

// 5. Material pass: touch and distance values become part priorities.
void DB_MaterialPass(bool preload, bool viewFlag, int frameTime, float frameScale) {
  // While preloading, the old priorities stay and new demand can only lower them. Otherwise each
  // run starts from no demand.
  if (!preload) {
    for (float& priority : g_stream.priority) priority = DB_STREAM_NO_DEMAND;
  }
  const float dt = static_cast<float>(frameTime);
  const float z = 0.51f * frameScale;
  for (uint32_t w = 0; w < DB_STREAM_MATERIAL_WORDS; w++) {
    for (uint32_t word = DB_GetStreamMarks()->work[w]; word;) {
      const int lead = std::countl_zero(word);
      word &= ~(0x80000000u >> lead);
      const uint32_t m = w * 32 + static_cast<uint32_t>(lead);
      const StreamMaterialInfo* info = DB_GetStreamMaterialInfo(m);
      if (!info) continue;
      const float scale = info->priority;
      const bool touched = DB_StreamTestBit(s_prio.touched, m);
      // While the view flag is off, a held-back image gets 127 on top, which puts it at or beyond
      // no demand. Part 0 and the fixed values of touched materials do not use this.
      auto held = [viewFlag](uint16_t image) {
        return !viewFlag && DB_StreamTestBit(g_stream.heldBack, image) ? 127.0f : 0.0f;
      };
      // A run starts at its range start, counted from the beginning of the image list, for all
      // four levels.
      auto group = [info](int level) { return info->images + info->rangeStart[level]; };
      // Step 2 may overwrite A, but step 4 needs the value from before this frame.
      const float previousA = s_prio.A[m];
      // 1.
      float a = std::min(s_prio.A[m] + dt * 3.3333334e-05f, DB_STREAM_TOUCH_START);
      // 2.
      float t = 0.0f;
      // With part 0 complete, t stays 0 and the later parts depend on distance alone. T is then
      // left as it is.
      if (!DB_MaterialPartComplete(m, 0)) {
        t = std::max(s_prio.T[m], 0.0f);
        a = std::min(a, t + 2.0f);
        s_prio.A[m] = a;
        // T restarts from the ceiling. After a report of 0 with A at 2 or more, A and T become 2
        // and the value is 0; in the next frame without a report t is 2 and the value 1.
        s_prio.T[m] = a;
        const float value = t > 1.0f ? t * 0.5f : 0.0f;
        for (int i = 0; i < info->rangeCount[0]; i++) {
          DB_LowerPriority(group(0)[i], 0, touched ? DB_STREAM_TOUCHED_PART0 : value, touched);
        }
      }
      // 3.
      const float d = std::max(s_prio.D[m], 0.0f);
      s_prio.D[m] = DB_STREAM_FAR_DISTANCE;
      // 4.
      if (!DB_MaterialPartComplete(m, 1)) {
        // The small step keeps a finer part behind the coarser one when their demand is otherwise
        // equal. Steps 5 and 6 do the same.
        t += 0.001f;
        // With part 0 complete, d 40 and A 16 before the frame, c is 10, A drops to 10 x 0.5 + 2 =
        // 7 and t becomes 10. Distance alone can raise t to 12 at most.
        const float c = std::min(d * 0.25f, 2.0f * previousA);
        s_prio.A[m] = std::min(a, std::max(t, c) * 0.5f + 2.0f);
        t = std::max(t, std::min(c, 12.0f));
        for (int i = 0; i < info->rangeCount[1]; i++) {
          const uint16_t image = group(1)[i];
          // Part 1 gets half of the product that part 2 uses in full, so for the same t it is the
          // more urgent of the two.
          DB_LowerPriority(image, 1, touched ? DB_STREAM_TOUCHED_PART1 : held(image) + t * scale * 0.5f * g_stream.diagonal[image],
                           touched);
        }
      }
      // 5.
      if (!DB_MaterialPartComplete(m, 2)) {
        t += 0.001f;
        // B limits how much distance can raise t here. It grows by 1 per 15000 units of frame
        // time, and stays within t + 1 and 5, so a material that was just close keeps an urgent
        // part 2 for a while after the distance grows.
        t = std::max(t, std::min(s_prio.B[m], d * 0.5f));
        s_prio.B[m] = std::min({s_prio.B[m] + dt * 6.666667e-05f, t + 1.0f, DB_STREAM_PART2_START});
        for (int i = 0; i < info->rangeCount[2]; i++) {
          const uint16_t image = group(2)[i];
          DB_LowerPriority(image, 2, touched ? DB_STREAM_TOUCHED_PART2 : held(image) + t * scale * g_stream.diagonal[image],
                           touched);
        }
      }
      // 6.
      if (!DB_MaterialPartComplete(m, 3)) {
        const float t3 = std::max(t + 0.001f, d) * scale;
        for (int i = 0; i < info->rangeCount[3]; i++) {
          const uint16_t image = group(3)[i];
          const float x = t3 * g_stream.diagonal[image];
          // The two branches meet at x = 1, where both give 0.49. With a frame scale of 1, z adds
          // 0.51: x 0 becomes 0.51, x 1 becomes 1, and x 3 stays 3. Small values are squeezed into
          // the range from 0.51 to 1 and larger ones are kept.
          const float y = x > 1.0f ? x - 0.51f : x * 0.49f;
          DB_LowerPriority(image, 3, held(image) + y + z, false);
        }
      }
    }
  }
  // Cleared only after the whole pass, since a touch counts for one run.
  memset(s_prio.touched, 0, sizeof(s_prio.touched));
}

// 6. A part that became more urgent than the batch being read interrupts it.
void DB_AbortTest() {
  // A negative threshold means there is nothing to interrupt. Otherwise one part is enough: its
  // new priority is below the threshold, its fixed value is still at or above it, and it is not
  // resident.
  const int32_t threshold = g_stream.interruptThreshold.load();
  if (threshold < 0) return;
  const float h = static_cast<float>(threshold) / DB_STREAM_FIXED_SCALE;
  for (uint32_t part = 0; part < DB_STREAM_PART_COUNT; part++) {
    if (g_stream.priority[part] < h && g_stream.fixed[part] >= threshold && !DB_StreamIsPartResident(part)) {
      g_stream.abort = 1;
      return;
    }
  }
}

void DB_RunJob(bool preload, bool viewFlag, int frameTime, float frameScale) {
  // The view-point and cell passes need the renderer's world, which no record carries yet.
  DB_ModelPass(preload);
  if (s_prio.glassChanged) {
    // The glass list of the map's effects is not kept yet; consumed values only fold.
  }
  DB_MaterialPass(preload, viewFlag, frameTime, frameScale);
  DB_AbortTest();
}

void DB_CollectAfterJob() {
  DB_StreamWake();
  if (s_prio.glassChanged) {
    s_prio.glassChanged = false;
    for (int i = 0; i < DB_STREAM_FX_MAP_DISTANCES; i++) {
      s_prio.glass[i] = s_prio.glassPending[i];
      s_prio.glassPending[i] = DB_STREAM_NO_DISTANCE;
    }
  }
  for (uint32_t m = 0; m < DB_STREAM_MODEL_SLOTS; m++) {
    // Distances reported through the pending copy join here, after the job, and so count in the
    // next one. The minimum keeps a 0 that DB_StreamTouchModel wrote directly.
    s_prio.D1[m] = std::min(s_prio.D1[m], s_prio.D1pending[m]);
    s_prio.D1pending[m] = DB_STREAM_NO_DISTANCE;
  }
  for (int c = 0; c < DB_STREAM_WORLD_DISTANCES; c++) {
    s_prio.cell[c] = std::min(s_prio.cell[c], s_prio.cellPending[c]);
    s_prio.cellPending[c] = DB_STREAM_NO_DISTANCE;
  }
}

void DB_ClearModelDemand(uint32_t m) {
  s_prio.D1[m] = s_prio.D1pending[m] = s_prio.D2[m] = s_prio.D3[m] = DB_STREAM_NO_DISTANCE;
}

}  // namespace

// ---- Lifecycle ----

void DB_StreamInitPriorities() {
  // Only demand is reset. Model records and their in-use bits are left alone, so registered models
  // stay registered.
  for (uint32_t m = 0; m < DB_STREAM_MATERIAL_SLOTS; m++) {
    s_prio.T[m] = DB_STREAM_TOUCH_START;
    s_prio.D[m] = DB_STREAM_FAR_DISTANCE;
    s_prio.A[m] = DB_STREAM_TOUCH_START;
    s_prio.B[m] = DB_STREAM_PART2_START;
  }
  for (uint32_t m = 0; m < DB_STREAM_MODEL_SLOTS; m++) DB_ClearModelDemand(m);
  std::fill(std::begin(s_prio.cellPending), std::end(s_prio.cellPending), DB_STREAM_NO_DISTANCE);
  std::fill(std::begin(s_prio.cell), std::end(s_prio.cell), DB_STREAM_NO_DISTANCE);
  std::fill(std::begin(s_prio.glassPending), std::end(s_prio.glassPending), DB_STREAM_NO_DISTANCE);
  std::fill(std::begin(s_prio.glass), std::end(s_prio.glass), DB_STREAM_NO_DISTANCE);
  memset(s_prio.touched, 0, sizeof(s_prio.touched));
  memset(s_prio.partial, 0, sizeof(s_prio.partial));
  memset(s_prio.modelTouched, 0, sizeof(s_prio.modelTouched));
  s_prio.linkCount = 0;
  s_prio.frameScale = 1.0f;
  s_prio.jobInFlight = false;
  s_prio.fullUpdateRequest = false;
}

void DB_StreamResetPriorities() {
  for (float& priority : g_stream.priority) priority = DB_STREAM_NO_DEMAND;
}

// ---- Reports of the frame ----

void DB_StreamTouchMaterial(const void* material) {
  const uint32_t m = DB_MaterialIndexOf(material);
  if (m >= DB_STREAM_MATERIAL_SLOTS) return;
  // The bit selects the fixed priorities of parts 0 to 2. The zeros in T and D make part 3, which
  // ignores the bit, urgent as well.
  DB_StreamSetBit(s_prio.touched, m);
  s_prio.T[m] = 0.0f;
  s_prio.D[m] = 0.0f;
}

void DB_StreamTouchModel(const void* model) {
  const uint32_t m = DB_GetXModelIndex(const_cast<void*>(model));
  if (m >= DB_STREAM_MODEL_SLOTS) return;
  DB_StreamSetBit(s_prio.modelTouched, m);
  s_prio.D1[m] = 0.0f;
}

void DB_StreamTouchModelAtDistance(const void* model, float distance, float factor) {
  const uint32_t m = DB_GetXModelIndex(const_cast<void*>(model));
  if (m >= DB_STREAM_MODEL_SLOTS) return;
  // Distance 1000, radius 100 and factor 0.5 give (1000 - 100 + 256) x 0.5 = 578. The result can
  // be negative; the material pass clamps it to 0.
  s_prio.D1pending[m] = std::min(s_prio.D1pending[m], (distance - s_prio.radius[m] + 256.0f) * factor);
}

namespace {

// Whether a surface uses a bone that the instance hides, its bones counted from the model's base.
bool DB_SurfaceIsHidden(const XModelSurface& surface, int boneBase, const uint32_t* hidden) {
  for (int word = 0; word < 8; word++) {
    for (uint32_t bits = surface.partBits[word]; bits;) {
      const int lead = std::countl_zero(bits);
      bits &= ~(0x80000000u >> lead);
      // A surface counts bones from its own model, the hidden bits from the whole object: base 40,
      // word 1 and lead 3 is bone 75. Bones from 256 on have no hidden bit and are passed over.
      const int bone = boneBase + word * 32 + lead;
      if (bone < 8 * 32 && DObj_TestBone(hidden, bone)) return true;
    }
  }
  return false;
}

}  // namespace

// Touches the materials of the visible surfaces in each model's first level of detail. Returns
// false if one of them lacked images of part 0 at the last DB_StreamUpdateMaterialResidency.
bool DB_StreamTouchDObj(const DObj* dobj) {
  uint32_t hidden[8];
  DObj_GetHidePartBits(dobj, hidden);
  bool complete = true;
  int boneBase = 0;
  for (int index = 0; index < DObj_GetNumModels(dobj); index++) {
    const XModel* model = DObj_GetModel(dobj, index);
    const uint32_t m = DB_GetXModelIndex(model);
    const XModelLod& lod = model->lods[0];
    for (int i = 0; i < lod.numsurfs && lod.surfaces; i++) {
      if (lod.surfIndex + i >= model->materialCount || DB_SurfaceIsHidden(lod.surfaces[i], boneBase, hidden)) continue;
      const uint32_t material = DB_MaterialIndexOf(model->materials[lod.surfIndex + i]);
      if (material >= DB_STREAM_MATERIAL_SLOTS) continue;
      if (m < DB_STREAM_MODEL_SLOTS && s_prio.models[m].scale != 0.0f) {
        DB_StreamSetBit(s_prio.touched, material);
        s_prio.T[material] = 0.0f;
      }
      s_prio.D[material] = 0.0f;
      complete &= !DB_StreamTestBit(s_prio.partial, material);
    }
    // The base advances even for a model whose surfaces were all skipped; otherwise the hidden
    // bones of the models after it would be looked up wrongly.
    boneBase += model->numBones;
  }
  return complete;
}

void DB_StreamLinkMaterials(const void* source, const void* destination) {
  // Links beyond 256 are dropped. Both indices are checked before they are stored, because
  // DB_ApplyLinks uses them directly.
  if (s_prio.linkCount >= DB_STREAM_LINK_MAX) return;
  const uint32_t from = DB_MaterialIndexOf(source);
  const uint32_t to = DB_MaterialIndexOf(destination);
  if (from >= DB_STREAM_MATERIAL_SLOTS || to >= DB_STREAM_MATERIAL_SLOTS) return;
  s_prio.links[s_prio.linkCount][0] = from;
  s_prio.links[s_prio.linkCount][1] = to;
  s_prio.linkCount++;
}

void DB_StreamClearLinks() { s_prio.linkCount = 0; }

bool DB_StreamIsMaterialPartial(const void* material) {
  const uint32_t m = DB_MaterialIndexOf(material);
  return m < DB_STREAM_MATERIAL_SLOTS && DB_StreamTestBit(s_prio.partial, m);
}

bool DB_StreamIsPreloadDone() {
  // Also done when no preload runs or when the urgent shortfall is set, so a caller that waits
  // does not wait for parts in that state.
  if (!g_stream.preload.load() || g_stream.urgentShortfall.load()) return true;
  for (uint32_t image = 0; image < DB_STREAM_IMAGE_SLOTS; image++) {
    const int target = DB_StreamGetTargetPart(image);
    // A negative target asks for nothing of this image. Otherwise parts 0 to the target count, and
    // one that is urgent (fixed value below 1) and not resident keeps the preload going.
    for (int level = 0; level <= target && level < static_cast<int>(DB_STREAM_PARTS_PER_IMAGE); level++) {
      const uint32_t part = static_cast<uint32_t>(level) * DB_STREAM_IMAGE_SLOTS + image;
      if (g_stream.fixed[part] < 1 && !DB_StreamIsPartResident(part)) return false;
    }
  }
  return true;
}

void DB_StreamSetFrameTime(int msec) { s_prio.frameTime = msec; }

void DB_StreamSetViewPoint(int group, int localClient, bool flag, const float* origin) {
  if (group < 0 || group >= DB_STREAM_VIEW_GROUPS || localClient < 0 || localClient >= DB_STREAM_VIEW_CLIENTS) return;
  StreamViewPoint* point = &s_prio.viewPoints[group][localClient];
  point->flag = flag;
  // A null origin changes the flag and keeps the previous position.
  if (origin) memcpy(point->origin, origin, sizeof(point->origin));
}

bool DB_StreamGetViewPoint(int group, int localClient, float* origin) {
  if (group < 0 || group >= DB_STREAM_VIEW_GROUPS || localClient < 0 || localClient >= DB_STREAM_VIEW_CLIENTS) return false;
  const StreamViewPoint& point = s_prio.viewPoints[group][localClient];
  // The caller's origin is written only when the flag is set, so the return value must be tested
  // before it is used.
  if (point.flag && origin) memcpy(origin, point.origin, sizeof(point.origin));
  return point.flag;
}

void DB_StreamReportCell(int cell, float distance) {
  if (cell >= 0 && cell < DB_STREAM_WORLD_DISTANCES) s_prio.cellPending[cell] = std::min(s_prio.cellPending[cell], distance);
}

void DB_StreamReportGlass(int slot, float distance) {
  if (slot < 0 || slot >= DB_STREAM_FX_MAP_DISTANCES) return;
  s_prio.glassPending[slot] = std::min(s_prio.glassPending[slot], distance);
  s_prio.glassChanged = true;
}

void DB_StreamSetViewFlag(bool allowHeldBack) { s_prio.viewFlag = allowHeldBack; }

// ---- The job ----

void DB_StreamQueuePriorityJob() {
  // With the database busy no job is queued, and the view flag stays set for the next attempt.
  if (!Sys_IsDatabaseIdle()) return;
  s_prio.jobViewFlag = s_prio.viewFlag;
  // The flag holds for one job and has to be set again for the next.
  s_prio.viewFlag = false;
  // Saved now because DB_StreamEndFrame clears the preload before it runs the job.
  s_prio.jobPreload = g_stream.preload.load() != 0;
  // Links come before the model pass, so they carry what was reported for materials directly, not
  // what models add during this job.
  DB_ApplyLinks();
  s_prio.jobInFlight = true;
}

void DB_StreamPriorityJob(void*) {
  DB_RunJob(s_prio.jobPreload, s_prio.jobViewFlag, s_prio.frameTime, s_prio.frameScale);
}

void DB_StreamEndFrame(bool wake) {
  if (s_prio.jobInFlight) {
    s_prio.jobInFlight = false;
    g_stream.preload = 0;
    // No renderer worker runs the job yet: it runs here, where the frame would wait for it.
    DB_StreamPriorityJob(nullptr);
    DB_CollectAfterJob();
    return;
  }
  // No job was queued. The preload ends here unless the caller asks for a wake, in which case it
  // continues.
  if (!wake) {
    g_stream.preload = 0;
  } else {
    DB_StreamWake();
  }
}

void DB_StreamRequestFullUpdate() {
  if (g_stream.preload.load()) s_prio.fullUpdateRequest = true;
}

void DB_StreamUpdatePrioritiesNow() {
  s_prio.fullUpdateRunning = true;
  // Priming the whole map needs the world's static models and surfaces, which are not kept yet.
  s_prio.fullUpdateRequest = false;
  DB_ApplyLinks();
  // Runs at once with the current preload state. The view flag is off, so held-back images stay
  // behind.
  DB_RunJob(g_stream.preload.load() != 0, false, s_prio.frameTime, 1.0f);
  s_prio.fullUpdateRunning = false;
  s_prio.viewFlag = false;
  DB_CollectAfterJob();
}

void DB_StreamUpdateMaterialResidency() {
  for (uint32_t m = 0; m < DB_STREAM_MATERIAL_SLOTS; m++) {
    bool partial = false;
    if (DB_MaterialInUse(m) && !DB_MaterialPartComplete(m, 0)) {
      const StreamMaterialInfo* info = DB_GetStreamMaterialInfo(m);
      for (int i = 0; info && i < info->imageCount && !partial; i++) {
        // An image index is also the part number of its level 0, so it is passed as it stands. The
        // loop covers the first half of the list and stops at the first missing image.
        partial = !DB_StreamIsPartResident(info->images[i]);
      }
    }
    partial ? DB_StreamSetBit(s_prio.partial, m) : DB_StreamClearBit(s_prio.partial, m);
  }
}

// ---- Registry hooks ----

int DB_StreamCopyMaterial(void* source, void* destination, int mode) {
  const uint32_t from = DB_MaterialIndexOf(source);
  const uint32_t to = DB_MaterialIndexOf(destination);
  if (from >= DB_STREAM_MATERIAL_SLOTS || to >= DB_STREAM_MATERIAL_SLOTS) return 1;
  // The image lists are rebuilt from the materials after every zone change; only the demand moves.
  if (mode == 2) {
    std::swap(s_prio.T[from], s_prio.T[to]);
    std::swap(s_prio.D[from], s_prio.D[to]);
  }
  return 1;
}

int DB_StreamCopyModel(void* source, void* destination, int mode) {
  const uint32_t from = DB_GetXModelIndex(source);
  const uint32_t to = DB_GetXModelIndex(destination);
  if (from >= DB_STREAM_MODEL_SLOTS || to >= DB_STREAM_MODEL_SLOTS) return 1;
  // Mode 2 swaps records and radii while demand and in-use bits stay in place. Other modes copy
  // the source over the destination and mark it in use, so the model pass visits it.
  if (mode == 2) {
    std::swap(s_prio.models[from], s_prio.models[to]);
    std::swap(s_prio.radius[from], s_prio.radius[to]);
    return 1;
  }
  s_prio.models[to] = s_prio.models[from];
  s_prio.radius[to] = s_prio.radius[from];
  DB_StreamSetBit(s_prio.modelInUse, to);
  return 1;
}

void DB_StreamRegisterMaterial(void* material, bool reset) {
  const uint32_t m = DB_MaterialIndexOf(material);
  // Without a reset the slot keeps its demand, so a material that is registered again does not
  // lose its urgency.
  if (m >= DB_STREAM_MATERIAL_SLOTS || !reset) return;
  s_prio.D[m] = DB_STREAM_FAR_DISTANCE;
  DB_StreamClearBit(s_prio.touched, m);
  s_prio.A[m] = DB_STREAM_TOUCH_START;
  s_prio.B[m] = DB_STREAM_PART2_START;
  s_prio.T[m] = DB_STREAM_TOUCH_START;
}

void DB_StreamRegisterModel(void* header, bool reset) {
  const uint32_t m = DB_GetXModelIndex(header);
  if (m >= DB_STREAM_MODEL_SLOTS) return;
  const XModel* model = static_cast<const XModel*>(header);
  ModelStreamRecord* record = &s_prio.models[m];
  // Emptied first, so a model that ends up without usable materials is skipped by the model pass.
  record->count = 0;
  // The model record does not name its level-of-detail distances yet: the scale stays 0, so a
  // model lowers its materials' distance but never their touch value.
  record->scale = 0.0f;
  struct Entry {
    uint16_t material;
    uint16_t weight;
  } entries[DB_STREAM_MODEL_MATERIAL_MAX];
  uint32_t count = 0;
  for (uint32_t i = 0; model->materials && i < model->materialCount; i++) {
    if (!model->materials[i]) continue;
    const uint32_t material = DB_GetMaterialIndex(model->materials[i]);
    if (material >= DB_STREAM_MATERIAL_SLOTS) continue;
    // Without weight data the weight is 0, so demand for the model counts as distance 0 for the
    // material.
    const uint16_t weight = model->materialData576 ? model->materialData576[i] : 0;
    entries[count++] = {static_cast<uint16_t>(material), weight};
  }
  std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.material < b.material; });
  for (uint32_t i = 0; i < count; i++) {
    // Sorting has put repeats next to each other, and only the first of each is kept: materials 7,
    // 3, 7 become 3, 7.
    if (record->count && record->material[record->count - 1] == entries[i].material) continue;
    record->material[record->count] = entries[i].material;
    record->weight[record->count] = entries[i].weight;
    record->count++;
  }
  if (!record->count) return;
  // Old demand belongs to the slot's former model, so it is cleared before the model is marked in
  // use. In other cases demand and the in-use bit stay as they were.
  if (reset || g_dbLoad.transientOnly.load()) {
    DB_ClearModelDemand(m);
    DB_StreamSetBit(s_prio.modelInUse, m);
    DB_StreamClearBit(s_prio.modelTouched, m);
  }
}

void DB_StreamUnregisterModel(void* header) {
  const uint32_t m = DB_GetXModelIndex(header);
  if (m >= DB_STREAM_MODEL_SLOTS) return;
  // Demand values stay in the slot but have no effect while the bit is clear.
  DB_StreamClearBit(s_prio.modelInUse, m);
  s_prio.models[m].count = 0;
}

void DB_StreamReleaseModel(void* header) { DB_StreamUnregisterModel(header); }

void DB_StreamReleaseMaterial(void* material) {
  const uint32_t m = DB_MaterialIndexOf(material);
  if (m >= DB_STREAM_MATERIAL_SLOTS) return;
  // The same starting values as in DB_StreamInitPriorities, so the slot's next material does not
  // inherit demand. The partial bit goes too, because it described the old material's images.
  s_prio.T[m] = DB_STREAM_TOUCH_START;
  s_prio.D[m] = DB_STREAM_FAR_DISTANCE;
  s_prio.A[m] = DB_STREAM_TOUCH_START;
  s_prio.B[m] = DB_STREAM_PART2_START;
  DB_StreamClearBit(s_prio.touched, m);
  DB_StreamClearBit(s_prio.partial, m);
}
