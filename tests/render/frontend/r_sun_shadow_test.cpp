/*
 * Checks the sun shadow's geometry and its cache of map tiles on the CPU. The fixture holds a view
 * and a shadow input; a test changes them and calls Place, which fills the shadow record that the
 * later steps read: lookup constants, tile choice and draw records. The order matters, since tiles
 * are chosen from a placed record and the draw records from a frame's copy of it. The tile cache
 * lives outside the fixture, so it is set up again before each test, and a tile stays marked as in
 * use until the draw records are made or a test clears the mark.
 */
#include "render/frontend/r_sun_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "frontend_dvar_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_scene.h"

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A camera looking along +x, level, at the height of a room; the sun high in the south-west.
class RSunShadowTest : public FrontEndDvarTest {
 protected:
  // Three partitions of 1024 texels are stacked in three rows, with tiles of 512 and a base texel
  // of 2 units. The view's half-angle tangents of 1 and 0.75 make it 90 degrees wide and about 74
  // high.
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    R_InitSunShadowTileCache();
    std::memset(&vp, 0, sizeof(vp));
    Look(1, 0, 0);
    vp.origin[2] = 64.0f;
    vp.tanHalfFovX = 1.0f;
    vp.tanHalfFovY = 0.75f;
    vp.zNear = 4.0f;
    in = {};
    // From here on the input is filled after being reset as a whole; SetSun writes into the same
    // structure, so it too must come after the reset.
    in.partitionCount = 3;
    in.size = 1024;
    in.rows = 3;
    in.resolution = 1024;
    in.baseTexelSize = 2.0f;
    in.tileResolution = 512;
    in.cacheMode = 1;
    SetSun(-0.4f, -0.3f, 0.866f);
    std::memset(&sun, 0, sizeof(sun));
  }
  // Builds forward, left and up from a direction of any length. Left is world up crossed with
  // forward, so looking along (1, 0, 0) gives left (0, 1, 0). Looking straight up or down makes
  // that product vanish, and +y stands in for it before the normalising. Up is then recomputed
  // from the other two, which keeps the three perpendicular when the view is tilted.
  void Look(float x, float y, float z) {
    float f[3] = {x, y, z};
    Math_NormalizeVec3(f);
    float up[3] = {0, 0, 1}, left[3];
    Vec3_Cross(up, f, left);
    if (Vec3_LengthSquared(left) < 1e-6f) Vec3_Set(left, 0, 1, 0);
    Math_NormalizeVec3(left);
    Vec3_Cross(f, left, up);
    Vec3_Copy(f, vp.axis[0]);
    Vec3_Copy(left, vp.axis[1]);
    Vec3_Copy(up, vp.axis[2]);
  }
  void SetSun(float x, float y, float z) {
    Vec3_Set(in.sunDir, x, y, z);
    Math_NormalizeVec3(in.sunDir);
  }
  // Must be called again after a change to vp or in, as sun keeps the old placement until then.
  // The tile chooser is given sun and not in, so the cache mode is carried over here; a mode
  // written straight into sun lasts only until the next call.
  void Place() {
    R_SetupSunPartitions(&vp, &in, &sun);
    sun.cacheMode = in.cacheMode;
  }
  GfxViewParms vp;
  GfxSunShadowInput in;
  GfxSunShadow sun;
};

TEST_F(RSunShadowTest, TheSunFrameIsOrthonormalForEveryDirection) {
  // Straight up, straight down and nearly overhead are here because a cross product with a
  // vertical reference shrinks to nothing there. The other three lie far enough from vertical to
  // skip the overhead check below.
  const float dirs[][3] = {{0, 0, 1}, {0.1f, 0.05f, 0.99f}, {0, 0, -1}, {0.6f, -0.3f, 0.74f}, {1, 0, 0}, {0, 1, 0.2f}};
  for (const auto& d : dirs) {
    float z[3] = {d[0], d[1], d[2]};
    Math_NormalizeVec3(z);
    float axes[3][3];
    R_SetupSunAxes(z, axes);
    SCOPED_TRACE(testing::Message() << z[0] << " " << z[1] << " " << z[2]);
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(Dot(axes[a], axes[a]), 1.0f, 1e-5f) << a;
      for (int b = a + 1; b < 3; b++) EXPECT_NEAR(Dot(axes[a], axes[b]), 0.0f, 1e-5f) << a << b;
    }
    // Compared bit for bit: the direction must be passed through as given, not normalised a second
    // time.
    EXPECT_EQ(std::memcmp(axes[2], z, sizeof(z)), 0) << "Z is the sun direction";
    // Overhead the reference is the x axis, which X is then perpendicular to.
    if (std::fabs(z[2]) > 0.9f) {
      EXPECT_NEAR(axes[0][0], 0.0f, 1e-6f);
    }
  }
}

