/*
 * Checks vertex skinning and blend shapes on the processor against a separate double-precision
 * model of the same maths. TestBone values go down two paths: Reference and ReferenceSkin give the
 * expected positions, while R_BoneSkinningTransform fills the float matrices and dual quaternions
 * that the skinning routines read. The SkinTest fixture holds both sets of bones, and its tests
 * call BuildSurface first when they need weighted vertices. Other tests compare outputs bit for
 * bit across lane widths, check the packing of unit vectors and blend shape deltas, and run the
 * job over a hand-built record stream.
 */
#include "render/draw/r_skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_normal.h"
#include "render/frontend/r_dobj_skin.h"

namespace {

// Both halves are stored x, y, z, w. The real half is the rotation and the dual half carries the
// translation, so negating all eight numbers leaves the motion the same.
struct DQuat {
  double real[4];
  double dual[4];
};

// The tests cast arrays of this struct to and from the raw bytes the skinning code works on, so
// field order and the 32-byte size must match the layout that code reads and writes.
struct SkinVertex {
  float pos[3];
  float word3;
  uint32_t copied[2];
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(SkinVertex) == 32);

// A bone: pose rotation about an axis and translation; its base pose is a translation alone.
struct TestBone {
  // The axis may have any length but zero, because Quat divides by its length.
  double axis[3];
  double degrees;
  double trans[3];
  double baseTrans[3];
};

void Quat(const TestBone& b, double* q) {
  // Half the angle in radians: 30 degrees gives pi / 12, which is 15 degrees. Angles above 180
  // degrees therefore give a negative w.
  const double h = b.degrees * M_PI / 360.0;
  const double len = std::sqrt(b.axis[0] * b.axis[0] + b.axis[1] * b.axis[1] + b.axis[2] * b.axis[2]);
  for (int k = 0; k < 3; k++) q[k] = b.axis[k] / len * std::sin(h);
  q[3] = std::cos(h);
}

// Computes v + 2 q x (q x v + w v), which equals q v q* only for a unit quaternion. ReferenceSkin
// must normalise its blend before calling this.
void Rotate(const double* q, const double* v, double* out) {
  const double c[3] = {q[1] * v[2] - q[2] * v[1], q[2] * v[0] - q[0] * v[2], q[0] * v[1] - q[1] * v[0]};
  const double t[3] = {c[0] + q[3] * v[0], c[1] + q[3] * v[1], c[2] + q[3] * v[2]};
  const double u[3] = {q[1] * t[2] - q[2] * t[1], q[2] * t[0] - q[0] * t[2], q[0] * t[1] - q[1] * t[0]};
  for (int k = 0; k < 3; k++) out[k] = v[k] + 2.0 * u[k];
}

// The skinning transform p -> R(p - base) + t as a dual quaternion, in double precision, built
// from the rotation and translation directly rather than through matrices.
DQuat Reference(const TestBone& b) {
  DQuat d;
  Quat(b, d.real);
  double rb[3];
  Rotate(d.real, b.baseTrans, rb);
  // R(p - base) + trans equals R(p) + (trans - R(base)), so the base pose folds into one
  // translation applied after the rotation. This holds because the base pose has no rotation of
  // its own.
  const double t[3] = {b.trans[0] - rb[0], b.trans[1] - rb[1], b.trans[2] - rb[2]};
  const double* r = d.real;
  // dual = 0.5 (t, 0) * r
  d.dual[0] = 0.5 * (t[0] * r[3] + t[1] * r[2] - t[2] * r[1]);
  d.dual[1] = 0.5 * (t[1] * r[3] + t[2] * r[0] - t[0] * r[2]);
  d.dual[2] = 0.5 * (t[2] * r[3] + t[0] * r[1] - t[1] * r[0]);
  d.dual[3] = -0.5 * (t[0] * r[0] + t[1] * r[1] + t[2] * r[2]);
  return d;
}

// Blends the bones' dual quaternions by weight and applies the result to p. The index and weight
// lists run in parallel, and the first entry is special: its bone fixes the hemisphere the others
// are turned to. The weights are expected to sum to 1, with the first bone's share written out,
// unlike in the packed influence stream.
void ReferenceSkin(const std::vector<DQuat>& bones, const std::vector<int>& index, const std::vector<double>& weight,
                   const float* p, double* out) {
  double b[4] = {}, e[4] = {};
  for (size_t k = 0; k < index.size(); k++) {
    const DQuat& q = bones[index[k]];
    double dot = 0;
    for (int c = 0; c < 4; c++) dot += q.real[c] * bones[index[0]].real[c];
    // q and -q are the same rotation but would cancel in a sum. Flipping the weight negates both
    // halves at once, which keeps the bone's translation intact.
    const double w = dot < 0 ? -weight[k] : weight[k];
    for (int c = 0; c < 4; c++) {
      b[c] += w * q.real[c];
      e[c] += w * q.dual[c];
    }
  }
  // Both halves are divided by the length of the real half alone. Scaling only the real half would
  // leave the translation, a product of the two, wrong by that factor.
  const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
  for (int c = 0; c < 4; c++) {
    b[c] /= len;
    e[c] /= len;
  }
  const double pd[3] = {p[0], p[1], p[2]};
  Rotate(b, pd, out);
  // translation 2 (e * conj(b)).v
  const double t[3] = {2 * (b[3] * e[0] - e[3] * b[0] + b[1] * e[2] - b[2] * e[1]),
                       2 * (b[3] * e[1] - e[3] * b[1] + b[2] * e[0] - b[0] * e[2]),
                       2 * (b[3] * e[2] - e[3] * b[2] + b[0] * e[1] - b[1] * e[0])};
  for (int k = 0; k < 3; k++) out[k] += t[k];
}

// A surface of vertices with 1 to 8 influences over four bones, and the bone data the job
// would compute for it.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last bone turns by 200 degrees, so its half angle is 100 degrees and its w is about
    // -0.17. Its dot product is about -0.02 with bone 0 and -0.40 with bone 1, so blends that
    // start from either of those bones need the sign flip.
    bones_ = {{{0, 0, 1}, 30, {1, 2, 3}, {0, 0, 0}},
              {{1, 0, 0}, -50, {4, -1, 0}, {10, 0, 0}},
              {{0, 1, 1}, 120, {0, 5, 2}, {20, 1, 0}},
              {{1, 1, 1}, 200, {-3, 0, 7}, {5, 5, 5}}};
    for (size_t b = 0; b < bones_.size(); b++) {
      double q[4];
      Quat(bones_[b], q);
      DObjAnimMat pose = {};
      XModelBaseMat base = {};
      for (int k = 0; k < 4; k++) pose.quat[k] = static_cast<float>(q[k]);
      for (int k = 0; k < 3; k++) {
        pose.trans[k] = static_cast<float>(bones_[b].trans[k]);
        base.trans[k] = static_cast<float>(bones_[b].baseTrans[k]);
      }
      pose.transWeight = 2.0f;
      base.quat[3] = 1.0f;
      base.scale = 2.0f;
      // One call yields both forms of the bone. The tests use the matrices for single-bone and
      // rigid skinning and the dual quaternions for blends, so the two must describe the same
      // motion.
      R_BoneSkinningTransform(&pose, &base, &matrices_[b], &dualQuats_[b]);
      reference_.push_back(Reference(bones_[b]));
    }
  }

  // One vertex per influence count; vertex n - 1 has n influences over bones (n - 1 + k) % 4.
  void BuildSurface() {
    const float unit[3] = {0.0f, 0.0f, 1.0f};
    for (int n = 1; n <= 8; n++) {
      SkinVertex v = {};
      v.pos[0] = 1.5f * n;
      v.pos[1] = -2.0f + n;
      v.pos[2] = 0.25f * n * n;
      v.word3 = -1.0f;
      // The values differ from vertex to vertex, so a copy taken from the wrong vertex shows up in
      // the comparison.
      v.copied[0] = 0x1234u + n;
      v.copied[1] = 0xABCD0000u + n;
      v.normal = Vec3_PackNormal(unit);
      v.tangent = Vec3_PackNormal(unit);
      verts_.push_back(v);
      // Vertices are grouped by influence count in ascending order, and entry n - 1 holds the size
      // of group n. Vertices, counts and influences must all follow that order.
      surface_.blendVertCounts[n - 1] = 1;
      std::vector<int> index;
      std::vector<double> weight;
      double rest = 1.0;
      // The stream holds the first bone alone and then a bone and weight pair for each further
      // one, 2n - 1 values per vertex. Bones are written as index times 64. From n = 5 on, bones
      // repeat within a vertex: n = 5 uses 0, 1, 2, 3, 0.
      influences_.push_back(static_cast<uint16_t>(64 * ((n - 1) % 4)));
      index.push_back((n - 1) % 4);
      for (int k = 1; k < n; k++) {
        // Weights are fractions of 65536, and dividing by n + 1 leaves a positive rest for the
        // first bone. For n = 2 the weight is 21845, about 0.333, and the first bone gets about
        // 0.667.
        const uint16_t w = static_cast<uint16_t>(65536 / (n + 1));
        influences_.push_back(static_cast<uint16_t>(64 * ((n - 1 + k) % 4)));
        influences_.push_back(w);
        index.push_back((n - 1 + k) % 4);
        weight.push_back(w / 65536.0);
        rest -= w / 65536.0;
      }
      weight.insert(weight.begin(), rest);
      indices_.push_back(index);
      weights_.push_back(weight);
    }
    surface_.flags = XSURFACE_FLAG_WEIGHTED;
    surface_.vertCount = static_cast<uint16_t>(verts_.size());
    // The surface borrows the vectors' storage, so these pointers are taken after the last
    // push_back, which could still have moved it.
    surface_.verts = reinterpret_cast<uint8_t*>(verts_.data());
    surface_.blendVerts = influences_.data();
  }

  // reference_ holds the expected transforms, matrices_ and dualQuats_ the ones under test, with
  // the same bone order in each. indices_ and weights_ have one list per vertex in verts_ and
  // repeat what influences_ encodes as a flat stream.
  std::vector<TestBone> bones_;
  std::vector<DQuat> reference_;
  GfxBoneMatrix matrices_[4];
  BoneDualQuat dualQuats_[4];
  std::vector<SkinVertex> verts_;
  std::vector<uint16_t> influences_;
  std::vector<std::vector<int>> indices_;
  std::vector<std::vector<double>> weights_;
  XModelSurface surface_ = {};
};

