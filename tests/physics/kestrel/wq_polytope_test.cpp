/*
 * Exercises the polytope shape, from copying data into it to support queries, ray casts, mass,
 * buoyancy, overlap and scaling, and then as a fixture in a world. A shape either shares the
 * arrays of its source data, owns a deep copy or borrows a caller's arrays; this decides who frees
 * them and how long the source must live. Sharing needs an identity transform, a scale of 1 and
 * aligned arrays, and falls back to a copy with a warning. Most expected numbers come from one box
 * with half extents 1, 2 and 3, whose volume is 48.
 */
#include "physics/kestrel/wq_polytope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kestrel_convex_test.h"
#include "kestrel_test.h"
#include "physics/kestrel/wq_sphere.h"

namespace {

const wqTransform kIdentity = {{0, 0, 0, 1}, {0, 0, 0, 0}};

// Shapes that share the box's arrays are locals of the test bodies, so they are gone before
// TearDown clears the box. The clear in turn has to come before the base teardown, which counts
// the blocks still allocated.
class WqPolytopeTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqPolytopeData_Init(&box);
    wqPolytopeData_MakeBox(&box, wqVec(1, 2, 3));
  }
  void TearDown() override {
    wqPolytopeData_Clear(&box);
    KestrelTest::TearDown();
  }
  wqPolytopeData box;
};

// A polytope in its own storage, destroyed at scope end.
struct Poly {
  // The shape is constructed in place inside this buffer and p points into it, so a Poly has to
  // stay where it was built.
  alignas(16) unsigned char memory[sizeof(wqPolytope)];
  wqPolytope* p;
  Poly() : p(wqPolytope_Construct(memory)) {}
  // An object built in a buffer is ended by an explicit destructor call; nothing may delete it.
  ~Poly() { p->~wqPolytope(); }
  wqPolytope* operator->() { return p; }
};

TEST_F(WqPolytopeTest, ConstructionGivesAnEmptyPolytopeWithTheDefaultSkin) {
  Poly poly;
  EXPECT_EQ(poly->type, uint32_t(WQ_SHAPE_POLYTOPE));
  EXPECT_EQ(poly->radius, 0.09842519f);
  EXPECT_EQ(poly->vertexCount, 0);
  EXPECT_EQ(poly->vertices, nullptr);
  EXPECT_EQ(poly->tag, -1);
  wqAABB b;
  poly->ComputeAABB(&b, wqTransformMatrix_From(kIdentity));
  EXPECT_GT(b.min.x, b.max.x) << "no vertices: the empty box";
  // With no vertices or planes to visit, the extent stays at its zero start and the inner radius
  // at the largest float, as for a maximum and a minimum over nothing.
  EXPECT_EQ(wqPolytope_GetExtent(poly.p), 0.0f);
  EXPECT_EQ(wqPolytope_GetInnerRadius(poly.p), WQ_FLT_MAX);
  wqSphere probe;
  wqSphere_Set(&probe, wqVec(0, 0, 0), 1.0f);
  EXPECT_FALSE(poly->TestOverlap(probe));
}

TEST_F(WqPolytopeTest, AnIdentityCopyOfAlignedDataSharesItsArrays) {
  box.tag = 7;
  box.number = 3;
  // Taken after the box was built, so equality below shows that the shared copy allocated nothing.
  int allocs = hooks().allocs;
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  EXPECT_EQ(hooks().allocs, allocs);
  EXPECT_EQ(poly->vertices, box.vertices);
  EXPECT_EQ(poly->halfEdges, box.halfEdges);
  // sharedData records where the arrays belong. The box must outlive the polytope and stay
  // unchanged while it is shared.
  EXPECT_EQ(poly->sharedData, &box);
  EXPECT_EQ(poly->tag, 7);
  EXPECT_EQ(poly->number, 3);
  EXPECT_TRUE(hooks().warnings.empty());
  EXPECT_EQ(poly->volume, box.volume);
}