// With a base of 2 the texels are 2, 8 and 32 units, so 1024 of them span 2048, 8192 and 32768
// units.
TEST_F(RSunShadowTest, PartitionTexelsGrowFourfoldAndTheirSquaresNest) {
  Place();
  ASSERT_EQ(sun.partitionCount, 3u);
  const float* t = sun.projection.texelSize;
  EXPECT_FLOAT_EQ(t[1], 4.0f * t[0]);
  EXPECT_FLOAT_EQ(t[2], 16.0f * t[0]);
  EXPECT_FLOAT_EQ(t[0], 2.0f) << "the full resolution keeps the base size";
  for (int i = 0; i < 3; i++) {
    // The camera lies inside every partition's square, whose positions sit on texel centres.
    const float u = Dot(vp.origin, sun.projection.axes[0]);
    // The position belongs to the origin texel, so the square's low edge lies that many texels
    // below it.
    const float lo = sun.projection.position[i][0] - sun.projection.originTexel[0] * t[i];
    EXPECT_LE(lo, u) << i;
    EXPECT_GE(lo + 1024.0f * t[i], u) << i;
    // Centres lie at a whole number plus a half, in texels. With a texel of 2 they are at 1, 3, 5
    // and so on, and taking away the half must leave a whole number.
    const float cell = sun.projection.position[i][0] / t[i] - 0.5f;
    EXPECT_NEAR(cell, std::round(cell), 1e-3f) << i;
    EXPECT_LE(sun.partitions[i].planeCount, static_cast<uint32_t>(GFX_SUN_SHADOW_MAX_PLANES));
    const GfxViewport& v = sun.partitions[i].viewport;
    EXPECT_GT(v.width, 0);
    EXPECT_LE(v.x + v.width, 1024);
    EXPECT_LE(v.y + v.height, 1024);
  }
}

// A count of 0 is raised to 1 and a count of 7 is cut to 3, so there is at least one partition and
// never more than the records can hold.
TEST_F(RSunShadowTest, ACascadeCountBeyondTheRecordsIsClamped) {
  const uint32_t counts[][2] = {{0, 1}, {1, 1}, {3, 3}, {7, 3}};
  for (const auto& c : counts) {
    in.partitionCount = c[0];
    Place();
    EXPECT_EQ(sun.partitionCount, c[1]) << c[0];
    int32_t stored;
    R_SetupSunShadowConstants(&sun, 1.0f);
    // The count is stored as integer bits inside an array of floats. Copying the bytes reads it
    // back; converting the float would give another number.
    std::memcpy(&stored, &sun.lookup[20], sizeof(stored));
    EXPECT_EQ(stored, static_cast<int32_t>(c[1])) << "the lookup block ends with the count";
  }
}

// The lit programs look a point up in the first partition's square and find it in a later one
// by the lookup records' scale and offsets: those land where the later partition's own
// projection puts the point, in its row of the tall map.
TEST_F(RSunShadowTest, TheLookupRecordsTakeTheFirstPartitionsSquareToEachLaterOne) {
  const float suns[][3] = {{-0.4f, -0.3f, 0.866f}, {0.1f, 0.05f, 0.99f}, {-0.32f, -0.88f, 0.35f}};
  std::mt19937 rng(96);
  std::uniform_real_distribution<float> spread(-300.0f, 300.0f);
  for (const auto& d : suns) {
    SetSun(d[0], d[1], d[2]);
    vp.origin[0] = spread(rng);
    Place();
    ASSERT_EQ(sun.partitionCount, 3u);
    R_SetupSunShadowConstants(&sun, 1.0f);
    const float rows = static_cast<float>(in.rows);
    // Gives a point's place in the tall map, with points as row vectors. Clip y points up and v
    // down, hence the subtraction, and each row takes 1/rows of the height. With three rows, the
    // centre of partition 1 has x and y of 0 and w of 1, so u is 0.5 and v is 1/6 + 1/3 = 0.5.
    const auto uvOf = [&](uint32_t i, const float* p, float* uv) {
      const GfxMatrix& m = sun.partitions[i].viewProjection;
      float c[4];
      for (int k = 0; k < 4; k++) c[k] = p[0] * m.m[0][k] + p[1] * m.m[1][k] + p[2] * m.m[2][k] + m.m[3][k];
      uv[0] = (c[0] + c[3]) * 0.5f;
      uv[1] = (c[3] - c[1]) / (2.0f * rows) + c[3] * static_cast<float>(i) / rows;
    };
    for (int n = 0; n < 50; n++) {
      const float p[3] = {vp.origin[0] + spread(rng), spread(rng), 0.2f * spread(rng)};
      float first[2];
      uvOf(0, p, first);
      for (uint32_t i = 1; i < 3; i++) {
        // Four floats per later partition, with none for the first: partition 1 starts at 0 and
        // partition 2 at 4. The last float scales both u and v, and the first two are their
        // offsets.
        const float* rec = &sun.lookup[4 * (i - 1)];
        float own[2];
        uvOf(i, p, own);
        SCOPED_TRACE(testing::Message() << "sun " << d[0] << " " << d[1] << ", partition " << i);
        EXPECT_NEAR(first[0] * rec[3] + rec[0], own[0], 1e-4f);
        EXPECT_NEAR(first[1] * rec[3] + rec[1], own[1], 1e-4f);
      }
    }
  }
}

