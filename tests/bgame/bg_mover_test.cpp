/*
 * Checks what a moving or turning mover does to a player: carrying him, turning his view, pushing
 * him, or failing against a wall. Carry puts the mover at its new place in the test world and
 * fills a request with both placements; BG_CarryPlayerWithMover then returns 1 with a result
 * origin, or 0 when no place was found. The rotation helpers and the ground's up direction are
 * called directly. Positions are built from the scene's constants, so the expected values follow
 * the scene if it changes.
 */
#include "bgame/bg_mover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/bg_mantle.h"
#include "core/math/math_angles.h"

namespace {

constexpr int16_t kMover = 300;
// Middle and half size: the box reaches 15 to each side and from 0 to 70 in height, which puts the
// player's origin at his feet.
const Bounds kStandBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
// The platform: the scene's 64-square, 16-high box.
constexpr float kTop = kPmMoverHeight + CM_SURFACE_CLIP_EPSILON;

class MoverTest : public PmoveTest {
 protected:
  // The mover has already moved: the world holds it at its new place.
  MoverCarryRequest Carry(const float* oldOrigin, const float* oldAngles, const float* newOrigin,
                          const float* newAngles, const float* player,
                          uint8_t module = GAME_MODULE_GAME) {
    PmWorld()->movers = {{kMover, {newOrigin[0], newOrigin[1], newOrigin[2]},
                          {newAngles[0], newAngles[1], newAngles[2]}}};
    MoverCarryRequest r;
    // Clearing the request leaves the options off, such as noUnstick and riderKeepsOrientation,
    // until a case sets them after this call.
    std::memset(&r, 0, sizeof(r));
    r.box = &kStandBox;
    for (int i = 0; i < 3; ++i) {
      r.moverOrigin[i] = newOrigin[i];
      r.moverAngles[i] = newAngles[i];
      r.moverOldOrigin[i] = oldOrigin[i];
      r.moverOldAngles[i] = oldAngles[i];
      r.playerOrigin[i] = player[i];
    }
    r.moverEntity = static_cast<uint16_t>(kMover);
    r.moverModel = static_cast<int32_t>(PmWorld()->moverModel);
    r.gameModule = module;
    // With CONTENTS_BODY out of the mask, a body needs other contents, such as the 0x4000 used
    // below, to stand in the way.
    r.traceMask = MASK_PLAYER_ALIVE & ~CONTENTS_BODY;
    r.frameTime = 0.05f;
    r.ps = ps_.get();
    // Makes the player a rider of the mover. A case where he only stands beside it has to undo
    // this afterwards.
    ps_->moverEntityNum = kMover;
    return r;
  }
};

TEST_F(MoverTest, APlatformCarriesItsRider) {
  struct Case {
    const char* what;
    float move[3];
    float yaw;
    float player[3];  // relative to the platform's old origin
    float result[3];  // relative to the platform's old origin
  };
  // The quarter turn takes the offset (x, y) to (-y, x), so (20, 0) ends at (0, 20) with the
  // height unchanged.
  const Case cases[] = {
      {"a lift rising 5", {0, 0, 5}, 0, {0, 0, kTop}, {0, 0, kTop + 5}},
      {"a lift sinking 5", {0, 0, -5}, 0, {0, 0, kTop}, {0, 0, kTop - 5}},
      {"sliding 10 along x", {10, 0, 0}, 0, {5, 5, kTop}, {15, 5, kTop}},
      {"turning 90 about its centre", {0, 0, 0}, 90, {20, 0, kTop}, {0, 20, kTop}},
  };
  const float base[3] = {kPmOpenX, kPmOpenY, 0.0f};
  const float still[3] = {0, 0, 0};
  for (const Case& c : cases) {
    float oldOrigin[3], newOrigin[3], player[3];
    for (int i = 0; i < 3; ++i) {
      oldOrigin[i] = base[i];
      newOrigin[i] = base[i] + c.move[i];
      player[i] = base[i] + c.player[i];
    }
    const float newAngles[3] = {0, c.yaw, 0};
    MoverCarryRequest r = Carry(oldOrigin, still, newOrigin, newAngles, player);
    ASSERT_EQ(BG_CarryPlayerWithMover(&r), 1) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(r.resultOrigin[i], base[i] + c.result[i], 1e-3f) << c.what << " axis " << i;
    }
    EXPECT_EQ(r.blockingEntity, CM_ENTITY_NONE);
  }
}

