// The streams' part of the list executor: each stream's state key, its keys in each head set,
// its run boundaries, and the run drawing every stream shares.

#include <cstring>

#include "render/backend/r_run_material.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_surface_draws.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// One record for the whole process, unlike the per-thread draw log below. It borrows the table
// from the caller of R_SetDrawSurfWorldSurfaces, so that memory must stay alive as long as world
// keys are being built.
struct DrawSurfStreamGlobals {
  const GfxModelDrawSurf* worldSurfaces;
  uint32_t worldSurfaceCount;
};
DrawSurfStreamGlobals s_streams;

// Each drawing thread keeps its own record.
struct SurfaceDrawLog {
  // Filled from index 0 up to count; entries at or past count are stale.
  GfxSurfaceDrawRecord records[R_SURFACE_DRAW_LOG_CAPACITY];
  int count;
  // Where each stream's data begins, so that records can hold byte offsets instead of addresses.
  const uint8_t* base[GFX_DS_STREAM_COUNT];
};
thread_local SurfaceDrawLog s_drawLog;

// Must be called after the draw: the run's byte length is the distance from `first` to where the
// draw left the cursor. Once the log is full, further runs are dropped without notice.
void R_LogRunDraw(const GfxDrawSurfContext* context, const GfxDrawSurfCursor* c, int stream, const uint8_t* first) {
  if (s_drawLog.count >= R_SURFACE_DRAW_LOG_CAPACITY) return;
  // With no base set for the stream the run counts as its own start, which gives offset 0.
  const uint8_t* base = s_drawLog.base[stream] ? s_drawLog.base[stream] : first;
  s_drawLog.records[s_drawLog.count++] = {stream, static_cast<uint32_t>(first - base),
                                          static_cast<uint32_t>(c->pos[stream] - first),
                                          context->context.cache->bind.passIndex, context->context.cache->scissor,
                                          context->context.cache->bind.material};
}

constexpr uint32_t GFX_MODEL_SURF_BYTES = 16;
constexpr uint32_t GFX_MESH_SURF_BYTES = 32;
constexpr uint32_t GFX_POINT_SURF_BYTES = 8;
// Bits 50 to 62 hold the material field that R_ModelStateKey reads; the mask also compares bit 44
// and bits 0 to 19.
constexpr uint64_t GFX_MODEL_RUN_MASK0 = 0x7FFC1000000FFFFFull;
// Bits 0 to 45 of the second word: everything R_ModelStateKey takes from it, from the mode in bits
// 0 to 2 up to the sort value in bits 30 to 45.
constexpr uint64_t GFX_MODEL_RUN_MASK1 = 0x3FFFFFFFFFFFull;
constexpr uint32_t GFX_SURFACE_TYPE_SPARK = 18;

// Copying the bytes keeps the read valid at an address of any alignment, which a pointer cast
// would not.
uint64_t R_Load64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}
uint32_t R_Load32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

// Count has to stay below 64, because a shift by the full width is undefined. Example:
// R_Bits(0x2C0, 6, 5) shifts to 11 and masks with 31, giving 11.
uint64_t R_Bits(uint64_t v, int first, int count) { return (v >> first) & ((uint64_t{1} << count) - 1); }

// Type goes to bits 6-11, object to 12-29, material to 34-46 and sort to 48-63; wider values are
// cut, not spilled into a neighbour. Bits 0-5, 30-33 and 47 stay clear, and callers OR their flags
// into some of them. Example: type 2, object 1, material 3, sort 5 gives 0x0005000C00001080.
GfxStateKey R_PackStateKey(uint64_t type, uint64_t object, uint64_t material, uint64_t sort) {
  return (type & 0x3F) << 6 | (object & 0x3FFFF) << 12 | (material & 0x1FFF) << 34 | (sort & 0xFFFF) << 48;
}

