/*
 * Checks the mesh buffer, a mapped index stream and vertex stream filled on the CPU, against a
 * device that records its calls. Each test sets up a mesh with an index capacity, a vertex
 * capacity and a stride, writes or reserves into it, then reads back the mapped memory, the
 * counters or the recorded call counts. The streams can be read only while mapped, so contents are
 * checked before an unmap or free. Vertex use is counted in bytes, while reservations are made and
 * returned in vertices.
 */
#include "render/backend/r_mesh_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "support/render_recording_fixture.h"

namespace {

using MeshBufferTest = RecordingDeviceTest;

// Lays out one 32-byte quad vertex: 16 bytes of position, 4 of colour, 8 of coordinates and 4 of
// normal. The size check below would not notice two swapped fields, so the order has to follow the
// writer's.
struct QuadVertex {
  float x, y, z, w;
  uint32_t colour;
  float s, t;
  uint32_t normal;
};
static_assert(sizeof(QuadVertex) == R_QUAD_VERTEX_SIZE);

// Needs a mapped vertex stream and does no range check, so the index must stay below the mesh's
// vertex capacity.
QuadVertex VertexAt(const GfxMeshBuffer& mesh, uint32_t index) {
  QuadVertex v;
  memcpy(&v, mesh.vertices + index * R_QUAD_VERTEX_SIZE, sizeof(v));
  return v;
}

TEST_F(MeshBufferTest, QuadIndicesFollowThePatternPerQuad) {
  GfxMeshBuffer mesh;
  R_InitMeshBuffer(&mesh, 12, 8, 32);
  ASSERT_NE(mesh.indices, nullptr);
  R_BuildQuadIndices(&mesh, 2);
  // Each quad uses six indices over four vertices, two triangles sharing the diagonal from corner
  // 0 to corner 2. The second quad repeats the first with 4 added: 3, 0, 2 becomes 7, 4, 6.
  const uint16_t expected[12] = {3, 0, 2, 2, 0, 1, 7, 4, 6, 6, 4, 5};
  for (int i = 0; i < 12; i++) EXPECT_EQ(mesh.indices[i], expected[i]) << "index " << i;
  EXPECT_EQ(mesh.indexCount, 12u);
  EXPECT_EQ(mesh.vertexBytes, 32u * 8);
  R_FreeMeshBuffer(&mesh);
}

// One quad is written whole by R_SetMeshQuad; R_WriteMeshQuad places quad q at index 6q and
// byte 128q and leaves the counts to the caller.
TEST_F(MeshBufferTest, QuadWritersPlaceCornersAndCoordinates) {
  GfxMeshQuad quad;
  R_InitMeshBuffer(&quad.mesh, 12, 8, 32);
  R_SetMeshQuad(&quad, 10, 20, 30, 40, 0.25f, 0.5f, 0.75f, 1.0f, 0xFF00FF80);
  EXPECT_EQ(quad.w, 30);
  EXPECT_EQ(quad.mesh.indexCount, 6u);
  EXPECT_EQ(quad.mesh.vertexBytes, 128u);
  struct Corner {
    float x, y, s, t;
  };
  // Corners run around the rectangle from its origin: x goes from 10 to 10 + 30 = 40 and y from 20
  // to 20 + 40 = 60, with s and t switching between their two values alongside.
  const Corner corners[4] = {{10, 20, 0.25f, 0.5f}, {40, 20, 0.75f, 0.5f}, {40, 60, 0.75f, 1.0f}, {10, 60, 0.25f, 1.0f}};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    QuadVertex v = VertexAt(quad.mesh, i);
    EXPECT_EQ(v.x, corners[i].x);
    EXPECT_EQ(v.y, corners[i].y);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(v.colour, 0xFF00FF80u);
    EXPECT_EQ(v.s, corners[i].s);
    EXPECT_EQ(v.t, corners[i].t);
    EXPECT_EQ(v.normal, 0x3FFE7F7Fu);
  }

  // Quad 1 takes the second half of the buffer, indices 6 to 11 and vertices 4 to 7, which exactly
  // fills the 12 and 8 asked for above.
  R_WriteMeshQuad(&quad.mesh, 1, 0, 0, 2, 2, 0, 0, 1, 1, 7);
  const uint16_t second[6] = {7, 4, 6, 6, 4, 5};
  for (int i = 0; i < 6; i++) EXPECT_EQ(quad.mesh.indices[6 + i], second[i]);
  EXPECT_EQ(VertexAt(quad.mesh, 5).x, 2.0f);
  EXPECT_EQ(VertexAt(quad.mesh, 6).y, 2.0f);
  EXPECT_EQ(VertexAt(quad.mesh, 4).colour, 7u);
  EXPECT_EQ(VertexAt(quad.mesh, 0).x, 10.0f) << "quad 0 is untouched";
  EXPECT_EQ(quad.mesh.indexCount, 6u);
  EXPECT_EQ(quad.mesh.vertexBytes, 128u);
  R_FreeMeshBuffer(&quad.mesh);
}