TEST_F(MoverTest, ATurningMoverTurnsTheRiderUnlessHisViewIsLocked) {
  struct Case {
    uint32_t moveFlags;
    uint32_t statusFlags;
    float delta, prone, mantle;
  };
  // The view turns by 90 unless it is locked. The prone and mantle yaws follow only while their
  // own flag is set, as they are directions in the world that the mover turns too.
  const Case cases[] = {{0, 0, 90, 0, 0},
                        {PMF_PRONE, 0, 90, 90, 0},
                        {PMF_MANTLE, 0, 90, 0, 90},
                        {0, PSF_VIEW_LOCKED, 0, 0, 0}};
  const float change[3] = {0, 90, 0};
  for (const Case& c : cases) {
    // A new player for each row, so that no yaw is left from the one before.
    ps_ = NewPlayer(0, 0, 0);
    ps_->moveFlags = c.moveFlags;
    ps_->statusFlags = c.statusFlags;
    float out[3];
    BG_ApplyMoverRotation(ps_.get(), change, out);
    // The change is reported in full even when a locked view does not take it.
    EXPECT_EQ(out[YAW], 90.0f);
    EXPECT_EQ(ps_->deltaAngles[YAW], c.delta);
    EXPECT_EQ(ps_->proneYaw, c.prone);
    EXPECT_EQ(ps_->mantleState.mantleYaw, c.mantle);
  }
  // A change below 1e-6 squared turns nothing.
  const float tiny[3] = {0, 0.0005f, 0};
  // 0.0005 squared is 2.5e-7 and so below the limit. The ones show that the output is written with
  // zeros and not just left alone.
  float out[3] = {1, 1, 1};
  BG_ApplyMoverRotation(ps_.get(), tiny, out);
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f);
  EXPECT_EQ(ps_->deltaAngles[YAW], 0.0f);

  // The velocity and the mantle's points turn and move with it.
  float v[3] = {100, 0, 10};
  const float angles[3] = {0, 90, 0};
  BG_RotateVectorWithMover(v, angles, change);
  EXPECT_NEAR(v[0], 0.0f, 1e-3f);
  EXPECT_NEAR(v[1], 100.0f, 1e-3f);
  EXPECT_NEAR(v[2], 10.0f, 1e-3f);
  // The point lies 20 from the mover along x. The quarter turn puts it 20 along y instead, and the
  // move lifts it from 30 to 35.
  float point[3] = {120, 0, 30};
  const float moverOrigin[3] = {100, 0, 5};
  const float moved[3] = {0, 0, 5};
  BG_CarryPointWithMover(point, moverOrigin, angles, change, moved);
  EXPECT_NEAR(point[0], 100.0f, 1e-3f);
  EXPECT_NEAR(point[1], 20.0f, 1e-3f);
  EXPECT_NEAR(point[2], 35.0f, 1e-3f);
}

TEST_F(MoverTest, APlayerPressedIntoAnotherSlipsAsideByTheOverlap) {
  // The platform slides 10 along +x; another player stands on the floor 35 ahead of the rider,
  // so that the carry overlaps him by 30 - 25 = 5.
  const float oldOrigin[3] = {kPmOpenX, kPmOpenY, 0};
  const float newOrigin[3] = {kPmOpenX + 10, kPmOpenY, 0};
  const float still[3] = {0, 0, 0};
  const float player[3] = {kPmOpenX, kPmOpenY, kTop};
  // The request's mask leaves out 0x2000000; this body is of the other kind.
  PmWorld()->bodies = {{5, {kPmOpenX + 35, kPmOpenY, PmRestZ(0.0f)}, 0x4000}};
  MoverCarryRequest r = Carry(oldOrigin, still, newOrigin, still, player);
  ASSERT_EQ(BG_CarryPlayerWithMover(&r), 1);
  // The carry still succeeds, since slipping aside found him a free place; the flag only tells
  // that a body was met.
  EXPECT_EQ(r.blockedByBody, 1u);
  // Straight back, away from him, by the overlap and the clearance.
  EXPECT_NEAR(r.resultOrigin[0], kPmOpenX + 10 - 5 - CM_SURFACE_CLIP_EPSILON, 1e-3f);
  EXPECT_NEAR(r.resultOrigin[1], kPmOpenY, 1e-3f);
}

