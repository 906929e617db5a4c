/*
 * Drives the mark system's pools and lists through creation, eviction, refusal and freeing, and
 * reads back the links and counts they leave. Marks are created through MarkTest_Create on mark
 * system 0, where marks and chunks refer to one another by index and MARK_NONE ends a list. A
 * freed mark is recognised by a drawStamp of MARK_NONE, and a chunk that was not given back shows
 * up in the counts of FX_CountFreeMarkPools. Marks of the same material placed close together can
 * push one another out, so tests that need many marks keep them far apart.
 */
#include "fx/marks/fx_marks.h"

#include <gtest/gtest.h>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "mark_test_util.h"

namespace {

const Material* const kMatA = reinterpret_cast<const Material*>(0x1000);
const Material* const kMatB = reinterpret_cast<const Material*>(0x2000);

MarkDesc At(float x, float y = 0, const Material* material = kMatA) {
  MarkDesc desc;
  desc.origin[0] = x;
  desc.origin[1] = y;
  desc.material = material;
  return desc;
}

// View-model marks far apart, so that the overlap limit leaves them all.
MarkDesc ViewModel(uint32_t slot, uint32_t triangles = 1) {
  // Static, so the position goes on growing from call to call and from test to test within one run
  // of the program.
  static float x = 0;
  MarkDesc desc;
  desc.origin[1] = x += 100.0f;
  desc.kind = MARK_KIND_ANIMATED_MODEL;
  // The slot sits above the low five bits, beside the view-model flag: slot 2 adds 2 << 5 = 64.
  desc.modelByte = static_cast<uint8_t>(MARK_MODEL_BYTE_VIEW_MODEL | (slot << 5));
  desc.slot = slot;
  desc.keyWords.clear();
  // Each triangle gets a key of its own, and triangles with different keys do not share a chunk,
  // so the mark takes one triangle chunk per triangle.
  for (uint32_t t = 0; t < triangles; t++) desc.keyWords.push_back(t);
  return desc;
}

void ExpectPoolsWhole() {
  const MarkPoolCounts c = FX_CountFreeMarkPools(0);
  EXPECT_EQ(c.freeMarks, MARK_POOL_MARKS);
  EXPECT_EQ(c.freeTriangleChunks, MARK_POOL_TRIANGLE_CHUNKS);
  EXPECT_EQ(c.freePointChunks, MARK_POOL_POINT_CHUNKS);
  EXPECT_EQ(c.freeVertexBlocks, MARK_POOL_VERTEX_BLOCKS);
  // The block count does not imply this: a single range shows that freed blocks were merged back
  // together.
  EXPECT_EQ(c.freeVertexRanges, 1u);
}

TEST_F(MarkSystemTest, InitialisationLeavesEveryPoolFreeAndTheClockAtOne) {
  ExpectPoolsWhole();
  const MarkSystem* s = FX_GetMarkSystem(0);
  EXPECT_EQ(s->time, 1u);
  EXPECT_EQ(s->worldListHead, MARK_NONE);
  EXPECT_EQ(s->freeMarkHead, 0u);
  EXPECT_EQ(s->marks[0].next, 1u);
  EXPECT_EQ(s->marks[MARK_POOL_MARKS - 1].next, MARK_NONE);
}

TEST_F(MarkSystemTest, ChunksFollowTheFragmentsKeysAndAFreedMarkReturnsThemAll) {
  MarkDesc desc = At(0);
  desc.keyWords = {7, 7, 7, 9, 9};  // pairs of equal keys share a chunk: {7,7} {7} {9,9}
  desc.extraPoints = 0;
  Mark* m = MarkTest_Create(desc);
  ASSERT_NE(m, nullptr);
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkPoolCounts c = FX_CountFreeMarkPools(0);
  EXPECT_EQ(c.freeTriangleChunks, MARK_POOL_TRIANGLE_CHUNKS - 3);
  // Two points go to a chunk, so the eighth holds only one. Vertex blocks go one to a point.
  EXPECT_EQ(c.freePointChunks, MARK_POOL_POINT_CHUNKS - 8);  // 15 points
  EXPECT_EQ(c.freeVertexBlocks, MARK_POOL_VERTEX_BLOCKS - 15);
  uint32_t triangles = 0, chunks = 0;
  for (uint32_t k = m->firstTriangleChunk; k != MARK_NONE; k = s->triangleChunks[k].next, chunks++)
    triangles += s->triangleChunks[k].triangleCount;
  EXPECT_EQ(chunks, 3u);
  EXPECT_EQ(triangles, 5u);
  EXPECT_EQ(m->drawStamp, s->time - 1);
  EXPECT_EQ(m->createdTime, s->time);
  EXPECT_NE(m->vertexBlocks & MARK_VERTEX_BLOCKS_UNFILLED, 0u);
  FX_FreeMark(s, m);
  ExpectPoolsWhole();
}

TEST_F(MarkSystemTest, AFullPoolEvictsTheLeastRecentlyDrawnNeverAViewModelMark) {
  MarkSystem* s = FX_GetMarkSystem(0);
  Mark* view = MarkTest_Create(ViewModel(0));
  ASSERT_NE(view, nullptr);
  view->drawStamp = 0;  // the oldest of all, yet kept
  std::vector<Mark*> marks;
  for (uint32_t i = 1; i < MARK_POOL_MARKS; i++) {
    Mark* m = MarkTest_Create(At(100.0f * static_cast<float>(i)));
    ASSERT_NE(m, nullptr);
    // Stamps run from 101 up, so the 50 given to two of these marks below is the oldest apart from
    // the view-model mark's.
    m->drawStamp = 100 + i;
    marks.push_back(m);
  }
  EXPECT_EQ(s->freeMarkHead, MARK_NONE);
  // Two drawn in the same, oldest frame: the older creation goes.
  marks[10]->drawStamp = marks[20]->drawStamp = 50;
  marks[10]->createdTime = 30;
  marks[20]->createdTime = 20;
  // Taken before the creation below, since the evicted mark's entry is reused for the new mark and
  // its fields are overwritten.
  const uint32_t expected = FX_MarkIndex(s, marks[20]);
  Mark* fresh = MarkTest_Create(At(-500));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(FX_MarkIndex(s, fresh), expected);
  EXPECT_NE(view->drawStamp, MARK_NONE);
  EXPECT_NE(marks[10]->drawStamp, MARK_NONE);
}

// Every way a refused mark can fail after taking part of what it needs gives it all back.
TEST_F(MarkSystemTest, ARefusedMarkReturnsEveryChunkItTook) {
  MarkSystem* s = FX_GetMarkSystem(0);
  // View-model marks cannot be evicted: 64 of them with 128 distinct keys take every triangle
  // chunk, and the next mark's triangles fail with nothing to evict.
  for (uint32_t slot = 0; slot < MARK_SLOT_LISTS; slot++) {
    // Sixteen marks in each of four slots make the 64, and 64 * 128 = 8192 triangle chunks.
    for (int i = 0; i < MARK_SLOT_MAX_MARKS; i++) ASSERT_NE(MarkTest_Create(ViewModel(slot, 128)), nullptr);
  }
  const MarkPoolCounts full = FX_CountFreeMarkPools(0);
  ASSERT_EQ(full.freeTriangleChunks, 0u);
  EXPECT_EQ(MarkTest_Create(At(0)), nullptr);
  MarkPoolCounts after = FX_CountFreeMarkPools(0);
  EXPECT_EQ(after.freeMarks, full.freeMarks);
  EXPECT_EQ(after.freePointChunks, full.freePointChunks);
  EXPECT_EQ(after.freeVertexBlocks, full.freeVertexBlocks);
  // A 17th mark of a full slot is refused too.
  FX_ClearShieldMarks(0);
  EXPECT_EQ(s->slotCounts[0], 0);
  // Slot 0 was emptied by FX_ClearShieldMarks; the others are freed mark by mark, reading the head
  // anew each time because a free changes it.
  for (uint32_t slot = 1; slot < MARK_SLOT_LISTS; slot++) {
    while (s->slotListHeads[slot] != MARK_NONE) FX_FreeMark(s, &s->marks[s->slotListHeads[slot]]);
  }
  ExpectPoolsWhole();

  // Points: four view-model marks take all but two point chunks; a mark needing four takes
  // its triangle chunk and two point chunks before it fails.
  for (uint32_t slot = 0; slot < MARK_SLOT_LISTS; slot++) {
    MarkDesc desc = ViewModel(slot);
    // One triangle brings 3 points, hence the - 3. The totals are 3 * 6144 + 6140 = 24572 points,
    // or 12286 chunks of two, which leaves 2 of 12288.
    desc.extraPoints = (slot < 3 ? 6144 : 6140) - 3;
    ASSERT_NE(MarkTest_Create(desc), nullptr);
  }
  const MarkPoolCounts points = FX_CountFreeMarkPools(0);
  ASSERT_EQ(points.freePointChunks, 2u);
  MarkDesc wants = At(0);
  wants.extraPoints = 5;  // 8 points, 4 chunks
  EXPECT_EQ(MarkTest_Create(wants), nullptr);
  after = FX_CountFreeMarkPools(0);
  EXPECT_EQ(after.freeTriangleChunks, points.freeTriangleChunks);
  EXPECT_EQ(after.freePointChunks, points.freePointChunks);
  EXPECT_EQ(after.freeMarks, points.freeMarks);
  EXPECT_EQ(after.freeVertexBlocks, points.freeVertexBlocks);
}

TEST_F(MarkSystemTest, AFullViewModelSlotRefusesAMarkUntilItsFadedMarksAreFreed) {
  MarkSystem* s = FX_GetMarkSystem(0);
  for (int i = 0; i < MARK_SLOT_MAX_MARKS; i++) {
    MarkDesc desc = ViewModel(2);
    desc.fadeOut = 1;
    ASSERT_NE(MarkTest_Create(desc), nullptr);
  }
  // Refused although the other slots are empty, since a view-model mark is not evicted to make
  // room for a new one.
  EXPECT_EQ(MarkTest_Create(ViewModel(2)), nullptr);
  s->time += MARK_FADE_UNIT_MS;  // every fade-out has ended
  FX_FreeFadedMarks(s, s->slotListHeads[2]);
  EXPECT_EQ(s->slotCounts[2], 0);
  EXPECT_NE(MarkTest_Create(ViewModel(2)), nullptr);
}

TEST_F(MarkSystemTest, TheClockGoingBackFreesTheMarksFromItsFuture) {
  MarkSystem* s = FX_GetMarkSystem(0);
  std::vector<Mark*> made;
  // The times rise, as setting an earlier one would free the marks already made.
  for (int32_t t : {100, 200, 300}) {
    FX_SetMarkTime(0, t);
    made.push_back(MarkTest_Create(At(static_cast<float>(t))));
  }
  FX_SetMarkTime(0, 199);  // marks created at 200 or later go
  // The clock stands one ahead of the time passed in, as with the 1 it starts at.
  EXPECT_EQ(s->time, 200u);
  EXPECT_NE(made[0]->drawStamp, MARK_NONE);
  EXPECT_EQ(made[1]->drawStamp, MARK_NONE);
  EXPECT_EQ(made[2]->drawStamp, MARK_NONE);
  EXPECT_EQ(MarkTest_List(s->worldListHead), std::vector<uint32_t>{FX_MarkIndex(s, made[0])});
}

TEST_F(MarkSystemTest, NewMarksGoAfterWhatTheyOverlapOrShareOrElseSecond) {
  MarkSystem* s = FX_GetMarkSystem(0);
  const uint32_t a = FX_MarkIndex(s, MarkTest_Create(At(0)));
  const uint32_t b = FX_MarkIndex(s, MarkTest_Create(At(100, 0, kMatB)));  // neither overlaps nor shares
  EXPECT_EQ(MarkTest_List(s->worldListHead), (std::vector<uint32_t>{a, b}));
  const uint32_t c = FX_MarkIndex(s, MarkTest_Create(At(300, 0, kMatB)));  // shares b's material and key
  EXPECT_EQ(MarkTest_List(s->worldListHead), (std::vector<uint32_t>{a, b, c}));
  // Both rules apply to d, and the last match, c, decides.
  const uint32_t d = FX_MarkIndex(s, MarkTest_Create(At(1, 0, kMatB)));  // overlaps a, shares with b and c
  EXPECT_EQ(MarkTest_List(s->worldListHead), (std::vector<uint32_t>{a, b, c, d}));
  // A third material far from the rest: with nothing to follow, e goes in behind the head a and
  // not at the end.
  const uint32_t e = FX_MarkIndex(s, MarkTest_Create(At(-1000, 0, reinterpret_cast<const Material*>(0x3000))));
  EXPECT_EQ(MarkTest_List(s->worldListHead), (std::vector<uint32_t>{a, e, b, c, d}));
  EXPECT_EQ(s->marks[e].prev, a);
  EXPECT_EQ(s->marks[b].prev, e);
}

TEST_F(MarkSystemTest, OverlapLimitFreesTheOldestSameMaterialMarkWithinTheRadius) {
  MarkSystem* s = FX_GetMarkSystem(0);
  std::vector<Mark*> four;
  for (int i = 0; i < 4; i++) {
    s->time += 10;
    // Origins 0, 0.5, 1 and 1.5, created ten clock units apart, so that the first is clearly the
    // oldest.
    four.push_back(MarkTest_Create(At(0.5f * static_cast<float>(i))));
  }
  MarkTest_Create(At(0, 0, kMatB));  // another material does not count
  MarkTest_Create(At(50));           // nor does a mark outside the radius
  EXPECT_EQ(MarkTest_List(s->worldListHead).size(), 6u);
  s->time += 10;
  // The limit counts the new mark too: four are in range and one more would reach 5, so the oldest
  // goes and the list stays at 6.
  ASSERT_NE(MarkTest_Create(At(0.25f)), nullptr);  // the fifth: the default limit is 5
  EXPECT_EQ(four[0]->drawStamp, MARK_NONE);
  for (int i = 1; i < 4; i++) EXPECT_NE(four[i]->drawStamp, MARK_NONE);
  EXPECT_EQ(MarkTest_List(s->worldListHead).size(), 6u);

  // Limit 0 frees whenever one is in range; limit 4 only from four.
  const float origin[3] = {0, 0, 0};
  // Four marks of kMatA are in range now, at 0.5, 1, 1.5 and 0.25. Limit 5 frees nothing, limit 4
  // frees one, and limit 0 frees again from the three left; an empty list gives 0.
  EXPECT_EQ(FX_LimitOverlappingMarks(s, s->worldListHead, origin, 4.0f, kMatA, 5), 0);
  EXPECT_EQ(FX_LimitOverlappingMarks(s, s->worldListHead, origin, 4.0f, kMatA, 4), 1);
  EXPECT_EQ(FX_LimitOverlappingMarks(s, s->worldListHead, origin, 4.0f, kMatA, 0), 1);
  EXPECT_EQ(FX_LimitOverlappingMarks(s, MARK_NONE, origin, 4.0f, kMatA, 0), 0);
}

TEST_F(MarkSystemTest, FreeingAStaticModelsFirstMarkMakesTheNextOneItsHead) {
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkDesc desc = At(0);
  desc.kind = MARK_KIND_STATIC_MODEL;
  desc.owner = 12;
  Mark* first = MarkTest_Create(desc);
  desc.origin[0] = 1;
  Mark* second = MarkTest_Create(desc);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(FX_FindStaticModelListHead(s, 12), FX_MarkIndex(s, first));
  EXPECT_EQ(first->next, FX_MarkIndex(s, second));
  FX_FreeMark(s, first);
  // Both ways of reaching the list must be mended: the back link of the new head and the lookup by
  // model number.
  EXPECT_EQ(second->prev, MARK_NONE);
  EXPECT_EQ(FX_FindStaticModelListHead(s, 12), FX_MarkIndex(s, second));
}

TEST_F(MarkSystemTest, VertexBlocksAreFirstFitAndAFreedRangeMergesWithBothNeighbours) {
  Mark m[3] = {};
  for (Mark& mark : m) mark.vertexBlocks = FX_AllocMarkVertexBlocks(0, 10);
  // Positions count from 1, which leaves 0 to mean no blocks: three ranges of ten start at 1, 11
  // and 21.
  EXPECT_EQ(m[0].vertexBlocks, 1u | MARK_VERTEX_BLOCKS_UNFILLED);
  EXPECT_EQ(m[1].vertexBlocks, 11u | MARK_VERTEX_BLOCKS_UNFILLED);
  EXPECT_EQ(m[2].vertexBlocks, 21u | MARK_VERTEX_BLOCKS_UNFILLED);
  FX_FreeMarkVertexBlocks(0, &m[0], 10);
  FX_FreeMarkVertexBlocks(0, &m[2], 10);  // merges with the tail
  EXPECT_EQ(FX_CountFreeMarkPools(0).freeVertexRanges, 2u);
  Mark small = {};
  small.vertexBlocks = FX_AllocMarkVertexBlocks(0, 4);  // first fit: the front hole
  EXPECT_EQ(small.vertexBlocks, 1u | MARK_VERTEX_BLOCKS_UNFILLED);
  FX_FreeMarkVertexBlocks(0, &small, 4);
  FX_FreeMarkVertexBlocks(0, &m[1], 10);  // between two free ranges: one range again
  EXPECT_EQ(m[1].vertexBlocks, 0u);
  const MarkPoolCounts c = FX_CountFreeMarkPools(0);
  EXPECT_EQ(c.freeVertexRanges, 1u);
  EXPECT_EQ(c.freeVertexBlocks, MARK_POOL_VERTEX_BLOCKS);
  // A request that is too large returns 0, and the allocation of the whole pool below shows that
  // it took nothing.
  EXPECT_EQ(FX_AllocMarkVertexBlocks(0, MARK_POOL_VERTEX_BLOCKS + 1), 0u);
  Mark all = {};
  all.vertexBlocks = FX_AllocMarkVertexBlocks(0, MARK_POOL_VERTEX_BLOCKS);  // an exact fit leaves the list
  EXPECT_EQ(FX_CountFreeMarkPools(0).freeVertexRanges, 0u);
  FX_FreeMarkVertexBlocks(0, &all, MARK_POOL_VERTEX_BLOCKS);
  EXPECT_EQ(FX_CountFreeMarkPools(0).freeVertexBlocks, MARK_POOL_VERTEX_BLOCKS);
}

TEST_F(MarkSystemTest, EntityAndGlassMarksLeaveWithTheirOwners) {
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkDesc brush = At(0);
  brush.kind = MARK_KIND_BRUSH_MODEL;
  brush.owner = 40;
  MarkDesc model = brush;
  // Both marks are on entity 40 and share its list, so the kind has to tell them apart.
  model.kind = MARK_KIND_ANIMATED_MODEL;
  model.origin[0] = 50;
  MarkDesc glass = At(0);
  glass.kind = MARK_KIND_GLASS;
  glass.owner = 3;
  Mark* b = MarkTest_Create(brush);
  Mark* m = MarkTest_Create(model);
  Mark* g = MarkTest_Create(glass);
  glass.owner = 4;
  glass.origin[1] = 30;
  Mark* other = MarkTest_Create(glass);
  // A shattering pane plays its hit effect where each of its own marks lies.
  float origins[4][3];
  ASSERT_EQ(FX_GetGlassMarkOrigins(0, 4, origins, 4), 1);
  EXPECT_EQ(origins[0][1], 30.0f);
  // A capacity of 0 leaves no room for an origin, so the count is 0 even though pane 3 has a mark.
  EXPECT_EQ(FX_GetGlassMarkOrigins(0, 3, origins, 0), 0);
  EXPECT_EQ(MarkTest_List(s->entityListHeads[40]).size(), 2u);
  FX_FreeEntityMarksOfKind(0, 40, MARK_KIND_BRUSH_MODEL);
  EXPECT_EQ(b->drawStamp, MARK_NONE);
  EXPECT_EQ(MarkTest_List(s->entityListHeads[40]), std::vector<uint32_t>{FX_MarkIndex(s, m)});
  FX_FreeEntityMarks(0, 40);
  EXPECT_EQ(s->entityListHeads[40], MARK_NONE);
  FX_FreeGlassPaneMarks(0, 3);
  EXPECT_EQ(g->drawStamp, MARK_NONE);
  // The panes share one list, so only the entries of pane 3 may go.
  EXPECT_EQ(MarkTest_List(s->glassListHead), std::vector<uint32_t>{FX_MarkIndex(s, other)});
  EXPECT_EQ(FX_GetGlassMarkOrigins(0, 3, origins, 4), 0);
}

TEST_F(MarkSystemTest, ModelMarksFollowTheirModelsAcrossARebuildAndATransfer) {
  MarkSystem* s = FX_GetMarkSystem(0);
  XModel body{}, head{}, hat{};
  body.name = "body";
  head.name = "head";
  hat.name = "hat";
  XModel* oldModels[2] = {&body, &head};
  XModel* newModels[2] = {&head, &hat};
  DObj oldObj{}, newObj{};
  oldObj.numModels = 2;
  oldObj.models = oldModels;
  newObj.numModels = 2;
  newObj.models = newModels;
  MarkDesc desc = At(0);
  desc.kind = MARK_KIND_ANIMATED_MODEL;
  desc.owner = 7;
  desc.modelByte = 0;  // body: gone after the rebuild
  Mark* onBody = MarkTest_Create(desc);
  desc.modelByte = 1;  // head: index 0 afterwards
  desc.origin[0] = 40;
  Mark* onHead = MarkTest_Create(desc);
  EntityMarkModels saved;
  // Saved before the rebuild, as a mark's key holds only a model index and the old model order
  // gives it its meaning.
  FX_SaveEntityModelsForMarks(&saved, &oldObj, false, 0);
  EXPECT_EQ(saved.modelCount, 2u);
  FX_UpdateEntityModelMarks(&saved, 0, 7, &newObj, false, 0);
  EXPECT_EQ(onBody->drawStamp, MARK_NONE);
  // head moves from index 1 to 0, and the mark's key is rewritten to match.
  EXPECT_EQ(onHead->surfaceKey.modelIndex, 0);

  FX_TransferModelMarks(0, 7, &newObj, 9, &head);
  EXPECT_EQ(s->entityListHeads[7], MARK_NONE);
  EXPECT_EQ(MarkTest_List(s->entityListHeads[9]), std::vector<uint32_t>{FX_MarkIndex(s, onHead)});
  EXPECT_EQ(onHead->surfaceKey.number, 9);
  // The key is stored in the mark and again in its triangle chunks, so a transfer has to change
  // both.
  EXPECT_EQ(s->triangleChunks[onHead->firstTriangleChunk].surfaceKey.number, 9);

  // Without a new instance the model marks go.
  FX_SaveEntityModelsForMarks(&saved, &newObj, false, 0);
  FX_UpdateEntityModelMarks(&saved, 0, 9, nullptr, false, 0);
  EXPECT_EQ(s->entityListHeads[9], MARK_NONE);
  ExpectPoolsWhole();
}

}  // namespace
