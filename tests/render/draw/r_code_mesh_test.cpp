/*
 * Takes the code-mesh streams through their cycle: a writer claims a stream, reserves vertices,
 * indices and arguments in it, lists surfaces and ends the claim, after which a copy hands out the
 * sorted surfaces and empties the list. The streams write into buffers that the fixture installs
 * globally, so a claim has to be ended by its owner before the stream can be claimed again. Limits
 * are probed by filling a stream and asking for one more, with the warning counters and the
 * stream's own counts as evidence. The last tests cover the group sort, the quad writer,
 * special-model records and the cursor that steps over runs of equal keys.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/frontend_dvar_fixture.h"

namespace {

// The five streams over buffers the test owns, each as large as the translucent limits.
class RCodeMeshTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Dvar_RegisterBool(0xA373E220, "", true, 0x44);  // distance sorting
    for (int s = 0; s < R_CODE_MESH_STREAM_COUNT; ++s) {
      // The sizes follow from the 8832 surfaces the translucent stream can list: 8832 * 8 = 70656
      // vertices and 8832 * 12 = 105984 indices.
      vertices[s].assign(size_t{70656} * R_CODE_MESH_VERTEX_SIZE, 0);
      indices[s].assign(105984, 0);
      GfxMeshBuffer& b = buffers[s];
      // Cleared first because some tests call SetUp again by hand, and the counts published by an
      // earlier claim must not carry over.
      b = GfxMeshBuffer{};
      b.indexCapacity = 105984;
      b.indices = indices[s].data();
      // The vertex capacity is in bytes, while the index capacity above counts indices.
      b.vertexCapacity = 70656 * R_CODE_MESH_VERTEX_SIZE;
      b.vertices = vertices[s].data();
      b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
    }
    R_SetCodeMeshBuffers(buffers);
    // Swallows the text only; the counts read through R_GetWarningCount still go up.
    R_SetWarningSink([](int, const char*) {});
  }
  // Takes the buffers and the sink out of the global state before the fixture's arrays are
  // destroyed, and leaves the base class for last.
  void TearDown() override {
    R_SetCodeMeshBuffers(nullptr);
    R_SetWarningSink(nullptr);
    // The group [0, 0x2000) spans every value of the 13-bit material field in the sort key.
    R_SetCodeMeshSortGroup(0, 0x2000);
    FrontEndDvarTest::TearDown();
  }
  // Claims the stream for the TRANS owner, so the matching R_EndCodeMesh must name that owner too.
  // The result is null if the claim fails, which callers check with ASSERT_NE.
  GfxCodeMesh* Begin(int stream) {
    GfxCodeMesh* mesh = nullptr;
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, stream, &mesh));
    return mesh;
  }
  // Lists `count` one-triangle surfaces.
  static void AddSurfs(GfxCodeMesh* mesh, uint32_t count) {
    // Static, so the address stays valid after this helper returns, for as long as a listed
    // surface may refer to it.
    static uint16_t idx[3] = {};
    GfxCodeMeshSurfDesc d{};
    d.indices = idx;
    d.indexCount = 3;
    for (uint32_t i = 0; i < count; ++i) R_AddCodeMeshSurf(mesh, &d);
  }
  GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
  std::vector<uint8_t> vertices[R_CODE_MESH_STREAM_COUNT];
  std::vector<uint16_t> indices[R_CODE_MESH_STREAM_COUNT];
};

TEST_F(RCodeMeshTest, TheRemainingRoomFitsAndOneMoreFailsWithItsOwnWarning) {
  struct Case {
    const char* name;
    int stream;
    int fill[3];  // vertices, indices, arguments taken first
    int ask[3];
    int warning;  // -1: fits
  };
  // Each row first takes `fill`, then asks for `ask`. For example 70000 + 656 = 70656 is exactly
  // the translucent vertex limit and fits, while 657 is one too many and raises warning 55.
  // Likewise 98000 + 304 = 98304 indices just fit the emissive stream.
  const Case cases[] = {
      {"translucent vertices: the rest fits", 0, {70000, 0, 0}, {656, 0, 0}, -1},
      {"translucent vertices: one more", 0, {70000, 0, 0}, {657, 0, 0}, 55},
      {"translucent indices: one more", 0, {0, 105000, 0}, {0, 985, 0}, 54},
      {"translucent arguments: one more", 0, {0, 0, 200}, {0, 0, 57}, 56},
      {"emissive vertices: one more", 1, {65536, 0, 0}, {1, 0, 0}, 45},
      {"emissive indices: the rest fits", 1, {0, 98000, 0}, {0, 304, 0}, -1},
      {"shadow arguments: one more", 2, {0, 0, 2048}, {0, 0, 1}, 53},
      {"shadow vertices: one more", 3, {16384, 0, 0}, {1, 0, 0}, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs empty streams. The framework has already called SetUp once, so TearDown
    // comes first to keep the two paired.
    TearDown();
    SetUp();
    GfxCodeMesh* mesh = Begin(c.stream);
    ASSERT_NE(mesh, nullptr);
    GfxCodeMeshReservation r;
    ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, c.fill[0], c.fill[1], c.fill[2]));
    const uint32_t before[3] = {mesh->vertCount, mesh->indexCount, mesh->argCount};
    // Warning counts are not reset between cases, so only the increase is checked.
    const int warned = c.warning >= 0 ? R_GetWarningCount(c.warning) : 0;
    const bool ok = R_ReserveCodeMesh(&r, mesh, c.ask[0], c.ask[1], c.ask[2]);
    EXPECT_EQ(ok, c.warning < 0);
    if (c.warning >= 0) {
      EXPECT_EQ(R_GetWarningCount(c.warning), warned + 1);
      // A refused reservation must take nothing, not even from the two kinds that still had room.
      EXPECT_EQ(mesh->vertCount, before[0]);
      EXPECT_EQ(mesh->indexCount, before[1]);
      EXPECT_EQ(mesh->argCount, before[2]);
    }
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  }
}

// The translucent stream's four limits, each hit by one more than it holds, and the line each
// prints.
TEST_F(RCodeMeshTest, TheTranslucentStreamsLimitsPrintTheirOwnLines) {
  // Static because the sink is a lambda without captures, and such a lambda can still name a
  // static local.
  static std::vector<std::string> lines;
  R_SetWarningSink([](int, const char* text) { lines.emplace_back(text); });
  // Every report a frame far past the last one: each passes the rate limit.
  R_SetWarningClock(nullptr, [] {
    // The counter lives across calls and jumps by 1048576 each time the clock is read.
    static uint32_t frame = 0;
    return frame += 1u << 20;
  });
  struct Case {
    const char* name;
    uint32_t surfs;  // listed before the reservation
    uint32_t ask[3];  // vertices, indices, arguments
    bool listsOneMore;
    const char* line;
  };
  // The surface limit works out as 640 + 2048 * 8 / 2 = 8832; each reservation row asks for its
  // limit plus one in a single call.
  const Case cases[] = {
      {"surfaces", 8832, {0, 0, 0}, true,
       "GFX_CODE_TRANS_SURF_LIMIT((640 + (( 2048 * 8 ) / 2))) exceeded - not drawing code mesh\n"},
      {"vertices", 0, {70657, 0, 0}, false,
       "GFX_CODE_TRANS_SURF_VERT_LIMIT(((640 + (( 2048 * 8 ) / 2)) * 4 * 2)) exceeded\n"},
      {"indices", 0, {0, 105985, 0}, false,
       "GFX_CODE_TRANS_SURF_INDEX_LIMIT(((640 + (( 2048 * 8 ) / 2)) * 6 * 2)) exceeded\n"},
      {"arguments", 0, {0, 0, 257}, false, "GFX_CODE_TRANS_SURF_ARGS_LIMIT(256) exceeded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxCodeMesh* mesh = Begin(0);
    ASSERT_NE(mesh, nullptr);
    AddSurfs(mesh, c.surfs);
    EXPECT_EQ(mesh->surfCount, c.surfs) << "all of them fit";
    // Cleared after the filling, so that only the report of the refused item is compared.
    lines.clear();
    if (c.listsOneMore) {
      AddSurfs(mesh, 1);
      EXPECT_EQ(mesh->surfCount, c.surfs) << "the one more is not listed";
    } else {
      GfxCodeMeshReservation r;
      EXPECT_FALSE(R_ReserveCodeMesh(&r, mesh, c.ask[0], c.ask[1], c.ask[2]));
      EXPECT_EQ(mesh->vertCount + mesh->indexCount + mesh->argCount, 0u) << "nothing taken";
    }
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    GfxCodeMeshSurf list[1];
    // With room for no surface the copy still empties the stream; otherwise the next case would
    // start with 8832 surfaces listed.
    R_CopyCodeMeshSurfs(list, 0, 0);
  }
  // The clock and the sink are global, so both are replaced before the test ends.
  R_SetWarningClock(nullptr, nullptr);
  R_SetWarningSink([](int, const char*) {});
}

TEST_F(RCodeMeshTest, AVertexRunStaysInOneSixteenBitWindow) {
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  GfxCodeMeshReservation r;
  // Indices are 16 bits wide and count from the base vertex. After 65531 vertices, four more end
  // at 65535 and keep base 0. The next one would end at 65536, so the base moves to 65535 and the
  // run starts again at 0.
  ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 65531, 0, 0));
  ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 4, 6, 0));
  EXPECT_EQ(r.baseVertex, 0u);
  EXPECT_EQ(r.firstVertex, 65531u) << "65535 still fits";
  ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 1, 0, 0));
  EXPECT_EQ(r.baseVertex, 65535u) << "one past the window moves its base to the current vertex";
  EXPECT_EQ(r.firstVertex, 0u);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, AClaimedStreamRefusesASecondWriterUntilItEnds) {
  GfxCodeMesh* first = Begin(1);
  ASSERT_NE(first, nullptr);
  // Starts out non-null to show that the refused claim itself sets the output to null.
  GfxCodeMesh* second = first;
  EXPECT_FALSE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRACKER, 1, &second));
  EXPECT_EQ(second, nullptr);
  GfxCodeMesh* other = nullptr;
  EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRACKER, 0, &other)) << "another stream is free";
  R_EndCodeMesh(other, R_CODE_MESH_OWNER_TRACKER);
  GfxCodeMeshReservation r;
  ASSERT_TRUE(R_ReserveCodeMesh(&r, first, 4, 6, 1));
  R_EndCodeMesh(first, R_CODE_MESH_OWNER_TRANS);
  // The buffer receives bytes, not a vertex count: four vertices times the vertex size.
  EXPECT_EQ(buffers[1].vertexBytes, 4 * R_CODE_MESH_VERTEX_SIZE) << "the counts are published";
  EXPECT_EQ(buffers[1].indexCount, 6u);
  GfxCodeMesh* again = Begin(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->vertCount, 4u) << "a later claim continues from them";
  // The new claim's base is the current vertex, 4, rather than the start of the buffer.
  EXPECT_EQ(again->vertBase, 4u);
  EXPECT_EQ(again->argCount, 1u);
  R_EndCodeMesh(again, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, SingleReservationsAndReturnedVertices) {
  GfxCodeMesh* mesh = Begin(2);
  ASSERT_NE(mesh, nullptr);
  uint32_t firstArg = 12345;
  EXPECT_TRUE(R_ReserveCodeMeshArgs(mesh, 0, &firstArg));
  EXPECT_EQ(firstArg, 12345u) << "no arguments: the output is left alone";
  uint32_t base;
  uint16_t first;
  ASSERT_TRUE(R_ReserveCodeMeshVerts(mesh, 10, &base, &first));
  // Giving back 4 of 10 moves the end to 6, which is where the next reservation begins.
  R_ReleaseCodeMeshVerts(mesh, 4);
  ASSERT_TRUE(R_ReserveCodeMeshVerts(mesh, 2, &base, &first));
  EXPECT_EQ(first, 6u) << "the given-back vertices are reserved again";
  uint16_t* idx = nullptr;
  ASSERT_TRUE(R_ReserveCodeMeshIndices(mesh, 3, &idx));
  // The returned pointer leads straight into the stream's index buffer, so the second run begins
  // three indices further on.
  EXPECT_EQ(idx, indices[2].data());
  ASSERT_TRUE(R_ReserveCodeMeshIndices(mesh, 3, &idx));
  EXPECT_EQ(idx, indices[2].data() + 3);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, ListedSurfacesAreCopiedInKeyOrderAndTheStreamEmptied) {
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  // Sorted, the values run 10, 10, 20, 30, 30, which are listings 1, 4, 3, 0, 2. The copy has room
  // for four, so listing 2 is left out.
  const uint16_t sortValues[5] = {30, 10, 30, 20, 10};
  uint16_t base[6] = {};
  for (int i = 0; i < 5; ++i) {
    GfxCodeMeshSurfDesc d{};
    d.baseVertex = static_cast<uint32_t>(i);  // tells them apart
    d.indices = base;
    d.indexCount = 6;
    d.sortValue = sortValues[i];
    R_AddCodeMeshSurf(mesh, &d);
  }
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  GfxCodeMeshSurf list[8];
  ASSERT_EQ(R_CopyCodeMeshSurfs(list, 4, 0), 4u) << "only the room's worth";
  const uint32_t order[4] = {1, 4, 3, 0};  // by sort value, ties in listing order
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[i].baseVertex, order[i]) << i;
    EXPECT_EQ(list[i].triCount, 2u);
    // The sort value sits in the top 16 bits of the key, which makes it the first thing compared.
    EXPECT_EQ(list[i].key >> 48, sortValues[order[i]]);
    EXPECT_EQ(list[i].key & 0x3C0u, 0x3C0u);
  }
  // The fifth surface, which found no room above, is gone as well; a copy keeps nothing back for
  // the next one.
  EXPECT_EQ(R_CopyCodeMeshSurfs(list, 8, 0), 0u) << "emptied";
}

TEST_F(RCodeMeshTest, AListedSurfaceNamesItsMaterialBySortedIndex) {
  // The back end finds a run's material by key bits 34-46: the material's sorted index, which
  // the material sort writes into bits 50-62 of its primary template (16 bytes in).
  struct Case {
    uint32_t sortedIndex;
    bool material;
    // A surface without a material gets R_SORTED_MATERIAL_LIMIT, so it cannot be confused with the
    // material whose sorted index is 0.
    uint64_t keyField;
  } cases[] = {{77, true, 77}, {0, true, 0}, {8190, true, 8190}, {0, false, R_SORTED_MATERIAL_LIMIT}};
  for (const Case& c : cases) {
    Material m{};
    // The low bits are set on purpose: if the index were extracted without the right shift, they
    // would show up in the key.
    const uint64_t primary = uint64_t{c.sortedIndex} << R_MATERIAL_SORT_INDEX_SHIFT | 0xFFFF;  // low bits: other fields
    std::memcpy(reinterpret_cast<uint8_t*>(&m) + 16, &primary, sizeof(primary));
    GfxCodeMesh* mesh = Begin(0);
    ASSERT_NE(mesh, nullptr);
    uint16_t base[6] = {};
    GfxCodeMeshSurfDesc d{};
    d.material = c.material ? &m : nullptr;
    d.indices = base;
    d.indexCount = 6;
    d.sortValue = 9;
    R_AddCodeMeshSurf(mesh, &d);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    GfxCodeMeshSurf list[1];
    ASSERT_EQ(R_CopyCodeMeshSurfs(list, 1, 0), 1u);
    // The shift binds tighter than the mask, so this reads bits 34 to 46 as a 13-bit number.
    EXPECT_EQ(list[0].key >> 34 & 0x1FFF, c.keyField) << c.sortedIndex;
    EXPECT_EQ(list[0].key & ~(0x1FFFull << 34), 15ull << 6 | 9ull << 48) << "only the material field moves";
  }
}

TEST_F(RCodeMeshTest, TheEmissiveStreamTakesOnlyEffectMaterials) {
  GfxCodeMesh* mesh = Begin(1);
  ASSERT_NE(mesh, nullptr);
  uint16_t idx[6] = {};
  GfxCodeMeshSurfDesc d{};
  // The material stays null. The translucent stream lists such a surface, but this one refuses it
  // with warning 36.
  d.indices = idx;
  d.indexCount = 6;
  d.name = "no material";
  const int warned = R_GetWarningCount(36);
  R_AddCodeMeshSurf(mesh, &d);
  EXPECT_EQ(mesh->surfCount, 0u);
  EXPECT_EQ(R_GetWarningCount(36), warned + 1);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, AFullSurfaceListWarnsAndListsNothing) {
  GfxCodeMesh* mesh = Begin(3);
  ASSERT_NE(mesh, nullptr);
  // Fills stream 3 to its limit of 2048 surfaces, so the next one is the first to be refused.
  AddSurfs(mesh, 2048);
  const int warned = R_GetWarningCount(50);
  AddSurfs(mesh, 1);
  EXPECT_EQ(mesh->surfCount, 2048u);
  EXPECT_EQ(R_GetWarningCount(50), warned + 1);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  GfxCodeMeshSurf list[1];
  // Empties the stream without copying anything.
  R_CopyCodeMeshSurfs(list, 0, 3);
}

TEST_F(RCodeMeshTest, WithoutDistanceSortingSurfacesGoByTheirSortGroup) {
  Dvar_SetBoolByHash(0xA373E220, "", false);
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  uint16_t idx[6] = {};
  for (int i = 0; i < 3; ++i) {
    GfxCodeMeshSurfDesc d{};
    d.baseVertex = static_cast<uint32_t>(i);
    d.indices = idx;
    d.indexCount = 6;
    // The values fall, 30, 20, 10, so sorting by them would reverse the list; the expected order
    // 0, 1, 2 shows that they are ignored.
    d.sortValue = static_cast<uint16_t>(30 - 10 * i);
    R_AddCodeMeshSurf(mesh, &d);
  }
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  GfxCodeMeshSurf list[4];
  ASSERT_EQ(R_CopyCodeMeshSurfs(list, 4, 0), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list[i].baseVertex, i) << "the code-mesh group keeps listing order";
  EXPECT_EQ(R_CopyCodeMeshSurfs(list, 4, 0), 0u) << "an empty stream copies nothing";
}

TEST_F(RCodeMeshTest, TheGroupSortPutsLowerGroupsFirstAndKeepsTheCodeMeshGroupInOrder) {
  // Material sort indices in listing order; the code-mesh group is [10, 20).
  const uint32_t materials[] = {25, 12, 3, 18, 25, 3, 11, 40};
  // Indices below 10 come first (listings 2 and 5), then the group as listed: 12, 18, 11 (listings
  // 1, 3, 6), then 25, 25 and 40 (listings 0, 4, 7). Inside the group 11 stays behind 18, because
  // listing order counts there and not the index.
  const uint32_t expected[] = {2, 5, 1, 3, 6, 0, 4, 7};
  GfxCodeMeshSurf in[8] = {}, out[8] = {};
  for (uint32_t i = 0; i < 8; ++i) {
    // The sort value falls with each listing, so any use of it would upset the expected order.
    in[i].key = 15ull << 6 | uint64_t{materials[i]} << 34 | uint64_t{100 - i} << 48;
    in[i].baseVertex = i;
  }
  ASSERT_EQ(R_SortCodeMeshSurfs(in, 8, 10, 20, out, 8), 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(out[i].baseVertex, expected[i]) << i;
  GfxCodeMeshSurf firstThree[3];
  ASSERT_EQ(R_SortCodeMeshSurfs(in, 8, 10, 20, firstThree, 3), 3u) << "only the room's worth";
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(firstThree[i].baseVertex, expected[i]) << i;
}

TEST_F(RCodeMeshTest, AQuadWritesTwoTrianglesAndFourCornersInTheAxisPlane) {
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  GfxCodeMeshReservation r;
  // Makes the quad start at vertex 7, so its indices must be 7, 8, 9, 9, 10, 7 and not count from
  // 0.
  ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 7, 0, 0));  // a vertex run before the quad
  ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, 4, 6, 0));
  GfxCodeMeshSurfDesc d{};
  d.baseVertex = r.baseVertex;
  d.indices = r.indices;
  d.indexCount = 6;
  const float origin[3] = {10, 20, 30};
  // Axis 1 points along x and axis 2 along y. With width 4 and height 2 the corners lie 2 and 1
  // from the origin, so the first is (10 + 2, 20 + 1).
  const float axis[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  const uint32_t color[4] = {1, 2, 3, 0xDEADBEEF};
  auto* v = static_cast<GfxCodeMeshVertex*>(R_GetCodeMeshVertex(mesh, r.baseVertex + r.firstVertex));
  // A marker pattern that shows whether the quad writer touches these bytes.
  for (int k = 0; k < 4; ++k) std::memset(v[k].writerBytes, 0x5A, 4);
  R_AddCodeMeshQuad(mesh, &d, r.firstVertex, origin, axis, 4.0f, 2.0f, color);
  const uint16_t f = r.firstVertex;
  const uint16_t want[6] = {f, uint16_t(f + 1), uint16_t(f + 2), uint16_t(f + 2), uint16_t(f + 3), f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.indices[k], want[k]) << k;
  const float corners[4][2] = {{12, 21}, {8, 21}, {8, 19}, {12, 19}};
  const uint16_t st[4][2] = {{0, 0}, {0x3C00, 0}, {0x3C00, 0x3C00}, {0, 0x3C00}};  // half floats 0 and 1
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].xyzw[0], corners[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].xyzw[1], corners[k][1]) << k;
    EXPECT_FLOAT_EQ(v[k].xyzw[2], 30.0f) << "axis 0 does not enter";
    EXPECT_FLOAT_EQ(v[k].xyzw[3], 1.0f);
    EXPECT_EQ(v[k].color[3], 0xDEADBEEFu);
    EXPECT_EQ(v[k].texCoord[0], st[k][0]) << k;
    EXPECT_EQ(v[k].texCoord[1], st[k][1]) << k;
    EXPECT_EQ(v[k].writerBytes[0], 0x5A) << "not the quad writer's";
  }
  EXPECT_EQ(mesh->surfCount, 1u);
  EXPECT_EQ(mesh->surfs[0].triCount, 2u);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, OnlyFlaggedSurfacesClaimASpecialModel) {
  GfxSceneLists* lists = R_GetSceneLists();
  // Record 0 is kept out of use, since index 0 on a surface means that it has no special model;
  // the first claim therefore gets record 1.
  lists->specialModelCount = 1;
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  uint16_t idx[6] = {};
  GfxCodeMeshSurfDesc d{};
  d.indices = idx;
  d.indexCount = 6;
  d.flags = 0x40;  // none of the special bits
  R_AddCodeMeshSurf(mesh, &d);
  EXPECT_EQ(mesh->surfs[0].specialModel, 0u);
  EXPECT_EQ(lists->specialModelCount, 1u) << "no record claimed";
  d.flags = 0x40 | 0x20000;
  R_AddCodeMeshSurf(mesh, &d);
  EXPECT_EQ(mesh->surfs[1].specialModel, 1u);
  // Only the special bits reach the record; 0x40 is dropped.
  EXPECT_EQ(lists->specialModels[1].flags, 0x20000u);
  // Pretends the record array is full by setting the count alone.
  lists->specialModelCount = GFX_MAX_SCENE_SPECIAL_MODELS;
  const int warned = R_GetWarningCount(5);
  R_AddCodeMeshSurf(mesh, &d);
  EXPECT_EQ(mesh->surfCount, 3u) << "listed without its record";
  EXPECT_EQ(mesh->surfs[2].specialModel, 0u);
  EXPECT_EQ(R_GetWarningCount(5), warned + 1);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  // The scene lists are shared beyond this fixture, so the faked count has to be undone.
  lists->specialModelCount = 1;
}

TEST_F(RCodeMeshTest, ARunSkipsEveryFollowingSurfaceWithTheSameKey) {
  GfxCodeMeshSurf surfs[5] = {};
  // Only neighbours form a run: the fourth surface has key 1 again, but key 2 stands between, so
  // it is a run of its own. The cursor therefore stops at 2, 3, 4 and 5.
  const uint64_t keys[5] = {1, 1, 2, 1, 3};
  for (int i = 0; i < 5; ++i) surfs[i].key = keys[i];
  GfxCodeMeshSurfCursor cursor = {surfs, surfs + 5};
  const int stops[] = {2, 3, 4, 5};
  for (int stop : stops) {
    R_SkipCodeMeshSurfRun(&cursor);
    EXPECT_EQ(cursor.current, surfs + stop);
  }
  R_SkipCodeMeshSurfRun(&cursor);
  EXPECT_EQ(cursor.current, surfs + 5) << "stays at the end";
}

}  // namespace
