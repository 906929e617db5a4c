// The list executor: cursors, the insertion-sorted stream heads, the single-list merge with its
// run skipping for split lists, the merge of a main list with the frame's light lists, and the
// entry points, which set up and restore the context around every list.

#include "render/draw/r_drawsurf_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "platform/terminal.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_light_constants.h"
#include "render/draw/r_techniques.h"

namespace {

constexpr uint32_t R_DVAR_HASH_DISTANCE_SORT = 0xA373E220;
// Entry strides in bytes. R_InitEntryStream multiplies a stream's count by its stride to find the
// end, so 3 marks span 96 bytes; a stride that differs from the entry format would misplace that
// end.
constexpr uint32_t GFX_MODEL_SURF_BYTES = 16;
constexpr uint32_t GFX_MESH_SURF_BYTES = 32;
constexpr uint32_t GFX_POINT_SURF_BYTES = 8;

// The order fills the high half, so it decides between equal keys before the low half is looked
// at.
uint64_t R_HeadTie(const GfxDrawSurfStreamHead& h) { return uint64_t{h.order} << 32 | h.zero; }

bool R_HeadGreater(const GfxDrawSurfStreamHead& a, const GfxDrawSurfStreamHead& b) {
  return a.key > b.key || (a.key == b.key && R_HeadTie(a) > R_HeadTie(b));
}

// Moves heads[at] behind every later head smaller than it (an equal one stays behind it).
void R_SiftHead(GfxDrawSurfStreamHead* heads, uint32_t at, uint32_t count) {
  // The head is copied out first because the shifts overwrite its slot. The heads after it must
  // already be ascending: keys 7, 3, 5, 9 with at = 0 become 3, 5, 7, 9.
  const GfxDrawSurfStreamHead h = heads[at];
  uint32_t i = at;
  while (i + 1 < count && R_HeadGreater(h, heads[i + 1])) {
    heads[i] = heads[i + 1];
    i++;
  }
  heads[i] = h;
}

void R_InitWorldStream(GfxDrawSurfCursor* c, int stream, const GfxWorldRunStream& s) {
  // The word count includes the terminating word, so a count of 1 is an empty stream. The end
  // points at the terminator, not past it: with 7 words the runs fill words 0 to 5 and the end is
  // word 6.
  if (s.wordCount > 1 && s.words) {
    c->pos[stream] = reinterpret_cast<const uint8_t*>(s.words);
    c->end[stream] = reinterpret_cast<const uint8_t*>(s.words + s.wordCount - 1);
    c->sortValues[stream] = s.sortValues;
  } else {
    // Equal null pointers mark the stream as empty.
    c->pos[stream] = c->end[stream] = nullptr;
    c->sortValues[stream] = nullptr;
  }
}

void R_InitEntryStream(GfxDrawSurfCursor* c, int stream, const GfxEntryStream& s, uint32_t bytes) {
  c->pos[stream] = static_cast<const uint8_t*>(s.entries);
  c->end[stream] = s.entries ? c->pos[stream] + s.count * bytes : nullptr;
}

void R_InitStaticModelStreams(GfxDrawSurfCursor* c, const GfxDrawSurfList* list) {
  for (int i = 0; i < 4; i++) {
    const GfxStaticModelStream& s = list->staticModels[i];
    c->pos[GFX_DS_STATIC_MODEL_1 + i] = s.surfs;
    // The size is in bytes, not entries, because an entry's length varies with the value count in
    // its key.
    c->end[GFX_DS_STATIC_MODEL_1 + i] = s.surfs ? s.surfs + s.byteSize : nullptr;
    c->instanceData[i] = s.instanceData;
  }
}

// The light setup reads the pass's view record, or else the technique selection's.
void R_SetListLightState(GfxDrawSurfContext* context, const GfxDrawSurfPass* pass) {
  const GfxLitView* view = pass->view ? static_cast<const GfxLitView*>(pass->view)
                           : context->selection ? context->selection->view
                                                : nullptr;
  if (view && context->context.state) R_SetLightSetConstants(context->context.state, pass->lightIndex, false, false, view);
}

void R_BeginDrawSurfList(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  // The context keeps this pointer after the draw returns, so it is valid just as long as the list
  // is.
  context->pass = &list->pass;
  R_SetListLightState(context, &list->pass);
  // A pending viewport change is applied here, before the list's first run is drawn.
  if (context->context.state && (context->context.state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY)) {
    R_UpdateViewportIfDirty(context->context);
  }
}

// What every list leaves: no cached placement, the alternate view mode off, the depth range of
// the depth-hack flag.
void R_EndDrawSurfList(GfxDrawSurfContext* context) {
  if (GfxCodeState* state = context->context.state) {
    state->lastPrevPlacement = nullptr;
    R_SetAlternateProjection(state, false);
  }
  R_SetDepthRange(context->context.cache, context->depthHack ? 0 : -1);
}

void R_SingleListMerge(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t (*addHeads)(const GfxDrawSurfCursor*, GfxDrawSurfStreamHead*)) {
  R_BeginDrawSurfList(context, list);
  // Left uninitialised on purpose: R_MergeDrawStreams reads cursor 0 and the heads, so the
  // scissors, full-view flags and passes of a single-list merge are never filled in and must not
  // be read.
  GfxDrawSurfMerge merge;
  merge.firstHead = 0;
  merge.listCount = 1;
  R_InitDrawSurfCursor(&merge.cursors[0], list);
  merge.headCount = addHeads(&merge.cursors[0], merge.heads);
  R_MergeDrawStreams(context, &merge);
  R_EndDrawSurfList(context);
}

// The heads one after another, each stream to its end.
void R_DrawInOrder(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t (*addHeads)(const GfxDrawSurfCursor*, GfxDrawSurfStreamHead*)) {
  R_BeginDrawSurfList(context, list);
  GfxDrawSurfCursor cursor;
  R_InitDrawSurfCursor(&cursor, list);
  // Holds 11 heads, so addHeads must not write more than that. Their keys are not compared here;
  // the streams are drawn in the order in which addHeads wrote them.
  GfxDrawSurfStreamHead heads[GFX_SINGLE_LIST_HEADS];
  const uint32_t count = addHeads(&cursor, heads);
  for (uint32_t i = 0; i < count; i++) {
    // The call in the condition does the work: it draws one run, advances the cursor and returns
    // false when the stream has no more.
    while (heads[i].drawFn(context, &cursor)) {
    }
  }
  R_EndDrawSurfList(context);
}

// Rectangles are x, y, width, height. For a = 100, 50, 200, 100 and a view of 0, 0, 256, 256 the
// right edge is min(300, 256) = 256, which gives 100, 50, 156, 100.
void R_IntersectRect(const int16_t* a, const int16_t* view, int16_t* out) {
  const int x0 = std::max<int>(a[0], view[0]), y0 = std::max<int>(a[1], view[1]);
  const int x1 = std::min<int>(a[0] + a[2], view[0] + view[2]);
  const int y1 = std::min<int>(a[1] + a[3], view[1] + view[3]);
  // Rectangles that are apart or merely touch give a zero-sized one at the view's origin, never a
  // negative width or height.
  if (x1 <= x0 || y1 <= y0) {
    out[0] = view[0];
    out[1] = view[1];
    out[2] = out[3] = 0;
    return;
  }
  out[0] = static_cast<int16_t>(x0);
  out[1] = static_cast<int16_t>(y0);
  out[2] = static_cast<int16_t>(x1 - x0);
  out[3] = static_cast<int16_t>(y1 - y0);
}

void R_InitLitMerge(GfxDrawSurfMerge* merge, const GfxDrawSurfLitView* view, const GfxDrawSurfList* list, uint32_t mode,
                    uint32_t (*addList)(GfxDrawSurfMerge*, uint32_t)) {
  merge->firstHead = 0;
  merge->headCount = 0;
  R_InitDrawSurfCursor(&merge->cursors[0], list);
  std::memcpy(merge->scissor[0], view->scissor, sizeof(merge->scissor[0]));
  merge->fullView[0] = 1;
  merge->passes[0] = &list->pass;
  // The result is ignored: the main list keeps index 0 even when it adds no head, since its
  // scissor is the one restored at the end of the merge.
  addList(merge, 0);
  merge->listCount = 1;
  // Mode 1 draws the main list alone, whatever light lists the view has.
  if (mode == 1 || !view->lightLists) return;
  uint32_t lights = view->lightListCount;
  if (lights > GFX_MAX_LIGHT_LISTS) {
    // The merge holds the main list and 8 light lists; the rest are not drawn. Standard error,
    // not the console window's log, which keeps nothing while no window is open.
    Plat_ErrorPrintf("R_DrawSurfListWithLights: %u light lists, more than the limit of %d\n", lights,
                     GFX_MAX_LIGHT_LISTS);
    lights = GFX_MAX_LIGHT_LISTS;
  }
  for (uint32_t i = 0; i < lights; i++) {
    // The slot is the count of lists taken so far, not i. If light list 0 is empty, light list 1
    // takes slot 1 and overwrites the cursor set up for the empty one.
    const uint32_t l = merge->listCount;
    const GfxDrawSurfList* light = &view->lightLists[i];
    R_InitDrawSurfCursor(&merge->cursors[l], light);
    if (!addList(merge, l)) continue;  // an empty light list gives its index to the next
    const int16_t whole[4] = {view->scissor[0], view->scissor[1], view->scissor[2], view->scissor[3]};
    // The rectangles run parallel to the light lists, so they are indexed by i, while the result
    // goes to slot l. Without rectangles the light covers the whole view.
    R_IntersectRect(view->lightRects ? view->lightRects[i] : whole, view->scissor, merge->scissor[l]);
    // Lets the merge leave the scissor alone when it goes from one full-view list to another.
    merge->fullView[l] = std::memcmp(merge->scissor[l], view->scissor, sizeof(whole)) == 0 ? 1 : 0;
    merge->passes[l] = &light->pass;
    merge->listCount++;
  }
}

void R_SetContextScissor(GfxDrawSurfContext* context, const int16_t* rect) {
  // Negative values are raised to 0 before the cast, which would otherwise turn -8 into 65528.
  const GfxScissor s = {static_cast<uint16_t>(std::max<int16_t>(rect[0], 0)), static_cast<uint16_t>(std::max<int16_t>(rect[1], 0)),
                        static_cast<uint16_t>(std::max<int16_t>(rect[2], 0)), static_cast<uint16_t>(std::max<int16_t>(rect[3], 0))};
  R_SetScissor(context->context.cache, &s);
}

}  // namespace