TEST_F(RSunShadowTest, SubTexelMovesKeepEveryPartitionInPlace) {
  Place();
  float first[3][2];
  std::memcpy(first, sun.projection.position, sizeof(first));
  // Start on the centre of a partition-0 texel, so that no step of less than half a texel crosses.
  const float* X = sun.projection.axes[0];
  const float* Y = sun.projection.axes[1];
  const float t0 = sun.projection.texelSize[0];
  float start[3];
  Vec3_Copy(vp.origin, start);
  // How far the camera is from its snapped position along the two map axes. Adding this to the
  // start puts it on the texel centre without moving it along the sun's direction.
  const float du = first[0][0] - Dot(start, X), dv = first[0][1] - Dot(start, Y);
  for (int c = 0; c < 3; c++) start[c] += du * X[c] + dv * Y[c];
  Vec3_Copy(start, vp.origin);
  Place();
  // Taken again because the camera has moved; the positions from the first placement are no longer
  // the ones to hold to.
  std::memcpy(first, sun.projection.position, sizeof(first));
  std::mt19937 rng(96);
  // At most 0.9 units each way against a half texel of 1. Texel edges lie at multiples of 2, 8 and
  // 32, so the coarser edges are also edges of partition 0, and staying inside its texel keeps the
  // camera inside the larger ones too.
  std::uniform_real_distribution<float> step(-0.45f * t0, 0.45f * t0);
  for (int k = 0; k < 200; k++) {
    const float a = step(rng), b = step(rng), h = step(rng) * 10.0f;
    // The move along the sun's direction is ten times larger, up to 9 units, because it must not
    // affect the placement on the map at all.
    for (int c = 0; c < 3; c++) vp.origin[c] = start[c] + a * X[c] + b * Y[c] + h * sun.projection.axes[2][c];
    Place();
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(sun.projection.position[i][0], first[i][0]) << "step " << k << " partition " << i;
      ASSERT_EQ(sun.projection.position[i][1], first[i][1]) << "step " << k << " partition " << i;
    }
  }
  // A whole texel moves partition 0 by one texel.
  for (int c = 0; c < 3; c++) vp.origin[c] = start[c] + t0 * X[c];
  Place();
  // Only partition 0 is checked: a move of 2 units shifts the partitions with texels of 8 and 32
  // only if it happens to cross one of their edges.
  EXPECT_FLOAT_EQ(sun.projection.position[0][0], first[0][0] + t0);
}

