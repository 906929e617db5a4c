/*
 * Checks the bytes that the mark vertex writers put out, from packed vectors, faded colours and
 * texcoords up to whole vertices and bone transforms. The small helpers are tested alone against
 * worked values, and some later tests use them to work out what FX_WriteMarkVertsTo should leave
 * at a byte offset. The writer kind selects the layout, while a mark's vertexBlocks decides
 * whether its vertices come from the cache or are built from its stored points. A test that
 * changes points must therefore clear vertexBlocks first, unless the cached copy is what it
 * checks.
 */
#include "fx/marks/fx_mark_verts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "core/math/math_matrix.h"
#include "mark_test_util.h"

namespace {

template <typename T>
T At(const MarkVertex& v, int offset) {
  T value;
  std::memcpy(&value, v.bytes + offset, sizeof(T));
  return value;
}

TEST(MarkVectorPackingTest, ComponentsQuantiseTo10BitsWithTheTopBitsSet) {
  struct Case {
    float v[3];
    uint32_t packed;
  };
  // The values fit 511.5 + 511.5 * v cut down to an integer: 0 gives 511, 0.5 gives 767.25 and so
  // 767, -0.5 gives 255.75 and so 255. Rounding to nearest would miss the last.
  const Case cases[] = {
      {{0, 0, 1}, 511u | 511u << 10 | 1023u << 20 | 0xC0000000u},
      {{1, 0, 0}, 1023u | 511u << 10 | 511u << 20 | 0xC0000000u},
      {{-1, -1, -1}, 0xC0000000u},
      {{5, -5, 0}, 1023u | 0u << 10 | 511u << 20 | 0xC0000000u},  // clamped
      {{0.5f, -0.5f, 0}, 767u | 255u << 10 | 511u << 20 | 0xC0000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FX_PackMarkVector(c.v), c.packed) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    EXPECT_EQ(FX_PackMarkVectorScalar(c.v), c.packed);
  }
  // The range goes past 1 on both sides so that clamping is compared too, and the fixed seed
  // repeats the same inputs on each run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.2f, 1.2f);
  for (int i = 0; i < 10000; i++) {
    const float v[3] = {d(rng), d(rng), d(rng)};
    ASSERT_EQ(FX_PackMarkVector(v), FX_PackMarkVectorScalar(v)) << v[0] << " " << v[1] << " " << v[2];
  }
}

TEST_F(MarkSystemTest, AlphaFadesInThenOutIn125MsSteps) {
  MarkSystem* s = FX_GetMarkSystem(0);
  Mark m = {};
  m.color[0] = m.color[1] = m.color[2] = m.color[3] = 1.0f;
  m.fadeIn = 2;
  m.fadeOut = 4;
  m.createdTime = 1000;
  struct Case {
    uint32_t elapsed;
    uint8_t quadratic;
    uint8_t alpha;
  };
  // Fade-in lasts 2 * 125 = 250 ms and fade-out 4 * 125 = 500 ms, so the mark is gone at 750. At
  // 500 half of the fade-out is left: 255 * 0.5 is cut to 127, and squared, 255 * 0.25 is cut to
  // 63. At 749 the remaining 1/500 already cuts to 0.
  const Case cases[] = {
      {0, 0, 0},   {125, 0, 127}, {250, 0, 255}, {500, 0, 127}, {500, 1, 63},
      {749, 0, 0}, {750, 0, 0},   {750, 1, 0},   {5000, 0, 0},
  };
  for (const Case& c : cases) {
    s->time = m.createdTime + c.elapsed;
    m.fadeFlags = c.quadratic;
    uint8_t bytes[4];
    FX_MarkFadedColor(s, &m, bytes);
    EXPECT_EQ(bytes[3], c.alpha) << c.elapsed << (c.quadratic ? " quadratic" : " linear");
    EXPECT_EQ(bytes[0], 255);
  }
  m.fadeIn = m.fadeOut = 0;  // no fading: the alpha stays
  m.color[3] = 0.5f;
  uint8_t bytes[4];
  FX_MarkFadedColor(s, &m, bytes);
  // A plain 0.5 is rounded up from 127.5, unlike the fade above, which cuts the same value to 127.
  EXPECT_EQ(bytes[3], 128);
}

TEST(MarkTexcoordTest, TheMarksSquareSpansZeroToOneAndTheBackSideMirrorsT) {
  Mark m = {};
  const float origin[3] = {10, 20, 30};
  std::memcpy(m.origin, origin, sizeof(origin));
  m.radius = 4;
  m.axis[0] = 1;
  const float n[3] = {0, 0, 1};  // t runs along axis x n = -y
  struct Case {
    float offset[3];
    float side;
    float s, t;
  };
  // s is 0.5 plus the offset along the axis over twice the radius: 4 / 8 gives 1.0. t does the
  // same along -y, times side: for y = 2 and side -1 that is 0.5 + (-2 / 8) * -1 = 0.75.
  const Case cases[] = {
      {{0, 0, 0}, 1, 0.5f, 0.5f},  {{4, 0, 0}, 1, 1.0f, 0.5f},   {{-4, 0, 0}, 1, 0.0f, 0.5f},
      {{0, -4, 0}, 1, 0.5f, 1.0f}, {{0, -4, 0}, -1, 0.5f, 0.0f}, {{0, 2, 0}, -1, 0.5f, 0.75f},
  };
  for (const Case& c : cases) {
    const float p[3] = {origin[0] + c.offset[0], origin[1] + c.offset[1], origin[2] + c.offset[2]};
    float st[2];
    FX_MarkTexcoords(&m, p, n, c.side, st);
    EXPECT_FLOAT_EQ(st[0], c.s);
    EXPECT_FLOAT_EQ(st[1], c.t);
  }
}

class MarkVertexTest : public MarkSystemTest {
 protected:
  Mark* MakeMark() {
    MarkDesc desc;
    desc.origin[0] = 10;
    desc.keyWords = {0, 0};
    Mark* m = MarkTest_Create(desc);
    const float red[4] = {1, 0, 0, 1};
    std::memcpy(m->color, red, sizeof(red));
    return m;
  }
  // Each chunk holds two points, so point 5 is two links on, at index 1. k must be below the
  // mark's pointCount, and the reference is to pool storage, not to a copy.
  const MarkPoint& Point(const Mark* m, uint32_t k) {
    const MarkSystem* s = FX_GetMarkSystem(0);
    uint32_t c = m->firstPointChunk;
    for (uint32_t i = 0; i < k / 2; i++) c = s->pointChunks[c].next;
    return s->pointChunks[c].points[k & 1];
  }
  // A mark written here may have eight points at most.
  MarkVertex out[8];
};

TEST_F(MarkVertexTest, TheCompactLayoutHoldsHalfTexcoordsAndPackedVectors) {
  Mark* m = MakeMark();
  FX_FreeMarkVertexBlocks(0, m, m->pointCount);  // built straight into the slots
  std::memset(out, 0xAB, sizeof(out));
  FX_WriteMarkVertsTo(FX_GetMarkSystem(0), m, MARK_WRITER_MODEL, out, 1.0f, nullptr, nullptr);
  for (uint32_t k = 0; k < m->pointCount; k++) {
    const MarkPoint& p = Point(m, k);
    EXPECT_EQ(At<float>(out[k], 0), p.position[0]);
    EXPECT_EQ(At<float>(out[k], 12), -1.0f);
    EXPECT_EQ(At<uint32_t>(out[k], 16), 0xFF0000FFu);  // red, opaque
    float st[2];
    FX_MarkTexcoords(m, p.position, p.normal, 1.0f, st);
    EXPECT_EQ(At<uint32_t>(out[k], 20), uint32_t{Math_FloatToHalf(st[0])} | uint32_t{Math_FloatToHalf(st[1])} << 16);
    EXPECT_EQ(At<uint32_t>(out[k], 24), 511u | 511u << 10 | 1023u << 20 | 0xC0000000u);
    EXPECT_EQ(At<uint32_t>(out[k], 28), 1023u | 511u << 10 | 511u << 20 | 0xC0000000u);
    EXPECT_EQ(out[k].bytes[32], 0xAB);  // the rest of the slot is left as it was
  }
}

TEST_F(MarkVertexTest, GlassVerticesArePushedToTheViewedSideWithTheirFourthFloatUntouched) {
  Mark* m = MakeMark();
  std::memset(out, 0xAB, sizeof(out));
  const float offset[3] = {0, 0, -2};
  FX_WriteMarkVertsTo(FX_GetMarkSystem(0), m, MARK_WRITER_GLASS, out, -1.0f, offset, nullptr);
  const MarkPoint& p = Point(m, 1);
  EXPECT_EQ(At<float>(out[1], 8), p.position[2] - 2);
  EXPECT_EQ(At<uint32_t>(out[1], 12), 0xABABABABu);
  float front[2], back[2];
  FX_MarkTexcoords(m, p.position, p.normal, 1.0f, front);
  FX_MarkTexcoords(m, p.position, p.normal, -1.0f, back);
  EXPECT_FLOAT_EQ(back[1], 1.0f - front[1]);
  EXPECT_EQ(At<uint32_t>(out[1], 20) >> 16, Math_FloatToHalf(back[1]));
}

TEST_F(MarkVertexTest, LayeredWorldVerticesCarryTheExtraFields) {
  Mark* m = MakeMark();
  MarkSystem* s = FX_GetMarkSystem(0);
  MarkPoint& p = s->pointChunks[m->firstPointChunk].points[0];
  p.signWord = 0.25f;
  p.secondTexcoord[1] = 7.0f;
  p.extraA[6] = 3.0f;
  p.extraB[15] = 4.0f;
  p.extraC[1] = 5.0f;
  // 0 means no cached vertices, so the writer reads the fields just set.
  m->vertexBlocks = 0;
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_LAYERED, out, 1.0f, nullptr, nullptr);
  EXPECT_EQ(At<float>(out[0], 12), -0.25f);
  EXPECT_EQ(At<float>(out[0], 32), 7.0f);
  EXPECT_EQ(At<uint32_t>(out[0], 36), 511u | 511u << 10 | 1023u << 20 | 0xC0000000u);
  // The offsets fit extra fields that follow the tangent without gaps: extraB from 44 (44 + 15 * 4
  // = 104), extraA from 108 (108 + 6 * 4 = 132) and extraC from 136.
  EXPECT_EQ(At<float>(out[0], 104), 4.0f);
  EXPECT_EQ(At<float>(out[0], 132), 3.0f);
  EXPECT_EQ(At<float>(out[0], 140), 5.0f);
  // The plain world layout stops at the tangent.
  std::memset(out, 0xAB, sizeof(out));
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_WORLD, out, 1.0f, nullptr, nullptr);
  EXPECT_EQ(At<float>(out[0], 12), -1.0f);
  EXPECT_EQ(out[0].bytes[44], 0xAB);
}

