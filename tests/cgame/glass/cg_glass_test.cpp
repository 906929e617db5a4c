// The client's breakable glass over a map's glass built in code: the shape pool's limits and
// compaction, the load's refusals, pieces built from workspace loops, fractures, room making,
// ray hits and falling pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "cgame/glass/cg_glass_states.h"
#include "collision/cm_builder.h"
#include "core/math/math_normal.h"
#include "net/msg.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_glass_mesh.h"
#include "render/frontend/r_mark_fragments.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"
#include "support/glass_system_builder.h"

namespace {

const float kOrigin[3] = {0, 0, 0};
const float kFarView[3] = {100000, 0, 0};  // beyond the physics range: no piece gets a body
const float kNoDirection[3] = {0, 0, 0};

// The callback is a plain function pointer, so the lambda captures nothing and the vector reaches
// it through the context pointer. The slots are copied out before the caller sees them, so a
// caller may free or break shapes while it loops over the result.
std::vector<uint32_t> LiveSlots(GlassSystem* s) {
  std::vector<uint32_t> slots;
  Glass_ForEachShape(s, &slots, [](GlassSystem*, void* c, uint32_t slot) {
    static_cast<std::vector<uint32_t>*>(c)->push_back(slot);
  });
  return slots;
}

// Shape areas are stored doubled, as twice the enclosed square units, and a pane's own area is
// kept the same way, so the two compare directly. The filter is the pane number alone, so an
// intact pane counts as well as its pieces.
float PieceAreaOfPane(GlassSystem* s, uint32_t pane) {
  float area = 0.0f;
  for (uint32_t slot : LiveSlots(s)) {
    if (s->shapes[slot].pane == pane) area += s->shapes[slot].area;
  }
  return area;
}

// Several glass functions take no system and work on the one installed by Glass_SetSystem. That is
// global state, so TearDown uninstalls it and the next test starts without one.
class GlassFixture : public ::testing::Test {
 protected:
  // Falling pieces trace the static world: a map an earlier test installed would catch them.
  void SetUp() override {
    // Built once on the first SetUp and never deleted, because it stays installed after the test
    // that made it has ended.
    static CmMapBuilder* const empty = new CmMapBuilder;
    CmInstall(empty);
  }
  void TearDown() override { Glass_SetSystem(nullptr); }
  // The random draws start at the table's head, whatever glass an earlier test broke.
  GlassSystem* Start(GlassSystemBuilder& b) {
    // Glass_Init has no argument and works on the installed system, so installing comes first.
    // Afterwards pane i sits in slot i and its outline words fill the start of the vertex pool;
    // the tests below count on both.
    GlassSystem* s = b.Build();
    Glass_SetSystem(s);
    Glass_Init();
    Glass_SetRandomCursorForTest(0);
    return s;
  }
};

// ---- pool ----

TEST_F(GlassFixture, AllocationTakesExactlyTheRemainingWordsAndNoMore) {
  // Four words go to the pane's outline and ten stay free. The request for 6 + 2 + 1 + 1 words
  // takes exactly those ten, so an off-by-one in the bound would either refuse it or let the next
  // one in.
  GlassSystemBuilder b(8, 4 + 10);
  b.AddPane(GlassSystemBuilder::Rectangle(64, 64), kOrigin);
  GlassSystem* s = Start(b);
  ASSERT_EQ(s->vertexUsed, 4u);
  const uint16_t slot = Glass_AllocShape(s, 6, 2, 1, 1);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(s->shapes[slot].vertexOffset, 4);
  EXPECT_EQ(s->vertexUsed, 14u);
  // Slots are still free here, two of eight being used, so the refusal comes from the missing
  // word. A refused allocation must leave the free list, the live count and the used words as they
  // were.
  const uint32_t head = s->freeHead, live = s->liveCount;
  EXPECT_EQ(Glass_AllocShape(s, 1, 0, 0, 0), GLASS_NO_SLOT);
  EXPECT_EQ(s->freeHead, head);
  EXPECT_EQ(s->liveCount, live);
  EXPECT_EQ(s->vertexUsed, 14u);
  EXPECT_EQ(b.GuardWord(), 0xdeadbeefu);
}

TEST_F(GlassFixture, AFullPoolReadsNoSlot) {
  // The pane takes one of three slots and the two allocations take the rest. Only 10 of the 64
  // words are used by then, so it is the slots that run out, not the words.
  GlassSystemBuilder b(3, 64);
  b.AddPane(GlassSystemBuilder::Rectangle(64, 64), kOrigin);
  GlassSystem* s = Start(b);
  EXPECT_NE(Glass_AllocShape(s, 3, 0, 0, 0), GLASS_NO_SLOT);
  EXPECT_NE(Glass_AllocShape(s, 3, 0, 0, 0), GLASS_NO_SLOT);
  EXPECT_EQ(s->freeHead, GLASS_NO_SLOT);
  EXPECT_EQ(Glass_AllocShape(s, 3, 0, 0, 0), GLASS_NO_SLOT);
  EXPECT_EQ(s->liveCount, 3u);
}

TEST_F(GlassFixture, CompactionMovesTheShapesAfterAGapDownWithTheirWords) {
  // The pane's words are 0 to 3 and the three shapes start at 4, 7 and 10. Freeing the middle one
  // leaves a gap at 7 to 9, so the last shape slides from 10 to 7 and the used words fall from 13
  // to 10.
  GlassSystemBuilder b(8, 64);
  b.AddPane(GlassSystemBuilder::Rectangle(64, 64), kOrigin);
  GlassSystem* s = Start(b);
  uint16_t slots[3];
  for (int i = 0; i < 3; i++) {
    slots[i] = Glass_AllocShape(s, 3, 0, 0, 0);
    // Each word gets a value of its own, 200 to 202 for the last shape, so the check after
    // compaction shows that the contents moved along with the offset.
    for (int k = 0; k < 3; k++) s->vertexWords[s->shapes[slots[i]].vertexOffset + k] = 100u * i + k;
  }
  Glass_FreeShape(s, slots[1]);
  Glass_CompactVertices(s);
  EXPECT_EQ(s->shapes[0].vertexOffset, 0);
  EXPECT_EQ(s->shapes[slots[0]].vertexOffset, 4);
  EXPECT_EQ(s->shapes[slots[2]].vertexOffset, 7);
  for (int k = 0; k < 3; k++) EXPECT_EQ(s->vertexWords[7 + k], 200u + k);
  EXPECT_EQ(s->vertexUsed, 10u);
  EXPECT_FALSE(s->compactionNeeded);
}

TEST_F(GlassFixture, RelinkingWaitsForASixteenUnitMove) {
  GlassSystemBuilder b(4, 64);
  b.AddPane(GlassSystemBuilder::Rectangle(64, 64), kOrigin);
  GlassSystem* s = Start(b);
  // The first move, from 0 to 100, is well over the threshold, so it links the shape and gives the
  // cases below a known starting position.
  s->poses[0].origin[0] = 100.0f;
  Glass_RelinkShape(s, 0);
  ASSERT_EQ(s->linkedPositions[0], 100.0f);
  struct Case {
    float move;
    bool relinks;
  };
  // The distance is measured from the linked position, not from the last pose, and the bound is
  // inclusive: 15.9 units leave the link at 100, exactly 16 move it to 116.
  for (const Case c : {Case{15.9f, false}, Case{16.0f, true}}) {
    SCOPED_TRACE(c.move);
    s->linkedPositions[0] = 100.0f;
    s->poses[0].origin[0] = 100.0f + c.move;
    Glass_RelinkShape(s, 0);
    EXPECT_EQ(s->linkedPositions[0], c.relinks ? 100.0f + c.move : 100.0f);
  }
}

TEST_F(GlassFixture, AMapWithoutPanesLeavesThePoolAlone) {
  GlassSystemBuilder b(4, 64);
  GlassSystem* s = Start(b);
  EXPECT_TRUE(s->loaded);
  EXPECT_EQ(s->liveCount, 0u);
  EXPECT_EQ(s->freeHead, 0u);  // untouched: the record as loaded
  EXPECT_TRUE(LiveSlots(s).empty());
  EXPECT_EQ(Glass_FindPaneShape(0), GLASS_NO_SLOT);
}

TEST_F(GlassFixture, PaneOperationsIgnorePanesTheMapDoesNotHave) {
  GlassSystemBuilder b(4, 64);
  b.AddPane(GlassSystemBuilder::Rectangle(64, 64), kOrigin);
  GlassSystem* s = Start(b);
  Glass_MarkPaneCracked(0);
  EXPECT_EQ(s->shapes[0].flags, GLASS_SHAPE_CRACKED);
  // One is the first number past the map's single pane, 1536 is the number that ends the list in a
  // state block, and the last is the largest value the type holds.
  for (uint32_t pane : {1u, 1536u, 0xffffffffu}) {
    Glass_MarkPaneCracked(pane);
    Glass_RemovePane(pane);
    Glass_ShatterPane(pane, kOrigin, kNoDirection, nullptr);
    // The sevens are a marker: a refused query must leave the caller's output untouched, not zero
    // it.
    float origin[3] = {7, 7, 7};
    EXPECT_FALSE(Glass_GetPaneOrigin(pane, origin));
    EXPECT_EQ(origin[0], 7.0f);
  }
  EXPECT_EQ(s->liveCount, 1u);
}

TEST_F(GlassFixture, PaneQueriesReadThePaneDefinitions) {
  GlassSystemBuilder b(4, 64);
  const float origin[3] = {10, 20, 30};
  const float quarterTurn[4] = {0, 0, 0.70710677f, 0.70710677f};  // 90 degrees about z
  b.AddPane(GlassSystemBuilder::Rectangle(64, 32), origin, ~0u, 0, quarterTurn);
  Start(b);
  float out[3], axis[3][3];
  ASSERT_TRUE(Glass_GetPaneOrigin(0, out));
  EXPECT_EQ(out[2], 30.0f);
  ASSERT_TRUE(Glass_GetPaneAxis(0, axis));
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-6f);  // the pane's x runs along world y
  EXPECT_NEAR(axis[2][2], 1.0f, 1e-6f);
  // Rectangle takes half extents in raw units, 32 to a unit, so 64 and 32 reach 2 and 1 units from
  // the middle. That gives the 4 x 2 pane here and the radius of sqrt(2 * 2 + 1 * 1) below.
  EXPECT_FLOAT_EQ(Glass_GetPaneArea(0), 2.0f * 4.0f * 2.0f);  // twice a 4 x 2 pane
  EXPECT_NEAR(Glass_GetPaneRadius(0), std::sqrt(5.0f), 1e-5f);
}