TEST_F(SkinTest, EveryInfluenceCountMatchesTheDoublePrecisionBlend) {
  BuildSurface();
  std::vector<SkinVertex> out(verts_.size());
  R_SkinVertices(surface_.verts, &surface_, matrices_, dualQuats_, reinterpret_cast<uint8_t*>(out.data()));
  for (size_t v = 0; v < verts_.size(); v++) {
    SCOPED_TRACE(v + 1);
    double expect[3];
    ReferenceSkin(reference_, indices_[v], weights_[v], verts_[v].pos, expect);
    // The tolerance grows with the coordinate because float error does, and the added 1 keeps it
    // usable near zero.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[v].pos[k], expect[k], 1e-4 * (1.0 + std::fabs(expect[k])));
    EXPECT_EQ(out[v].word3, -1.0f);
    EXPECT_EQ(out[v].copied[0], verts_[v].copied[0]);
    EXPECT_EQ(out[v].copied[1], verts_[v].copied[1]);
    // The normal turns with the blended rotation: the image of z less the image of the origin.
    float n[3];
    R_UnpackSkinnedUnitVec(out[v].normal, n);
    const float z[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    double dz[3], o[3], expectN[3];
    ReferenceSkin(reference_, indices_[v], weights_[v], z, dz);
    ReferenceSkin(reference_, indices_[v], weights_[v], origin, o);
    for (int k = 0; k < 3; k++) expectN[k] = dz[k] - o[k];
    // A 10-bit field over [-1, 1] has steps of 2 / 1023, so this allows two steps for the packing
    // of input and output.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(n[k], expectN[k], 4.0 / 1023.0);
    EXPECT_EQ(out[v].normal >> 30, 3u);
  }
}

TEST_F(SkinTest, InPlaceSkinningEqualsSkinningIntoAnotherArray) {
  BuildSurface();
  std::vector<SkinVertex> out(verts_.size());
  R_SkinVertices(surface_.verts, &surface_, matrices_, dualQuats_, reinterpret_cast<uint8_t*>(out.data()));
  // The copy is made from the unskinned vertices. The whole structs are then compared as bytes, so
  // a kernel that overwrote a vertex before it had finished reading it would fail here.
  std::vector<SkinVertex> inPlace = verts_;
  R_SkinVertices(reinterpret_cast<uint8_t*>(inPlace.data()), &surface_, matrices_, dualQuats_,
                 reinterpret_cast<uint8_t*>(inPlace.data()));
  EXPECT_EQ(std::memcmp(out.data(), inPlace.data(), out.size() * sizeof(SkinVertex)), 0);
}

TEST_F(SkinTest, HalfWeightBlendsBothBonesEqually) {
  // Two bones that only translate: the blend of weight value 32768 lands halfway.
  DObjAnimMat pose[2] = {{{0, 0, 0, 1}, {2, 0, 0}, 2.0f}, {{0, 0, 0, 1}, {0, 4, 0}, 2.0f}};
  XModelBaseMat base = {{0, 0, 0, 1}, {0, 0, 0}, 2.0f};
  for (int b = 0; b < 2; b++) R_BoneSkinningTransform(&pose[b], &base, &matrices_[b], &dualQuats_[b]);
  SkinVertex v = {{1, 1, 1}, 1.0f, {}, 0, 0};
  // Bone 0, then bone 1 with weight 32768 / 65536 = 0.5, which leaves 0.5 for bone 0. The blended
  // translation is (1, 2, 0), taking the vertex (1, 1, 1) to (2, 3, 1).
  const uint16_t influence[3] = {0, 64, 32768};
  SkinVertex out;
  R_SkinVertsN(2, reinterpret_cast<uint8_t*>(&v), influence, dualQuats_, 1, reinterpret_cast<uint8_t*>(&out));
  EXPECT_NEAR(out.pos[0], 2.0f, 1e-6);
  EXPECT_NEAR(out.pos[1], 3.0f, 1e-6);
  EXPECT_NEAR(out.pos[2], 1.0f, 1e-6);
}

TEST_F(SkinTest, OppositeHemisphereBoneIsNegatedBeforeBlending) {
  // The same rotation as q and -q: blended without the sign flip the real part would vanish.
  BoneDualQuat dq[2] = {dualQuats_[0], dualQuats_[0]};
  for (int c = 0; c < 4; c++) {
    dq[1].real[c] = -dq[1].real[c];
    dq[1].dual[c] = -dq[1].dual[c];
  }
  SkinVertex v = {{3, -2, 5}, 1.0f, {}, 0, 0};
  const uint16_t influence[3] = {0, 64, 32768};
  SkinVertex blended, single;
  R_SkinVertsN(2, reinterpret_cast<uint8_t*>(&v), influence, dq, 1, reinterpret_cast<uint8_t*>(&blended));
  const uint16_t one = 0;
  // The single-bone path goes through the matrix instead of the dual quaternion, so it gives the
  // expected position without using the blend.
  R_SkinVerts1(reinterpret_cast<uint8_t*>(&v), &one, matrices_, 1, reinterpret_cast<uint8_t*>(&single));
  for (int k = 0; k < 3; k++) EXPECT_NEAR(blended.pos[k], single.pos[k], 1e-4);
}

// Every kernel width (one vertex at a time, four SSE2 lanes, eight AVX2 lanes where the
// processor has them) must write the same bits: a model skinned on one machine or by one worker
// looks as on any other. Counts of each class that are no multiple of 8 or 4 make every class
// pass through all the widths it meets, and some bones lie in the first bone's other hemisphere.
TEST(SkinLanesTest, EveryKernelWidthWritesTheSameBits) {
  // A fixed seed makes each run use the same data. The generator relies on unsigned wraparound,
  // and its low 8 bits are dropped because they repeat with short periods.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Yields values from -1 to 1 in steps of 0.0001.
  auto unit = [&]() { return static_cast<float>(next() % 20001) / 10000.0f - 1.0f; };
  constexpr int kBones = 12;
  GfxBoneMatrix matrices[kBones];
  BoneDualQuat dualQuats[kBones];
  for (int b = 0; b < kBones; b++) {
    float q[4] = {unit(), unit(), unit(), unit()};
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    DObjAnimMat pose = {{q[0] / len, q[1] / len, q[2] / len, q[3] / len}, {40 * unit(), 40 * unit(), 40 * unit()}, 2.0f};
    XModelBaseMat base = {{0, 0, 0, 1}, {10 * unit(), 10 * unit(), 10 * unit()}, 2.0f};
    R_BoneSkinningTransform(&pose, &base, &matrices[b], &dualQuats[b]);
    if (b % 3 == 2) {
      for (int c = 0; c < 4; c++) {
        dualQuats[b].real[c] = -dualQuats[b].real[c];
        dualQuats[b].dual[c] = -dualQuats[b].dual[c];
      }
    }
  }
  std::vector<SkinVertex> verts;
  std::vector<uint16_t> influences;
  XModelSurface surface = {};
  // The ends and the middle of the 10-bit range, where rounding or clamping differences between
  // kernels would be likeliest to show.
  const uint32_t edgeFields[] = {0, 1, 511, 512, 1022, 1023};
  for (int n = 1; n <= 8; n++) {
    const int count = 31 + 10 * n;  // odd: the eight and four lanes leave vertices to the next width
    surface.blendVertCounts[n - 1] = static_cast<int16_t>(count);
    for (int v = 0; v < count; v++) {
      SkinVertex vert = {{100 * unit(), 100 * unit(), 100 * unit()}, unit(), {next(), next()}, 0, 0};
      for (uint32_t* packed : {&vert.normal, &vert.tangent}) {
        *packed = next() & 0x3FFFFFFFu;
        // Each fifth vertex gets edge values in place of random ones: vertex 0 packs 0, 511, 1022
        // and vertex 5 packs 1023, 1, 512. The top two bits are random in either case.
        if (v % 5 == 0) *packed = edgeFields[v % 6] | edgeFields[(v + 2) % 6] << 10 | edgeFields[(v + 4) % 6] << 20;
        *packed |= (next() & 3u) << 30;
      }
      verts.push_back(vert);
      influences.push_back(static_cast<uint16_t>(64 * (next() % kBones)));
      for (int k = 1; k < n; k++) {
        influences.push_back(static_cast<uint16_t>(64 * (next() % kBones)));
        // Each weight stays below 65536 / n, so the n - 1 stored weights cannot use up the whole
        // and the first bone keeps a positive share. For n = 8 they total at most 7 x 8191 =
        // 57337.
        influences.push_back(static_cast<uint16_t>(next() % (65536 / n)));
      }
    }
  }
  surface.flags = XSURFACE_FLAG_WEIGHTED;
  surface.vertCount = static_cast<uint16_t>(verts.size());
  surface.verts = reinterpret_cast<uint8_t*>(verts.data());
  surface.blendVerts = influences.data();

  // The same vertices as a rigid surface of two lists (the bounds path), one longer than a chunk.
  XModelSurface rigid = surface;
  rigid.flags = 0;
  XModelVertexList lists[2] = {};
  // Each list starts with its bone offset and its vertex count. The groups add up to 608 vertices,
  // so the lists cover 37 and 571 of them.
  const uint16_t first[2] = {64 * 3, 37}, second[2] = {64 * 7, static_cast<uint16_t>(verts.size() - 37)};
  std::memcpy(lists[0].bytes0, first, sizeof(first));
  std::memcpy(lists[1].bytes0, second, sizeof(second));
  rigid.vertListCount = 2;
  rigid.vertLists = lists;
  ASSERT_GT(verts.size(), 37u + 256u);

  // The argument how selects the path: 0 skins weighted vertices into a fresh array, 1 skins them
  // in place, and 2 runs the rigid lists. The lane width is set by a separate call and not passed
  // to the skinning routines, so it must be set before each run.
  auto skin = [&](int lanes, int how) {
    // The setter returns the width actually in force, which is 4 when 8 is asked for on a
    // processor without AVX2. EXPECT is needed here since ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(R_SetSkinningLanes(lanes), lanes == 8 && !__builtin_cpu_supports("avx2") ? 4 : lanes);
    std::vector<SkinVertex> out = how == 1 ? verts : std::vector<SkinVertex>(verts.size());
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    if (how == 2) {
      R_SkinVerticesRigid(&rigid, matrices, o);
    } else {
      R_SkinVertices(how == 1 ? o : surface.verts, &surface, matrices, dualQuats, o);
    }
    return out;
  };
  for (int how = 0; how < 3; how++) {
    // Each path is compared with its own one-lane result, since the weighted and rigid paths give
    // different vertices.
    const std::vector<SkinVertex> scalar = skin(1, how);
    for (int lanes : {4, 8}) {
      SCOPED_TRACE(std::to_string(lanes) + " lanes, " + (how == 0 ? "weighted" : how == 1 ? "weighted in place" : "rigid"));
      const std::vector<SkinVertex> out = skin(lanes, how);
      for (size_t v = 0; v < out.size(); v++) {
        ASSERT_EQ(std::memcmp(&out[v], &scalar[v], sizeof(SkinVertex)), 0) << "vertex " << v;
      }
    }
  }
  R_SetSkinningLanes(8);
}

TEST(SkinPackTest, UnitVectorsPackByTruncationWithTheTopBitsSet) {
  const struct {
    float v[3];
    uint32_t x, y, z;
  } cases[] = {
      {{0, 0, 1}, 511, 511, 1023},
      {{0, 0, -1}, 511, 511, 0},
      {{2, -3, 0}, 1023, 0, 511},  // clamped to [-1, 1]
  };
  // Zero maps to 511.5 in a 10-bit field and must come out as 511, where rounding to nearest would
  // give 512.
  for (const auto& c : cases) {
    const uint32_t p = R_PackSkinnedUnitVec(c.v);
    EXPECT_EQ(p & 1023, c.x);
    EXPECT_EQ((p >> 10) & 1023, c.y);
    EXPECT_EQ((p >> 20) & 1023, c.z);
    EXPECT_EQ(p >> 30, 3u);
  }
}

TEST_F(SkinTest, RigidListsTransformTheirVerticesByTheirBone) {
  std::vector<SkinVertex> verts = {{{1, 0, 0}, 1, {}, 0, 0}, {{0, 1, 0}, 1, {}, 0, 0}, {{0, 0, 1}, 1, {}, 0, 0}};
  XModelVertexList lists[2] = {};
  // Lists consume vertices in sequence: bone 2 takes the first two and bone 3 the third, as the
  // bone array below repeats.
  const uint16_t first[2] = {64 * 2, 2}, second[2] = {64 * 3, 1};
  std::memcpy(lists[0].bytes0, first, sizeof(first));
  std::memcpy(lists[1].bytes0, second, sizeof(second));
  XModelSurface surface = {};
  surface.vertCount = 3;
  surface.verts = reinterpret_cast<uint8_t*>(verts.data());
  surface.vertListCount = 2;
  surface.vertLists = lists;
  std::vector<SkinVertex> out(3);
  R_SkinVerticesRigid(&surface, matrices_, reinterpret_cast<uint8_t*>(out.data()));
  const int bone[3] = {2, 2, 3};
  for (int v = 0; v < 3; v++) {
    double expect[3];
    // With one bone of weight 1 the blend reduces to that bone's rigid transform.
    ReferenceSkin(reference_, {bone[v]}, {1.0}, verts[v].pos, expect);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[v].pos[k], expect[k], 1e-4);
  }
}