// The world-surface table entry a run names; an index past the table reads as all zeros.
GfxModelDrawSurf R_WorldSurface(uint32_t index) {
  if (!s_streams.worldSurfaces || index >= s_streams.worldSurfaceCount) return GfxModelDrawSurf{};
  return s_streams.worldSurfaces[index];
}

// The key of the world entry at the cursor: its first word gives the mode, its second the index
// into the world-surface table. The type is the caller's choice, since the entry holds none.
GfxStateKey R_WorldStateKey(const GfxDrawSurfCursor* c, int stream, uint32_t type) {
  const uint8_t* at = c->pos[stream];
  const uint32_t word0 = R_Load32(at);
  const GfxModelDrawSurf surf = R_WorldSurface(R_Load32(at + 4));
  // The sort value comes from a side list that moves with the cursor, not from the surface; a
  // stream without a list sorts as 0.
  const uint16_t sort = c->sortValues[stream] ? *c->sortValues[stream] : 0;
  GfxStateKey key = R_PackStateKey(type, R_Bits(surf.kindFields, 6, 18), R_Bits(surf.fields, 50, 13), sort);
  const uint32_t mode = R_WorldRunMode(word0);
  // Bit 30 marks modes 2 and 4, here and for models; R_MergeKeyFromStateKey carries it on to bit
  // 23.
  if (mode == 2 || mode == 4) key |= 1ull << 30;
  return key;
}

// Models carry their own surface type, in bits 25 to 29 of the second word, so no type is passed
// in.
GfxStateKey R_ModelStateKey(const uint8_t* at) {
  const uint64_t w0 = R_Load64(at), w1 = R_Load64(at + 8);
  const uint64_t kind = R_Bits(w1, 25, 5);
  GfxStateKey key = R_PackStateKey(kind, R_Bits(w1, 6, 18), R_Bits(w0, 50, 13), R_Bits(w1, 30, 16));
  const uint64_t mode = w1 & 7;
  if (mode == 2 || mode == 4) key |= 1ull << 30;
  // Two single flags change place: bit 5 of the second word becomes key bit 33, and bit 24 becomes
  // key bit 5.
  key |= R_Bits(w1, 5, 1) << 33 | R_Bits(w1, 24, 1) << 5;
  // Only kinds 9 to 14 pass on bits 45 and 46 of the first word; for other kinds key bits 31 and
  // 32 stay clear.
  if (kind >= 9 && kind <= 14) key |= R_Bits(w0, 45, 1) << 32 | R_Bits(w0, 46, 1) << 31;
  return key;
}

// Point entries are a single 64-bit word and name no object, so that field is 0. The sort value
// sits in bits 32 to 47.
GfxStateKey R_PointStateKey(uint64_t entry, uint64_t type) {
  return R_PackStateKey(type, 0, R_Bits(entry, 0, 14), R_Bits(entry, 32, 16));
}

// Indexed by the stream's distance from GFX_DS_STATIC_MODEL_1. The alternate table differs just in
// its first two streams, 2 becoming 4 and 3 becoming 5.
constexpr uint32_t kStaticModelTypes[4] = {2, 3, 6, 7};
constexpr uint32_t kStaticModelAlternateTypes[4] = {4, 5, 6, 7};

// World and static-model entries vary in size, and the size is read from the entry itself, so the
// position must be on a valid entry and not at the end.
uint32_t R_StreamEntryBytes(const GfxDrawSurfCursor* c, int stream) {
  switch (stream) {
    case GFX_DS_WORLD_A:
    case GFX_DS_WORLD_B: return 4 * R_WorldRunWords(R_Load32(c->pos[stream]));
    case GFX_DS_MODEL: return GFX_MODEL_SURF_BYTES;
    case GFX_DS_CODE_MESH:
    case GFX_DS_MARK:
    case GFX_DS_GLASS: return GFX_MESH_SURF_BYTES;
    case GFX_DS_CLOUD:
    case GFX_DS_SPARK: return GFX_POINT_SURF_BYTES;
    default: return R_StaticModelSurfBytes(R_Load64(c->pos[stream]));
  }
}

