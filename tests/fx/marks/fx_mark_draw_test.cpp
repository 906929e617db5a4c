/*
 * Creates marks through the test helpers, runs one of the vertex producers over them and checks
 * the mesh and draw surfaces that come out. The world job is called directly, while the entity and
 * view-model producers run between R_BeginMarkBuffers and R_EndMarkBuffers. Emit comes after the
 * producers, and the tests then read the world and model surface lists. A mark's drawStamp tells
 * whether it was drawn: it equals the system's time after a draw and keeps its older value when
 * the mark is skipped.
 */
#include "fx/marks/fx_mark_draw.h"

#include <gtest/gtest.h>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "fx/fx_draw_walk.h"
#include "fx/fx_system.h"
#include "mark_test_util.h"
#include "render/draw/r_entity_mark_verts.h"
#include "render/frontend/r_mark_surfs.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/sorted_material.h"

namespace {

const SortedMaterial kSorted(5);
const Material* const kMat = &kSorted.material;

class MarkDrawTest : public MarkMeshTest {
 protected:
  // Each key word stands for one triangle, so the default makes a single triangle with three
  // points, and {5, 5, 9} makes three triangles under two keys.
  MarkDesc Desc(float x, std::vector<uint32_t> words = {0}) {
    MarkDesc desc;
    desc.origin[0] = x;
    desc.keyWords = std::move(words);
    desc.material = kMat;
    return desc;
  }
  // The world list's job with no view to cull against.
  void RunWorldJob() {
    FxVertJobContext ctx = {};
    ctx.marks = FX_GetMarkSystem(0);
    // The job takes a raw record with its context at the front, so FxVertJobContext must stay
    // within these 96 bytes.
    alignas(8) uint8_t record[96] = {};
    std::memcpy(record, &ctx, sizeof(ctx));
    FX_MarkVertsJob(record);
    Emit();
  }
  // Copies only the used part of the index buffer; indexCount includes the 0 that closes an odd
  // total.
  std::vector<uint16_t> Indices() { return {mesh->indices.begin(), mesh->indices.begin() + Mesh().indexCount}; }
};

TEST_F(MarkDrawTest, OneTriangleMarksShareIndexWordsAndAnOddEndIsPairedWithZero) {
  MarkSystem* s = FX_GetMarkSystem(0);
  Mark* a = MarkTest_Create(Desc(0));
  Mark* b = MarkTest_Create(Desc(100));
  Mark* c = MarkTest_Create(Desc(200));
  RunWorldJob();
  // Vertices 0-2, 3-5 and 6-8 in list order; nine indices stored in five pairs.
  EXPECT_EQ(Indices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
  EXPECT_EQ(Mesh().vertexBytes, 9 * R_MARK_VERTEX_BYTES);
  for (const Mark* m : {a, b, c}) EXPECT_EQ(m->drawStamp, s->time);
  // One draw surface each, pointing at its first index.
  ASSERT_EQ(world.count, 3u);
  // Surface i starts 3 * i indices in, so the second mark's first index shares a word with the
  // first mark's last. Padding after each mark would shift these addresses.
  for (uint32_t i = 0; i < 3; i++) {
    EXPECT_EQ(world.surfs[i].triCount, 1u);
    EXPECT_EQ(world.surfs[i].value, reinterpret_cast<uintptr_t>(mesh->indices.data() + 3 * i));
  }
  EXPECT_EQ(s->pendingIndexFlag, 0);
}

TEST_F(MarkDrawTest, AMarkWithTwoKeysGivesTwoDrawSurfaces) {
  MarkTest_Create(Desc(0, {5, 5, 9}));
  RunWorldJob();
  ASSERT_EQ(world.count, 2u);
  // The runs hold two triangles and one, but only their sum is checked, so the order of the
  // surfaces is left open.
  uint32_t triangles = world.surfs[0].triCount + world.surfs[1].triCount;
  EXPECT_EQ(triangles, 3u);
  EXPECT_EQ(Indices().size(), 10u);  // nine indices and the closing 0
}

TEST_F(MarkDrawTest, AMarkThatDoesNotFitIsFreedAndTheRestOfItsListWaits) {
  MarkSystem* s = FX_GetMarkSystem(0);
  Mark* first = MarkTest_Create(Desc(0));
  MarkDesc big = Desc(100);
  big.extraPoints = 7;  // ten points
  Mark* tooBig = MarkTest_Create(big);
  Mark* after = MarkTest_Create(Desc(200));
  // Kept so that the check below can tell a mark that waited from one that was drawn or freed.
  const uint32_t afterStamp = after->drawStamp;
  // 24570 vertices are taken by earlier producers; the first mark's 3 fit, the next 10 do not.
  Mesh().vertexBytes = (R_MARK_VERT_LIMIT - 9) * R_MARK_VERTEX_BYTES;
  // With a limit of 24576 the buffer starts at 24567 vertices taken. The first mark brings that to
  // 24570, leaving room for 6 where the next needs 10.
  RunWorldJob();
  EXPECT_EQ(first->drawStamp, s->time);
  EXPECT_EQ(tooBig->drawStamp, MARK_NONE);
  EXPECT_EQ(after->drawStamp, afterStamp);
  // Indices count from the start of the shared vertex buffer, not from this producer's first
  // vertex.
  const uint16_t v = R_MARK_VERT_LIMIT - 9;
  EXPECT_EQ(Indices(), (std::vector<uint16_t>{v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), 0}));
  EXPECT_EQ(warnings(), std::vector<std::string>{"GFX_MARK_SURF_VERT_LIMIT(((1536 * 4) * 4)) exceeded\n"});
  EXPECT_EQ(MarkTest_List(s->worldListHead).size(), 2u);
}

// Four marks of 2048 triangles with a key each fill every pool and the vertex buffer exactly;
// their 8192 runs pass the 6144 draw surfaces a list takes.
TEST_F(MarkDrawTest, DrawSurfacesPastTheLimitAreDroppedWithTheLimitsMessage) {
  std::vector<uint32_t> words(FX_MARK_MAX_FRAGMENTS);
  // A different key for each triangle keeps neighbours from joining into one run, so every
  // triangle asks for its own draw surface.
  for (uint32_t i = 0; i < words.size(); i++) words[i] = i;
  for (int k = 0; k < 4; k++) ASSERT_NE(MarkTest_Create(Desc(100.0f * static_cast<float>(k), words)), nullptr);
  EXPECT_EQ(FX_CountFreeMarkPools(0).freeTriangleChunks, 0u);
  RunWorldJob();
  EXPECT_EQ(world.count, GFX_MARK_SURF_LIMIT);
  EXPECT_EQ(Mesh().vertexBytes, R_MARK_VERT_LIMIT * R_MARK_VERTEX_BYTES);
  ASSERT_FALSE(warnings().empty());
  // The number of warnings is left open, but each must name the surface limit: filling the vertex
  // buffer exactly does not count as exceeding it.
  for (const std::string& w : warnings()) EXPECT_EQ(w, "GFX_MARK_SURF_LIMIT((1536 * 4)) exceeded - not drawing mark mesh\n");
}

TEST_F(MarkDrawTest, TheMarksSettingOffDrawsNothing) {
  MarkTest_Create(Desc(0));
  // Turned off only after the mark is made, so it is the draw that the setting stops here, not the
  // creation.
  Dvar_SetBool(FX_GetDvar(FX_DVAR_HASH_MARKS), false);
  RunWorldJob();
  EXPECT_EQ(Mesh().indexCount, 0u);
  EXPECT_EQ(world.count, 0u);
}

TEST_F(MarkDrawTest, ViewModelSlotsOtherThanTheFirstAreNeverDrawn) {
  MarkSystem* s = FX_GetMarkSystem(0);
  for (uint32_t slot = 0; slot < MARK_SLOT_LISTS; slot++) {
    MarkDesc desc = Desc(100.0f * static_cast<float>(slot));
    desc.kind = MARK_KIND_ANIMATED_MODEL;
    // The slot sits from bit 5 of the model byte upwards: slot 1 adds 32 and slot 2 adds 64.
    desc.modelByte = static_cast<uint8_t>(MARK_MODEL_BYTE_VIEW_MODEL | slot << 5);
    desc.slot = slot;
    ASSERT_NE(MarkTest_Create(desc), nullptr);
  }
  ASSERT_TRUE(R_BeginMarkBuffers());
  // Shared by all the calls, so a final 3 is one triangle's worth, from slot 0 alone.
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < MARK_SLOT_LISTS; slot++)
    FX_GenerateViewModelMarkVerts(s, nullptr, slot, &count, 0, MARK_NO_BYTE_OVERRIDE, 0, nullptr);
  R_EndMarkBuffers();
  Emit();
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(models.count, 1u);  // view-model marks go to the model list
  EXPECT_EQ(s->marks[s->slotListHeads[0]].drawStamp, s->time);
  // A new mark is stamped one below the current time, so it does not pass for drawn before its
  // first draw.
  for (uint32_t slot = 1; slot < MARK_SLOT_LISTS; slot++)
    EXPECT_EQ(s->marks[s->slotListHeads[slot]].drawStamp, s->time - 1);
}

