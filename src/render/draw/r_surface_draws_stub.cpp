/*
 * Replaces the surface draws with bookkeeping: each draw function names its stream and hands over
 * to R_RecordRun, which moves the cursor past the run and logs where it lay and the pass and
 * scissor in force. The log and the stream bases belong to the calling thread, so setting the
 * bases, drawing, reading and clearing must happen on one thread. Set the bases before drawing a
 * list, or the recorded positions do not count from its start.
 */
#include "render/draw/r_list_draws.h"
#include "render/draw/r_surface_draws.h"

// Not built yet: the model-surface, mark, cloud and spark draws and the per-technique world and
// static-model draws record their run and move the cursor past it.
namespace {
struct SurfaceDrawStub {
  GfxSurfaceDrawRecord log[R_SURFACE_DRAW_LOG_CAPACITY];
  int count;
  const uint8_t* base[GFX_DS_STREAM_COUNT];
};
thread_local SurfaceDrawStub s_surfaceDraws;

// The cursor moves before the log's capacity is checked, so a full log drops the record but the
// run is still consumed.
void R_RecordRun(GfxDrawSurfContext* context, GfxDrawSurfCursor* cursor, int stream, bool oneEntry) {
  const uint8_t* first = cursor->pos[stream];
  if (oneEntry) {
    // A cloud is a single entry of 8 bytes; a cloud right behind it is left for the next call.
    cursor->pos[stream] += 8;
  } else {
    R_SkipDrawSurfRun(cursor, stream);
  }
  if (s_surfaceDraws.count < R_SURFACE_DRAW_LOG_CAPACITY) {
    // Without a base the run counts as its own start, so its offset is 0. With one, a cloud in the
    // third entry of its stream gives first = 16 and bytes = 8.
    const uint8_t* base = s_surfaceDraws.base[stream] ? s_surfaceDraws.base[stream] : first;
    s_surfaceDraws.log[s_surfaceDraws.count++] = {stream, static_cast<uint32_t>(first - base),
                                                  static_cast<uint32_t>(cursor->pos[stream] - first),
                                                  context->context.cache->bind.passIndex, context->context.cache->scissor};
  }
}
}  // namespace

// w only picks the stream: 0 is world A, any other value world B.
void R_DrawBspStream(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t w) { R_RecordRun(c, cursor, w ? GFX_DS_WORLD_B : GFX_DS_WORLD_A, false); }
void R_DrawBspStreamLit(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t w) { R_RecordRun(c, cursor, w ? GFX_DS_WORLD_B : GFX_DS_WORLD_A, false); }
void R_DrawBspStreamTess(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t w) { R_RecordRun(c, cursor, w ? GFX_DS_WORLD_B : GFX_DS_WORLD_A, false); }
void R_DrawBspStreamLitTess(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, uint32_t w) { R_RecordRun(c, cursor, w ? GFX_DS_WORLD_B : GFX_DS_WORLD_A, false); }
void R_DrawStaticModelSurfsK4(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_1, false); }
void R_DrawStaticModelSurfsK4Sampled(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_1, false); }
void R_DrawStaticModelSurfsK5(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_2, false); }
void R_DrawStaticModelSurfsK5Sampled(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_2, false); }
void R_DrawStaticModelSurfsK6(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_3, false); }
void R_DrawStaticModelSurfsK6Sampled(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_3, false); }
void R_DrawStaticModelSurfsK7(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_4, false); }
void R_DrawStaticModelSurfsK7Sampled(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_STATIC_MODEL_4, false); }
void R_DrawModelSurfsByKind(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_MODEL, false); }
void R_DrawMarkSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_MARK, false); }
void R_DrawParticleCloud(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_CLOUD, true); }
void R_DrawSparkSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_RecordRun(c, cursor, GFX_DS_SPARK, false); }

int R_GetSurfaceDrawLog(const GfxSurfaceDrawRecord** records) {
  *records = s_surfaceDraws.log;
  return s_surfaceDraws.count;
}
// The stream bases stay, so recording can go on with the same list.
void R_ClearSurfaceDrawLog() { s_surfaceDraws.count = 0; }

void R_SetSurfaceDrawLogBase(const GfxDrawSurfList* list) {
  GfxDrawSurfCursor cursor;
  R_InitDrawSurfCursor(&cursor, list);
  // A newly set-up cursor has not consumed anything, so its positions are the starts of the
  // streams.
  for (int s = 0; s < GFX_DS_STREAM_COUNT; s++) s_surfaceDraws.base[s] = cursor.pos[s];
}