// The size has to be read before the position moves, as it depends on the entry being left.
void R_StepEntry(GfxDrawSurfCursor* c, int stream) {
  c->pos[stream] += R_StreamEntryBytes(c, stream);
  // Sort values advance by one per entry, whatever its byte size. If they fell out of step with
  // the position, every later world key would take another entry's sort value.
  if (stream <= GFX_DS_WORLD_B && c->sortValues[stream]) c->sortValues[stream]++;
}

// Whether the entry at the position still belongs to the run that began with `first`.
bool R_SameRun(const GfxDrawSurfCursor* c, int stream, const uint8_t* first, uint64_t firstKey) {
  const uint8_t* at = c->pos[stream];
  switch (stream) {
    case GFX_DS_WORLD_A:
    case GFX_DS_WORLD_B:
      // An entry without the group-start flag continues the run unconditionally; one with the flag
      // does so only if its key matches. Type 0 is used on both sides, so firstKey must have been
      // built with type 0 too.
      return !(R_Load32(at) & GFX_WORLD_RUN_GROUP_START) || R_WorldStateKey(c, stream, 0) == firstKey;
    case GFX_DS_MODEL:
      return (R_Load64(at) & GFX_MODEL_RUN_MASK0) == (R_Load64(first) & GFX_MODEL_RUN_MASK0) &&
             (R_Load64(at + 8) & GFX_MODEL_RUN_MASK1) == (R_Load64(first + 8) & GFX_MODEL_RUN_MASK1);
    case GFX_DS_CODE_MESH:
    case GFX_DS_GLASS: return R_Load64(at) == R_Load64(first);
    case GFX_DS_MARK: return R_Load64(at + 8) == R_Load64(first + 8);
    case GFX_DS_CLOUD: return (R_Load64(at) & 0xFFFF00FFull) == (R_Load64(first) & 0xFFFF00FFull);
    // The bits above the low 16 are ignored, so sparks with different sort values at bits 32 to 47
    // can share a run.
    case GFX_DS_SPARK: return (R_Load64(at) & 0xFFFF) == (R_Load64(first) & 0xFFFF);
    // Again type 0 on both sides: the comparison rests on object, material, sort value and the
    // special-key flag.
    default: return R_DrawSurfStateKey(at, 0) == firstKey;
  }
}

// Turns an index in sorted material order into its group, so streams that store an index can be
// compared with those that store a 16-bit sort value.
uint32_t R_MaterialGroup(uint64_t sortedIndex) { return R_GetSortedMaterialGroup(static_cast<uint32_t>(sortedIndex)); }

// The 16-bit keys of the single-list sets.
uint64_t R_MaterialOrderKey(const GfxDrawSurfCursor* c, int stream) {
  const uint8_t* at = c->pos[stream];
  switch (stream) {
    case GFX_DS_WORLD_A:
    // World surfaces and models hold their 16-bit order value directly, at the same bit position;
    // the streams below store a material index and look the group up.
    case GFX_DS_WORLD_B: return R_Bits(R_WorldSurface(R_Load32(at + 4)).kindFields, 30, 16);
    case GFX_DS_MODEL: return R_Bits(R_Load64(at + 8), 30, 16);
    case GFX_DS_CODE_MESH:
    case GFX_DS_GLASS: return R_MaterialGroup(R_Bits(R_Load64(at), 34, 14));
    case GFX_DS_MARK: return R_MaterialGroup(R_Bits(R_Load64(at + 8), 34, 14));
    case GFX_DS_CLOUD:
    case GFX_DS_SPARK: return R_MaterialGroup(R_Bits(R_Load64(at), 0, 16));
    default: return R_MaterialGroup(R_Bits(R_Load64(at), 26, 13));
  }
}