// ---- load checks ----

TEST(GlassLoadTest, GlassTheRunTimeCannotIndexIsRefused) {
  struct Case {
    const char* what;
    void (*spoil)(GlassSystem*);
    const char* text;
  };
  // Each entry spoils one field of a system that has just passed validation, so the error can come
  // from that field alone. The limits are tried at their first bad value where there is one: 2049
  // shapes against 2048, light pane 2 with two panes, an outline of two vertices. The fan case
  // names vertex 6 in an outline whose vertices are 0 to 3.
  const Case cases[] = {
      {"capacity", [](GlassSystem* s) { s->capacity = 2049; }, "shape capacity 2049, at most 2048"},
      {"cells", [](GlassSystem* s) { s->cellCount = 5; }, "has 5 cells; the world has 0"},
      {"sections", [](GlassSystem* s) { s->panes[1].fanWords = 3; }, "overrun the initial vertex words"},
      {"fan", [](GlassSystem* s) { s->initialVertexWords[4] = 0xff060100u; }, "pane fan vertex 6"},
      {"definition", [](GlassSystem* s) { s->panes[0].defIndex = 1; }, "pane definition index 1"},
      {"light pane", [](GlassSystem* s) { s->panes[0].lightPane = 2; }, "light pane 2"},
      {"outline", [](GlassSystem* s) { s->panes[1].outlineCount = 2; }, "outline below 3"},
      {"vertex words", [](GlassSystem* s) { s->initialVertexCount = s->vertexCapacity + 1; }, "initial vertex words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new system for each case, because the damage stays in the system and would otherwise show
    // up in the cases after it.
    GlassSystemBuilder b(8, 64);
    const GlassSystemBuilder::Outline square = GlassSystemBuilder::Rectangle(64, 64);
    b.AddPane(square, kOrigin, ~0u, 0, nullptr, {0xff020100u});  // fans (0, 1, 2) and (0, 2, 3)
    b.AddPane(square, kOrigin);
    GlassSystem* s = b.Build();
    Glass_ValidateSystem(s, "mp_test", 0);  // as built it loads
    c.spoil(s);
    Q7_EXPECT_COM_ERROR(Glass_ValidateSystem(s, "mp_test", 0), ERR_DROP, c.text);
  }
}

// ---- pieces from workspace loops ----

class GlassPieceTest : public GlassFixture {
 protected:
  // Fills the fracture workspace by hand, as if slot 0 were being broken, so that the tests can
  // pass loops of their own choosing straight to Glass_BuildPiece. The pane is 128 x 128 units,
  // unrotated at the origin, so workspace coordinates are also world coordinates.
  void SetUp() override {
    GlassFixture::SetUp();
    b_.AddPane(GlassSystemBuilder::Rectangle(32 * 64, 32 * 64), kOrigin, 0);
    s_ = Start(b_);
    // The glass time must not be zero: a piece built at time zero is freed at once, and Built
    // would then report a failure.
    s_->time = 1000;
    work_ = new GlassFractureWork;
    std::memset(work_, 0, sizeof(*work_));
    work_->system = s_;
    work_->slot = 0;
    work_->pose = s_->poses[0];
    work_->shape = s_->shapes[0];
    work_->def = &s_->defs[0];
    Glass_PoseAxis(&work_->pose, work_->axis);
    std::memcpy(work_->viewOrigin, kFarView, sizeof(kFarView));
    work_->queueing = false;
  }
  void TearDown() override {
    delete work_;
    GlassFixture::TearDown();
  }
  // Adds a point in both forms the workspace keeps, the packed raw word and the position in units,
  // and returns its index. Indices are bytes, so a test can use at most 256 points before it
  // resets pointCount.
  uint8_t Point(int x, int y) {
    GlassPoint& p = work_->points[work_->pointCount];
    p.raw = Glass_RawWord(x, y);
    p.xy[0] = x / 32.0f, p.xy[1] = y / 32.0f;
    return static_cast<uint8_t>(work_->pointCount++);
  }
  // Adds one directed half-edge with no successor and no twin; Loop or the test links it. The two
  // points must differ, since the direction is divided by the length.
  GlassHalfEdge* Edge(uint8_t from, uint8_t to) {
    GlassHalfEdge* e = &work_->edges[work_->edgeCount++];
    *e = {};
    e->from = from, e->to = to, e->free = 1;
    const float* a = work_->points[from].xy;
    const float* c = work_->points[to].xy;
    e->length = std::hypot(c[0] - a[0], c[1] - a[1]);
    e->dir[0] = (c[0] - a[0]) / e->length, e->dir[1] = (c[1] - a[1]) / e->length;
    return e;
  }
  // A closed loop through the points in order.
  GlassHalfEdge* Loop(const std::vector<uint8_t>& points) {
    GlassHalfEdge* first = nullptr;
    GlassHalfEdge* prev = nullptr;
    for (size_t i = 0; i < points.size(); i++) {
      // The remainder leads the last edge back to point 0: four points give the edges 0-1, 1-2,
      // 2-3 and 3-0.
      GlassHalfEdge* e = Edge(points[i], points[(i + 1) % points.size()]);
      if (prev) prev->next = e;
      else first = e;
      prev = e;
    }
    // Closes the ring. The list must hold at least one point, or prev would still be null here.
    prev->next = first;
    return first;
  }
  // With y upwards the corners run top left, top right, bottom right, bottom left, which is
  // clockwise, as outlines are. Swapping the second and the fourth reverses the direction but
  // keeps the starting corner; a hole's loop needs that opposite direction.
  std::vector<uint8_t> Square(int x0, int y0, int size, bool clockwise = true) {
    std::vector<uint8_t> p = {Point(x0, y0 + size), Point(x0 + size, y0 + size), Point(x0 + size, y0), Point(x0, y0)};
    if (!clockwise) std::swap(p[1], p[3]);
    return p;
  }
  // The piece built last, or -1.
  int Built(GlassHalfEdge* const* loops, uint32_t n) {
    // A true result is not enough, because Glass_BuildPiece also returns true for a piece that it
    // frees at once. The live count must have grown by exactly one before the last visited slot is
    // taken as the new piece.
    const uint32_t before = s_->liveCount;
    if (!Glass_BuildPiece(work_, loops, n) || s_->liveCount != before + 1) return -1;
    return static_cast<int>(LiveSlots(s_).back());
  }

  GlassSystemBuilder b_{64, 4096};
  GlassSystem* s_ = nullptr;
  GlassFractureWork* work_ = nullptr;
};

TEST_F(GlassPieceTest, ARingKeepsItsHole) {
  // An 8 x 8 outline with a 2 x 2 hole from 3 to 5 on both axes. Both are centred on (4, 4), so
  // the hole does not shift the centroid.
  GlassHalfEdge* loops[2] = {Loop(Square(0, 0, 32 * 8)), Loop(Square(32 * 3, 32 * 3, 32 * 2, false))};
  const int slot = Built(loops, 2);
  ASSERT_GE(slot, 0);
  const GlassShape& shape = s_->shapes[slot];
  EXPECT_EQ(shape.outlineCount, 4);
  EXPECT_EQ(shape.loopWords, 5);  // one header and four vertices
  EXPECT_EQ(s_->vertexWords[shape.vertexOffset + 4] >> 16, GLASS_NO_VERTEX);
  EXPECT_FLOAT_EQ(shape.area, 2.0f * (64.0f - 4.0f));
  // The centroid is the ring's middle: (4, 4) units from the workspace's frame.
  EXPECT_FLOAT_EQ(s_->poses[slot].origin[0], 4.0f);
  // The points are raw units from the piece's own centre, not from the workspace's origin. The
  // hole reaches 1 unit from there and the outline 4, so 0 lies in the hole, 3 units out lies in
  // the glass and 5 units out lies beyond it.
  EXPECT_FALSE(Glass_PointInShape(s_, slot, 0, 0));           // in the hole
  EXPECT_TRUE(Glass_PointInShape(s_, slot, -32 * 3, 0));      // in the ring
  EXPECT_FALSE(Glass_PointInShape(s_, slot, -32 * 5, 0));     // outside
}

TEST_F(GlassPieceTest, ASlitFromACornerIsACrackLineAnchoredThere) {
  std::vector<uint8_t> sq = Square(0, 0, 32 * 8);
  const uint8_t tip = Point(32 * 3, 32 * 5);
  GlassHalfEdge* first = Loop(sq);
  // Out from corner 0 to the tip and back, before the outline goes on.
  GlassHalfEdge* out = Edge(sq[0], tip);
  GlassHalfEdge* back = Edge(tip, sq[0]);
  out->twin = back, back->twin = out;
  GlassHalfEdge* last = first;
  while (last->next != first) last = last->next;
  // The last outline edge arrives at corner 0, so the slit is spliced in there: along to the tip,
  // back to the corner, then on with the outline. The walk stays one closed loop although it
  // passes the corner twice.
  last->next = out, out->next = back, back->next = first;
  const int slot = Built(&first, 1);
  ASSERT_GE(slot, 0);
  const GlassShape& shape = s_->shapes[slot];
  EXPECT_EQ(shape.outlineCount, 4);
  EXPECT_EQ(shape.loopWords, 0);
  // A header and one vertex, the tip. The corner is not stored again, as the header refers to it
  // by its outline index.
  ASSERT_EQ(shape.crackWords, 2);
  const uint32_t header = s_->vertexWords[shape.vertexOffset + 4 + shape.loopWords];
  // The low half of the header counts the line's own vertices. Above it are two bytes for the
  // outline vertices at its ends: the first is set, the second holds GLASS_NO_VERTEX because the
  // tip ends inside the glass.
  EXPECT_EQ(header & 0xffff, 1u);
  EXPECT_NE((header >> 16) & 0xff, GLASS_NO_VERTEX);
  EXPECT_LT((header >> 16) & 0xff, 4u);  // an outline vertex
  EXPECT_EQ(header >> 24, GLASS_NO_VERTEX);
  // The two edges of the slit run the same way out and back and enclose nothing, so the area is
  // still that of the full 8 x 8 square, doubled.
  EXPECT_FLOAT_EQ(shape.area, 2.0f * 64.0f);
}

TEST_F(GlassPieceTest, TheOutlineMustEncloseMoreThanFourSquareUnits) {
  struct Case {
    int size;  // raw units
    bool built;
  };
  // At 32 raw units to a unit, a side of 64 encloses exactly 4 square units and is refused, while
  // 65 encloses about 4.13 and is built. The limit itself is therefore already too small.
  for (const Case c : {Case{64, false}, Case{65, true}, Case{8, false}}) {
    SCOPED_TRACE(c.size);
    // Resetting the counts is enough to reuse the workspace, because Point and Edge overwrite the
    // entries from the start.
    work_->pointCount = work_->edgeCount = 0;
    GlassHalfEdge* loop = Loop(Square(0, 0, c.size));
    EXPECT_EQ(Built(&loop, 1) >= 0, c.built);
  }
}

TEST_F(GlassPieceTest, AnOutlineOfThirtyThreeVerticesIsNotBuilt) {
  for (const int n : {32, 33}) {
    SCOPED_TRACE(n);
    work_->pointCount = work_->edgeCount = 0;
    std::vector<uint8_t> ring;
    for (int i = 0; i < n; i++) {
      const double a = -2.0 * M_PI * i / n;  // clockwise
      ring.push_back(Point(static_cast<int>(std::lround(32 * 10 * std::cos(a))),
                           static_cast<int>(std::lround(32 * 10 * std::sin(a)))));
    }
    GlassHalfEdge* loop = Loop(ring);
    EXPECT_EQ(Built(&loop, 1) >= 0, n == 32);
  }
}

// The triangles the faces draw cover exactly the outline.
float FanArea(GlassSystem* s, uint32_t slot) {
  // Adds up the triangles as unsigned areas, so overlaps and triangles outside the outline make
  // the sum too large instead of cancelling out. The result is in plain square units, not doubled
  // like a shape's stored area.
  GlassShapeView* view = new GlassShapeView;
  Glass_ReadShape(s, slot, view);
  auto tri = [&](uint8_t a, uint8_t b, uint8_t c) {
    const float ax = Glass_RawX(view->vertices[a]), ay = Glass_RawY(view->vertices[a]);
    const float bx = Glass_RawX(view->vertices[b]) - ax, by = Glass_RawY(view->vertices[b]) - ay;
    const float cx = Glass_RawX(view->vertices[c]) - ax, cy = Glass_RawY(view->vertices[c]) - ay;
    // Half the cross product in raw units; dividing by 1024, which is 32 * 32, turns it into
    // square units.
    return std::fabs(bx * cy - by * cx) / 2.0f / 1024.0f;
  };
  float area = 0.0f;
  // A shape without fan bytes is drawn as one fan around outline vertex 0: a square gives the
  // triangles 0 1 2 and 0 2 3.
  if (view->fanBytes == 0) {
    for (uint32_t i = 2; i < view->outlineCount; i++) area += tri(0, static_cast<uint8_t>(i - 1), static_cast<uint8_t>(i));
  }
  // Each fan is a centre, a first rim vertex and then one more vertex per triangle, closed by
  // GLASS_NO_VERTEX. The bytes 0 1 2 3 and the end mark give 0 1 2 and 0 2 3. An end mark where a
  // centre should stand ends the whole list, as the fans are padded to full words.
  for (uint32_t at = 0; at < view->fanBytes && view->fans[at] != GLASS_NO_VERTEX;) {
    const uint8_t c = view->fans[at++];
    uint8_t prev = view->fans[at++];
    while (at < view->fanBytes && view->fans[at] != GLASS_NO_VERTEX) {
      area += tri(c, prev, view->fans[at]);
      prev = view->fans[at++];
    }
    at++;
  }
  delete view;
  return area;
}

TEST_F(GlassPieceTest, ConvexOutlinesDrawTheirOwnFanConcaveOnesCarryFans) {
  // An L: the outline fan would cover the notch.
  const std::vector<uint8_t> l = {Point(0, 32 * 8), Point(32 * 4, 32 * 8), Point(32 * 4, 32 * 4),
                                  Point(32 * 8, 32 * 4), Point(32 * 8, 0), Point(0, 0)};
  GlassHalfEdge* concave = Loop(l);
  const int lSlot = Built(&concave, 1);
  ASSERT_GE(lSlot, 0);
  EXPECT_GT(s_->shapes[lSlot].fanWords, 0);
  // The 8 x 8 square less its 4 x 4 notch leaves 48 square units.
  EXPECT_NEAR(FanArea(s_, lSlot), 48.0f, 1e-3f);
  GlassHalfEdge* convex = Loop(Square(32 * 20, 0, 32 * 4));
  const int sSlot = Built(&convex, 1);
  ASSERT_GE(sSlot, 0);
  EXPECT_EQ(s_->shapes[sSlot].fanWords, 0);
  EXPECT_NEAR(FanArea(s_, sSlot), 16.0f, 1e-3f);
}

TEST_F(GlassPieceTest, APieceBeforeTheFirstGlassJobIsFreedAtOnce) {
  s_->time = 0;
  GlassHalfEdge* loop = Loop(Square(0, 0, 32 * 4));
  const uint32_t before = s_->liveCount;
  // Called directly and not through Built, which would report this as a failure: the call returns
  // true and yet leaves no new shape.
  EXPECT_TRUE(Glass_BuildPiece(work_, &loop, 1));
  EXPECT_EQ(s_->liveCount, before);
}

// ---- hull ----

TEST(GlassHullTest, TheHullMaskLeavesOutTheNotch) {
  const uint32_t l[] = {Glass_RawWord(0, 8), Glass_RawWord(4, 8), Glass_RawWord(4, 4),
                        Glass_RawWord(8, 4), Glass_RawWord(8, 0), Glass_RawWord(0, 0)};
  // Vertex 2, at (4, 4), is the inner corner and lies inside the line from vertex 1 to vertex 3,
  // so its bit is missing.
  EXPECT_EQ(Glass_HullMask(l, 6), Glass_Bit(0) | Glass_Bit(1) | Glass_Bit(3) | Glass_Bit(4) | Glass_Bit(5));
  // Vertex 0 is the highest bit, so three vertices fill the top three bits. Taken alone, the first
  // three points form a triangle, and vertex 2 is on the hull after all.
  EXPECT_EQ(Glass_HullMask(l, 3), 0xE0000000u);
}

// ---- fracture and shattering ----

class GlassShatterTest : public GlassFixture {
 protected:
  // The panes are 128 x 64 units and stacked along z, 10 units apart, so that a ray along z meets
  // them in slot order. The time is set because pieces built at glass time zero would be freed at
  // once.
  GlassSystem* StartPanes(GlassSystemBuilder& b, int count, uint32_t frameMask = 0) {
    for (int i = 0; i < count; i++) {
      const float origin[3] = {0, 0, 10.0f * i};
      b.AddPane(GlassSystemBuilder::Rectangle(32 * 64, 32 * 32), origin, frameMask);
    }
    GlassSystem* s = Start(b);
    s->time = 1000;
    return s;
  }
  // Takes pane 0's area for each pane, which holds because StartPanes makes them all alike.
  GlassFrameRequest Request(GlassSystem* s, uint32_t panes) {
    return {panes, s->panes[0].area * panes, kFarView};
  }
};

TEST_F(GlassShatterTest, AShatteredPaneBecomesPiecesOfTheSameArea) {
  for (const float dir : {0.0f, 1.0f}) {
    SCOPED_TRACE(dir);
    GlassSystemBuilder b(512, 32768);
    GlassSystem* s = StartPanes(b, 1);
    const GlassFrameRequest request = Request(s, 1);
    const float direction[3] = {0, 0, dir};
    const float area = s->panes[0].area;
    const float at[3] = {5, 3, 0};
    Glass_ShatterPane(0, at, direction, &request);
    const std::vector<uint32_t> live = LiveSlots(s);
    EXPECT_GT(live.size(), 2u);
    std::set<uint32_t> distinct(live.begin(), live.end());
    for (uint32_t slot : live) {
      EXPECT_TRUE(s->shapes[slot].flags & GLASS_SHAPE_PIECE);
      EXPECT_EQ(s->shapes[slot].pane, 0);
      EXPECT_LE(std::fabs(s->poses[slot].origin[0]), 64.0f);
    }
    // Pieces dropped by a limit vanish; none may appear from nowhere.
    EXPECT_LE(PieceAreaOfPane(s, 0), area * 1.001f);
    // Some loss to the limits is accepted, but more than half of the glass must still be there, or
    // a fracture that drops nearly everything would pass.
    EXPECT_GT(PieceAreaOfPane(s, 0), area * 0.5f);
    // Each pass has a builder of its own, so the system built from it is uninstalled before that
    // builder goes out of scope.
    Glass_SetSystem(nullptr);
  }
}

TEST_F(GlassShatterTest, RemovingAShatteredPaneFreesItsPieces) {
  GlassSystemBuilder b(512, 32768);
  GlassSystem* s = StartPanes(b, 2);
  const GlassFrameRequest request = Request(s, 1);
  const float at[3] = {0, 0, 0};
  Glass_ShatterPane(0, at, kNoDirection, &request);
  ASSERT_GT(s->liveCount, 2u);
  Glass_RemovePane(0);
  EXPECT_EQ(LiveSlots(s), std::vector<uint32_t>{1});
  Glass_ShatterPane(0, at, kNoDirection, &request);  // nothing left to shatter
  EXPECT_EQ(s->liveCount, 1u);
}

TEST_F(GlassShatterTest, ACornerUnderSixtyDegreesStartsNoCrack) {
  GlassSystemBuilder b(64, 4096);
  // A triangle whose corner at the origin is 59 degrees: a clockwise outline.
  const double a = 59.0 * M_PI / 180.0;
  // The two sides at the origin are equally long, so the other corners are 60.5 degrees each and
  // the struck one is the narrowest.
  const int len = 32 * 40;
  b.AddPane({{0, 0},
             {static_cast<int>(std::lround(len * std::cos(a))), static_cast<int>(std::lround(len * std::sin(a)))},
             {len, 0}},
            kOrigin, 0);
  GlassSystem* s = Start(b);
  s->time = 1000;
  GlassFractureWork* w = new GlassFractureWork;
  std::memset(w, 0, sizeof(*w));
  float axis[3][3];
  Glass_PoseAxis(&s->poses[0], axis);
  const uint32_t before[3] = {s->vertexWords[0], s->vertexWords[1], s->vertexWords[2]};
  // The hit is exactly on the 59 degree corner. When no crack can start, the call returns false
  // and must leave the shape as it was: the same slot, alone in the pool, with the same three
  // outline words.
  EXPECT_FALSE(Glass_FractureShape(w, s, 0, axis, Glass_RawWord(0, 0), kNoDirection));
  EXPECT_EQ(LiveSlots(s), std::vector<uint32_t>{0});
  EXPECT_EQ(std::vector<uint32_t>(s->vertexWords, s->vertexWords + 3), std::vector<uint32_t>(before, before + 3));
  delete w;
}

TEST_F(GlassShatterTest, MakingRoomSparesIntactPanesAndAHundredShapes) {
  GlassSystemBuilder b(200, 65536);
  GlassSystem* s = StartPanes(b, 50);
  for (int i = 0; i < 120; i++) {
    const uint16_t slot = Glass_AllocShape(s, 3, 0, 0, 0);
    s->shapes[slot].flags = GLASS_SHAPE_PIECE;
    // Areas of 10 to 129, each different, so it is clear which pieces should go first.
    s->shapes[slot].area = 10.0f + i;
    s->shapes[slot].pane = 0;
    s->poses[slot].origin[0] = 5000.0f;
  }
  ASSERT_EQ(s->liveCount, 170u);
  // 150 panes' worth of area asks for far more than the pool holds.
  const GlassFrameRequest request = {150, s->panes[0].area * 150, kOrigin};
  Glass_MakeRoom(&request);
  // The 50 panes are spared and 50 of the 120 pieces stay with them. The 70 freed are those with
  // areas 10 to 79, so the smallest survivor has 80.
  EXPECT_EQ(s->liveCount, 100u);
  for (uint32_t p = 0; p < 50; p++) EXPECT_TRUE(Glass_IsLive(s, p));
  // The pieces freed are the smallest.
  for (uint32_t slot : LiveSlots(s)) {
    if (slot >= 50) {
      EXPECT_GE(s->shapes[slot].area, 10.0f + 70);
    }
  }
  for (int i = 0; i < 10; i++) {
    const uint16_t slot = Glass_AllocShape(s, 3, 0, 0, 0);
    s->shapes[slot].flags = GLASS_SHAPE_PIECE;
  }
  Glass_MakeRoom(&request);  // the same glass time: once only
  EXPECT_EQ(s->liveCount, 110u);
  // Room is made at most once per glass time. The call before this one left all 110 shapes alone;
  // a later time lets the next call free down to 100 again.
  s->time++;
  Glass_MakeRoom(&request);
  EXPECT_EQ(s->liveCount, 100u);
}

TEST_F(GlassShatterTest, ARayBreaksTheNearestFourPiecesItCrosses) {
  struct Case {
    int pieces;
    int broken;
  };
  for (const Case c : {Case{3, 3}, Case{6, 4}}) {
    SCOPED_TRACE(c.pieces);
    GlassSystemBuilder b(1024, 65536);
    GlassSystem* s = StartPanes(b, c.pieces);
    // Rays pass through intact panes, so the panes are marked as pieces to make them breakable.
    for (int i = 0; i < c.pieces; i++) s->shapes[i].flags |= GLASS_SHAPE_PIECE;
    // The ray starts below the pane at z = 0 and ends 10 units above the last one, so it crosses
    // them all. With six, those at 0 to 30 break and those at 40 and 50 stand.
    const float start[3] = {1, 2, -5}, end[3] = {1, 2, 10.0f * c.pieces};
    Glass_TraceShards(s, start, end, kFarView);
    // Broken pieces' slots go to their own pieces: a pane is whole while one shape keeps its area.
    auto whole = [s](uint32_t pane) {
      for (uint32_t slot : LiveSlots(s)) {
        if (s->shapes[slot].pane == pane && s->shapes[slot].area == s->panes[pane].area) return true;
      }
      return false;
    };
    for (int i = 0; i < c.pieces; i++) EXPECT_EQ(whole(i), i >= c.broken) << i;  // the far ones stand
    Glass_SetSystem(nullptr);
  }
}

TEST_F(GlassShatterTest, RaysDoNotBreakIntactPanes) {
  GlassSystemBuilder b(64, 4096);
  GlassSystem* s = StartPanes(b, 1);
  const float start[3] = {1, 2, -5}, end[3] = {1, 2, 5};
  Glass_TraceShards(s, start, end, kFarView);
  EXPECT_EQ(LiveSlots(s), std::vector<uint32_t>{0});
}

// ---- motion ----

TEST_F(GlassShatterTest, FallingPiecesMoveAndGoAfterFiveSeconds) {
  GlassSystemBuilder b(64, 4096);
  GlassSystem* s = StartPanes(b, 1);
  const uint16_t slot = Glass_AllocShape(s, 3, 0, 0, 0);
  s->poses[slot] = s->poses[0];
  s->poses[slot].origin[2] = 1000.0f;
  // Keeps the piece off the physics engine, so its path comes from the glass's own motion and can
  // be worked out exactly.
  s->shapes[slot].flags = GLASS_SHAPE_PIECE | GLASS_SHAPE_NO_PHYSICS;
  const float linear[3] = {100, 0, 0}, angular[3] = {0, 0, 0};
  Glass_ReleasePiece(s, slot, linear, angular);
  ASSERT_TRUE(s->shapes[slot].flags & GLASS_SHAPE_FALLING);
  EXPECT_EQ(s->motions[slot].time, 1000);
  s->previousTime = 1000;
  s->time = 1500;
  Glass_UpdateShape(s, slot);
  // 100 units a second for the 500 ms since its release at time 1000.
  EXPECT_NEAR(s->poses[slot].origin[0], 50.0f, 1e-3f);
  EXPECT_LT(s->poses[slot].origin[2], 1000.0f);  // gravity
  // At 6000 the piece is exactly 5000 ms old and still stays; one millisecond later it is freed.
  s->previousTime = 1500, s->time = 6000;
  Glass_UpdateShape(s, slot);
  EXPECT_TRUE(Glass_IsLive(s, slot));
  s->previousTime = 6000, s->time = 6001;
  Glass_UpdateShape(s, slot);
  EXPECT_FALSE(Glass_IsLive(s, slot));
}

TEST_F(GlassShatterTest, APieceWhoseBodyCannotBeCreatedFallsFromTimeZero) {
  Phys_DestroyClientWorlds();  // whatever an earlier test left
  GlassSystemBuilder b(64, 4096);
  GlassSystem* s = StartPanes(b, 1);
  const uint16_t slot = Glass_AllocShape(s, 3, 0, 0, 0);
  s->poses[slot] = s->poses[0];
  s->shapes[slot].flags = GLASS_SHAPE_PIECE | GLASS_SHAPE_PHYSICS;
  const float zero[3] = {0, 0, 0};
  Glass_ReleasePiece(s, slot, zero, zero);  // no client physics world here
  EXPECT_TRUE(Phys_IsNullBody(s->motions[slot].body));
  // Although the glass time is 1000, the motion counts from zero. At 5001 the piece is therefore
  // over five seconds old and goes; counted from its release it would be only 4001 ms old and
  // would stay.
  EXPECT_EQ(s->motions[slot].time, 0);
  s->previousTime = 4999, s->time = 5001;
  Glass_UpdateShape(s, slot);
  EXPECT_FALSE(Glass_IsLive(s, slot));
  EXPECT_TRUE(Glass_IsLive(s, 0));  // the intact pane never moves
}

}  // namespace