TEST_F(RSunShadowTest, PointsTheViewSeesLieOnTheCastersSideOfTheSilhouetteAndFrustumPlanes) {
  const float looks[][3] = {{1, 0, 0}, {0.3f, 0.9f, -0.2f}, {-0.5f, 0.5f, 0.1f}, {0, 0.2f, -1}};
  for (const auto& l : looks) {
    Look(l[0], l[1], l[2]);
    Place();
    SCOPED_TRACE(testing::Message() << l[0] << " " << l[1] << " " << l[2]);
    for (float reach : {16.0f, 100.0f}) {
      float p[3];
      Vec3_MA(vp.origin, reach, vp.axis[0], p);
      // Planes hold a normal and an offset, and a point is on the kept side when normal times
      // point plus offset is positive. Both test points are on the view's centre line, beyond the
      // near distance of 4.
      const GfxSunShadowPartition& part = sun.partitions[0];
      for (uint32_t k = 0; k < part.planeCount; k++) {
        // The square's own sides bound the map, which need not reach back to the viewer.
        const float* n = part.planes[k];
        // A normal along either map axis, in either direction, marks a side of the square; its dot
        // product with that axis is then 1 or -1.
        if (std::fabs(std::fabs(Dot(n, sun.projection.axes[0])) - 1.0f) < 1e-5f ||
            std::fabs(std::fabs(Dot(n, sun.projection.axes[1])) - 1.0f) < 1e-5f)
          continue;
        EXPECT_GT(Dot(n, p) + n[3], 0.0f) << "plane " << k << " reach " << reach;
      }
    }
  }
}

