// A bot's reactions to what stands in front of it: a breakable obstacle in its view while it
// traverses (which weapons make it melee at 30 units rather than shoot at 100, what counts as
// breakable, the 100 ms between requests), and the jump over a low obstacle met while running.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_move.h"
#include "ai/bot/bot_traverse.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

// The tests stand a zeroed bot at the origin, facing along +x, build a small collision map in
// front of it and call one obstacle routine directly, without running a whole bot think. What the
// routine decided is read back from the brain's request flags, traversal marks and timers, or from
// the buttons of the command it was given. The map has to be installed, and the weapon, hand state
// and traversal set, before the call. The level clock is global, so the fixture saves the level
// and puts it back.
constexpr int32_t kStart = 10000;
// The two surface values share their lowest bit: 9 is binary 1001 and 3 is 0011. Code that looked
// at that one bit instead of the whole value would take the second for breakable too, and the last
// case of the weapon table would fail.
constexpr uint32_t kBreakable = 9u << 20;
constexpr uint32_t kOtherSurface = 3u << 20;

class BotObstacleTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    // The copy has to be taken before the clock is changed, since TearDown writes it back over the
    // whole global level.
    saved_ = *G_GetLevel();
    G_GetLevel()->time = kStart;
    ps_ = std::make_unique<PlayerState>();
    std::memset(ps_.get(), 0, sizeof(PlayerState));
    brain_ = std::make_unique<BotBrain>();
    std::memset(brain_.get(), 0, sizeof(BotBrain));
    ent_.s.number = 18;
    brain_->ent = &ent_;
    brain_->ps = ps_.get();
    // With the origin and view angles zeroed, the eye is 60 up, between the 0 and 128 of the brush
    // that Wall adds, so a level view along +x meets it.
    ps_->viewHeightCurrent = 60.0f;
  }
  void TearDown() override {
    *G_GetLevel() = saved_;
    WeaponTableTest::TearDown();
  }
  // A rifle (or the class given) in hand with the rounds in its clip.
  void Arm(const char* name, uint32_t weaponClass, int rounds) {
    WeaponBuilder b(name);
    b.Int(1340, WEAPTYPE_BULLET)
        .Int(1344, static_cast<int32_t>(weaponClass))
        .Int(1360, WEAPINVENTORY_PRIMARY)
        .Int(1608, 30)
        .Ammo(name, name);
    // The weapon must be in the table first, because its clip type is then looked up by the value
    // Add returns.
    const WeaponValue w = Add(b);
    ps_->weapon = w;
    ps_->weapons[0] = w;
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipType(w, false), 0, rounds);
  }
  // A wall across the view from the distance on, its facing side of the surface given.
  void Wall(CmMapBuilder* world, float distance, uint32_t surfaceFlags) {
    CmBrushDesc wall{};
    const float mins[3] = {distance, -64.0f, 0.0f}, maxs[3] = {distance + 16.0f, 64.0f, 128.0f};
    std::memcpy(wall.mins, mins, sizeof(mins));
    std::memcpy(wall.maxs, maxs, sizeof(maxs));
    // Side 0 is the one at mins[0], which a bot at the origin faces. The other sides keep material
    // index 0.
    wall.axialMaterial[0] = world->AddMaterial(surfaceFlags, 1);
    world->AddBrush(wall);
    ASSERT_TRUE(CmInitOnce());
    CmInstall(world);
    CM_InitAreaTree();
  }

  GameLevel saved_{};
  GameEntity ent_{};
  std::unique_ptr<PlayerState> ps_;
  std::unique_ptr<BotBrain> brain_;
};