// Meant for world A, the static models and the models, the streams R_AddBasicStreamsByDistance
// adds. The last line reads the static-model layout, so any other stream would yield unrelated
// bits.
uint64_t R_DistanceOrderKey(const GfxDrawSurfCursor* c, int stream) {
  const uint8_t* at = c->pos[stream];
  if (stream == GFX_DS_WORLD_A) return c->sortValues[stream] ? *c->sortValues[stream] : 0;
  if (stream == GFX_DS_MODEL) return R_Bits(R_Load64(at + 8), 30, 16);
  return R_Bits(R_Load64(at), 43, 16);
}

// Builds the full 64-bit key used when several lists are merged. Only the top 16 bits depend on
// the order asked for; the state fields beneath break ties, so equal states end up next to each
// other.
uint64_t R_ListMergeKey(const GfxDrawSurfCursor* c, int stream, bool distance) {
  const GfxStateKey key = R_StreamStateKey(c, stream, false);
  uint32_t primary;
  if (distance || stream == GFX_DS_MODEL) {
    // Models use the sort value from their state key in both orders, so for them the two families
    // give the same result.
    primary = static_cast<uint32_t>(key >> 48);
  } else {
    primary = R_MaterialGroup(R_Bits(key, 34, 13));
  }
  return R_MergeKeyFromStateKey(key, primary);
}

// One run of a stream (every run-draw function): set the run's material up, draw it once per
// pass of the technique, and tell whether the stream has entries left.
using StreamDrawFn = void (*)(GfxDrawSurfContext*, GfxDrawSurfCursor*);

// The key must describe the entry at the cursor, and the stream must have entries. On return the
// cursor stands past the run, whether it was drawn or skipped.
bool R_DrawStreamRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c, int stream, GfxStateKey key, StreamDrawFn draw) {
  if (!R_SetupRunMaterial(context->context, key, context->techniqueType, context->selection)) {
    // Without a usable material nothing is drawn, but the cursor must still pass the run, or the
    // caller would meet the same run again.
    return R_SkipDrawSurfRun(c, stream);
  }
  // Drawing moves the cursor, so the start is kept for the log and for a second pass over the same
  // entries.
  const uint8_t* start = c->pos[stream];
  const uint16_t* startSort = stream <= GFX_DS_WORLD_B ? c->sortValues[stream] : nullptr;
  draw(context, c);
  R_LogRunDraw(context, c, stream, start);
  const MaterialTechnique* technique = context->context.cache->bind.technique;
  if (technique && technique->passCount != 1) {
    // Position and sort values go back together, since world keys depend on both. The second draw
    // then moves the cursor past the run again.
    c->pos[stream] = start;
    if (stream <= GFX_DS_WORLD_B) c->sortValues[stream] = startSort;
    R_SetupRunMaterialSecondPass(context->context);
    draw(context, c);
    R_LogRunDraw(context, c, stream, start);
  }
  return c->pos[stream] < c->end[stream];
}

// The world drawer serves both streams and takes the stream as 0 or 1; these wrappers give it the
// StreamDrawFn signature.
void R_DrawWorldA(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) { R_DrawWorldSurfRuns(context, c, 0); }
void R_DrawWorldB(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) { R_DrawWorldSurfRuns(context, c, 1); }

bool R_StaticModelRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c, int stream, uint32_t type, StreamDrawFn draw) {
  return R_DrawStreamRun(context, c, stream, R_DrawSurfStateKey(c->pos[stream], type), draw);
}

// Keys and skips, one per stream and family (the heads hold plain function pointers).
template <int S>
uint64_t R_KeyMaterial(const GfxDrawSurfCursor* c) {
  return R_MaterialOrderKey(c, S);
}
template <int S>
uint64_t R_KeyDistance(const GfxDrawSurfCursor* c) {
  return R_DistanceOrderKey(c, S);
}
template <int S>
uint64_t R_KeyListMaterial(const GfxDrawSurfCursor* c) {
  return R_ListMergeKey(c, S, false);
}
template <int S>
uint64_t R_KeyListDistance(const GfxDrawSurfCursor* c) {
  return R_ListMergeKey(c, S, true);
}
template <int S>
bool R_Skip(GfxDrawSurfCursor* c) {
  return R_SkipDrawSurfRun(c, S);
}

