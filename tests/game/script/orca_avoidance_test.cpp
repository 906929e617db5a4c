// Reciprocal velocity avoidance among sentients of a started level: the half-plane of each
// neighbour (worked out by hand for head-on and overlapping pairs), the clipped square, and
// the velocity chosen from it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_fixture.h"
#include "game/script/orca_avoidance.h"

namespace {

bool AcceptAll(const OrcaAgentInfo*, const float*) { return true; }
bool RefuseXTen(const OrcaAgentInfo*, const float* v) { return !(v[0] == 10.0f && v[1] == 0.0f); }

class OrcaTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    self = At(0.0f);
    Sentient_(self, 1, SENTIENT_KIND_PLAYER);
    info.self = self;
    info.maxSpeed = 50.0f;
    info.radius = 20.0f;
    info.timeHorizon = 1.0f;
    for (float& h : info.neighbourHalfExtents) h = 400.0f;
  }
  void Want(float x, float y, float z = 0.0f) {
    info.preferredVelocity[0] = x;
    info.preferredVelocity[1] = y;
    info.preferredVelocity[2] = z;
  }
  std::vector<float> Compute(OrcaCandidateTest test = AcceptAll) {
    float v[3] = {-1.0f, -1.0f, -1.0f};
    Orca_ComputeVelocity(&info, v, test);
    return {v[0], v[1], v[2]};
  }
  static OrcaNeighbour Neighbour(float x, float y, float reciprocality = 0.0f, float radius = 0.0f) {
    OrcaNeighbour n = {};
    n.position[0] = x;
    n.position[1] = y;
    n.radius = radius;
    n.reciprocality = reciprocality;
    return n;
  }
  GameEntity* self = nullptr;
  OrcaAgentInfo info = {};
};

TEST_F(OrcaTest, WithNobodyNearTheSquareIsNotClipped) {
  Want(30.0f, -20.0f, 7.0f);
  EXPECT_EQ(Compute(), (std::vector<float>{30.0f, -20.0f, 7.0f})) << "kept, the height passed through";
  Sentient_(At(1000.0f), 2);  // outside the neighbour box
  Want(300.0f, 0.0f, -2.0f);
  EXPECT_EQ(Compute(), (std::vector<float>{50.0f, 0.0f, -2.0f})) << "the nearest point of the square";
}

// A at the origin moving (10, 0), B 100 ahead standing, radii 10 and 10: the cut-off circle of
// centre (100, 0), radius 20, is nearest to the relative velocity at (80, 0), so u = (70, 0) and
// the plane's normal is (-1, 0): x < 80 for the whole avoidance, x < 45 for half of it.
TEST_F(OrcaTest, AReciprocalNeighbourTakesHalfTheAvoidance) {
  info.radius = 10.0f;
  info.currentVelocity[0] = 10.0f;
  const struct {
    float reciprocality, offset;
  } rows[] = {{0.0f, -80.0f}, {0.5f, -45.0f}};
  for (const auto& r : rows) {
    const OrcaNeighbour b = Neighbour(100.0f, 0.0f, r.reciprocality, 10.0f);
    const OrcaHalfPlane plane = Orca_ComputePlane(&info, &b);
    EXPECT_FLOAT_EQ(plane.normal[0], -1.0f) << r.reciprocality;
    EXPECT_NEAR(plane.normal[1], 0.0f, 1e-6f) << r.reciprocality;
    EXPECT_NEAR(plane.offset, r.offset, 1e-3f) << r.reciprocality;
  }
  // The same through the sentients: a plain entity has radius 0, so R = 10 and u = (80, 0); the
  // allowed x is below 90 for the whole avoidance and below 50 for half of it.
  GameEntity* other = At(100.0f);
  Sentient_(other, 2, SENTIENT_KIND_PLAYER);
  other->sentient->reciprocality = 0.5f;
  info.maxSpeed = 200.0f;
  Want(150.0f, 0.0f);
  const std::vector<float> full = Compute();
  EXPECT_NEAR(full[0], 90.0f, 1e-3f) << "without useorcaavoidance its reciprocality counts for nothing";
  EXPECT_NEAR(full[1], 0.0f, 1e-3f);
  other->sentient->useorcaavoidance = 1;
  EXPECT_NEAR(Compute()[0], 50.0f, 1e-3f);
}