TEST_F(MarkVertexTest, AStaticMarkIsBuiltOnceAndThenCopiedFollowingOnlyItsColour) {
  Mark* m = MakeMark();
  MarkSystem* s = FX_GetMarkSystem(0);
  ASSERT_NE(m->vertexBlocks & MARK_VERTEX_BLOCKS_UNFILLED, 0u);
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_WORLD, out, 1.0f, nullptr, nullptr);
  EXPECT_EQ(m->vertexBlocks & MARK_VERTEX_BLOCKS_UNFILLED, 0u);
  MarkVertex first[8];
  std::memcpy(first, out, sizeof(out));
  // The stored points change, the cache does not: the copy is what is drawn.
  s->pointChunks[m->firstPointChunk].points[0].position[0] = 999;
  // Cleared so that a write that did nothing could not pass the comparison with first.
  std::memset(out, 0, sizeof(out));
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_WORLD, out, 1.0f, nullptr, nullptr);
  EXPECT_EQ(std::memcmp(out, first, m->pointCount * sizeof(MarkVertex)), 0);
  // Only alpha changes, so byte 19 must follow it while the position stays the cached one, not
  // 999.
  m->color[3] = 0.0f;
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_WORLD, out, 1.0f, nullptr, nullptr);
  for (uint32_t k = 0; k < m->pointCount; k++) {
    EXPECT_EQ(out[k].bytes[19], 0);
    EXPECT_EQ(At<float>(out[k], 0), At<float>(first[k], 0));
  }
  // An uncached mark is rebuilt from its points every time.
  m->vertexBlocks = 0;
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_WORLD, out, 1.0f, nullptr, nullptr);
  EXPECT_EQ(At<float>(out[0], 0), 999.0f);
}