// One stream's functions: its default draw, a key function for each KeyFamily, and its skip.
struct StreamFns {
  GfxDrawSurfRunFn draw;
  GfxDrawSurfKeyFn material, distance, listMaterial, listDistance;
  GfxDrawSurfSkipFn skip;
};

template <int S>
constexpr StreamFns Fns(GfxDrawSurfRunFn draw) {
  return {draw, R_KeyMaterial<S>, R_KeyDistance<S>, R_KeyListMaterial<S>, R_KeyListDistance<S>, R_Skip<S>};
}

// Indexed directly by stream number, so the rows must follow the order of the GFX_DS_ values; a
// row out of place would draw one stream's entries with another's functions.
const StreamFns kStreams[GFX_DS_STREAM_COUNT] = {
    Fns<GFX_DS_WORLD_A>(R_DrawWorldRun),
    Fns<GFX_DS_WORLD_B>(R_DrawWorldRunB),
    Fns<GFX_DS_STATIC_MODEL_1>(R_DrawStaticModelRunType2),
    Fns<GFX_DS_STATIC_MODEL_2>(R_DrawStaticModelRunType3),
    Fns<GFX_DS_STATIC_MODEL_3>(R_DrawStaticModelRunType6),
    Fns<GFX_DS_STATIC_MODEL_4>(R_DrawStaticModelRunType7),
    Fns<GFX_DS_MODEL>(R_DrawModelSurfRun),
    Fns<GFX_DS_CODE_MESH>(R_DrawCodeMeshRun),
    Fns<GFX_DS_MARK>(R_DrawMarkRun),
    Fns<GFX_DS_GLASS>(R_DrawGlassRun),
    Fns<GFX_DS_CLOUD>(R_DrawParticleCloudRun),
    Fns<GFX_DS_SPARK>(R_DrawSparkRun),
};

enum KeyFamily { KEYS_MATERIAL, KEYS_DISTANCE, KEYS_LIST_MATERIAL, KEYS_LIST_DISTANCE };

// A null position counts as an empty stream.
bool R_StreamHasEntries(const GfxDrawSurfCursor* c, int stream) { return c->pos[stream] && c->pos[stream] < c->end[stream]; }

// Writes a head at index n and returns the next free index. An empty stream returns n unchanged,
// which keeps the heads packed without gaps. A non-null `draw` replaces the stream's default.
uint32_t R_AddHead(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads, uint32_t n, int stream, uint32_t order,
                   KeyFamily family, bool skip, GfxDrawSurfRunFn draw = nullptr) {
  if (!R_StreamHasEntries(c, stream)) return n;
  const StreamFns& f = kStreams[stream];
  GfxDrawSurfKeyFn key = family == KEYS_MATERIAL   ? f.material
                         : family == KEYS_DISTANCE ? f.distance
                         : family == KEYS_LIST_MATERIAL ? f.listMaterial
                                                        : f.listDistance;
  // The first key is computed here by reading the entry at the cursor, which is why empty streams
  // have to be turned away first.
  heads[n] = {0, order, key(c), key, draw ? draw : f.draw, skip ? f.skip : nullptr};
  return n + 1;
}

struct HeadEntry {
  int stream;
  uint32_t order;
};

uint32_t R_AddHeadSet(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads, const HeadEntry* set, int count,
                      KeyFamily family, bool skip) {
  uint32_t n = 0;
  for (int i = 0; i < count; i++) n = R_AddHead(c, heads, n, set[i].stream, set[i].order, family, skip);
  return n;
}