// Sets the position and end of each of the twelve streams, null for empty ones, so the cursor may
// come in uninitialised.
void R_InitDrawSurfCursor(GfxDrawSurfCursor* c, const GfxDrawSurfList* list) {
  R_InitWorldStream(c, GFX_DS_WORLD_A, list->worldA);
  R_InitWorldStream(c, GFX_DS_WORLD_B, list->worldB);
  R_InitStaticModelStreams(c, list);
  R_InitEntryStream(c, GFX_DS_MODEL, list->models, GFX_MODEL_SURF_BYTES);
  R_InitEntryStream(c, GFX_DS_CODE_MESH, list->codeMeshes, GFX_MESH_SURF_BYTES);
  R_InitEntryStream(c, GFX_DS_MARK, list->marks, GFX_MESH_SURF_BYTES);
  R_InitEntryStream(c, GFX_DS_GLASS, list->glass, GFX_MESH_SURF_BYTES);
  R_InitEntryStream(c, GFX_DS_CLOUD, list->clouds, GFX_POINT_SURF_BYTES);
  R_InitEntryStream(c, GFX_DS_SPARK, list->sparks, GFX_POINT_SURF_BYTES);
}

void R_InitWorldAndStaticCursor(GfxDrawSurfCursor* c, const GfxDrawSurfList* list) {
  // The zeroed pointers make the streams that are not set below read as empty, world stream B
  // among them.
  std::memset(c, 0, sizeof(*c));
  R_InitWorldStream(c, GFX_DS_WORLD_A, list->worldA);
  R_InitStaticModelStreams(c, list);
}

