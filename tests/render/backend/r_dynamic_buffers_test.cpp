/*
 * Exercises the renderer's buffer creation, its accounting of sizes, references and memory per
 * usage, the transient streams, and the prebuilt particle clouds. The fixture's device notes its
 * calls as text records and keeps buffer contents readable, so tests can count calls and map a
 * buffer to see what was written. Creating a buffer raises the memory counter of its usage, and
 * dropping the last reference lowers it again. The transient streams exist only between
 * R_InitDynamicBuffers and R_ShutdownDynamicBuffers, so tests that append to them bracket their
 * work with the two.
 */
#include "render/backend/r_dynamic_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"
#include "support/gpu_record_lines.h"
#include "platform/gpu_device.h"
#include "render/backend/r_state_cache.h"
#include "support/render_recording_fixture.h"

namespace {

class DynamicBuffersTest : public RecordingDeviceTest {
 protected:
  static const uint8_t* Contents(GpuBuffer* buffer) {
    // Zeroed so that a failed map that writes nothing yields a null pointer. The check below is an
    // EXPECT because an ASSERT can only be used in a function returning void.
    GpuMapped mapped = {};
    EXPECT_TRUE(Gpu_MapBuffer(nullptr, buffer, GPU_MAP_READ, &mapped));
    return static_cast<const uint8_t*>(mapped.data);
  }
};

// Sizes go up to the next multiple of 16, and a size that already is one stays: 100 becomes 7 * 16
// = 112, while 16 and 8192 are unchanged.
TEST_F(DynamicBuffersTest, ConstantBuffersRoundUpToSixteenBytes) {
  const struct {
    uint32_t asked, made;
  } cases[] = {{1, 16}, {16, 16}, {100, 112}, {8192, 8192}};
  for (const auto& c : cases) {
    GpuBuffer* buffer = R_CreateConstantBuffer(c.asked, "test");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(R_GetBufferSize(buffer), c.made) << c.asked;
    EXPECT_EQ(R_GetBufferUsage(buffer), R_BUFFER_USAGE_DYNAMIC);
    R_ReleaseBuffer(buffer);
  }
}

// With the renderer-resource setting off, vertex and index buffers are not made; constant
// buffers still are.
TEST_F(DynamicBuffersTest, ResourceSettingOffMakesNoGeometryBuffers) {
  Dvar_SetBoolByHash(0x5E3B3056, "", false);
  EXPECT_EQ(R_CreateDynamicVertexBuffer(64, "v"), nullptr);
  EXPECT_EQ(R_CreateDynamicIndexBuffer(64, "i"), nullptr);
  EXPECT_EQ(R_CreateImmutableVertexBuffer(4, "abcd", "v"), nullptr);
  // Starts as a non-null value that is never dereferenced, so the null check below proves that the
  // call wrote to it.
  GpuBuffer* out = reinterpret_cast<GpuBuffer*>(uintptr_t{8});
  EXPECT_EQ(R_CreateMappedDynamicVertexBuffer(&out, 64, "v"), nullptr);
  EXPECT_EQ(out, nullptr);
  // The refusals must come before the device is asked for anything. This is counted ahead of the
  // constant buffer, which does create one.
  EXPECT_EQ(Gpu_CountRecords("CreateBuffer"), 0);
  GpuBuffer* constants = R_CreateConstantBuffer(32, "c");
  EXPECT_NE(constants, nullptr);
  R_ReleaseBuffer(constants);
}

// A shared buffer lives until its last reference goes, and the memory counters follow.
TEST_F(DynamicBuffersTest, TrackedReferencesKeepSharedBuffersAlive) {
  uint64_t before = R_GetBufferMemory(R_BUFFER_USAGE_DYNAMIC);
  GpuBuffer* buffer = R_CreateConstantBuffer(64, "shared");
  R_AddBufferReference(buffer);
  // Creation itself counts as one reference, so one added reference makes two.
  EXPECT_EQ(R_GetBufferReferences(buffer), 2u);
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_DYNAMIC), before + 64);
  R_ReleaseTrackedBuffer(buffer);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 0);
  // The size can still be looked up, so the first release lowered the count without removing the
  // buffer's entry.
  EXPECT_EQ(R_GetBufferSize(buffer), 64u);
  R_ReleaseTrackedBuffer(buffer);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), 1);
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_DYNAMIC), before);
}