// The order matters to the callers that take part of this table: the first row alone is the world,
// skipping it leaves the world out, and the first kBasicStreamCount rows are the basic streams.
// World B is absent and enters only through the list merge.
constexpr HeadEntry kAllStreams[] = {
    {GFX_DS_WORLD_A, 0},       {GFX_DS_STATIC_MODEL_1, 1}, {GFX_DS_STATIC_MODEL_2, 2}, {GFX_DS_STATIC_MODEL_3, 3},
    {GFX_DS_STATIC_MODEL_4, 3}, {GFX_DS_MODEL, 4},          {GFX_DS_CODE_MESH, 6},      {GFX_DS_MARK, 7},
    {GFX_DS_GLASS, 8},          {GFX_DS_CLOUD, 9},          {GFX_DS_SPARK, 10},
};
constexpr int kBasicStreamCount = 6;  // world A, the static models and the models

// Appends one list's heads behind those already in the merge, with the list's index as their
// order. The heads array needs room for up to GFX_DS_STREAM_COUNT more. These heads get no skip
// function.
uint32_t R_AddListStreams(GfxDrawSurfMerge* merge, uint32_t listIndex, KeyFamily family) {
  const GfxDrawSurfCursor* c = &merge->cursors[listIndex];
  GfxDrawSurfStreamHead* heads = merge->heads + merge->headCount;
  uint32_t n = 0;
  for (int s = 0; s < GFX_DS_STREAM_COUNT; s++) n = R_AddHead(c, heads, n, s, listIndex, family, false);
  merge->headCount += n;
  return n;
}

}  // namespace

GfxStateKey R_DrawSurfStateKey(const uint8_t* surf, uint32_t surfaceType) {
  const uint64_t key = R_Load64(surf);
  // The low 26 bits take in the whole object field, so an entry with the special value has no
  // object of its own: object becomes 0 and bit 32 marks the case.
  const bool special = (key & 0x3FFFFFF) == GFX_STATIC_MODEL_SPECIAL_KEY;
  GfxStateKey state = R_PackStateKey(surfaceType, special ? 0 : R_Bits(key, 8, 18), R_Bits(key, 26, 13), R_Bits(key, 43, 16));
  if (special) state |= 1ull << 32;
  return state;
}

// `alternate` affects only world A and the static models; the other streams ignore it.
GfxStateKey R_StreamStateKey(const GfxDrawSurfCursor* c, int stream, bool alternate) {
  const uint8_t* at = c->pos[stream];
  switch (stream) {
    case GFX_DS_WORLD_A: return R_WorldStateKey(c, stream, alternate ? 1 : 0);
    case GFX_DS_WORLD_B: return R_WorldStateKey(c, stream, 1);
    case GFX_DS_MODEL: return R_ModelStateKey(at);
    case GFX_DS_CODE_MESH:
    // Code-mesh and glass entries begin with a finished state key, so nothing is packed. Marks
    // store theirs in the second 8 bytes.
    case GFX_DS_GLASS: return R_Load64(at);
    case GFX_DS_MARK: return R_Load64(at + 8);
    // A cloud entry names its own surface type in bits 24 to 29, while sparks have one fixed type.
    case GFX_DS_CLOUD: return R_PointStateKey(R_Load64(at), R_Bits(R_Load64(at), 24, 6));
    case GFX_DS_SPARK: return R_PointStateKey(R_Load64(at), GFX_SURFACE_TYPE_SPARK);
    default: {
      // Relies on the four static-model streams having consecutive numbers and on every other
      // stream having its own case above; otherwise the index would leave the tables.
      const int i = stream - GFX_DS_STATIC_MODEL_1;
      return R_DrawSurfStateKey(at, alternate ? kStaticModelAlternateTypes[i] : kStaticModelTypes[i]);
    }
  }
}

// Rearranges the state key so that plain integer comparison orders by primary, then type, object,
// the two flags and last material. Example: primary 5, type 2, object 1, material 3 and no flags
// give 0x0005100002000C00.
GfxMergeKey R_MergeKeyFromStateKey(GfxStateKey key, uint32_t primary) {
  return R_Bits(key, 34, 13) << 10 | R_Bits(key, 30, 1) << 23 | R_Bits(key, 33, 1) << 24 | R_Bits(key, 12, 18) << 25 |
         R_Bits(key, 6, 5) << 43 | uint64_t{primary & 0xFFFF} << 48;
}