void R_SortStreamHeads(GfxDrawSurfStreamHead* heads, uint32_t count) {
  if (count < 2) return;
  // Runs from the second-last head down to the first, so the heads after i are already sorted at
  // each sift; with 4 heads i is 2, 1, 0. The early return matters because count - 1 would wrap
  // for a count of 0.
  for (uint32_t i = count - 1; i-- > 0;) {
    if (R_HeadGreater(heads[i], heads[i + 1])) R_SiftHead(heads, i, count);
  }
}

void R_ResiftStreamHead(GfxDrawSurfStreamHead* heads, uint32_t count) { R_SiftHead(heads, 0, count); }

// Draws the streams of cursor 0 as one sequence in ascending key order. The head's order field is
// purely a tie-breaker here, unlike in R_MergeLitDrawStreams, where it is the list index.
void R_MergeDrawStreams(GfxDrawSurfContext* context, GfxDrawSurfMerge* merge) {
  GfxDrawSurfCursor* cursor = &merge->cursors[0];
  uint32_t count = merge->headCount;
  if (!count) return;
  GfxDrawSurfStreamHead* heads = merge->heads + merge->firstHead;
  R_SortStreamHeads(heads, count);
  // The run functions see only the context and the cursor, so the head set stays in locals, and
  // a stream keeps drawing while its next key stays ahead of the second head without a re-sift.
  while (count > 1) {
    const GfxDrawSurfRunFn draw = heads[0].drawFn;
    const GfxDrawSurfKeyFn keyOf = heads[0].keyFn;
    const uint64_t tie = R_HeadTie(heads[0]);
    // The second head's key can be cached because drawing moves the cursor, not the stored keys.
    // With 20 here, the first stream goes on drawing at keys up to 19, and at 20 too if its tie is
    // the lower.
    const uint64_t nextKey = heads[1].key;
    const uint64_t nextTie = R_HeadTie(heads[1]);
    for (;;) {
      if (!draw(context, cursor)) {
        // The used-up stream drops off the front; the remaining heads are still in order. Its key
        // function is not called again, as there is no entry left to read.
        heads++;
        count--;
        break;
      }
      const uint64_t key = keyOf(cursor);
      if (key > nextKey || (key == nextKey && tie > nextTie)) {
        // The stored key is stale while the stream keeps the lead, so it has to be refreshed
        // before the sift compares it.
        heads[0].key = key;
        R_SiftHead(heads, 0, count);
        break;
      }
    }
  }
  // With one stream left there is nothing to compare with, so no keys are computed.
  const GfxDrawSurfRunFn draw = heads[0].drawFn;
  while (draw(context, cursor)) {
  }
  merge->firstHead = static_cast<uint32_t>(heads - merge->heads);
  merge->headCount = 0;
}

