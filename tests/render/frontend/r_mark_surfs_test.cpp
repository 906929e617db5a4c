/*
 * Drives the mark surface lists through a frame: marks are added while one holder has the mark
 * buffers, then an emit moves them into the world and model lists that the cases read. The pending
 * lists and the sort range outlive a test, so the fixture empties the lists before and after each
 * case and puts the range back. The cases cover full lists, shared vertex and index room, sort
 * order and the copying of layers.
 */
#include "render/frontend/r_mark_surfs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frontend_dvar_fixture.h"
#include "mark_mesh_frame.h"
#include "sorted_material.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_types.h"

namespace {

// A frame of the test's own whose mark mesh is the test's arrays.
class MarkSurfsTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    mesh = std::make_unique<MarkMeshFrame>();
    frame = mesh->frame.get();
    // The warnings are provoked on purpose, so the sink swallows their text; their counts still
    // rise.
    R_SetWarningSink([](int, const char*) {});
    Emit();  // nothing left from an earlier case
  }
  void TearDown() override {
    // Must come before the mesh is freed, since the emit writes through the frame that the mesh
    // owns.
    Emit();
    mesh.reset();
    R_SetMarkSortGroup(0, 0x2000);
    R_SetWarningSink(nullptr);
    FrontEndDvarTest::TearDown();
  }
  void Emit() {
    R_EmitWorldMarkSurfs(frame->worldMarks, &world, GFX_MARK_SURF_LIMIT, frame->worldMarkInfos);
    R_EmitModelMarkSurfs(frame->modelMarks, &models, GFX_MARK_SURF_LIMIT);
  }
  // The 30 is an index count, so each mark added here comes out with 30 / 3 = 10 triangles.
  void Add(const Material* m, uint8_t kind, uint8_t modelIndex = 0, uint16_t number = 0) {
    GfxMarkSurfaceInfo info = {};
    info.kind = kind;
    info.modelIndex = modelIndex;
    info.number = number;
    R_AddMarkDrawSurf(m, &info, 0, 30, nullptr, 0);
  }
  std::unique_ptr<MarkMeshFrame> mesh;
  // Borrowed from the mesh and valid only as long as it.
  GfxBackEndData* frame = nullptr;
  GfxMarkList world = {}, models = {};
};

TEST_F(MarkSurfsTest, AFullWorldListStillTakesModelMarks) {
  SortedMaterial m(5);
  ASSERT_TRUE(R_BeginMarkBuffers());
  EXPECT_FALSE(R_BeginMarkBuffers()) << "one holder at a time";
  // The count runs on across cases, so only its growth is checked.
  const int before = R_GetWarningCount(R_WARN_MARK_SURFS);
  for (int i = 0; i < GFX_MARK_SURF_LIMIT + 1; i++) Add(&m.material, GFX_MARK_KIND_WORLD);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MARK_SURFS), before + 1);
  // This special index sends the mark to the model list, which still has room while the world list
  // is full.
  Add(&m.material, GFX_MARK_KIND_ANIMATED_MODEL, GFX_MARK_SPECIAL_MODEL_INDEX + 3, 9);
  Add(&m.material, GFX_MARK_KIND_ANIMATED_MODEL, 3, 9);  // an ordinary model's mark: the full world list
  EXPECT_EQ(R_GetWarningCount(R_WARN_MARK_SURFS), before + 2);
  R_EndMarkBuffers();
  Emit();
  EXPECT_EQ(world.count, uint32_t(GFX_MARK_SURF_LIMIT));
  ASSERT_EQ(models.count, 1u);
  EXPECT_EQ(models.surfs[0].number, 9);
  EXPECT_EQ(models.surfs[0].triCount, 10);
  EXPECT_EQ(models.surfs[0].sortKey, uint64_t{5} << 34 | 1u << 5 | 1u << 6 | 1u << 10);
  Emit();
  EXPECT_EQ(world.count, 0u) << "the lists start again empty";
}