namespace {

// Random polygons (crossing themselves, repeating points, far apart) and hit points anywhere:
// every fracture, shatter and break ends, and the pool stays consistent.
TEST(GlassRobustnessTest, RandomOutlinesNeverHangOrOverrun) {
  std::mt19937 random(132);
  std::uniform_int_distribution<int> coord(-32767, 32767), small(-2000, 2000), count(3, 32), pick(0, 3);
  const float far[3] = {100000, 0, 0};
  for (int run = 0; run < 400; run++) {
    SCOPED_TRACE(run);
    GlassSystemBuilder b(512, 32768);
    // Gives ring counts from -1 to 2, so a negative count and zero are tried as well.
    b.AddDef().secondaryRingCount = pick(random) - 1;
    GlassSystemBuilder::Outline outline;
    // Every fourth run spreads its points over nearly the full 16-bit range, about 1024 units each
    // way; the others stay within 62.5 units, where points lie closer together.
    const bool wide = run % 4 == 0;
    for (int i = count(random); i > 0; i--) {
      outline.push_back({wide ? coord(random) : small(random), wide ? coord(random) : small(random)});
    }
    b.AddPane(outline, kOrigin, run % 2 ? ~0u : 0u);
    GlassSystem* s = b.Build();
    Glass_SetSystem(s);
    Glass_Init();
    s->time = 1000;
    // Mode 0 runs a single fracture directly. The others shatter the shape and then send a ray
    // through the same point to break the new pieces again; mode 3 does so without a direction.
    const int mode = pick(random);
    const float point[3] = {small(random) / 32.0f, small(random) / 32.0f, 0};
    const float direction[3] = {0, 0, mode == 3 ? 0.0f : 1.0f};
    // A random outline may wind either way or enclose nothing, so the absolute value plus one
    // keeps the requested area positive.
    const GlassFrameRequest request = {1, std::fabs(s->panes[0].area) + 1.0f, far};
    if (mode == 0) {
      GlassFractureWork* w = new GlassFractureWork;
      std::memset(w, 0, sizeof(*w));
      float axis[3][3];
      Glass_PoseAxis(&s->poses[0], axis);
      std::memcpy(w->viewOrigin, far, sizeof(far));
      Glass_FractureShape(w, s, 0, axis, Glass_RawWord(Glass_ToRaw(point[0]), Glass_ToRaw(point[1])), direction);
      delete w;
    } else {
      Glass_ShatterShape(s, 0, point, direction, &request);
      const float start[3] = {point[0], point[1], -10}, end[3] = {point[0], point[1], 10};
      Glass_TraceShards(s, start, end, far);
    }
    // Three rules must hold whatever the outline was: walking the shapes finds as many as the live
    // count says, each shape's words end within the used part of the pool, and after compaction
    // the used part still has room for all of them together.
    uint32_t live = 0, words = 0;
    for (uint32_t slot : LiveSlots(s)) {
      live++;
      words += Glass_ShapeWords(&s->shapes[slot]);
      EXPECT_LE(s->shapes[slot].vertexOffset + Glass_ShapeWords(&s->shapes[slot]), s->vertexUsed);
    }
    EXPECT_EQ(live, s->liveCount);
    Glass_CompactVertices(s);
    EXPECT_LE(words, s->vertexUsed);
    EXPECT_EQ(b.GuardWord(), 0xdeadbeefu);
    Glass_SetSystem(nullptr);
  }
}

}  // namespace