// Many buffers made and released in turn reuse the table's places without losing any.
TEST_F(DynamicBuffersTest, TrackingSurvivesLongCreateReleaseRuns) {
  // Up to 20000 buffers are live at once, and they are released in creation order while the later
  // ones remain. A removal that broke the lookup of the entries still in the table would show up
  // as a wrong size on a following buffer.
  std::vector<GpuBuffer*> live;
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 20000; i++) live.push_back(R_CreateConstantBuffer(16, "churn"));
    for (GpuBuffer* buffer : live) {
      ASSERT_EQ(R_GetBufferSize(buffer), 16u);
      R_ReleaseBuffer(buffer);
    }
    live.clear();
  }
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_DYNAMIC), 0u);
}

// In these rows the ring has two buffers, and three when the mode is one of the T2x ones or the
// buffering setting is 1. Both settings are made before R_InitDynamicBuffers, and each row shuts
// down so that the next starts afresh.
TEST_F(DynamicBuffersTest, FrameRingSizeFollowsAntiAliasingAndBuffering) {
  const struct {
    const char* aa;
    int buffering;
    int ring;
  } cases[] = {
      {"SMAA T2x", 0, 3}, {"Filmic SMAA T2x", 0, 3}, {"FXAA", 0, 2}, {"FXAA", 1, 3}, {"None", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.aa) + " " + std::to_string(c.buffering));
    Dvar_SetFromStringByHash(0x2CF72D9E, "", c.aa, DVAR_SOURCE_INTERNAL);
    Dvar_SetIntByHash(0x7B0FAEDC, "", c.buffering);
    R_InitDynamicBuffers();
    EXPECT_EQ(R_GetFrameVertexBufferRingSize(), c.ring);
    R_ShutdownDynamicBuffers();
  }
}

// Start-up makes the ring, the transient streams and the compute buffers; shutdown gives every
// byte back.
TEST_F(DynamicBuffersTest, StartUpAndShutdownBalance) {
  // These two settings give a ring of two, which the factor of 2 before 0x1960000 in the expected
  // dynamic memory depends on.
  Dvar_SetFromStringByHash(0x2CF72D9E, "", "FXAA", DVAR_SOURCE_INTERNAL);
  Dvar_SetIntByHash(0x7B0FAEDC, "", 0);
  R_InitDynamicBuffers();
  // The ring, the transient streams, the two occluder records' constants, ellipsoids and bounds,
  // the two frames' reactive-motion blocks, and the instanced draws' matrix and data streams.
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_DYNAMIC), 2ull * 0x1960000 + 0x200000 + 0x200000 +
                                                           2ull * (288 + 512 * 64 + 512 * 16) + 2ull * 3472 * 256 +
                                                           256ull * (64 + 16));
  // Capacity counts instances: 256 of them, at 64 bytes in one stream and 16 in the other, form
  // the last term of the sum above.
  EXPECT_EQ(R_GetInstanceBuffers()->capacity, 256u);
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_DEFAULT), 2ull * 0x1960000 + 2ull * 0xC00000);
  // Capacity counts 16-bit indices, so 0x100000 of them take up 0x200000 bytes.
  EXPECT_EQ(R_GetTransientIndexStream()->capacity, 0x100000u);
  EXPECT_NE(R_GetComputeRawBuffer(1)->unorderedView, nullptr);
  // Each frame's compute buffer is read and written as 32-bit words over its whole size.
  for (const char* kind : {"CreateShaderResourceView", "CreateUnorderedAccessView"}) {
    // Counts the views that cover a whole compute buffer. Its 0xC00000 bytes are 3145728 words of
    // four bytes, and there is one such buffer for each of two frames.
    int whole = 0;
    for (const std::string& line : q7test::RecordsStartingWith(kind)) whole += line.ends_with(" first=0 count=3145728");
    EXPECT_EQ(whole, 2) << kind;
  }
  R_ShutdownDynamicBuffers();
  for (int usage = 0; usage < R_BUFFER_USAGE_COUNT; usage++)
    EXPECT_EQ(R_GetBufferMemory(GfxBufferUsage(usage)), 0u) << usage;
  EXPECT_EQ(R_GetInstanceBuffers()->capacity, 0u) << "no batch is mapped into released streams";
}

