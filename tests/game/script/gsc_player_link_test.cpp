// Player links through the method table: the arcs and blends the link view state keeps, the
// refusals that leave the player unlinked, and remote control taken once.
#include "game/script/gsc_player_link.h"

#include <gtest/gtest.h>

#include "game/g_entity.h"
#include "game/g_taglink.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace gsc_test;

namespace {

// The ids are rows of the method table, and Call looks a method up by id, so a row that leads to
// the wrong method fails here as well.
constexpr uint32_t LINK_TO_ARCS = 0x807e, LINK_TO_ARCS_LOCK_VIEW = 0x8080, LINK_TO_BLEND = 0x8082,
                   LINK_TO_VEHICLE_RIDER = 0x845a, REMOTE_CONTROL = 0x8204, REMOTE_CONTROL_STOP = 0x8205,
                   LERP_VIEW_CLAMP = 0x80a4, SET_LINK_VIEW_LOCK = 0x80a3, UNLINK = 0x8051;

// Every test begins after the level start with client 0 connected and a freshly spawned parent
// that nothing is linked to yet.
class PlayerLinkTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    player = Connected(0);
    parent = G_Spawn();
  }
  uint32_t P() const { return player->s.number; }
  // min (pitch, yaw), max (pitch, yaw) targets: −top, −right, bottom, left.
  std::vector<float> Targets() const {
    const PlayerViewClamp& c = G_GetPlayerLinkView(player)->clamp;
    return {c.target[0][0], c.target[0][1], c.target[1][0], c.target[1][1]};
  }
  GameEntity* player = nullptr;
  GameEntity* parent = nullptr;
};

TEST_F(PlayerLinkTest, ArcsDefaultToTheFullCircleWithNoFraction) {
  ASSERT_FALSE(Call(LINK_TO_ARCS, P(), {E(parent)}).raised);
  EXPECT_TRUE(G_EntityIsLinked(player));
  const PlayerLinkView* v = G_GetPlayerLinkView(player);
  EXPECT_EQ(v->fraction, 0.0f);
  EXPECT_EQ(Targets(), (std::vector<float>{-180, -180, 180, 180}));
  EXPECT_EQ(v->clamp.current[1][1], 180.0f);  // no lerp: current takes the target
}

TEST_F(PlayerLinkTest, ArcsAreClampedByTheRow) {
  // right 270, left −30, top 45, bottom −200.
  ASSERT_FALSE(Call(LINK_TO_ARCS, P(), {E(parent), S(""), F(0.5f), F(270), F(-30), F(45), F(-200)}).raised);
  EXPECT_EQ(G_GetPlayerLinkView(player)->fraction, 0.5f);
  // Right 270 is cut to 180 and stored negated as the minimum yaw −180; left −30 is the maximum
  // yaw as it stands. Top 45 becomes −45, and bottom −200 stops at −180.
  EXPECT_EQ(Targets(), (std::vector<float>{-45, -180, -180, -30}));
  // The vehicle rider clamps below at 0.
  parent->vehicle = reinterpret_cast<Vehicle*>(&parent->item);  // any record marks a vehicle
  const Result r = Call(LINK_TO_VEHICLE_RIDER, P(), {E(parent), F(270), F(-30), F(45), F(-200)});
  // The parent has no rider tag: the link fails after the arcs are stored.
  EXPECT_TRUE(r.raised);
  // With the lower limit at 0, left −30 and bottom −200 both become 0, while right 270 still ends
  // as −180.
  EXPECT_EQ(Targets(), (std::vector<float>{-45, -180, 0, 0}));
  EXPECT_EQ(G_GetPlayerLinkView(player)->vehicleEntity, parent->s.number);
  // The pointer leads into the parent's own item record, so it goes back to null before teardown.
  parent->vehicle = nullptr;
}

TEST_F(PlayerLinkTest, LockViewNeedsThePlayerTag) {
  EXPECT_TRUE(Call(LINK_TO_ARCS_LOCK_VIEW, P(), {E(parent), S("tag_origin")}).raised);
  EXPECT_TRUE(Call(LINK_TO_ARCS_LOCK_VIEW, P(), {E(parent)}).raised);
  EXPECT_FALSE(G_EntityIsLinked(player));
}