TEST(SkinBlendShapeTest, WeightsMoveVerticesAndKeepTheScaleWordsSign) {
  const float up[3] = {0, 0, 1}, side[3] = {1, 0, 0};
  std::vector<SkinVertex> verts = {{{0, 0, 0}, -0.5f, {7, 8}, Vec3_PackNormal(up), Vec3_PackNormal(up)},
                                   {{1, 1, 1}, 2.0f, {}, Vec3_PackNormal(up), Vec3_PackNormal(up)}};
  // Delta: position, vertex, normal, tangent, scale, word.
  struct Delta {
    float pos[3];
    uint32_t vertex, normal, tangent;
    float scale;
    uint32_t word;
  };
  // The second delta names vertex 5 of a two-vertex surface. It has to be skipped, as the output
  // array has no room for it.
  std::vector<Delta> deltas = {{{1, 2, 3}, 0, Vec3_PackNormal(side), Vec3_PackNormal(up), 0.0f, 0},
                               {{9, 9, 9}, 5, 0, 0, 1.0f, 0}};  // past the surface's vertices
  XSurfaceBlendShape shape = {};
  shape.vertexCount = 2;
  shape.verts = reinterpret_cast<uint8_t*>(deltas.data());
  XModelSurface surface = {};
  surface.vertCount = 2;
  surface.blendShapeCount = 1;
  surface.blendShapes = &shape;

  std::vector<SkinVertex> out(2);
  const float zero = 0.0f;
  // With weight zero the output must equal the input byte for byte, including the packed normals
  // and the scale word.
  R_ApplyBlendShapesCPU(&surface, reinterpret_cast<uint8_t*>(verts.data()), &zero, reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(std::memcmp(out.data(), verts.data(), 2 * sizeof(SkinVertex)), 0);

  const float half = 0.5f;
  R_ApplyBlendShapesCPU(&surface, reinterpret_cast<uint8_t*>(verts.data()), &half, reinterpret_cast<uint8_t*>(out.data()));
  // The position moves by the delta times the weight: 0.5 x (1, 2, 3) = (0.5, 1, 1.5).
  EXPECT_FLOAT_EQ(out[0].pos[0], 0.5f);
  EXPECT_FLOAT_EQ(out[0].pos[2], 1.5f);
  // |-0.5| + (0 - 1) x 0.5 = 0, kept at 0.001 with its sign.
  EXPECT_FLOAT_EQ(out[0].word3, -0.001f);
  float n[3];
  Vec3_UnpackNormal(out[0].normal, n);
  // up + 0.5 side, normalised
  EXPECT_NEAR(n[0], 0.5 / std::sqrt(1.25), 2.0 / 1023.0);
  EXPECT_NEAR(n[2], 1.0 / std::sqrt(1.25), 2.0 / 1023.0);
  EXPECT_EQ(out[0].copied[0], 7u);
  // No delta in range names vertex 1, so it must come through unchanged to the last bit.
  EXPECT_EQ(std::memcmp(&out[1], &verts[1], sizeof(SkinVertex)), 0);
}

}  // namespace