TEST_F(WqPolytopeTest, AShallowCopyThatCannotBeMadeWarnsAndCopies) {
  // The same planes one float off a 16-byte boundary.
  std::vector<float> shifted(6 * 4 + 1);
  // The spare float at the front moves the planes 4 bytes off, while their values stay the same as
  // the box's.
  memcpy(shifted.data() + 1, box.planes, 6 * sizeof(wqVector));
  struct Case {
    const char* what;
    wqTransform xf;
    float scale;
    bool misaligned;
    // When null, the text is not compared, but exactly one warning is still required.
    const char* warning;
  } cases[] = {
      {"moved",
       {{0, 0, 0, 1}, {0, 0, 1, 0}},
       1.0f,
       false,
       "Shallow copy failed because either transform was not identity: YES AND/OR polytope "
       "vertex and plane data was not aligned: NO"},
      {"scaled", kIdentity, 2.0f, false, nullptr},
      {"misaligned", kIdentity, 1.0f, true,
       "Shallow copy failed because either transform was not identity: NO AND/OR polytope "
       "vertex and plane data was not aligned: YES"},
  };
  for (const Case& c : cases) {
    wqHooks_Reset();
    // Allocator and warning capture are set again right after the reset, before the copy allocates
    // or warns.
    wqSetAllocator(Kestrel_CountingAlloc, Kestrel_CountingFree);
    wqSetWarningHandler(Kestrel_CaptureWarning);
    hooks().warnings.clear();
    wqPolytopeData d = box;
    if (c.misaligned) d.planes = reinterpret_cast<wqVector*>(shifted.data() + 1);
    Poly poly;
    wqPolytope_CopyFromData(poly.p, &d, c.xf, c.scale, nullptr, true);
    ASSERT_EQ(hooks().warnings.size(), 1u) << c.what;
    if (c.warning) {
      EXPECT_EQ(hooks().warnings[0], c.warning) << c.what;
    }
    EXPECT_EQ(poly->sharedData, nullptr) << c.what;
    EXPECT_NE(poly->vertices, box.vertices) << c.what;
    EXPECT_EQ(uintptr_t(poly->planes) % 16, 0u);
    Convex_ExpectClosedConvex(poly->vertices, poly->vertexCount, poly->planes, poly->faceCount,
                              poly->halfEdges, poly->halfEdgeCount, poly->faceFirstEdges, 1e-4f);
    // Volume grows with the cube of the scale: 48 for the first and last case, 8 x 48 = 384 for
    // the scaled one.
    EXPECT_NEAR(poly->volume, c.scale * c.scale * c.scale * 48.0f, 1e-3f) << c.what;
  }
}

TEST_F(WqPolytopeTest, ADeepCopyIsPlacedScaledAndKeepsItsPlanesOnItsFaces) {
  wqTransform xf = {Convex_AxisAngle(wqVec(0, 0, 1), 0.5f * WQ_PI), wqVec(10, 0, 0)};
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, xf, 2.0f, nullptr, false);
  EXPECT_TRUE(hooks().warnings.empty()) << "no shallow copy was asked for";
  // The scale applies to the shape and not to the offset; otherwise the centroid would be at 20.
  EXPECT_VEC3_NEAR(poly->centroid, 10, 0, 0, 1e-5f);
  EXPECT_NEAR(poly->volume, 8 * 48.0f, 1e-3f);
  EXPECT_NEAR(poly->surfaceArea, 4 * box.surfaceArea, 1e-3f);
  wqAABB b;
  poly->ComputeAABB(&b, wqTransformMatrix_From(kIdentity));
  float r = poly->radius;
  // Half extents 1, 2, 3 doubled, turned a quarter about z: 4 along x, 2 along y.
  EXPECT_VEC3_NEAR(b.min, 6 - r, -2 - r, -6 - r, 1e-4f);
  EXPECT_VEC3_NEAR(b.max, 14 + r, 2 + r, 6 + r, 1e-4f);
  Convex_ExpectClosedConvex(poly->vertices, poly->vertexCount, poly->planes, poly->faceCount,
                            poly->halfEdges, poly->halfEdgeCount, poly->faceFirstEdges, 1e-4f);
  // The extent is measured from the origin to the farthest corner, (14, 2, 6), and comes to about
  // 15.36. The inner radius is taken from the centroid, so the offset of 10 does not change it.
  EXPECT_NEAR(wqPolytope_GetExtent(poly.p), std::sqrt(14 * 14 + 2 * 2 + 6 * 6.0f), 1e-4f);
  EXPECT_NEAR(wqPolytope_GetInnerRadius(poly.p), 2.0f, 1e-4f) << "the thinnest half extent";
}