TEST_F(MarkVertexTest, ARotatedMarkKeepsItsTexcoordsAndWritesTransformedPositions) {
  Mark* m = MakeMark();
  MarkSystem* s = FX_GetMarkSystem(0);
  // A quarter turn about z and a move.
  const Mat43 transform = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {100, 200, 300}};
  // A point (x, y, z) goes to x * (0, 1, 0) + y * (-1, 0, 0) + z * (0, 0, 1) plus the last row,
  // which is (100 - y, 200 + x, 300 + z).
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_TRANSFORMED_MODEL, out, 1.0f, nullptr, transform);
  MarkVertex plain[8];
  // Glass shares the compact offsets 20 and 24, so without a transform it gives the values to
  // compare with.
  FX_WriteMarkVertsTo(s, m, MARK_WRITER_GLASS, plain, 1.0f, nullptr, nullptr);
  for (uint32_t k = 0; k < m->pointCount; k++) {
    const MarkPoint& p = Point(m, k);
    EXPECT_FLOAT_EQ(At<float>(out[k], 0), 100 - p.position[1]);
    EXPECT_FLOAT_EQ(At<float>(out[k], 4), 200 + p.position[0]);
    EXPECT_EQ(At<uint32_t>(out[k], 20), At<uint32_t>(plain[k], 20));
    EXPECT_EQ(At<uint32_t>(out[k], 24), At<uint32_t>(plain[k], 24));  // the normal as stored
  }
}

}  // namespace