// Vertices that do not fit after what is written start the stream again at 0 instead of
// running past its end; one block larger than the stream is fatal.
TEST_F(DynamicBuffersTest, TransientAppendsWrapAndRefuseOversizedBlocks) {
  R_InitDynamicBuffers();
  auto cache = std::make_unique<GfxGpuStateCache>();
  // R_AppendIndices binds through this cache, so it must start out knowing of no bound buffer.
  R_ResetGpuStateCache(cache.get());
  const GfxCmdBufContext context = {nullptr, cache.get()};
  GfxVertexStream* verts = R_GetTransientVertexStream();
  std::vector<uint8_t> block(0x180000, 0xAB);
  // The return value is a byte offset into the stream. This block fills 0x180000 of its 0x200000
  // bytes.
  EXPECT_EQ(R_AppendVertices(context, block.data(), 32, 0x180000 / 32), 0u);
  const uint8_t second[64] = {1, 2, 3};
  EXPECT_EQ(R_AppendVertices(context, second, 32, 2), 0x180000u);
  std::vector<uint8_t> big(0x100000, 0xCD);
  // The stream is used up to 0x180040, and another 0x100000 bytes would end at 0x280040, past the
  // end. The block therefore goes to 0, and the used count starts over with it.
  EXPECT_EQ(R_AppendVertices(context, big.data(), 64, 0x100000 / 64), 0u) << "wrapped";
  EXPECT_EQ(verts->used, 0x100000u);
  EXPECT_EQ(Contents(verts->buffer)[0], 0xCD);
  // The byte is the first of the small block, which lies beyond the 0x100000 bytes just written.
  EXPECT_EQ(Contents(verts->buffer)[0x180000], 1) << "the earlier block past the new one is untouched";
  std::vector<uint8_t> exact(R_TRANSIENT_VERTEX_BYTES, 0);
  EXPECT_EQ(R_AppendVertices(context, exact.data(), 16, R_TRANSIENT_VERTEX_BYTES / 16), 0u) << "a block of the whole stream fits";
  // 131072 vertices of 16 bytes fill the stream, and this asks for one more. The source holds only
  // the 131072, so the size has to be refused before any data is copied.
  Q7_EXPECT_COM_ERROR(R_AppendVertices(context, exact.data(), 16, R_TRANSIENT_VERTEX_BYTES / 16 + 1), ERR_FATAL,
                      "the 2097152 of the transient vertex buffer");

  const uint16_t tri[6] = {0, 1, 2, 2, 1, 3};
  // Drops earlier records so that only index buffer binds made from here on are counted.
  Gpu_ClearRecords();
  EXPECT_EQ(R_AppendIndices(context, tri, 2), 0u);
  EXPECT_EQ(cache->indexBuffer, R_GetTransientIndexStream()->buffer);
  // Counts are given in triangles and results in indices, so two triangles move the position by 6.
  // The cache already holds the buffer by then, which is why one bind is recorded for both
  // appends.
  EXPECT_EQ(R_AppendIndices(context, tri, 2), 6u);
  EXPECT_EQ(Gpu_CountRecords("IASetIndexBuffer"), 1) << "bound once";
  uint16_t read[6];
  // The second batch starts at index 6, which is byte 12.
  memcpy(read, Contents(R_GetTransientIndexStream()->buffer) + 12, sizeof(read));
  EXPECT_EQ(read[5], 3);
  R_ResetTransientIndices();
  EXPECT_EQ(R_AppendIndices(context, tri, 1), 0u);
  // A third of 1048576 is 349525 rounded down, and one triangle more needs 1048578 indices. The
  // array holds six, so this too must fail before copying.
  Q7_EXPECT_COM_ERROR(R_AppendIndices(context, tri, R_TRANSIENT_INDEX_CAPACITY / 3 + 1), ERR_FATAL,
                      "the 1048576 of the transient index buffer");
  R_ShutdownDynamicBuffers();
}

// Mirrors the bytes in the cloud buffers, 12 for the position and 8 for the texture coordinates,
// so mapped contents can be read through it. The assertion below fails the build if the renderer's
// vertex size moves away from these 20 bytes.
struct ParticleVertex {
  float pos[3];
  float st[2];
};
static_assert(sizeof(ParticleVertex) == R_PARTICLE_VERTEX_SIZE);