TEST_F(WqPolytopeTest, InvalidDataIsRefusedWithAPrint) {
  wqPolytopeData d = box;
  // 300 half-edges are more than byte indices can reach. The data is refused as a whole before
  // anything is shared, leaving the polytope empty, and the message names the limit of 256.
  d.halfEdgeCount = 300;
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &d, kIdentity, 1.0f, nullptr, true);
  EXPECT_EQ(poly->vertexCount, 0);
  EXPECT_EQ(poly->vertices, nullptr);
  ASSERT_EQ(hooks().prints.size(), 1u);
  EXPECT_NE(hooks().prints[0].find("256"), std::string::npos) << hooks().prints[0];
}

TEST_F(WqPolytopeTest, SupportPointsFacesAndEdges) {
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  wqVector v;
  struct Case {
    // The index comes back and the point is written to v. Only a strictly larger dot product
    // replaces the best so far, so ties go to the lowest index, and a zero direction, where all
    // vertices tie, gives vertex 0.
    wqVector d;
    int vertex;
  } supports[] = {
      {wqVec(1, 1, 1), 6},
      {wqVec(-1, -1, -1), 0},
      {wqVec(1, 0, 0), 1},  // 1, 2, 5 and 6 tie: the earliest
      {wqVec(0, 0, 0), 0},
  };
  for (const auto& c : supports) {
    EXPECT_EQ(wqPolytope_GetSupport(poly.p, &v, c.d), c.vertex);
    EXPECT_EQ(v.x, box.vertices[c.vertex].x);
  }
  // Around corner 6 (+,+,+) the faces are +x (2), +z (4) and +y (5).
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(0, 0, 1), 6), 4);
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(1, 0.2f, 0.1f), 6), 2);
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(1, 1, 0), 6), 2) << "ties: the earlier face";
  // The -z face would match this direction best but does not touch corner 6. Of the three that do,
  // +x and +y score 0 and +z scores -1, so the earlier of the first two wins.
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(0, 0, -1), 6), 2)
      << "only faces round the vertex";

  // Edge 0 runs 4 -> 5 and edge 1 back; both directions name the even half-edge.
  EXPECT_EQ(wqPolytope_FindEdge(poly.p, 4, 5), 0);
  EXPECT_EQ(wqPolytope_FindEdge(poly.p, 5, 4), 0);
  EXPECT_EQ(wqPolytope_FindEdge(poly.p, 0, 6), -1) << "a diagonal is no edge";
  for (int e = 0; e < 24; e++) {
    // Twins sit side by side, so e ^ 1 is the other half and its origin is the far end of the
    // edge. Clearing the low bit gives the even half: 4 for both 4 and 5.
    int a = box.halfEdges[e].origin, b = box.halfEdges[e ^ 1].origin;
    EXPECT_EQ(wqPolytope_FindEdge(poly.p, a, b), e & ~1);
  }
}

TEST_F(WqPolytopeTest, AVertexNoFaceUsesHasNoSupportFace) {
  // A tetrahedron with a fifth vertex no loop visits.
  std::vector<wqVector> v = {wqVec(0, 0, 0), wqVec(1, 0, 0), wqVec(0, 1, 0), wqVec(0, 0, 1),
                             wqVec(0.1f, 0.1f, 0.1f)};
  wqPolytopeData d;
  Convex_DataFromFaces(&d, v, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &d, kIdentity, 1.0f, nullptr, true);
  // Vertex 4 is the origin of no half-edge, so there is no face to choose and the answer is -1.
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(1, 1, 1), 4), -1);
  // Face 2 joins vertices 1, 2 and 3, and its normal points along (1, 1, 1), which makes it the
  // best of the three faces round vertex 3.
  EXPECT_EQ(wqPolytope_GetSupportFace(poly.p, wqVec(1, 1, 1), 3), 2);
  // The polytope shares the arrays of d, so it has to let go of them before they are cleared.
  wqPolytope_Destruct(poly.p);
  wqPolytopeData_Clear(&d);
}