// Advances the merge to its n-th run, counted from 1, without drawing, so that a job can start in
// mid-list. For n = 3 it skips two runs and returns 3. If the list has just 2 runs, n = 5 returns
// 3 with no heads left. The heads need a skip function, which some head sets leave null.
uint32_t R_SkipMergedRuns(GfxDrawSurfMerge* merge, uint32_t n) {
  GfxDrawSurfCursor* cursor = &merge->cursors[0];
  uint32_t position = 1;
  if (!merge->headCount) return position;
  R_SortStreamHeads(merge->heads + merge->firstHead, merge->headCount);
  if (position >= n) return position;
  while (merge->headCount > 1) {
    GfxDrawSurfStreamHead* heads = merge->heads + merge->firstHead;
    const bool more = heads[0].skipFn(cursor);
    position++;
    if (!more) {
      merge->firstHead++;
      merge->headCount--;
    } else {
      heads[0].key = heads[0].keyFn(cursor);
      R_ResiftStreamHead(heads, merge->headCount);
    }
    if (position >= n) return position;
  }
  GfxDrawSurfStreamHead& last = merge->heads[merge->firstHead];
  while (position < n) {
    const bool more = last.skipFn(cursor);
    position++;
    if (!more) {
      merge->headCount = 0;
      break;
    }
    // Keeps the stored key in step with the cursor for the merge that continues from here.
    last.key = last.keyFn(cursor);
  }
  return position;
}

void R_InitLitMergeByMaterial(GfxDrawSurfMerge* merge, const GfxDrawSurfLitView* view, const GfxDrawSurfList* list,
                              uint32_t mode) {
  R_InitLitMerge(merge, view, list, mode, R_AddListStreamsByMaterial);
}

void R_InitLitMergeByDistance(GfxDrawSurfMerge* merge, const GfxDrawSurfLitView* view, const GfxDrawSurfList* list,
                              uint32_t mode) {
  R_InitLitMerge(merge, view, list, mode, R_AddListStreamsByDistance);
}