// If acceleration plus deceleration exceed the time, the time grows once by 1.0000005. 0.6 + 0.6 =
// 1.2 exceeds 1.0 but fits in 2.0000005, which becomes the duration; 1.5 + 1.0 = 2.5 still does
// not fit and is refused.
TEST_F(PlayerLinkTest, BlendTimesTakeTheToleranceOnce) {
  struct Case {
    float time, accel, decel;
    bool raised;
    float duration;
  } cases[] = {
      {1.0f, 0.6f, 0.6f, false, 1.0f + 1.0000005f},
      {1.0f, 1.5f, 1.0f, true, 0.0f},
      {2.0f, 0.5f, 0.5f, false, 2.0f},
      {1.0f, -0.1f, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    // Without this reset a refused row would still see the link and the duration of the row before
    // it.
    G_EntityUnlinkFromParent(player);
    G_GetPlayerLinkBlend(player)->duration = 0.0f;
    const Result r = Call(LINK_TO_BLEND, P(), {E(parent), S(""), F(c.time), F(c.accel), F(c.decel)});
    EXPECT_EQ(r.raised, c.raised) << c.accel << " " << c.decel;
    EXPECT_EQ(G_EntityIsLinked(player), !c.raised);
    if (!c.raised) {
      EXPECT_EQ(G_GetPlayerLinkBlend(player)->duration, c.duration);
      EXPECT_EQ(player->tagLink->blend, 1);
    }
  }
}

TEST_F(PlayerLinkTest, ViewClampLerpNeedsALockedView) {
  const std::vector<Arg> seven = {F(1), F(0), F(0), F(10), F(20), F(30), F(40)};
  EXPECT_TRUE(Call(LERP_VIEW_CLAMP, P(), seven).raised);
  EXPECT_TRUE(Call(SET_LINK_VIEW_LOCK, P(), {I(1)}).raised);
  // Both calls above were refused with the same arguments; pm_type 1 is what lets the lerp
  // through.
  player->client->ps.pm_type = 1;
  ASSERT_FALSE(Call(LERP_VIEW_CLAMP, P(), seven).raised);
  // The last four arguments are right 10, left 20, top 30 and bottom 40; top and right are negated
  // for the minimum. The first argument is the duration in seconds.
  EXPECT_EQ(Targets(), (std::vector<float>{-30, -10, 40, 20}));
  EXPECT_EQ(G_GetPlayerLinkView(player)->clamp.duration, 1.0f);
  EXPECT_TRUE(Call(LERP_VIEW_CLAMP, P(), {F(1), F(0), F(0)}).raised);
}

TEST_F(PlayerLinkTest, RemoteControlIsTakenOnce) {
  GameEntity* drone = G_Spawn();
  ASSERT_FALSE(Call(REMOTE_CONTROL, P(), {E(drone)}).raised);
  EXPECT_EQ(G_GetPlayerLinkView(player)->remoteControlEntity, drone->s.number);
  // Taking control again is refused even for the entity already controlled; after the stop the
  // same drone can be taken again.
  EXPECT_TRUE(Call(REMOTE_CONTROL, P(), {E(drone)}).raised);
  ASSERT_FALSE(Call(REMOTE_CONTROL_STOP, P()).raised);
  EXPECT_EQ(G_GetPlayerLinkView(player)->remoteControlEntity, ENTITYNUM_NONE);
  EXPECT_FALSE(Call(REMOTE_CONTROL, P(), {E(drone)}).raised);
}

TEST_F(PlayerLinkTest, UnlinkResetsTheLinkView) {
  ASSERT_FALSE(Call(LINK_TO_ARCS, P(), {E(parent), S(""), F(0.75f)}).raised);
  // The flag is set by hand so that the unlink has something to clear.
  player->client->ps.linkFlags |= G_LINKMODE_FULL;
  ASSERT_FALSE(Call(UNLINK, P()).raised);
  EXPECT_FALSE(G_EntityIsLinked(player));
  EXPECT_EQ(G_GetPlayerLinkView(player)->fraction, 0.0f);
  EXPECT_EQ(player->client->ps.linkFlags & G_LINKMODE_FULL, 0);
}

}  // namespace
