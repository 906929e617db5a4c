#include <gtest/gtest.h>

#include <vector>

#include "render/backend/r_backend_data.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_warnings.h"

namespace {

// The five streams over buffers the test owns, each as large as the translucent limits.
class RCodeMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int s = 0; s < R_CODE_MESH_STREAM_COUNT; ++s) {
      vertices[s].assign(size_t{70656} * R_CODE_MESH_VERTEX_SIZE, 0);
      indices[s].assign(105984, 0);
      GfxMeshBuffer& b = buffers[s];
      b = GfxMeshBuffer{};
      b.indexCapacity = 105984;
      b.indices = indices[s].data();
      b.vertexCapacity = 70656 * R_CODE_MESH_VERTEX_SIZE;
      b.vertices = vertices[s].data();
      b.vertexStride = R_CODE_MESH_VERTEX_SIZE;
    }
    R_SetCodeMeshBuffers(buffers);
    R_SetWarningSink([](int, const char*) {});
  }
  void TearDown() override {
    R_SetCodeMeshBuffers(nullptr);
    R_SetWarningSink(nullptr);
  }
  GfxCodeMesh* Begin(int stream) {
    GfxCodeMesh* mesh = nullptr;
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, stream, &mesh));
    return mesh;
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
    TearDown();
    SetUp();
    GfxCodeMesh* mesh = Begin(c.stream);
    ASSERT_NE(mesh, nullptr);
    GfxCodeMeshReservation r;
    ASSERT_TRUE(R_ReserveCodeMesh(&r, mesh, c.fill[0], c.fill[1], c.fill[2]));
    const uint32_t before[3] = {mesh->vertCount, mesh->indexCount, mesh->argCount};
    const int warned = c.warning >= 0 ? R_GetWarningCount(c.warning) : 0;
    const bool ok = R_ReserveCodeMesh(&r, mesh, c.ask[0], c.ask[1], c.ask[2]);
    EXPECT_EQ(ok, c.warning < 0);
    if (c.warning >= 0) {
      EXPECT_EQ(R_GetWarningCount(c.warning), warned + 1);
      EXPECT_EQ(mesh->vertCount, before[0]);
      EXPECT_EQ(mesh->indexCount, before[1]);
      EXPECT_EQ(mesh->argCount, before[2]);
    }
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  }
}

TEST_F(RCodeMeshTest, AVertexRunStaysInOneSixteenBitWindow) {
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
  GfxCodeMeshReservation r;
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
  GfxCodeMesh* second = first;
  EXPECT_FALSE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRACKER, 1, &second));
  EXPECT_EQ(second, nullptr);
  GfxCodeMesh* other = nullptr;
  EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRACKER, 0, &other)) << "another stream is free";
  R_EndCodeMesh(other, R_CODE_MESH_OWNER_TRACKER);
  GfxCodeMeshReservation r;
  ASSERT_TRUE(R_ReserveCodeMesh(&r, first, 4, 6, 1));
  R_EndCodeMesh(first, R_CODE_MESH_OWNER_TRANS);
  EXPECT_EQ(buffers[1].vertexBytes, 4 * R_CODE_MESH_VERTEX_SIZE) << "the counts are published";
  EXPECT_EQ(buffers[1].indexCount, 6u);
  GfxCodeMesh* again = Begin(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->vertCount, 4u) << "a later claim continues from them";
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
  R_ReleaseCodeMeshVerts(mesh, 4);
  ASSERT_TRUE(R_ReserveCodeMeshVerts(mesh, 2, &base, &first));
  EXPECT_EQ(first, 6u) << "the given-back vertices are reserved again";
  uint16_t* idx = nullptr;
  ASSERT_TRUE(R_ReserveCodeMeshIndices(mesh, 3, &idx));
  EXPECT_EQ(idx, indices[2].data());
  ASSERT_TRUE(R_ReserveCodeMeshIndices(mesh, 3, &idx));
  EXPECT_EQ(idx, indices[2].data() + 3);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
}

TEST_F(RCodeMeshTest, ListedSurfacesAreCopiedInKeyOrderAndTheStreamEmptied) {
  GfxCodeMesh* mesh = Begin(0);
  ASSERT_NE(mesh, nullptr);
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
    EXPECT_EQ(list[i].key >> 48, sortValues[order[i]]);
    EXPECT_EQ(list[i].key & 0x3C0u, 0x3C0u);
  }
  EXPECT_EQ(R_CopyCodeMeshSurfs(list, 8, 0), 0u) << "emptied";
}

TEST_F(RCodeMeshTest, TheEmissiveStreamTakesOnlyEffectMaterials) {
  GfxCodeMesh* mesh = Begin(1);
  ASSERT_NE(mesh, nullptr);
  uint16_t idx[6] = {};
  GfxCodeMeshSurfDesc d{};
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
  uint16_t idx[3] = {};
  GfxCodeMeshSurfDesc d{};
  d.indices = idx;
  d.indexCount = 3;
  for (int i = 0; i < 2048; ++i) R_AddCodeMeshSurf(mesh, &d);
  const int warned = R_GetWarningCount(50);
  R_AddCodeMeshSurf(mesh, &d);
  EXPECT_EQ(mesh->surfCount, 2048u);
  EXPECT_EQ(R_GetWarningCount(50), warned + 1);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
  GfxCodeMeshSurf list[1];
  R_CopyCodeMeshSurfs(list, 0, 3);
}

}  // namespace