TEST_F(WqPolytopeTest, RaysEnterThroughTheFirstFaceTheyCross) {
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  // The quarter turn swaps the box's x and y half extents, so in the world it reaches 2 along x, 1
  // along y, and from 7 to 13 along z.
  wqTransform at = {Convex_AxisAngle(wqVec(0, 0, 1), 0.5f * WQ_PI), wqVec(0, 0, 10)};
  struct Case {
    const char* what;
    wqVector start, end;
    // A radius moves the faces outwards. From z = 20 down to 10 the top at 13 is met at 7 / 10 =
    // 0.7, and with radius 1 at 6 / 10 = 0.6. The skin is left out: it would have brought the
    // plain ray to about 0.69.
    float radius, maxFraction;
    bool hit;
    float fraction;
    int face;
    wqVector normal;
  } cases[] = {
      // In the box frame the world +x is -y: a ray from +x world hits face 1 (-y) turned to +x.
      {"from the side", wqVec(10, 0, 10), wqVec(0, 0, 10), 0, 1, true, 0.8f, 1, wqVec(1, 0, 0)},
      {"from above", wqVec(0, 0, 20), wqVec(0, 0, 10), 0, 1, true, 0.7f, 4, wqVec(0, 0, 1)},
      {"swept sphere", wqVec(0, 0, 20), wqVec(0, 0, 10), 1, 1, true, 0.6f, 4, wqVec(0, 0, 1)},
      {"beyond the maximum fraction", wqVec(0, 0, 20), wqVec(0, 0, 10), 0, 0.5f, false, 0, 0, {}},
      {"starting inside", wqVec(0, 0, 10), wqVec(0, 0, 30), 0, 1, false, 0, 0, {}},
      {"parallel and outside", wqVec(5, 3, 10), wqVec(-5, 3, 10), 0, 1, false, 0, 0, {}},
      {"passing by", wqVec(10, 0, 20), wqVec(-10, 0, 19), 0, 1, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    wqRayCastInput in = {c.start, c.end, wqVec_Splat(c.maxFraction), wqVec_Splat(c.radius), 0};
    wqRayCastResult out = {};
    // Preset to a value no face has, so a hit has to write the index itself to pass.
    out.triangleIndex = -1;
    bool hit = poly->RayCast(&out, in, at);
    EXPECT_EQ(hit, c.hit) << c.what;
    // The output means something only on a hit; a case that already failed on the result is not
    // examined further.
    if (!hit || !c.hit) continue;
    EXPECT_NEAR(out.fraction.x, c.fraction, 1e-5f) << c.what;
    EXPECT_EQ(out.triangleIndex, c.face) << c.what;
    EXPECT_VEC3_NEAR(out.normal, c.normal.x, c.normal.y, c.normal.z, 1e-5f);
  }
}

TEST_F(WqPolytopeTest, MassIsTheSameSharedOrCopiedAndFollowsThePlacement) {
  Poly shared, copied, moved;
  wqPolytope_CopyFromData(shared.p, &box, kIdentity, 1.0f, nullptr, true);
  wqPolytope_CopyFromData(copied.p, &box, kIdentity, 1.0f, nullptr, false);
  wqMassData a, b;
  shared->ComputeMass(&a, 2.0f);
  copied->ComputeMass(&b, 2.0f);
  EXPECT_NEAR(a.mass, 2 * 48.0f, 1e-3f);
  EXPECT_NEAR(b.mass, a.mass, 1e-3f);
  const float* ra = &a.inertia.ex.x;
  const float* rb = &b.inertia.ex.x;
  // The inertia is three columns of four floats, read here as one run of 12.
  for (int k = 0; k < 12; k++) EXPECT_NEAR(ra[k], rb[k], 1e-3f) << k;
  // Box 2 x 4 x 6 at density 2: Ixx = m (4^2 + 6^2) / 12.
  EXPECT_NEAR(a.inertia.ex.x, 96.0f * (16 + 36) / 12, 1e-2f);

  wqTransform xf = {kIdentity.rotation, wqVec(0, 5, 0)};
  wqPolytope_CopyFromData(moved.p, &box, xf, 1.0f, nullptr, false);
  wqMassData m;
  moved->ComputeMass(&m, 1.0f);
  EXPECT_VEC3_NEAR(m.center, 0, 5, 0, 1e-5f);
  // About the body origin: Ixx gains m d^2, Iyy does not, Izz does.
  EXPECT_NEAR(m.inertia.ex.x, 48.0f * (16 + 36) / 12 + 48 * 25, 1e-1f);
  EXPECT_NEAR(m.inertia.ey.y, 48.0f * (4 + 36) / 12, 1e-2f);
}

TEST_F(WqPolytopeTest, SubmergedVolumeAndProjectedArea) {
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  wqTransform at = {kIdentity.rotation, wqVec(0, 0, 10)};
  struct Case {
    const char* what;
    wqVector normal;
    // The fluid fills the side where the dot product with the normal is below the offset. The box
    // spans z from 7 to 13, so offset 10 covers the lower half: volume 24, centred at (7 + 10) / 2
    // = 8.5. With nothing submerged the centroid is reported as zero.
    float offset, volume;
    wqVector centroid;
  } cases[] = {
      {"above the fluid", wqVec(0, 0, 1), 5, 0, wqVec(0, 0, 0)},
      {"touching from above", wqVec(0, 0, 1), 7, 0, wqVec(0, 0, 0)},
      {"under the fluid", wqVec(0, 0, 1), 20, 48, wqVec(0, 0, 10)},
      {"half under", wqVec(0, 0, 1), 10, 24, wqVec(0, 0, 8.5f)},
      {"a quarter along y", wqVec(0, 1, 0), -1, 12, wqVec(0, -1.5f, 10)},
  };
  for (const Case& c : cases) {
    wqVector v, centroid;
    poly->ComputeSubmerged(&v, &centroid, at, c.normal, wqVec_Splat(c.offset));
    EXPECT_NEAR(v.x, c.volume, 1e-3f) << c.what;
    EXPECT_VEC3_NEAR(centroid, c.centroid.x, c.centroid.y, c.centroid.z, 1e-4f);
  }
  wqVector area;
  poly->GetProjectedArea(&area, wqVec(0, 0, 1));
  EXPECT_NEAR(area.x, 2 * 4.0f, 1e-5f) << "the +z face, 2 x 4";
  poly->GetProjectedArea(&area, wqVec(1, 0, 0));
  EXPECT_NEAR(area.x, 4 * 6.0f, 1e-5f);
  float s = std::sqrt(0.5f);
  poly->GetProjectedArea(&area, wqVec(s, s, 0));
  // Only faces turned towards the direction count, each by area times cosine: 24 from +x and 12
  // from +y, so 36 x 0.7071, or about 25.46.
  EXPECT_NEAR(area.x, s * 24 + s * 12, 1e-4f);
}

TEST_F(WqPolytopeTest, AProbeOverlapsWhenItReachesTheCore) {
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  struct Case {
    // The last two cases sit off a corner, 1 beyond each of three face planes but sqrt 3, about
    // 1.732, from the solid, so comparing plane distances alone would report an overlap for both.
    // The skin would also turn the last one around, since 1.7 + 0.098 exceeds 1.732.
    wqVector c;
    float r;
    bool overlap;
  } cases[] = {
      {wqVec(0, 0, 0), 0.1f, true},     {wqVec(0, 0, 3.5f), 0.6f, true},
      {wqVec(0, 0, 3.5f), 0.4f, false},  // the skin does not count
      {wqVec(2, 3, 4), 1.8f, true},      // corner (1, 2, 3) at sqrt 3
      {wqVec(2, 3, 4), 1.7f, false},
  };
  for (const auto& c : cases) {
    wqSphere probe;
    wqSphere_Set(&probe, c.c, c.r);
    EXPECT_EQ(poly->TestOverlap(probe), c.overlap) << c.c.x << " " << c.c.z << " " << c.r;
  }
}

TEST_F(WqPolytopeTest, ScalingASharedPolytopeCopiesItFirst) {
  Poly poly;
  wqPolytope_CopyFromData(poly.p, &box, kIdentity, 1.0f, nullptr, true);
  ASSERT_EQ(poly->sharedData, &box);
  poly->ApplyScale(wqVec(2, 1, 0.5f));
  ASSERT_EQ(hooks().warnings.size(), 1u);
  EXPECT_EQ(hooks().warnings[0],
            "Trying to apply scale on a shallow copy of the wqPolytopeData, so now creating a "
            "deep copy of polytopeData to apply scale.");
  EXPECT_EQ(poly->sharedData, nullptr);
  EXPECT_NE(poly->vertices, box.vertices);
  // Other shapes may share the same data, so the scale must only ever reach the private copy.
  EXPECT_EQ(box.vertices[6].x, 1.0f) << "the data is untouched";
  EXPECT_EQ(poly->vertices[6].x, 2.0f);
  EXPECT_EQ(poly->vertices[6].z, 1.5f);
  Convex_ExpectClosedConvex(poly->vertices, poly->vertexCount, poly->planes, poly->faceCount,
                            poly->halfEdges, poly->halfEdgeCount, poly->faceFirstEdges, 1e-5f);
  EXPECT_NEAR(poly->volume, 48.0f, 1e-3f) << "2 x 1 x 0.5: the same volume";
  wqMassData m;
  poly->ComputeMass(&m, 1.0f);
  // The half extents are now 2, 2 and 1.5, giving 48 x 32 / 12 = 128 about z.
  EXPECT_NEAR(m.inertia.ez.z, 48.0f * (16 + 16) / 12, 1e-2f) << "4 x 4 across z";

  // A skewing scale on a rotated box: every plane rebuilt through its face.
  Poly turned;
  wqTransform xf = {Convex_AxisAngle(wqVec(1, 1, 0), 0.6f), wqVec(1, 2, 3)};
  wqPolytope_CopyFromData(turned.p, &box, xf, 1.0f, nullptr, false);
  // An uneven scale on tilted faces changes the angles between them, so the old normals cannot
  // simply be kept or scaled. The volume grows by 3 x 0.5 x 1 = 1.5 to 72.
  turned->ApplyScale(wqVec(3, 0.5f, 1));
  Convex_ExpectClosedConvex(turned->vertices, turned->vertexCount, turned->planes,
                            turned->faceCount, turned->halfEdges, turned->halfEdgeCount,
                            turned->faceFirstEdges, 1e-4f);
  EXPECT_NEAR(turned->volume, 48.0f * 1.5f, 1e-3f);
}

TEST_F(WqPolytopeTest, ATriangleBecomesAFlatTwoFacedPolytope) {
  wqVector v[3] = {wqVec(0, 0, 0), wqVec(2, 0, 0), wqVec(0, 2, 0)};
  wqVector planes[2];
  // The values are twin offset, origin, face and next. Face 0 runs 0, 2, 4 through vertices 0, 1,
  // 2, and face 1 runs 1, 5, 3 through 1, 0, 2, the same triangle in the opposite direction.
  wqHalfEdge edges[6] = {{1, 0, 0, 2},  {-1, 1, 1, 5}, {1, 1, 0, 4},
                         {-1, 2, 1, 1}, {1, 2, 0, 0},  {-1, 0, 1, 3}};
  uint8_t first[2] = {0, 1};
  Poly poly;
  // The planes are filled in from the vertices; the edges and first-edge table must already
  // describe the two loops.
  wqPolytope_InitFromTriangle(poly.p, v, planes, edges, first);
  EXPECT_EQ(poly->borrowed, 1);
  EXPECT_EQ(poly->vertexCount, 3);
  EXPECT_EQ(poly->faceCount, 2);
  EXPECT_EQ(poly->halfEdgeCount, 6);
  // One side of the triangle, 2 x 2 / 2, although there are two faces.
  EXPECT_EQ(poly->surfaceArea, 2.0f);
  EXPECT_EQ(poly->volume, 0.0f);
  EXPECT_VEC3_NEAR(poly->centroid, 2 / 3.0f, 2 / 3.0f, 0, 1e-6f);
  EXPECT_VEC3_NEAR(planes[0], 0, 0, 1, 1e-6f);
  EXPECT_VEC3_NEAR(planes[1], 0, 0, -1, 1e-6f);
  EXPECT_EQ(planes[0].w, 0.0f);
  int frees = hooks().frees;
  // The arrays here are locals of the test, so a release would hand stack memory to the allocator.
  wqPolytope_Destruct(poly.p);
  EXPECT_EQ(hooks().frees, frees) << "borrowed arrays are never released";
}

// Adds a world to the box, with its handle for the public calls and a direct pointer for looking
// into fixture records.
class WqPolytopeFixtureTest : public WqPolytopeTest {
 protected:
  void SetUp() override {
    WqPolytopeTest::SetUp();
    world = wqWorld_Create(Kestrel_Settings());
    w = wqWorld_Get(world);
  }
  wqFixtureDef Def(const wqPolytopeData* data, float density, bool share) {
    // The sphere definition supplies the common fixture settings and the density; its zero radius
    // no longer matters once the kind is switched to polytope.
    wqFixtureDef def = Kestrel_SphereDef(wqVec(0, 0, 0), 0.0f, density);
    def.shapeKind = WQ_FIXTURE_POLYTOPE;
    def.polytope.data = data;
    def.polytope.rotation = wqQuat_Identity();
    def.polytope.offset = wqVec(0, 0, 0);
    def.polytope.scale = 1.0f;
    def.polytope.shareData = share;
    return def;
  }
  uint16_t world;
  wqWorld* w;
};

TEST_F(WqPolytopeFixtureTest, APolytopeFixtureHasAShapeAProxyAndMass) {
  wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 5)));
  wqFixtureHandle f = wqFixture_Create(b, Def(&box, 0.5f, true));
  const wqFixture& r = w->fixtures.records[f.index];
  ASSERT_NE(r.shape, nullptr);
  EXPECT_EQ(r.shape->type, uint32_t(WQ_SHAPE_POLYTOPE));
  EXPECT_EQ(static_cast<const wqPolytope*>(r.shape)->sharedData, &box);
  EXPECT_NE(r.proxy, -1);
  EXPECT_NEAR(r.innerRadius, 1.0f, 1e-5f);
  // The farthest corner, (1, 2, 3), lies sqrt 14, about 3.742, from the fixture's origin.
  EXPECT_NEAR(r.outerReach, std::sqrt(14.0f), 1e-5f);
  EXPECT_NEAR(wqBody_GetMass(b), 24.0f, 1e-3f);
  // The body stands at z = 5 and the box reaches 3 above it; unlike the two radii, the world box
  // includes the skin.
  EXPECT_NEAR(r.box.max.z, 8 + WQ_POLYTOPE_SKIN, 1e-5f);
  wqFixture_Destroy(b, f);
  EXPECT_EQ(w->fixtures.count, 0);
}