void R_MergeLitDrawStreams(GfxDrawSurfContext* context, GfxDrawSurfMerge* merge) {
  // Each list draws through its own copy of the context, so its pass and technique do not leak
  // into the others. The copies are taken here, so the caller's context must be fully set up
  // beforehand.
  GfxDrawSurfContext lists[MAX_MERGED_DRAW_LISTS];
  for (uint32_t l = 0; l < merge->listCount; l++) {
    lists[l] = *context;
    lists[l].pass = merge->passes[l];
    // A light's list that names a technique draws with it: its light added to what the main
    // list lit.
    if (l > 0 && merge->passes[l]->techniqueType) lists[l].techniqueType = merge->passes[l]->techniqueType;
  }
  uint32_t currentLight = 0;
  // Starts at 1, which takes the scissor on entry to be the main view's rectangle.
  uint32_t previousFull = 1;
  R_SortStreamHeads(merge->heads + merge->firstHead, merge->headCount);
  while (merge->headCount) {
    GfxDrawSurfStreamHead* heads = merge->heads + merge->firstHead;
    GfxDrawSurfStreamHead& h = heads[0];
    // In a merge of several lists the order field is the list index, and it selects the context,
    // cursor, pass and scissor.
    const uint32_t l = h.order;
    const uint32_t light = merge->passes[l]->lightIndex;
    if (light != currentLight) {
      // Skipped when both the last list and this one cover the full view, as the rectangle is then
      // already right.
      if (!merge->fullView[l] || !previousFull) R_SetContextScissor(context, merge->scissor[l]);
      currentLight = light;
      R_SetListLightState(context, merge->passes[l]);
    }
    previousFull = merge->fullView[l];
    // The key up to which this stream may go on without a sift. With keys 10 and 20 the limit is
    // 19, so reaching 20 sends it back to the sift, where the list index settles the tie. With 20
    // and 20 it is 20, so the stream finishes its runs of that key first. A lone head gets the
    // highest value and runs to its end.
    const uint64_t limit = merge->headCount == 1 ? ~uint64_t{0} : std::max(h.key, heads[1].key - 1);
    for (;;) {
      if (!h.drawFn(&lists[l], &merge->cursors[l])) {
        merge->firstHead++;
        merge->headCount--;
        break;
      }
      h.key = h.keyFn(&merge->cursors[l]);
      if (h.key > limit) {
        R_ResiftStreamHead(heads, merge->headCount);
        break;
      }
    }
  }
  // Puts back the main view's rectangle if the last list drawn had narrowed it.
  if (!previousFull) R_SetContextScissor(context, merge->scissor[0]);
}

void R_DrawSurfList(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_SingleListMerge(context, list, R_AddAllStreams);
}

void R_DrawLitSurfList(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_SingleListMerge(context, list, R_AddAllStreams);
}

void R_DrawDecalTransSurfList(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context, const GfxDrawSurfList* list,
                              uint32_t trans) {
  // Neither value is 1, so the light lists are merged either way; 2 also allows the distance sort,
  // which 0 rules out.
  R_DrawSurfListWithLights(view, context, list, trans ? 2 : 0);
}

void R_DrawSurfListAlternate(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_SingleListMerge(context, list, R_AddAlternateStreams);
}

void R_DrawSurfListBasic(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t techniqueType) {
  // The caller's technique type is used in place of the one in the list's pass, which stays
  // unchanged.
  context->techniqueType = techniqueType;
  R_SingleListMerge(context, list, R_AddBasicStreams);
}

void R_DrawSurfListBasicByDistance(GfxDrawSurfContext* context, const GfxDrawSurfList* list, uint32_t techniqueType) {
  context->techniqueType = techniqueType;
  R_SingleListMerge(context, list, R_AddBasicStreamsByDistance);
}

// Draws one stream to its end before the next, without interleaving by key, so state changes
// between streams are few but their keys do not order the runs across streams.
void R_DrawSurfListInOrder(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_DrawInOrder(context, list, R_AddAllStreams);
}

void R_DrawWorldRunsInOrder(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_DrawInOrder(context, list, R_AddWorldOnlyStreams);
}

void R_DrawSurfListInOrderNoWorld(GfxDrawSurfContext* context, const GfxDrawSurfList* list) {
  context->techniqueType = list->pass.techniqueType;
  R_DrawInOrder(context, list, R_AddStreamsNoWorld);
}

void R_DrawSurfListWithLights(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context, const GfxDrawSurfList* list,
                              uint32_t mode) {
  R_DrawSurfListWithLightsInternal(view, context, list, mode);
}

void R_DrawSurfListWithLightsInternal(const GfxDrawSurfLitView* view, GfxDrawSurfContext* context,
                                      const GfxDrawSurfList* list, uint32_t mode) {
  // Mode 0 sorts by material whatever the setting says, and the setting is not even read for it.
  const bool distance = mode != 0 && Dvar_GetBoolByHash(R_DVAR_HASH_DISTANCE_SORT);
  GfxDrawSurfMerge merge;
  if (distance) {
    R_InitLitMergeByDistance(&merge, view, list, mode);
  } else {
    R_InitLitMergeByMaterial(&merge, view, list, mode);
  }
  // Must come before the merge, which copies the context for each list; a light list whose pass
  // has technique type 0 draws with this one.
  context->techniqueType = list->pass.techniqueType;
  R_BeginDrawSurfList(context, list);
  R_MergeLitDrawStreams(context, &merge);
  R_EndDrawSurfList(context);
}