TEST_F(RSunShadowTest, TheMatricesPutTheViewerOnItsOriginTexelAndDepthRunsFromTheSun) {
  Place();
  const GfxSunShadowPartition& part = sun.partitions[1];
  auto clip = [&](const float* p, float* out) {
    for (int c = 0; c < 4; c++) {
      out[c] = p[0] * part.viewProjection.m[0][c] + p[1] * part.viewProjection.m[1][c] +
               p[2] * part.viewProjection.m[2][c] + part.viewProjection.m[3][c];
    }
  };
  // The snapped position has coordinates on the two map axes only. It is turned back into a world
  // point on the plane through the origin, since depth has no effect on the texel checked below.
  float snapped[3] = {0, 0, 0};
  for (int c = 0; c < 3; c++) {
    snapped[c] = sun.projection.position[1][0] * sun.projection.axes[0][c] +
                 sun.projection.position[1][1] * sun.projection.axes[1][c];
  }
  float out[4];
  clip(snapped, out);
  // Clip x from -1 to 1 becomes a texel from 0 to 1024. The expected texel includes the border,
  // which the origin texel does not count.
  const float texel = (out[0] + 1.0f) * 0.5f * 1024.0f;
  EXPECT_NEAR(texel, sun.projection.originTexel[0] + sun.settings.border, 1e-2f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  float high[3], low[3];
  // Depth grows away from the sun while Z points along the sun's direction, so the point at depth
  // d is -d times Z. The nearest depth maps to 1 and the farthest to 0, so larger values are
  // closer to the sun.
  Vec3_Scale(sun.projection.axes[2], -sun.settings.depthNear, high);
  Vec3_Scale(sun.projection.axes[2], -sun.settings.depthFar, low);
  clip(high, out);
  EXPECT_NEAR(out[2], 1.0f, 1e-4f) << "nearest the sun";
  clip(low, out);
  EXPECT_NEAR(out[2], 0.0f, 1e-4f);
}

TEST_F(RSunShadowTest, TheDepthBoxTakesTheDefaultRangeOnAnAxisWhoseMinimumPassesItsMaximum) {
  Dvar_SetBoolByHash(R_DVAR_HASH_SUN_DEPTH_FROM_BOX, "", true);
  const float plane[4] = {1, 0, 0, 0};
  float lo, hi;
  // On x the minimum of 100 passes the maximum of 50, so that axis falls back to -6400 to 6400.
  // The plane's normal is x alone, so the result shows just that axis.
  Dvar_SetFromStringByHash(R_DVAR_HASH_SUN_DEPTH_BOX_MIN, "", "100 -10 -5", DVAR_SOURCE_INTERNAL);
  Dvar_SetFromStringByHash(R_DVAR_HASH_SUN_DEPTH_BOX_MAX, "", "50 10 5", DVAR_SOURCE_INTERNAL);
  R_GetSunShadowDepthRange(plane, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, -6400.0f);
  EXPECT_FLOAT_EQ(hi, 6400.0f);
  Dvar_SetFromStringByHash(R_DVAR_HASH_SUN_DEPTH_BOX_MIN, "", "-100 -10 -5", DVAR_SOURCE_INTERNAL);
  // With a normal of (0, 0.6, 0.8) and an offset of 2, the box reaches 6 on y and 4 on z, so the
  // range is 2 - 10 = -8 to 2 + 10 = 12.
  const float diagonal[4] = {0, 0.6f, 0.8f, 2.0f};
  R_GetSunShadowDepthRange(diagonal, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 2.0f - 0.6f * 10.0f - 0.8f * 5.0f);
  EXPECT_FLOAT_EQ(hi, 2.0f + 0.6f * 10.0f + 0.8f * 5.0f);
}

TEST_F(RSunShadowTest, RayCoverageAndSegmentsInRectangles) {
  // Two squares of 10 that share the edge at x = 10. Going east from (5, 5), the ray leaves the
  // first after 5 units and the second after 15.
  const GfxSunRect rects[2] = {{{0, 0}, {10, 10}}, {{10, 0}, {20, 10}}};
  const float a[2] = {5, 5}, east[2] = {1, 0}, north[2] = {0, 1};
  GfxSunRayCover c = R_ClipRayToRect(a, east, rects, 2);
  ASSERT_TRUE(c.found);
  EXPECT_FLOAT_EQ(c.farEnd, 15.0f) << "the touching second rectangle extends the stretch";
  EXPECT_FLOAT_EQ(c.nearEnd, 5.0f) << "the first rectangle's exit";
  c = R_ClipRayToRect(a, north, rects, 2);
  ASSERT_TRUE(c.found);
  EXPECT_FLOAT_EQ(c.farEnd, 5.0f);
  const float outside[2] = {-5, 5};
  EXPECT_FALSE(R_ClipRayToRect(outside, east, rects, 2).found) << "the ray starts outside";
  const float b[2] = {19, 5}, beyond[2] = {25, 5};
  // The segment crosses the shared edge, so neither rectangle holds it alone and the two must
  // count as one area. The next one runs on to x = 25, past the end at 20.
  EXPECT_TRUE(R_SegmentInRects(a, b, rects, 2));
  EXPECT_FALSE(R_SegmentInRects(a, beyond, rects, 2));
}

TEST_F(RSunShadowTest, TilesAreReusedInALaterFrameAndRedrawnWhileStillInUse) {
  Place();
  GfxSceneView* view = nullptr;
  R_AddCachedSunShadowTiles(view, &sun, true);
  uint32_t firstCount[3];
  for (int p = 0; p < 3; p++) {
    firstCount[p] = sun.partitions[p].tileCount;
    ASSERT_GT(firstCount[p], 0u) << p;
    // A map of 1024 is two tiles of 512 across. Tiles are anchored in the world, so the map can
    // straddle a third in each direction, which makes 3 x 3 at most.
    ASSERT_LE(firstCount[p], 9u);
    for (uint32_t j = 0; j < firstCount[p]; j++) EXPECT_EQ(sun.partitions[p].tiles[j].rebuild, 1) << "new tiles";
  }
  // Asked again before the static models were gathered: drawn again.
  R_AddCachedSunShadowTiles(view, &sun, true);
  for (uint32_t j = 0; j < sun.partitions[0].tileCount; j++) EXPECT_EQ(sun.partitions[0].tiles[j].rebuild, 1);
  for (int p = 0; p < 3; p++) {
    // Stands in for R_SetupSunShadowDrawRecordsInFrame, which clears these marks once a frame's
    // records are made. With the marks still set the tiles would be drawn again, as just shown.
    for (uint32_t j = 0; j < sun.partitions[p].tileCount; j++) sun.partitions[p].tiles[j].entry->inUse = 0;
  }
  // A later frame with the same sun and sizes reuses every tile, in world-anchored places.
  GfxViewport before = sun.partitions[0].tiles[0].viewport;
  R_AddCachedSunShadowTiles(view, &sun, true);
  for (int p = 0; p < 3; p++) {
    EXPECT_EQ(sun.partitions[p].tileCount, firstCount[p]);
    for (uint32_t j = 0; j < sun.partitions[p].tileCount; j++) EXPECT_EQ(sun.partitions[p].tiles[j].rebuild, 0) << p;
  }
  EXPECT_EQ(std::memcmp(&before, &sun.partitions[0].tiles[0].viewport, sizeof(before)), 0);
  // Cache mode 2 draws everything again; a cache that is off chooses nothing.
  for (int p = 0; p < 3; p++) {
    // The marks are cleared first so that the redraw below comes from mode 2 and not from tiles
    // still in use.
    for (uint32_t j = 0; j < sun.partitions[p].tileCount; j++) sun.partitions[p].tiles[j].entry->inUse = 0;
  }
  sun.cacheMode = 2;
  R_AddCachedSunShadowTiles(view, &sun, true);
  EXPECT_EQ(sun.partitions[0].tiles[0].rebuild, 1);
  R_AddCachedSunShadowTiles(view, &sun, false);
  EXPECT_EQ(sun.partitions[0].tileCount, 0u);
}

TEST_F(RSunShadowTest, TheCacheHoldsEightyTilesInThreeRings) {
  bool seen[GFX_SUN_SHADOW_TILE_CACHE] = {};
  // Eighty tiles with different indices, each below 80, must between them use every index exactly
  // once. One past the last tile gives null.
  for (int i = 0; i < GFX_SUN_SHADOW_TILE_CACHE; i++) {
    const GfxSunShadowTile* t = R_GetSunShadowTile(i);
    ASSERT_NE(t, nullptr);
    ASSERT_LT(t->globalIndex, GFX_SUN_SHADOW_TILE_CACHE);
    EXPECT_FALSE(seen[t->globalIndex]);
    seen[t->globalIndex] = true;
  }
  EXPECT_EQ(R_GetSunShadowTile(GFX_SUN_SHADOW_TILE_CACHE), nullptr);
  // A ring is closed: 25 steps lead back to the start.
  const GfxSunShadowTile* t = R_GetSunShadowTile(0);
  for (int k = 0; k < 25; k++) t = t->next;
  EXPECT_EQ(t, R_GetSunShadowTile(0));
}

TEST_F(RSunShadowTest, TheDrawRecordsTakeTheShadowStreamsAndFreeTheTilesForLaterFrames) {
  auto frame = std::make_unique<GfxBackEndData>();
  std::vector<uint8_t> vertices(16384 * R_CODE_MESH_VERTEX_SIZE);
  std::vector<uint16_t> indices(24576);
  GfxMeshBuffer buffers[GFX_FRAME_MESH_BUFFER_COUNT] = {};
  // Only buffers 2 to 4 are filled, and the three share the same vertex and index memory, which is
  // enough because the test looks at counts and not at mesh contents.
  for (int s = 2; s < 5; s++) {
    buffers[s] = {0, 24576, nullptr, indices.data(), nullptr, 0, 16384 * R_CODE_MESH_VERTEX_SIZE, nullptr,
                  vertices.data(), R_CODE_MESH_VERTEX_SIZE};
  }
  R_SetCodeMeshBuffers(buffers);
  GfxSceneView view = {};
  view.sunShadowTransTarget = 27;
  struct Case {
    int shadowSurfs;  // listed in partition 1's stream
    uint32_t trans;
  };
  for (const Case& c : {Case{0, R_RENDERTARGET_NONE}, Case{1, 27}}) {
    SCOPED_TRACE(c.shadowSurfs);
    Place();
    R_AddCachedSunShadowTiles(&view, &sun, true);
    // The frame gets its own copy, so the partitions and tiles must be settled before this line.
    // The copied tiles still point at the shared cache entries, which is how the frame's setup can
    // release them.
    frame->sunShadow = sun;
    for (int k = 0; k < c.shadowSurfs; k++) {
      GfxCodeMesh* mesh = nullptr;
      ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_SHADOW, 3, &mesh));
      GfxCodeMeshSurfDesc d{};
      d.indices = indices.data();
      d.indexCount = 3;
      R_AddCodeMeshSurf(mesh, &d);
      R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_SHADOW);
    }
    R_SetupSunShadowDrawRecordsInFrame(frame.get(), &view);
    EXPECT_EQ(frame->sunShadow.transTarget, c.trans) << "no code-mesh casters: no translucent map";
    // The second pass expects exactly one surface, so the count must be that of the current pass.
    EXPECT_EQ(frame->views[0].codeMeshLists[3].surfaceCount, static_cast<uint32_t>(c.shadowSurfs));
    EXPECT_EQ(frame->sunCascadeCount, 3u);
    for (int p = 0; p < 3; p++) {
      const GfxSunShadowPartition& part = frame->sunShadow.partitions[p];
      EXPECT_EQ(frame->sunCascades[p].partitionCount, part.tileCount);
      for (uint32_t j = 0; j < part.tileCount; j++) {
        EXPECT_EQ(frame->sunCascades[p].partitions[j].redraw, part.tiles[j].rebuild);
        EXPECT_EQ(part.tiles[j].entry->inUse, 0) << "free for the next frame";
      }
    }
  }
  // Takes back the buffers, whose pointers lead into vectors that are destroyed when this test
  // ends.
  R_SetCodeMeshBuffers(nullptr);
}

}  // namespace