// Moves past one run without drawing and tells whether entries remain; an empty stream returns
// false.
bool R_SkipDrawSurfRun(GfxDrawSurfCursor* c, int stream) {
  if (!R_StreamHasEntries(c, stream)) return false;
  const uint8_t* first = c->pos[stream];
  // Taken before the first step, because the world key reads the cursor's position and sort value.
  // Streams after the static models compare raw entry bits against `first` and need no key.
  const uint64_t firstKey = stream <= GFX_DS_WORLD_B ? R_WorldStateKey(c, stream, 0)
                            : stream <= GFX_DS_STATIC_MODEL_4 ? R_DrawSurfStateKey(first, 0)
                                                              : 0;
  // The first entry is passed without a test, so each call on a non-empty stream makes progress.
  R_StepEntry(c, stream);
  while (c->pos[stream] < c->end[stream] && R_SameRun(c, stream, first, firstKey)) R_StepEntry(c, stream);
  return c->pos[stream] < c->end[stream];
}

// Like the other run draws here, this reads the entry at the cursor to build the key before
// anything checks for the end, so the stream must not be empty.
bool R_DrawWorldRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_WORLD_A, R_WorldStateKey(c, GFX_DS_WORLD_A, 0), R_DrawWorldA);
}
// Same entries and drawer as R_DrawWorldRun, but keyed as surface type 1, so the material is set
// up for that type.
bool R_DrawWorldRunAlternate(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_WORLD_A, R_WorldStateKey(c, GFX_DS_WORLD_A, 1), R_DrawWorldA);
}
bool R_DrawWorldRunB(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_WORLD_B, R_WorldStateKey(c, GFX_DS_WORLD_B, 1), R_DrawWorldB);
}
bool R_DrawStaticModelRunType2(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_1, 2, R_DrawStaticModelStream1);
}
// Draws stream 1 as type 4 instead of 2; the entries and the drawer stay the same.
// R_DrawStaticModelRunType5 does likewise for stream 2.
bool R_DrawStaticModelRunType4(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_1, 4, R_DrawStaticModelStream1);
}
bool R_DrawStaticModelRunType3(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_2, 3, R_DrawStaticModelStream2);
}
bool R_DrawStaticModelRunType5(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_2, 5, R_DrawStaticModelStream2);
}
bool R_DrawStaticModelRunType6(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_3, 6, R_DrawStaticModelStream3);
}
bool R_DrawStaticModelRunType7(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_StaticModelRun(context, c, GFX_DS_STATIC_MODEL_4, 7, R_DrawStaticModelStream4);
}
bool R_DrawModelSurfRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  // The drawer receives every model kind, since the type in the key comes from the entry.
  return R_DrawStreamRun(context, c, GFX_DS_MODEL, R_ModelStateKey(c->pos[GFX_DS_MODEL]), R_DrawModelSurfsByKind);
}
bool R_DrawCodeMeshRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_CODE_MESH, R_Load64(c->pos[GFX_DS_CODE_MESH]), R_DrawCodeMeshSurfs);
}
bool R_DrawMarkRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_MARK, R_Load64(c->pos[GFX_DS_MARK] + 8), R_DrawMarkSurfs);
}
bool R_DrawGlassRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_GLASS, R_Load64(c->pos[GFX_DS_GLASS]), R_DrawGlassSurfs);
}
bool R_DrawParticleCloudRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_CLOUD, R_StreamStateKey(c, GFX_DS_CLOUD, false), R_DrawParticleCloud);
}
bool R_DrawSparkRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* c) {
  return R_DrawStreamRun(context, c, GFX_DS_SPARK, R_StreamStateKey(c, GFX_DS_SPARK, false), R_DrawSparkSurfs);
}