// The ninth frame buffer has no indices: its index stream is never made or mapped.
TEST_F(MeshBufferTest, NoIndexCapacityNeverMapsAnIndexStream) {
  GfxMeshBuffer mesh;
  R_InitMeshBuffer(&mesh, 0, 36864, 20);
  EXPECT_EQ(mesh.indexBuffer, nullptr);
  EXPECT_EQ(mesh.indices, nullptr);
  ASSERT_NE(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.vertexCapacity, 36864u * 20);
  R_UnmapMeshBuffer(&mesh);
  R_MapMeshBuffer(&mesh);
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 1);
  EXPECT_EQ(Gpu_CountRecords("Map"), 2) << "the vertex stream at creation and once more";
  EXPECT_EQ(mesh.indices, nullptr);
  R_FreeMeshBuffer(&mesh);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
}

TEST_F(MeshBufferTest, UnmapKeepsTheLastIndexPointer) {
  GfxMeshBuffer mesh;
  R_InitMeshBuffer(&mesh, 6, 4, 32);
  uint16_t* indices = mesh.indices;
  ASSERT_NE(indices, nullptr);
  R_UnmapMeshBuffer(&mesh);
  EXPECT_EQ(mesh.indices, nullptr);
  EXPECT_EQ(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.lastIndices, indices);
  // One unmap for each of the two streams.
  EXPECT_EQ(Gpu_CountRecords("Unmap"), 2);
  R_UnmapMeshBuffer(&mesh);
  EXPECT_EQ(Gpu_CountRecords("Unmap"), 2) << "nothing mapped, nothing unmapped";
  R_FreeMeshBuffer(&mesh);
}

// An overflowing reservation fails and leaves the counter past the capacity, so the rest of
// the frame fails too, until the frame's reset.
TEST_F(MeshBufferTest, ReservationsFailOnceTheCapacityIsPassed) {
  GfxMeshBuffer mesh;
  R_InitMeshBuffer(&mesh, 6, 4, 32);
  uint32_t first = 99;
  ASSERT_TRUE(R_ReserveMeshVertices(&mesh, 3, &first));
  EXPECT_EQ(first, 0u);
  ASSERT_TRUE(R_ReserveMeshVertices(&mesh, 1, &first));
  EXPECT_EQ(first, 3u);
  EXPECT_FALSE(R_ReserveMeshVertices(&mesh, 1, &first));
  EXPECT_GT(mesh.vertexBytes, mesh.vertexCapacity);
  EXPECT_FALSE(R_ReserveMeshVertices(&mesh, 0, &first)) << "the counter stays past the end";
  R_ResetMeshBuffer(&mesh);
  EXPECT_TRUE(R_ReserveMeshVertices(&mesh, 4, &first));
  // In 32 bits, 0xFFFFFFFF vertices of 32 bytes wrap to -32, and 128 - 32 = 96 would pass for a
  // valid position, so the size must be checked without wrapping.
  EXPECT_FALSE(R_ReserveMeshVertices(&mesh, 0xFFFFFFFFu, &first)) << "a huge count does not wrap the counter";
  R_FreeMeshBuffer(&mesh);
}

// The threads together ask for exactly the 2000 vertices available. Each one collects into its own
// vector, so the reservation counter is the only contended state.
TEST_F(MeshBufferTest, ConcurrentReservationsGetDistinctVertices) {
  constexpr int kThreads = 4, kEach = 500;
  GfxMeshBuffer mesh;
  R_InitMeshBuffer(&mesh, 0, kThreads * kEach, 48);
  std::vector<uint32_t> firsts[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; i++) {
        uint32_t first;
        if (R_ReserveMeshVertices(&mesh, 1, &first)) firsts[t].push_back(first);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> seen;
  for (const auto& list : firsts) seen.insert(list.begin(), list.end());
  EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
  // 2000 distinct values with 1999 as the largest leave no gap from 0 up.
  EXPECT_EQ(*seen.rbegin(), uint32_t(kThreads * kEach - 1));
  uint32_t first;
  EXPECT_FALSE(R_ReserveMeshVertices(&mesh, 1, &first));
  R_FreeMeshBuffer(&mesh);
}

}  // namespace