TEST_F(MarkDrawTest, OverridesReplaceTheKeysOwnerDrawByteAndWord) {
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkDesc desc = Desc(0);
  desc.kind = MARK_KIND_BRUSH_MODEL;
  desc.owner = 33;
  MarkTest_Create(desc);
  // The identity pose; this test looks at the surface's key fields, not at positions.
  const FxFrame pose = {{0, 0, 0, 1}, {0, 0, 0}};
  ASSERT_TRUE(R_BeginMarkBuffers());
  uint32_t count = 0;
  FX_GenerateBrushEntityMarkVerts(s, nullptr, 33, &count, 0x42, &pose);
  R_EndMarkBuffers();
  Emit();
  ASSERT_EQ(world.count, 1u);
  EXPECT_EQ(world.surfs[0].surfaceByte2, 0x42);
  EXPECT_EQ(world.surfs[0].number, 33);
  EXPECT_EQ(world.surfs[0].kind, MARK_KIND_BRUSH_MODEL);
}

// The renderer's entity walk gives a posed model's marks the model's lighting handle as their
// probe in place of the key's owner, the entity number; a model without one keeps the number.
TEST_F(MarkDrawTest, TheEntityWalkGivesAModelsMarksItsLightingHandle) {
  MarkSystem* s = FX_GetMarkSystem(0);
  GfxSceneLists* lists = R_GetSceneLists();
  // The scene lists outlive this test, so their counts are saved here and put back before the
  // checks on the surfaces, where a failing ASSERT_EQ would return at once.
  const uint32_t saved[3] = {lists->dobjCount, lists->publishedModelCount, lists->brushCount};
  lists->dobjCount = lists->brushCount = 0;
  lists->publishedModelCount = 2;
  DObj obj{};
  for (uint32_t i = 0; i < 2; i++) {
    GfxSceneModel& m = lists->models[i];
    m = {};
    m.dobj = &obj;
    m.rotation[3] = 1;
    // The entity number lies above the low 8 bits, so entity 5 is stored as 0x500. It must match
    // the owner given to the mark below.
    m.entityWord = (5u + i) << 8;
    MarkDesc desc = Desc(0);
    desc.kind = MARK_KIND_ANIMATED_MODEL;
    desc.owner = static_cast<uint16_t>(5 + i);
    MarkTest_Create(desc);
  }
  // Only the first model gets a handle; the second keeps the zero from its reset and so shows the
  // fallback to entity number 6.
  lists->models[0].lightingHandle = 0x123;
  ASSERT_TRUE(R_BeginMarkBuffers());
  uint32_t count = 0;
  R_GenerateEntityMarkVerts(s, nullptr, nullptr, &count, 0);
  R_EndMarkBuffers();
  Emit();
  lists->dobjCount = saved[0];
  lists->publishedModelCount = saved[1];
  lists->brushCount = saved[2];
  ASSERT_EQ(world.count, 2u);
  EXPECT_EQ(world.surfs[0].number, 0x123);
  EXPECT_EQ(world.surfs[1].number, 6);
}

}  // namespace