TEST_F(MarkSurfsTest, AllocationsTakeVerticesAndIndicesTogetherOrNothing) {
  ASSERT_TRUE(R_BeginMarkBuffers());
  uint16_t first = 0;
  uint16_t* idx = nullptr;
  ASSERT_TRUE(R_AllocMarkVertsAndIndices(24570, &first, 60, &idx));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(idx, mesh->indices.data());
  // 24570 + 10 vertices are too many although the 6 indices would fit; the next call's 24570 + 6 =
  // 24576 do fit.
  EXPECT_FALSE(R_AllocMarkVertsAndIndices(10, &first, 6, &idx));
  EXPECT_TRUE(R_AllocMarkVertsAndIndices(6, &first, 6, &idx)) << "the failed call took nothing";
  EXPECT_EQ(first, 24570);
  EXPECT_EQ(idx, mesh->indices.data() + 60);
  EXPECT_EQ(R_GetMarkVertex(2), mesh->vertices.data() + 2 * R_MARK_VERTEX_BYTES);
  // 66 indices are taken by now, so this asks for exactly one more than the limit leaves.
  EXPECT_FALSE(R_AllocMarkIndices(R_MARK_INDEX_LIMIT - 65, &idx));
  R_EndMarkBuffers();
  // What the holder used is written back for the next one.
  EXPECT_EQ(frame->meshBuffers[R_MARK_MESH].vertexBytes, 24576 * R_MARK_VERTEX_BYTES);
  EXPECT_EQ(frame->meshBuffers[R_MARK_MESH].indexCount, 66u);
  ASSERT_TRUE(R_BeginMarkBuffers());
  EXPECT_FALSE(R_AllocMarkVertsAndIndices(1, &first, 0, &idx));
  R_EndMarkBuffers();
}

TEST_F(MarkSurfsTest, ListsSortByMaterialAroundTheRangeThatKeepsItsOrder) {
  R_SetMarkSortGroup(10, 20);
  SortedMaterial m25(25), m15(15), m12(12), m3(3);
  ASSERT_TRUE(R_BeginMarkBuffers());
  Add(&m25.material, GFX_MARK_KIND_WORLD, 0, 0);
  Add(&m15.material, GFX_MARK_KIND_WORLD, 0, 1);
  Add(&m12.material, GFX_MARK_KIND_WORLD, 0, 2);
  Add(&m3.material, GFX_MARK_KIND_WORLD, 0, 3);
  R_EndMarkBuffers();
  Emit();
  ASSERT_EQ(world.count, 4u);
  // Materials 15 and 12 lie in the range 10 to 20 and stay as added; 3 sorts before them and 25
  // after, which gives the numbers 3, 1, 2, 0.
  const uint16_t order[] = {3, 1, 2, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(world.surfs[i].number, order[i]) << i;
  GfxMarkSurfCursor cursor = {world.surfs, world.surfs + world.count};
  // The first group is the lone mark of material 3, so the cursor moves on by one.
  R_NextMarkSurfGroup(&cursor);
  EXPECT_EQ(cursor.current, world.surfs + 1);
}

TEST_F(MarkSurfsTest, ALayeredWorldMarkCopiesItsLayersUpToTheFirstEmptyOne) {
  SortedMaterial m(1);
  GfxMarkSurfaceInfo info = {};
  info.kind = GFX_MARK_KIND_WORLD_LAYERED;
  // Layer l gets the value 100 + l and the first parameter 1 + l, so layer 2 must arrive as 102
  // and 3.
  for (int l = 0; l < 3; l++) info.layers[l] = {uint64_t(100 + l), {1u + l, 2, 3, 4}};
  info.layers[4] = {7, {7, 7, 7, 7}};  // after the empty fourth: not copied
  const float values[3] = {0.5f, 1.5f, 2.5f};
  ASSERT_TRUE(R_BeginMarkBuffers());
  R_AddMarkDrawSurf(&m.material, &info, 42, 3, values, 77);
  R_EndMarkBuffers();
  Emit();
  ASSERT_EQ(world.count, 1u);
  const GfxMarkDrawInfo& d = frame->worldMarkInfos[0];
  EXPECT_EQ(d.layers[2].value, 102u);
  EXPECT_EQ(d.layers[2].params[0], 3u);
  EXPECT_EQ(d.layers[3].value, 0u);
  EXPECT_EQ(d.layers[4].value, 0u);
  EXPECT_EQ(d.values[1], 1.5f);
  EXPECT_EQ(d.word, 77u);
  EXPECT_EQ(world.surfs[0].value, 42u);
}

}  // namespace
