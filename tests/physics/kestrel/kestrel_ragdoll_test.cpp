#include "kestrel_ragdoll.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "kestrel_test.h"

namespace {

class KestrelRagdollTest : public KestrelTest {
 protected:
  void SetUp() override {
    KestrelTest::SetUp();
    wqWorldSettings s = Kestrel_Settings();
    s.gravity = wqVec(0, 0, -386.09f);
    s.stackCapacity = 1 << 20;
    world = wqWorld_Create(s);
    // A floor of logs.
    wqBodyHandle floor = wqBody_Create(world, Kestrel_BodyDef(wqVec(0, 0, 0), WQ_BODY_STATIC));
    for (int i = -6; i <= 6; i++) {
      wqFixtureDef f = Kestrel_CapsuleDef(wqVec(-100, 16.0f * i, -8), wqVec(100, 16.0f * i, -8), 8);
      f.friction = 0.5f;
      f.addToMoveBuffer = 1;
      wqFixture_Create(floor, f);
    }
  }
  uint16_t world;
};

TEST_F(KestrelRagdollTest, Probe) {
  float s = 0.70710678f;
  KestrelRagdoll r = Kestrel_AddRagdoll(world, {{s, 0, 0, s}, wqVec(0, -30, 30)});
  for (int i = 0; i < 200; i++) {
    Kestrel_Step(world);
    if (i % 10 == 0) {
      wqVector p = wqBody_GetPosition(r.bodies[0]);
      std::printf("%d gap %g pelvis %g %g %g asleep %d\n", i, KestrelRagdoll_MaxAnchorGap(r), p.x, p.y, p.z,
                  wqBody_IsAsleep(r.bodies[0]));
    }
  }
}

}  // namespace