namespace {

// The server's pane states as the client reads them: a crack, a shatter without an impact, a
// removal and a pane the map does not have; applied once, forward only.
TEST_F(GlassShatterTest, ServerPaneStatesCrackShatterAndRemovePanes) {
  GlassSystemBuilder b(512, 32768);
  GlassSystem* s = StartPanes(b, 3);
  CG_InitGlassStates(0, true);
  // Set again after the states are started, because pieces built at glass time zero are freed at
  // once and pane 1 would leave none behind.
  s->time = 1000;
  uint8_t buffer[64];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteBit1(&msg);  // present
  MSG_WriteBit1(&msg);  // sparse: pane numbers
  for (const uint32_t pane : {0u, 1u, 2u, 7u}) {
    MSG_WriteBits(&msg, pane, 11);
    // Panes 0, 1 and 2 get the states 1, 2 and 3: cracked, shattered and removed. Pane 7 is past
    // the map's three panes and is sent as shattered, which must change nothing.
    MSG_WriteBits(&msg, pane == 7 ? 2 : pane + 1, 2);
    // The impact bit follows state 2 alone. Writing it after another state, or leaving it out
    // here, would shift every field after it by one bit.
    if (pane == 1 || pane == 7) MSG_WriteBit0(&msg);  // no impact point
  }
  MSG_WriteBits(&msg, 1536, 11);
  NetMsg read;
  MSG_InitReadOnly(&read, buffer, msg.cursize);
  MSG_BeginReading(&read);
  CG_ParseGlassStates(0, &read);
  CG_ApplyGlassStates(0, kFarView);
  EXPECT_EQ(s->shapes[0].flags, GLASS_SHAPE_CRACKED);
  EXPECT_EQ(Glass_FindPaneShape(2), GLASS_NO_SLOT);
  // Pane 0 keeps slot 0 and pane 2 is gone, so whatever else is alive must belong to pane 1.
  const uint32_t live = s->liveCount;
  EXPECT_GT(live, 2u);  // pane 0 and pane 1's pieces
  for (uint32_t slot : LiveSlots(s)) {
    if (slot != 0) {
      EXPECT_EQ(s->shapes[slot].pane, 1) << slot;
    }
  }
  // The same states again change nothing.
  MSG_InitReadOnly(&read, buffer, msg.cursize);
  MSG_BeginReading(&read);
  CG_ParseGlassStates(0, &read);
  s->time++;
  CG_ApplyGlassStates(0, kFarView);
  EXPECT_EQ(s->liveCount, live);
}

}  // namespace