uint32_t R_AddListStreamsByMaterial(GfxDrawSurfMerge* merge, uint32_t listIndex) {
  return R_AddListStreams(merge, listIndex, KEYS_LIST_MATERIAL);
}
uint32_t R_AddListStreamsByDistance(GfxDrawSurfMerge* merge, uint32_t listIndex) {
  return R_AddListStreams(merge, listIndex, KEYS_LIST_DISTANCE);
}
uint32_t R_AddAllStreams(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  return R_AddHeadSet(c, heads, kAllStreams, GFX_SINGLE_LIST_HEADS, KEYS_MATERIAL, true);
}
uint32_t R_AddBasicStreams(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  return R_AddHeadSet(c, heads, kAllStreams, kBasicStreamCount, KEYS_MATERIAL, true);
}
// The one single-list set ordered by distance. Its heads carry no skip function, unlike the sets
// ordered by material.
uint32_t R_AddBasicStreamsByDistance(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  return R_AddHeadSet(c, heads, kAllStreams, kBasicStreamCount, KEYS_DISTANCE, false);
}
uint32_t R_AddStreamsNoWorld(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  // Starts one row in to leave out world A, so the count drops by one as well to stay inside the
  // table.
  return R_AddHeadSet(c, heads, kAllStreams + 1, GFX_SINGLE_LIST_HEADS - 1, KEYS_MATERIAL, true);
}
uint32_t R_AddWorldOnlyStreams(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  return R_AddHeadSet(c, heads, kAllStreams, 1, KEYS_MATERIAL, true);
}

// Replaces the draws of world A and the first two static-model streams. The other two keep their
// defaults, as their types are the same in both tables. The material order keys do not contain the
// type, so the usual key functions still fit.
uint32_t R_AddAlternateStreams(const GfxDrawSurfCursor* c, GfxDrawSurfStreamHead* heads) {
  uint32_t n = R_AddHead(c, heads, 0, GFX_DS_WORLD_A, 0, KEYS_MATERIAL, true, R_DrawWorldRunAlternate);
  n = R_AddHead(c, heads, n, GFX_DS_STATIC_MODEL_1, 1, KEYS_MATERIAL, true, R_DrawStaticModelRunType4);
  n = R_AddHead(c, heads, n, GFX_DS_STATIC_MODEL_2, 2, KEYS_MATERIAL, true, R_DrawStaticModelRunType5);
  n = R_AddHead(c, heads, n, GFX_DS_STATIC_MODEL_3, 2, KEYS_MATERIAL, true);
  return R_AddHead(c, heads, n, GFX_DS_STATIC_MODEL_4, 3, KEYS_MATERIAL, true);
}

void R_SetDrawSurfWorldSurfaces(const GfxModelDrawSurf* surfaces, uint32_t count) {
  s_streams.worldSurfaces = surfaces;
  // A null table forces the count to 0, whatever the caller passed; lookups then return zeroed
  // surfaces.
  s_streams.worldSurfaceCount = surfaces ? count : 0;
}

// Gives the calling thread's own log, not a copy: later runs drawn on this thread after a clear
// overwrite the records.
int R_GetSurfaceDrawLog(const GfxSurfaceDrawRecord** records) {
  *records = s_drawLog.records;
  return s_drawLog.count;
}
// Resets the count only; the stream bases stay set until R_SetSurfaceDrawLogBase is called again.
void R_ClearSurfaceDrawLog() { s_drawLog.count = 0; }

// Affects only the calling thread, so it has to run on the thread that will draw the list, and
// before its first run is logged.
void R_SetSurfaceDrawLogBase(const GfxDrawSurfList* list) {
  GfxDrawSurfCursor cursor;
  R_InitDrawSurfCursor(&cursor, list);
  for (int s = 0; s < GFX_DS_STREAM_COUNT; s++) s_drawLog.base[s] = cursor.pos[s];
}