// The distances sit on both sides of each limit. A full rifle reacts at 90 but not at 110. A
// reloading one reacts at 25 but not at 50, which is still inside the shooting range, so its limit
// really has shrunk and it does not fall back to firing.
TEST_F(BotObstacleTest, ABreakableObstacleIsMeleedAt30OrShotAt100ByWeaponAndState) {
  const struct {
    const char* what;
    uint32_t weaponClass;
    int rounds;
    uint32_t handState;
    uint32_t traversal;
    float distance;
    uint32_t surface;
    uint32_t request;
  } cases[] = {
      {"a full rifle shoots at 90", WEAPCLASS_RIFLE, 30, 0, 0, 90.0f, kBreakable, BOT_REQUEST_FIRE},
      {"a full rifle sees nothing at 110", WEAPCLASS_RIFLE, 30, 0, 0, 110.0f, kBreakable, 0},
      {"a reloading rifle melees at 25", WEAPCLASS_RIFLE, 30, WEAPON_RELOADING, 0, 25.0f, kBreakable, BOT_REQUEST_MELEE},
      {"a reloading rifle sees nothing at 50", WEAPCLASS_RIFLE, 30, WEAPON_RELOADING, 0, 50.0f, kBreakable, 0},
      {"two rounds melee", WEAPCLASS_RIFLE, 2, 0, 0, 25.0f, kBreakable, BOT_REQUEST_MELEE},
      {"a sniper rifle melees", WEAPCLASS_SNIPER, 30, 0, 0, 25.0f, kBreakable, BOT_REQUEST_MELEE},
      {"breaking through melees", WEAPCLASS_RIFLE, 30, 0, BOT_TRAVERSE_BREAK_MELEE, 25.0f, kBreakable,
       BOT_REQUEST_MELEE},
      {"another surface is no obstacle", WEAPCLASS_RIFLE, 30, 0, 0, 90.0f, kOtherSurface, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CmMapBuilder world;
    Wall(&world, c.distance, c.surface);
    // The counter gives each case a weapon name of its own, so no case meets the clip or class of
    // the one before. The temporary string lives until Arm returns.
    Arm(("obstacle_gun_" + std::to_string(n++)).c_str(), c.weaponClass, c.rounds);
    ps_->hands[0].weaponState = c.handState;
    brain_->traversal = BOT_TRAVERSE_JUMP_ACROSS | c.traversal;
    brain_->actionFlags = 0;
    // With the clock at 10000, a last request at 0 is far more than 100 ms old, so a case is not
    // held back by the request of the previous one.
    brain_->obstacleActionTime = 0;
    SV_BotObstacleAction(brain_.get());
    EXPECT_EQ(brain_->actionFlags, c.request);
    // The two marks are expected to come and go together with the request. The traversal is
    // assigned afresh above, so neither can be left over from another case.
    const uint32_t marks = BOT_TRAVERSE_OBSTACLE_AHEAD | BOT_TRAVERSE_OBSTACLE_MET;
    EXPECT_EQ(brain_->traversal & marks, c.request ? marks : 0u);
  }
}

TEST_F(BotObstacleTest, ARequestIsRenewedOnlyAfter100MsAndClearedBetween) {
  CmMapBuilder world;
  Wall(&world, 90.0f, kBreakable);
  Arm("obstacle_rifle", WEAPCLASS_RIFLE, 30);
  brain_->traversal = BOT_TRAVERSE_JUMP_ACROSS;
  SV_BotObstacleAction(brain_.get());
  EXPECT_EQ(brain_->actionFlags, BOT_REQUEST_FIRE);
  EXPECT_EQ(brain_->obstacleActionTime, kStart);
  // Exactly 100 ms is still too early: at 10100 the flag is cleared and not set again, and at
  // 10101 it returns.
  G_GetLevel()->time = kStart + 100;
  SV_BotObstacleAction(brain_.get());
  EXPECT_EQ(brain_->actionFlags, 0u);
  G_GetLevel()->time = kStart + 101;
  SV_BotObstacleAction(brain_.get());
  EXPECT_EQ(brain_->actionFlags, BOT_REQUEST_FIRE);
  // Once the obstacle is gone the bot forgets it is in front, not that it met one.
  CmMapBuilder open;
  // 500 is far beyond the 100 at which a full rifle reacts. The clock still reads 10101, the
  // moment of the last request, so an empty request alone would not show that the wall is out of
  // reach; the mark does.
  Wall(&open, 500.0f, kBreakable);
  SV_BotObstacleAction(brain_.get());
  EXPECT_EQ(brain_->actionFlags, 0u);
  EXPECT_EQ(brain_->traversal & BOT_TRAVERSE_OBSTACLE_AHEAD, 0u);
  EXPECT_TRUE(brain_->traversal & BOT_TRAVERSE_OBSTACLE_MET);
}

// The first row jumps and the next four each change one thing: speed above 0, speed below 0, a
// forward move of 100 instead of 127, or the turning flag. The traversing row shows that neither
// the forward move nor the speed counts then.
TEST_F(BotObstacleTest, RunningIntoALowObstacleJumpsOnlyWhenPressedAgainstItAndNotTurning) {
  const struct {
    const char* what;
    bool wall;
    int8_t forward;
    float speed;  // along the view
    uint32_t brainFlags;
    uint32_t traversal;
    bool jumps;
  } cases[] = {
      {"pressed against it", true, 127, 0.0f, 0, 0, true},
      {"still moving along", true, 127, 5.0f, 0, 0, false},
      {"pushed back", true, 127, -1.0f, 0, 0, false},
      {"walking", true, 100, 0.0f, 0, 0, false},
      {"turning", true, 127, 0.0f, BOT_BRAIN_TURNING, 0, false},
      {"traversing jumps whatever the run", true, 0, 50.0f, 0, BOT_TRAVERSE_JUMP_ACROSS, true},
      {"nothing ahead", false, 127, 0.0f, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CmMapBuilder world;
    world.AddBox(-512, -512, -16, 512, 512, 0);
    if (c.wall) world.AddBox(20, -64, 0, 36, 64, 48);
    ASSERT_TRUE(CmInitOnce());
    CmInstall(&world);
    CM_InitAreaTree();
    ent_.clipmask = 1;
    ps_->velocity[0] = c.speed;
    brain_->stateFlags = c.brainFlags;
    brain_->traversal = c.traversal;
    // A jump sets this to 10500, so without the reset the next case would start with the previous
    // jump's wait and fail the check for 0.
    brain_->nextJumpTime = 0;
    UserCmd cmd = {};
    cmd.forwardmove = c.forward;
    SV_BotJumpObstacle(brain_.get(), &cmd);
    EXPECT_EQ((cmd.buttons & BUTTON_JUMP) != 0, c.jumps);
    EXPECT_EQ(brain_->nextJumpTime, c.jumps ? kStart + 500 : 0);
  }
}

}  // namespace