TEST_F(OrcaTest, AnOverlappingNeighbourAllowsOnlyMovingAway) {
  const OrcaNeighbour b = Neighbour(10.0f, 0.0f);
  const OrcaHalfPlane plane = Orca_ComputePlane(&info, &b);
  EXPECT_EQ(plane.normal[0], -1.0f);
  EXPECT_EQ(plane.normal[1], 0.0f);
  EXPECT_EQ(plane.offset, 0.0f);
  const OrcaNeighbour same = Neighbour(0.0f, 0.0f);
  const OrcaHalfPlane zero = Orca_ComputePlane(&info, &same);
  EXPECT_EQ(zero.normal[0], 0.0f) << "a zero offset is divided by 1";
  Sentient_(At(10.0f), 2, SENTIENT_KIND_PLAYER);
  Want(-30.0f, 5.0f);
  EXPECT_EQ(Compute(), (std::vector<float>{-30.0f, 5.0f, 0.0f}));
  Want(30.0f, 0.0f);
  EXPECT_EQ(Compute(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

// B 100 behind A, both moving (200, 0): only velocities above 120 along x would be allowed,
// beyond the maximum speed of 50, so the plane is left out instead of stopping A.
TEST_F(OrcaTest, AHalfPlaneBeyondTheMaximumSpeedIsIgnored) {
  info.currentVelocity[0] = 200.0f;
  OrcaNeighbour b = Neighbour(-100.0f, 0.0f);
  b.velocity[0] = 200.0f;
  EXPECT_NEAR(Orca_ComputePlane(&info, &b).offset, 120.0f, 1e-3f);
  const float behind[3] = {-100.0f, 0.0f, 0.0f};
  Agent(0, 2, behind, {});
  agents[0].ps.velocity[0] = 200.0f;
  Want(30.0f, 0.0f);
  EXPECT_EQ(Compute(), (std::vector<float>{30.0f, 0.0f, 0.0f}));
}

// The square of side 20 and a preferred velocity as far from (0, 10) as from (10, 0): the
// candidate of the later edge wins, unless the test refuses it.
TEST_F(OrcaTest, OfEquallyNearCandidatesTheLaterWins) {
  info.maxSpeed = 10.0f;
  Want(20.0f, 20.0f);
  const float square[4][3] = {{10, 10, 0}, {-10, 10, 0}, {-10, -10, 0}, {10, -10, 0}};
  float out[3] = {};
  ASSERT_TRUE(Orca_ChooseVelocity(&info, square, 4, out, AcceptAll));
  EXPECT_FLOAT_EQ(out[0], 10.0f);
  EXPECT_NEAR(out[1], 0.0f, 1e-5f);
  ASSERT_TRUE(Orca_ChooseVelocity(&info, square, 4, out, RefuseXTen));
  EXPECT_NEAR(out[0], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(out[1], 10.0f);
  EXPECT_FALSE(Orca_ChooseVelocity(&info, square, 0, out, AcceptAll));
}

TEST_F(OrcaTest, EdgeCandidates) {
  float out[ORCA_MAX_EDGE_CANDIDATES][3];
  const float p[3] = {0.0f, 20.0f, 0.0f};
  const float a[3] = {-5.0f, 5.0f, 0.0f}, b[3] = {5.0f, 5.0f, 0.0f};
  ASSERT_EQ(Orca_EdgeCandidates(a, b, p, 10.0f, out), 3) << "both ends and the projection: no speed circle";
  EXPECT_EQ(out[2][0], 0.0f);
  EXPECT_EQ(out[2][1], 5.0f);
  const float far0[3] = {-20.0f, 5.0f, 0.0f}, far1[3] = {20.0f, 5.0f, 0.0f};
  ASSERT_EQ(Orca_EdgeCandidates(far0, far1, p, 13.0f, out), 3) << "the projection and both circle points";
  EXPECT_FLOAT_EQ(out[1][0], 12.0f) << "the larger root first";
  EXPECT_FLOAT_EQ(out[2][0], -12.0f);
  const float same[3] = {3.0f, 4.0f, 0.0f};
  ASSERT_EQ(Orca_EdgeCandidates(same, same, p, 10.0f, out), 1);
  EXPECT_EQ(out[0][0], 3.0f) << "an edge of equal ends gives that end";
  EXPECT_EQ(out[0][1], 4.0f);
}

// Forty neighbours on a ring of 300 around A (radius 20): each plane cuts the square of 300 at
// 280 from the centre, and more than 28 clips would pass the polygon's 32 vertices.
TEST_F(OrcaTest, FortyNeighboursStopClippingAtCapacity) {
  info.maxSpeed = 300.0f;
  for (int i = 0; i < 40; i++) {
    const float a = static_cast<float>(i) * 9.0f * 0.017453292f;
    Sentient_(At(300.0f * std::cos(a), 300.0f * std::sin(a)), 1 + i % 2, SENTIENT_KIND_PLAYER);
  }
  Want(1000.0f, 0.0f);
  const std::vector<float> v = Compute();
  EXPECT_NEAR(v[0], 280.0f, 0.01f) << "the first neighbour's plane still holds";
  EXPECT_NEAR(v[1], 0.0f, 0.01f);
  float polygon[ORCA_MAX_POLYGON_VERTS][3] = {{300, 300, 0}, {-300, 300, 0}, {-300, -300, 0}, {300, -300, 0}};
  int count = 4;
  for (int i = 0; i < 40; i++) {
    const float a = static_cast<float>(i) * 9.0f * 0.017453292f;
    const OrcaHalfPlane plane = {{-std::cos(a), -std::sin(a), 0.0f}, -280.0f};
    ASSERT_TRUE(Orca_ClipPolygon(polygon, ORCA_MAX_POLYGON_VERTS, &count, &plane));
    ASSERT_LE(count, ORCA_MAX_POLYGON_VERTS);
  }
  const OrcaHalfPlane nothing = {{1.0f, 0.0f, 0.0f}, 1000.0f};
  const int before = count;
  EXPECT_FALSE(Orca_ClipPolygon(polygon, ORCA_MAX_POLYGON_VERTS, &count, &nothing));
  EXPECT_EQ(count, before) << "an empty clip leaves the polygon";
}

}  // namespace