namespace {

// Marks on a skinned entity follow their bones: drawn while the bone is posed and shown,
// skipped (keeping their stamp) while it is hidden or not posed this frame.
TEST_F(MarkDrawTest, SkinnedMarksAreDrawnOnlyOnShownPosedBones) {
  MarkSystem* s = FX_GetMarkSystem(0);
  XModelBaseMat bind[2] = {{{0, 0, 0, 1}, {0, 0, 0}, 1}, {{0, 0, 0, 1}, {0, 0, 0}, 1}};
  XModel model{};
  model.numBones = 2;
  model.baseMats = bind;
  XModel* models[1] = {&model};
  // Both bind poses are the identity, so bone 1's shift of 7 along x is the whole movement its
  // marks should show.
  DObjAnimMat skeleton[2] = {{{0, 0, 0, 1}, {0, 0, 0}, 2}, {{0, 0, 0, 1}, {7, 0, 0}, 2}};
  DObj obj{};
  obj.numModels = 1;
  obj.models = models;
  obj.skel.mat = skeleton;
  DObj_SetBone(obj.skel.calculatedBones, 1);
  MarkDesc desc = Desc(0);
  desc.kind = MARK_KIND_ANIMATED_MODEL;
  desc.owner = 5;
  Mark* m = MarkTest_Create(desc);
  // The bone is written to the chunk's key as well as the mark's own, so that the two agree.
  s->triangleChunks[m->firstTriangleChunk].surfaceKey.surfaceByte = 1;
  m->surfaceKey.surfaceByte = 1;  // bone 1
  auto draw = [&]() -> uint32_t {
    // ASSERT_TRUE cannot be used in a lambda that returns a value, so a failed begin gives a count
    // that matches neither 3 nor 0.
    if (!R_BeginMarkBuffers()) return ~0u;
    uint32_t count = 0;
    FX_GenerateEntityModelMarkVerts(s, nullptr, 5, &count, 0, MARK_NO_BYTE_OVERRIDE, 0, &obj);
    R_EndMarkBuffers();
    return count;
  };
  EXPECT_EQ(draw(), 3u);
  float x;
  std::memcpy(&x, mesh->vertices.data(), sizeof(x));
  EXPECT_FLOAT_EQ(x, s->pointChunks[m->firstPointChunk].points[0].position[0] + 7);
  const uint32_t stamp = m->drawStamp;
  // Time moves on so that a wrongly drawn mark would get a new stamp and fail the last check.
  s->time += 10;
  DObj_SetBone(obj.hidePartBits, 1);
  EXPECT_EQ(draw(), 0u);
  // The bone is shown again before its posed bit is cleared, so the second skip can come only from
  // the missing pose.
  obj.hidePartBits[0] = 0;
  obj.skel.calculatedBones[0] = 0;
  EXPECT_EQ(draw(), 0u);
  EXPECT_EQ(m->drawStamp, stamp);
}

}  // namespace