namespace {

// ---- drawing ----

class GlassDrawTest : public GlassFixture {
 protected:
  // n panes of 4 x 4 units facing +z along x, 10 units apart; both materials set.
  GlassSystem* StartRow(GlassSystemBuilder& b, int n, uint32_t frameMask = 0) {
    GlassDef& def = b.AddDef(0.25f);
    def.intactMaterial = &kMaterials[0];
    def.crackedMaterial = &kMaterials[1];
    for (int i = 0; i < n; i++) {
      const float origin[3] = {10.0f * i, 0, 0};
      b.AddPane(GlassSystemBuilder::Rectangle(64, 64), origin, frameMask);
    }
    return Start(b);
  }
  // The frame's surfaces after the light and verts jobs, seen from the eye with the given modes.
  std::vector<GlassSurface> Draw(GlassSystem* s, const float* eye, uint8_t mode, uint32_t hiddenPane = ~0u) {
    // Clears whole blocks of 16 bytes: a capacity of 8 is rounded up to 16, while 1024 stays as it
    // is.
    std::memset(s->visibility, 0, (s->capacity + 15) & ~15u);
    // The mode is a pair of bits, 1 for the faces and 2 for the rim, so 3 draws both and 0 hides
    // the pane. Setting it here stands in for the cell job, which normally decides it.
    for (uint32_t p = 0; p < s->paneCount; p++) s->visibility[p] = p == hiddenPane ? 0 : mode;
    GlassLightJob light{{eye[0], eye[1], eye[2]}, &list_};
    // The order matters: the light job gets the list first, and the verts job then works from the
    // same list.
    Glass_LightJob(&light);
    GlassVertsJob verts{};
    std::memcpy(verts.viewOrigin, eye, sizeof(verts.viewOrigin));
    verts.system = s;
    verts.crackedTexScale = 48.0f;
    verts.distanceScale = 1.0f;
    verts.list = &list_;
    Glass_VertsJob(&verts);
    std::vector<GlassSurface> out(GFX_GLASS_SURF_LIMIT);
    GlassSurfaceList first = {out.data(), 0};
    R_CollectGlassSurfacesFirst(&first, GFX_GLASS_SURF_LIMIT);
    // The second collection goes right behind the first and gets only the room that is left, so
    // the two together never pass the limit the buffer was sized for.
    GlassSurfaceList second = {out.data() + first.count, 0};
    R_CollectGlassSurfacesSecond(&second, GFX_GLASS_SURF_LIMIT - first.count);
    out.resize(first.count + second.count);
    return out;
  }
  // The vertices a surface's triangles use.
  static std::set<const GfxGlassVertex*> SurfaceVertices(const GlassSurface& surface) {
    std::set<const GfxGlassVertex*> out;
    // The surface's firstIndex holds the address of its indices as a number, not an offset, so it
    // is turned back into a pointer.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(surface.firstIndex));
    for (uint32_t i = 0; i < 3u * surface.triCount; i++) {
      out.insert(reinterpret_cast<const GfxGlassVertex*>(R_GetGlassVertex(indices[i])));
    }
    return out;
  }
  static inline Material kMaterials[2] = {};
  GlassDrawList list_;
};

TEST_F(GlassDrawTest, EightHundredVisibleShapesDropTheFarthestThirtyTwo) {
  GlassSystemBuilder b(1024, 8192);
  GlassSystem* s = StartRow(b, 800);
  const float eye[3] = {-100, 0, 50};
  const int before = R_GetWarningCount(R_WARN_GLASS_SURF_LIMIT);
  const std::vector<GlassSurface> surfaces = Draw(s, eye, 1);
  ASSERT_EQ(surfaces.size(), 768u);
  std::set<uint32_t> drawn;
  for (uint32_t slot = 0; slot < GFX_GLASS_SLOTS; slot++)
    if (R_GetGlassDrawInfo(slot).drawn) drawn.insert(slot);
  ASSERT_EQ(drawn.size(), 768u);
  // With 768 different slots drawn and 767 the highest, the drawn ones are exactly 0 to 767. Pane
  // i stands at x = 10 * i and the eye at -100, so the missing 768 to 799 are the farthest.
  EXPECT_EQ(*drawn.rbegin(), 767u);  // the panes run away from the eye
  EXPECT_EQ(R_GetWarningCount(R_WARN_GLASS_SURF_LIMIT), before + 1);
  EXPECT_EQ(list_.count, 0u);
}

TEST_F(GlassDrawTest, InsideThePanesSlabOnlyTheRimShows) {
  GlassSystemBuilder b(8, 1024);
  GlassSystem* s = StartRow(b, 1);
  const float up[3] = {0, 0, 1};
  const uint32_t paneNormal = Vec3_PackNormal(up);
  struct Case {
    float height;  // above the pane plane; the half-thickness is 0.25
    bool faces;
  };
  for (const Case c : {Case{0.1f, false}, Case{20.0f, true}}) {
    SCOPED_TRACE(c.height);
    const float eye[3] = {-40, 3, c.height};
    // Mode 3 asks for faces and rim in both cases, so the faces missing at height 0.1 were dropped
    // by the drawing itself, not by the visibility byte.
    const std::vector<GlassSurface> surfaces = Draw(s, eye, 3);
    ASSERT_EQ(surfaces.size(), 1u);
    bool faceVertex = false;
    for (const GfxGlassVertex* vertex : SurfaceVertices(surfaces[0])) {
      // Face vertices carry the pane's normal as their normal; rim vertices point sideways and
      // carry it as their tangent, which is how the two are told apart.
      if (vertex->normal == paneNormal) faceVertex = true;
      else EXPECT_EQ(vertex->tangent, paneNormal);  // a rim vertex
    }
    EXPECT_EQ(faceVertex, c.faces);
  }
}

TEST_F(GlassDrawTest, FrameEdgesGetNoRimWall) {
  for (const uint32_t frame : {0u, 0xffffffffu}) {
    SCOPED_TRACE(frame);
    GlassSystemBuilder b(8, 1024);
    GlassSystem* s = StartRow(b, 1, frame);
    const float eye[3] = {-40, 3, 0.1f};  // in the slab: rim only
    // From inside the slab the faces are left out, and edges held by a frame have no wall. With
    // every edge framed nothing remains, so there is no surface at all, not an empty one.
    EXPECT_EQ(Draw(s, eye, 2).size(), frame ? 0u : 1u);
    Glass_SetSystem(nullptr);
  }
}

TEST_F(GlassDrawTest, CellGlassHidesTinyAndEdgeOnShapes) {
  // A 4 x 4 pane, half-thickness 0.25, at the origin facing +z.
  struct Case {
    const char* what;
    float eye[3];
    float plane[4];
    uint8_t mode;
  };
  const Case cases[] = {
      {"face on: the rim is too thin", {0, 0, 20}, {0, 0, 1, 10}, 1},
      {"oblique: both", {20, 0, 20}, {0, 0, 1, 10}, 3},
      {"edge-on: the rim only", {30, 0, 0.001f}, {0, 0, 1, 10}, 2},
      {"too small for its distance", {100000, 0, 0}, {0, 0, 1, 10}, 0},
      {"wholly behind a cell plane", {0, 0, 20}, {0, 0, -1, -30}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlassSystemBuilder b(8, 1024, 1);
    GlassSystem* s = StartRow(b, 1);
    // The job looks at the shapes its cell's mask names, so pane 0 is put into cell 0 by hand.
    s->cellMasks[0] |= Glass_Bit(0);
    Glass_ClearVisibility();
    // A plane is a normal and an offset, with the visible side positive. For the pane at z = 0 the
    // first plane gives 0 + 10, in front; the last case gives 0 - 30, far enough behind to hide
    // all of it.
    const float planes[1][4] = {{c.plane[0], c.plane[1], c.plane[2], c.plane[3]}};
    GfxCellGlassCmd cmd{planes, 1, 0, {c.eye[0], c.eye[1], c.eye[2]}, s};
    Glass_CellGlassJob(&cmd);
    EXPECT_EQ(s->visibility[0], c.mode);
    Glass_SetSystem(nullptr);
  }
}

// ---- marks on glass ----

struct GlassMarkBatch {
  uint32_t triCount = 0;
  float area = 0.0f;
  std::set<uint32_t> numbers, kinds;
};

void CollectGlassMarkBatch(void* context, uint32_t triCount, GfxMarkFragTri* tris, uint32_t, GfxMarkFragVert* verts,
                           const float*, const float*) {
  auto* out = static_cast<GlassMarkBatch*>(context);
  for (uint32_t t = 0; t < triCount; t++) {
    const float* a = verts[tris[t].indices[0]].xyz;
    const float* b = verts[tris[t].indices[1]].xyz;
    const float* c = verts[tris[t].indices[2]].xyz;
    // The area as seen along z, which is the true area because the panes face that way. The
    // absolute value lets marks on the upper and the lower face, with opposite winding, count
    // alike.
    out->area += 0.5f * std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    out->numbers.insert(tris[t].info.number);
    out->kinds.insert(tris[t].info.kind);
  }
  out->triCount += triCount;
}

TEST_F(GlassDrawTest, AMarkLandsOnThePaneItsSphereReachesAndFollowsItsDrawRecord) {
  GlassSystemBuilder b(8, 1024);
  GlassSystem* s = StartRow(b, 3);
  // A 2 x 2 mark pressed onto the middle pane, from above and from below: glass takes marks on
  // both faces.
  for (const float up : {1.0f, -1.0f}) {
    SCOPED_TRACE(up);
    MarkFragmentRequest request = {};
    // The middle pane reaches from x = 8 to 12, and its neighbours end at 2 and begin at 18. A
    // mark from 9 to 11 touches pane 1 alone and lies wholly on it, so its full 2 x 2 area must
    // come back.
    request.centre[0] = 10.0f;
    request.radius = 1.0f;
    // The first axis is the direction the mark faces. The third changes sign with it, which keeps
    // the three axes right-handed for both faces.
    const float axes[3][3] = {{0, 0, up}, {1, 0, 0}, {0, up, 0}};
    R_MarkSetup(&request, 0, axes, nullptr, nullptr, 0, 0, false, 0);
    std::vector<GfxMarkFragTri> tris(2048);
    std::vector<GfxMarkFragVert> verts(6144);
    request.tris = tris.data();
    request.triCapacity = 2048;
    request.verts = verts.data();
    request.vertCapacity = 6144;
    GlassMarkBatch batch;
    request.callback = CollectGlassMarkBatch;
    request.callbackContext = &batch;
    ASSERT_TRUE(R_MarkGlass(&request));
    EXPECT_GT(batch.triCount, 0u);
    EXPECT_EQ(batch.numbers, std::set<uint32_t>{1});
    EXPECT_EQ(batch.kinds, std::set<uint32_t>{GFX_MARK_KIND_GLASS});
    EXPECT_NEAR(batch.area, 4.0f, 1e-3f);
  }

  // More panes in reach than the caller takes: refused.
  uint16_t slots[2];
  uint32_t count = 0;
  const float wide[3] = {10, 0, 0};
  // The sphere spans x from -2 to 22 and so reaches all three panes, while the array has room for
  // two.
  EXPECT_FALSE(Glass_FindShapesInSphere(wide, 12.0f, slots, 2, &count));

  // The pane's placement, and whether it was drawn, from this frame's glass surfaces.
  GlassMarkPane pane;
  const float eye[3] = {10, 0, 20};
  // Pane 0 is hidden in this frame: its record can still be read but says it was not drawn, unlike
  // pane 1's.
  Draw(s, eye, 1, 0);
  ASSERT_TRUE(Glass_GetMarkPane(0, &pane));
  EXPECT_EQ(pane.drawn, 0);
  ASSERT_TRUE(Glass_GetMarkPane(1, &pane));
  EXPECT_EQ(pane.drawn, 1);
  EXPECT_FLOAT_EQ(pane.origin[0], 10.0f);
  EXPECT_NEAR(pane.normal[2], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(pane.thickness, 0.25f);
  Glass_RemovePane(1);
  // Once the pane is removed its slot is no longer live, so the query fails even though this
  // frame's drawing included it.
  EXPECT_FALSE(Glass_GetMarkPane(1, &pane));
}

}  // namespace