namespace {

// Two models of one bone each; the mark lies on the second model's bone, whose bind pose
// stands 10 along x and whose current pose is a quarter turn about z lifted 5 up.
TEST(MarkBoneTransformTest, BindPoseSpaceIsCarriedIntoTheBonesCurrentPose) {
  XModelBaseMat firstBind = {{0, 0, 0, 1}, {0, 0, 0}, 1};
  XModelBaseMat secondBind = {{0, 0, 0, 1}, {10, 0, 0}, 1};
  XModel first{}, second{};
  first.numBones = second.numBones = 1;
  first.baseMats = &firstBind;
  second.baseMats = &secondBind;
  XModel* models[2] = {&first, &second};
  DObj obj{};
  obj.numModels = 2;
  obj.models = models;
  Mark m = {};
  m.surfaceKey.kind = MARK_KIND_ANIMATED_MODEL;
  m.surfaceKey.modelIndex = 1;
  m.surfaceKey.surfaceByte = 0;  // the part: bone 0 of its model
  // Bones are numbered through the whole instance: the first model's one bone comes before, so
  // part 0 of model 1 is bone 1.
  EXPECT_EQ(FX_GetMarkBoneIndex(&m, &obj), 1);
  const float h = std::sqrt(0.5f);
  DObjAnimMat pose = {{0, 0, h, h}, {0, 0, 5}, 2.0f};
  const float offset[3] = {100, 0, 0};
  Mat43 transform;
  FX_GetMarkBoneTransform(&m, &obj, &pose, offset, transform);
  const float p[3] = {11, 0, 0};  // one unit along x from the bone in its bind pose
  float out[3];
  // Less the bind position, (11, 0, 0) becomes (1, 0, 0); the quarter turn makes it (0, 1, 0), the
  // pose lifts it to (0, 1, 5) and the offset moves it to (100, 1, 5).
  Mat43_TransformPoint(p, transform, out);
  EXPECT_NEAR(out[0], 100.0f, 1e-5f);
  EXPECT_NEAR(out[1], 1.0f, 1e-5f);
  EXPECT_NEAR(out[2], 5.0f, 1e-5f);
  m.surfaceKey.modelIndex = 2;  // not a model of the instance
  EXPECT_EQ(FX_GetMarkBoneIndex(&m, &obj), -1);
  m.surfaceKey.modelIndex = 1;
  m.surfaceKey.surfaceByte = 1;  // past the model's one bone
  EXPECT_EQ(FX_GetMarkBoneIndex(&m, &obj), -1);
}

}  // namespace