TEST_F(MoverTest, ACarryIntoAWallThatCannotBeUndoneNamesTheWall) {
  // Carried into the middle of the 62-high mantle wall, 200 deep.
  const float at[3] = {kPmMantleFaceX + 100, kPmMantleHighY, 0};
  const float oldOrigin[3] = {at[0] - 10, at[1], 0};
  const float still[3] = {0, 0, 0};
  // His old place is inside the wall as well, 90 deep where the new one is 100, so going back does
  // not free him.
  const float player[3] = {oldOrigin[0], oldOrigin[1], 5};
  struct Case {
    uint8_t module;
    uint32_t noUnstick;
    uint32_t blocking;
  };
  // The carry fails in all three rows, but the wall is named only in the game module with
  // unsticking allowed.
  const Case cases[] = {{GAME_MODULE_GAME, 0, CM_ENTITY_WORLD},
                        {GAME_MODULE_CGAME, 0, CM_ENTITY_NONE},
                        {GAME_MODULE_GAME, 1, CM_ENTITY_NONE}};
  for (const Case& c : cases) {
    MoverCarryRequest r = Carry(oldOrigin, still, at, still, player, c.module);
    r.noUnstick = c.noUnstick;
    EXPECT_EQ(BG_CarryPlayerWithMover(&r), 0);
    EXPECT_EQ(r.blockingEntity, c.blocking);
  }
}

TEST_F(MoverTest, ARiderKeepingOrientationIsPushedOnlyAlongTheContact) {
  struct Case {
    const char* what;
    float move[3];
    float pushed;
  };
  // The player stands on the floor against the platform's +x side.
  const Case cases[] = {
      {"sliding past him", {0, 10, 0}, 0.0f},
      {"moving into him", {10, 0, 0}, 10.0f},
  };
  const float still[3] = {0, 0, 0};
  const float oldOrigin[3] = {kPmOpenX, kPmOpenY, 0};
  // The player's half width of 15 and a gap of 0.5 keep him clear of the platform before it moves.
  // The push is still the full 10, not the 9.5 that would just remove the overlap.
  const float player[3] = {kPmOpenX + kPmMoverHalf + 15 + 0.5f, kPmOpenY, PmRestZ(0.0f)};
  for (const Case& c : cases) {
    const float newOrigin[3] = {oldOrigin[0] + c.move[0], oldOrigin[1] + c.move[1], 0};
    MoverCarryRequest r = Carry(oldOrigin, still, newOrigin, still, player);
    // Carry has made him a rider; here he stands on the floor, so he is taken off the mover again.
    ps_->moverEntityNum = BG_ENTITY_NONE;
    r.riderKeepsOrientation = 1;
    ASSERT_EQ(BG_CarryPlayerWithMover(&r), 1) << c.what;
    EXPECT_NEAR(r.resultOrigin[0], player[0] + c.pushed, 1e-3f) << c.what;
    EXPECT_NEAR(r.resultOrigin[1], player[1], 1e-3f) << c.what;
  }
}

TEST_F(MoverTest, TheGroundsUpIsTheMoversAxisNearestVertical) {
  struct Case {
    float angles[3];
    int used;
  };
  // With a roll of 120 the mover's up axis has a height of only -0.5 while its side axis has 0.87
  // in size, so the side axis is used. Pitches of -60 and 90 give the forward axis instead.
  const Case cases[] = {{{0, 0, 0}, 1},   {{0, 45, 30}, 1}, {{-60, 0, 0}, 1},
                        {{0, 0, 120}, 1}, {{90, 0, 0}, 1}};
  for (const Case& c : cases) {
    PmWorld()->movers = {{kMover, {0, 0, 0}, {c.angles[0], c.angles[1], c.angles[2]}}};
    ps_->moverEntityNum = kMover;
    float up[3];
    EXPECT_EQ(BG_GetGroundUpDirection(ps_.get(), GAME_MODULE_GAME, up), c.used);
    // The three axes from the view vectors: forward, left (the negated right) and up.
    float f[3], r[3], u[3];
    Math_AngleVectors(c.angles, f, r, u);
    const float* axes[3] = {f, nullptr, u};
    const float left[3] = {-r[0], -r[1], -r[2]};
    axes[1] = left;
    int best = 0;
    for (int i = 1; i < 3; ++i) {
      // The margin keeps the earlier axis when two are equally steep, so that rounding does not
      // pick the winner.
      if (std::fabs(axes[i][2]) > std::fabs(axes[best][2]) + 1e-5f) best = i;
    }
    // An axis that points down is turned round, so the result points up even when the mover is
    // tipped over.
    const float sign = axes[best][2] < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(up[i], sign * axes[best][i], 1e-3f) << c.angles[0];
    EXPECT_GT(up[2], 0.0f);
  }
  // Not on a mover, or on one that is gone: world up.
  float up[3];
  ps_->moverEntityNum = BG_ENTITY_NONE;
  EXPECT_EQ(BG_GetGroundUpDirection(ps_.get(), GAME_MODULE_GAME, up), 0);
  EXPECT_EQ(up[2], 1.0f);
  // The world holds only mover 300, so this number finds nothing.
  ps_->moverEntityNum = 400;
  EXPECT_EQ(BG_GetGroundUpDirection(ps_.get(), GAME_MODULE_GAME, up), 0);
}

}  // namespace