TEST_F(WqPolytopeFixtureTest, LargePolytopesLiveInLibraryMemoryAndAreReleasedWithTheWorld) {
  // 42 points: 84 vertices, more than one block holds.
  wqVector ring[42];
  for (int i = 0; i < 42; i++) {
    float t = float(i) * 2 * WQ_PI / 42;
    ring[i] = wqVec(std::cos(t), std::sin(t), 0);
  }
  wqPolytopeData prism;
  wqPolytopeData_Init(&prism);
  wqPolytopeData_MakePrism(&prism, ring, 42, wqVec(0, 0, 1), 2.0f);
  ASSERT_EQ(prism.vertexCount, 84);
  wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef());
  wqFixtureHandle f = wqFixture_Create(b, Def(&prism, 1.0f, false));
  const auto* p = static_cast<const wqPolytope*>(w->fixtures.records[f.index].shape);
  ASSERT_EQ(p->vertexCount, 84);
  // Compared exactly, because an identity placement at scale 1 leaves the coordinates unchanged
  // even in a deep copy.
  for (int i = 0; i < 84; i++) EXPECT_EQ(p->vertices[i].x, prism.vertices[i].x);
  // Checked before the second fixture is added, which brings its own mass to the same body.
  EXPECT_NEAR(wqBody_GetMass(b), prism.volume, 1e-3f);
  // A second fixture scaled into a heap copy, and neither destroyed before the world: the
  // teardown's leak check sees both go.
  wqFixtureHandle g = wqFixture_Create(b, Def(&box, 1.0f, true));
  // The fixture shares the box's arrays until this call, which replaces them with an allocated
  // copy that the world then has to release.
  w->fixtures.records[g.index].shape->ApplyScale(wqVec(2, 2, 2));
  wqWorld_Destroy(world);
  // The prism was not shared, so its arrays still belong to the test and are cleared separately.
  wqPolytopeData_Clear(&prism);
}

TEST_F(WqPolytopeFixtureTest, APolytopeWithoutDataMakesNoShape) {
  wqBodyHandle b = wqBody_Create(world, Kestrel_BodyDef());
  wqFixtureHandle f = wqFixture_Create(b, Def(nullptr, 1.0f, true));
  // The fixture record still exists without its shape, so code that reads a record's shape has to
  // allow for null.
  EXPECT_EQ(w->fixtures.records[f.index].shape, nullptr);
  EXPECT_EQ(wqBody_GetMass(b), 0.0f);
}

}  // namespace