namespace {

// The job walks filler and rigid records to reach a skinned one and writes its vertices at the
// record's offset in the cache, bone data taken from the record's first bone on.
TEST(SkinModelJobTest, SkinnedRecordsLandAtTheirCacheOffsetPastFillerAndRigidRecords) {
  SkinVertex verts[2] = {{{1, 0, 0}, 1.0f, {5, 6}, 0, 0}, {{0, 2, 0}, 1.0f, {}, 0, 0}};
  uint16_t influences[2] = {0, 64};  // bones 0 and 1 of the range
  XModelSurface surface = {};
  surface.flags = XSURFACE_FLAG_WEIGHTED;
  surface.vertCount = 2;
  surface.blendVertCounts[0] = 2;
  surface.verts = reinterpret_cast<uint8_t*>(verts);
  surface.blendVerts = influences;

  // Instance bones 0..2; the record's range starts at bone 1: bone 1 moves by +x, bone 2 by +z.
  DObjAnimMat poses[3] = {{{0, 0, 0, 1}, {100, 100, 100}, 2}, {{0, 0, 0, 1}, {10, 0, 0}, 2}, {{0, 0, 0, 1}, {0, 0, 7}, 2}};
  // These are indexed from the start of the record's range, not of the instance, so base[0] pairs
  // with poses[1].
  XModelBaseMat base[2] = {{{0, 0, 0, 1}, {0, 0, 0}, 2}, {{0, 0, 0, 1}, {0, 0, 0}, 2}};

  std::vector<uint8_t> records;
  // Appends raw bytes back to back. Records differ in length, so the job can find the next one
  // only by reading the first word of the current one.
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    records.insert(records.end(), b, b + n);
  };
  // This filler is a lone 4-byte word, so the walk must step over just those bytes to land on the
  // rigid record.
  const int32_t filler = -3;
  put(&filler, 4);
  GfxSkinnedSurfaceRecord rigid = {};
  rigid.word0 = static_cast<uint32_t>(-4);  // one rigid list behind it
  put(&rigid, sizeof(rigid));
  const GfxRigidBoneRecord list = {};
  put(&list, sizeof(list));
  GfxSkinnedSurfaceRecord skinned = {};
  // For a skinned record the first word is the byte offset of its output in the vertex cache.
  skinned.word0 = 4096;
  skinned.basePose = base;
  skinned.firstBone = 1;
  skinned.boneCount = 2;
  skinned.surface = &surface;
  put(&skinned, sizeof(skinned));

  // The record pointer is taken after the last put, because appending may move the vector's
  // storage.
  GfxSkinModelCmd cmd = {records.data(), poses, 3, 3, 0, {}};
  R_SkinModelJob(&cmd);
  SkinVertex out[2];
  std::memcpy(out, R_GetSkinnedVertexCache() + 4096, sizeof(out));
  // Vertex 0 follows instance bone 1: 1 + 10 = 11. Had the job ignored firstBone, bone 0 would
  // have given 101. Vertex 1 follows bone 2 and ends at (0, 2, 7).
  EXPECT_FLOAT_EQ(out[0].pos[0], 11.0f);
  EXPECT_FLOAT_EQ(out[0].pos[2], 0.0f);
  EXPECT_FLOAT_EQ(out[1].pos[1], 2.0f);
  EXPECT_FLOAT_EQ(out[1].pos[2], 7.0f);
  EXPECT_EQ(out[0].copied[0], 5u);
}

}  // namespace