TEST_F(DynamicBuffersTest, ParticleCloudsHoldTheirGridNearestFirst) {
  R_InitParticleCloudBuffers();
  const GfxParticleCloudBuffers* p = R_GetParticleCloudBuffers();
  // Both clouds have 1024 particles. One uses 4 vertices and 6 indices for each, the other 8
  // vertices and 18 indices.
  EXPECT_EQ(R_GetBufferSize(p->cloudVerts), 4096u * 20);
  EXPECT_EQ(R_GetBufferSize(p->cloudIndices), 6144u * 2);
  EXPECT_EQ(R_GetBufferSize(p->sparkVerts), 8192u * 20);
  EXPECT_EQ(R_GetBufferSize(p->sparkIndices), 18432u * 2);

  const struct {
    GpuBuffer* verts;
    GpuBuffer* indices;
    int perParticle;
    float lastT;
  } clouds[] = {{p->cloudVerts, p->cloudIndices, 4, 1.0f}, {p->sparkVerts, p->sparkIndices, 8, 1.0f}};
  for (const auto& cloud : clouds) {
    SCOPED_TRACE(cloud.perParticle);
    const auto* v = reinterpret_cast<const ParticleVertex*>(Contents(cloud.verts));
    // Lower than any squared length, so the first particle passes. Squared lengths sort like the
    // lengths themselves, so no root is needed.
    float previous = -1;
    for (int n = 0; n < R_PARTICLE_CLOUD_COUNT; n++) {
      const ParticleVertex* group = v + n * cloud.perParticle;
      float len = group->pos[0] * group->pos[0] + group->pos[1] * group->pos[1] + group->pos[2] * group->pos[2];
      ASSERT_GE(len, previous) << "particle " << n;
      previous = len;
      for (int k = 0; k < 3; k++) {
        ASSERT_GE(group->pos[k], -1.0f);
        ASSERT_LE(group->pos[k], 1.0f);
      }
      // The vertices of a particle share one position, so its first vertex can stand for it in the
      // order and range checks.
      for (int i = 1; i < cloud.perParticle; i++) ASSERT_EQ(memcmp(group[i].pos, group->pos, 12), 0);
      EXPECT_EQ(group[cloud.perParticle - 1].st[0], 1.0f);
      EXPECT_EQ(group[cloud.perParticle - 1].st[1], cloud.lastT);
    }
    // No two particles share a grid cell (a particle exactly on a cell's edge is left out).
    std::vector<int> cells(R_PARTICLE_CLOUD_COUNT, 0);
    for (int n = 0; n < R_PARTICLE_CLOUD_COUNT; n++) {
      const float* pos = v[n * cloud.perParticle].pos;
      // Maps positions from -1..1 onto a grid of 8 by 8 by 16 cells, which is 1024, one for each
      // particle.
      const float scaled[3] = {(pos[0] + 1) * 4, (pos[1] + 1) * 4, (pos[2] + 1) * 8};
      bool onEdge = false;
      // A whole number lies on the border of two cells, where rounding could place it in either. A
      // coordinate of exactly 1 would even give index 8 or 16, outside the grid.
      for (float f : scaled) onEdge |= f == float(int(f));
      if (onEdge) continue;
      // The last cell is 128 * 7 + 16 * 7 + 15 = 1023.
      cells[128 * int(scaled[0]) + 16 * int(scaled[1]) + int(scaled[2])]++;
    }
    // At most one rather than exactly one, since the cell of a skipped particle stays at 0.
    for (int c = 0; c < R_PARTICLE_CLOUD_COUNT; c++) ASSERT_LE(cells[c], 1) << "cell " << c;
  }
  const auto* sparkV = reinterpret_cast<const ParticleVertex*>(Contents(p->sparkVerts));
  EXPECT_FLOAT_EQ(sparkV[2].st[1], 0.3333f);
  EXPECT_FLOAT_EQ(sparkV[5].st[1], 0.6667f);

  uint16_t lastCloud[6];
  // These are the six indices of particle 1023. Its vertices start at 4 * 1023 = 4092 and end at
  // 4095, the last in the buffer.
  memcpy(lastCloud, Contents(p->cloudIndices) + (6144 - 6) * 2, sizeof(lastCloud));
  const uint16_t cloudPattern[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(lastCloud[i], 4 * 1023 + cloudPattern[i]);
  uint16_t firstSpark[18];
  // Skips the 18 indices of particle 0 and reads those of particle 1, whose eight vertices are 8
  // to 15.
  memcpy(firstSpark, Contents(p->sparkIndices) + 18 * 2, sizeof(firstSpark));
  EXPECT_EQ(firstSpark[0], 8);
  EXPECT_EQ(firstSpark[17], 15);
  R_ShutdownParticleCloudBuffers();
  EXPECT_EQ(R_GetParticleCloudBuffers()->cloudVerts, nullptr);
}

}  // namespace
