// Grenades, rockets, sticky grenades and knives in a level of linked boxes, run by the level
// frame: launch values, fuses, bounces, sticking, impacts, detonations and attractors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "database/db_glass.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_missile.h"
#include "script/scr_vm.h"

namespace {

// Each number is both the weapon index given to the launch functions and the slot in defs_.
constexpr uint32_t W_GRENADE = 1, W_ROCKET = 2, W_STICKY = 3, W_KNIFE = 4, W_ARMED_ROCKET = 5, W_CLUSTER = 6,
                   W_LINGER = 7, W_WAITING = 8, W_KIND1 = 9;

// The base for most other definitions, which copy it and change a few members. Its fuseTime is not
// what the launches here run on: they pass their own fuse.
MissileWeaponDef Grenade() {
  MissileWeaponDef d;
  d.name = "frag_grenade_mp";
  d.weaponClass = 6;
  d.explosionInnerDamage = 130;
  d.explosionOuterDamage = 30;
  d.explosionRadius = 256.0f;
  d.timedFuse = true;
  d.fuseTime = 3500;
  d.spins = true;
  // Each surface type gets the same factors, so a bounce does not depend on the material that was
  // hit.
  for (int i = 0; i < MISSILE_SURFACE_TYPES; i++) {
    d.parallelBounce[i] = 0.6f;
    d.perpendicularBounce[i] = 0.3f;
  }
  return d;
}

// At 1500 units a second a rocket covers 75 units in a 50 ms frame. The glass tests reuse this
// definition with another speed and no explosion damage.
MissileWeaponDef Rocket() {
  MissileWeaponDef d;
  d.name = "rpg_mp";
  d.weaponClass = 7;
  d.explosionType = 1;
  d.explodesOnImpact = true;
  d.damage = 100;
  d.explosionInnerDamage = 200;
  d.explosionOuterDamage = 50;
  d.explosionRadius = 300.0f;
  d.projectileSpeed = 1500.0f;
  d.lifetime = 10.0f;
  return d;
}

// Without the timed fuse the stuck grenade has no think time left, which the sticking test checks
// as nextThink 0.
MissileWeaponDef Sticky() {
  MissileWeaponDef d = Grenade();
  d.name = "semtex_mp";
  d.stickKind = 2;
  d.timedFuse = false;
  return d;
}

MissileWeaponDef Knife() {
  MissileWeaponDef d = Grenade();
  d.name = "throwingknife_mp";
  d.weaponClass = 9;
  d.stickKind = 5;
  d.explosionInnerDamage = 0;
  d.impactDamage = 135;
  return d;
}

// Runs missiles on a built map with a floor and a wall. SetUp does the level start itself, because
// StartLevel would install the empty world in place of the built one. Tests change defs_ after
// registration and expect later launches to follow, so the definitions are shared by address and
// must live as long as they are registered.
class MissileTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // A floor at z = 0 and a wall 500 units down -x.
    builder_.AddBox(-2000, -2000, -64, 2000, 2000, 0);
    builder_.AddBox(-600, -500, 0, -500, 500, 500);
    builder_.Build();
    builder_.mapEnts.name = "maps/mp/mp_test.d3dbsp";
    builder_.mapEnts.entityString = kWorld;
    // The length counts the terminating zero as well.
    builder_.mapEnts.length = static_cast<uint32_t>(std::strlen(kWorld) + 1);
    uint32_t checksum = 0;
    CM_InstallMap(&builder_.map, &checksum);
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(1000, 7, false, true, false);
    defs_[W_GRENADE] = Grenade();
    defs_[W_ROCKET] = Rocket();
    defs_[W_STICKY] = Sticky();
    defs_[W_KNIFE] = Knife();
    defs_[W_ARMED_ROCKET] = Rocket();
    defs_[W_ARMED_ROCKET].armingDistance = 1000.0f;
    defs_[W_CLUSTER] = Grenade();
    defs_[W_CLUSTER].detonationCount = 3;
    defs_[W_CLUSTER].detonationInterval = 500;
    defs_[W_LINGER] = Grenade();
    defs_[W_LINGER].explosionType = 5;
    defs_[W_WAITING] = Grenade();
    defs_[W_WAITING].weaponKind = 3;
    defs_[W_KIND1] = Grenade();
    defs_[W_KIND1].weaponKind = 1;
    // Starts at 1, so weapon 0 has no definition here.
    for (uint32_t i = 1; i < kDefs; i++) G_RegisterMissileWeapon(i, &defs_[i]);
  }
  // Weapons are cleared while defs_ still exists, then the level shuts down, and the map it ran on
  // goes last. The base class clears only its own map member, which these tests do not install.
  void TearDown() override {
    G_ClearMissileWeapons();
    LevelTest::TearDown();
    // The next test must not find this test's map installed.
    CM_ClearCollisionMap(&builder_.map);
  }
  // Gives the entity a client, which makes it count as a player when it owns a missile or is hit
  // by one. There is a single client record: a second call resets it and both entities would share
  // it.
  GameEntity* Player() {
    GameEntity* ent = G_Spawn();
    client_ = {};
    ent->client = &client_;
    return ent;
  }
  // One frame is 50 ms, so a 1000 ms fuse takes 20 frames.
  void Frames(int count) {
    for (int i = 0; i < count; i++) G_RunLevelFrame(G_GetLevel()->time + 50);
  }
  // Runs frames until the entity is gone or the limit passes; the events it raised, in order.
  std::vector<uint32_t> EventsUntil(GameEntity* ent, int frames, const std::function<bool()>& stop = nullptr) {
    std::vector<uint32_t> seen;
    // Counting begins at the entity's present counter, so events raised by the launch itself are
    // not reported.
    int counter = ent->s.eventCounter;
    for (int i = 0; i < frames && ent->inUse; i++) {
      Frames(1);
      // The entity keeps its events in a ring of four, picked by the low two bits: event 5 is in
      // slot 1. Reading after each frame keeps up as long as a frame raises at most four; beyond
      // that the older ones are overwritten.
      for (; counter < ent->s.eventCounter; counter++) seen.push_back(ent->s.events[counter & 3].event);
      // Checked after the events are collected, so the event of the frame that ends the wait is in
      // the result.
      if (stop && stop()) break;
    }
    return seen;
  }
  static bool Contains(const std::vector<uint32_t>& v, uint32_t e) {
    for (uint32_t x : v)
      if (x == e) return true;
    return false;
  }
  // Explosions show up as entities of their own, with the event in the first slot. This counts
  // those in use at the moment, not a running total: an effect that has been released is no longer
  // counted.
  int CountEffects(uint32_t event) {
    int n = 0;
    GameLevel* level = G_GetLevel();
    for (int i = 0; i < level->num_entities; i++) {
      const GameEntity* e = &level->gentities[i];
      if (e->inUse && e->s.eType == 0 && (e->s.eFlags & 0x20) && e->s.events[0].event == event) n++;
    }
    return n;
  }
  static constexpr const char* kWorld = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  // One more than W_KIND1, as slot 0 stays unused.
  static constexpr uint32_t kDefs = 10;
  // Holds the installed map, so it has to outlive the level that runs on it.
  CmMapBuilder builder_;
  MissileWeaponDef defs_[kDefs];
  GameClient client_{};
};

// At 900 the formula gives 85 - 52.5 = 32.5, cut to 32. At 600 it gives exactly 50, at 0 it gives
// 85 and is held at 50, and at 1200 it gives 15 and is raised to 20.
TEST_F(MissileTest, RenderDelayFollowsTheThrowSpeed) {
  // 85 - speed * 35 / 600, truncated, within 20..50.
  const struct {
    float speed;
    int delay;
  } cases[] = {{0.0f, 50}, {600.0f, 50}, {900.0f, 32}, {1200.0f, 20}, {1800.0f, 20}, {5000.0f, 20}};
  GameEntity* owner = Player();
  for (const auto& c : cases) {
    const float origin[3] = {0, 0, 100}, velocity[3] = {c.speed, 0, 0};
    GameEntity* g = G_LaunchGrenade(owner, origin, velocity, W_GRENADE, false, 3000);
    ASSERT_NE(g, nullptr);
    // The launch puts the delay into the entity's start time, which lies that many milliseconds
    // ahead of the level time.
    EXPECT_EQ(g->s.time - G_GetLevel()->time, c.delay) << c.speed;
    G_ReleaseEntity(g);
  }
  // Without a player or agent owner it shows at once.
  const float origin[3] = {0, 0, 100}, velocity[3] = {600, 0, 0};
  GameEntity* dropped = G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, false, 3000);
  EXPECT_EQ(dropped->s.time, G_GetLevel()->time);
}

// A fuse of 90000 is cut to 60000, and so is a rocket lifetime of 100 s. The level time stands
// still during the test, so each think time can be compared with the same start.
TEST_F(MissileTest, FusesAreBoundedAndDefaultToTheLifetime) {
  const int now = G_GetLevel()->time;
  const float origin[3] = {0, 0, 100}, velocity[3] = {100, 0, 0}, dir[3] = {1, 0, 0};
  EXPECT_EQ(G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, false, 3000)->nextThink, now + 3000);
  EXPECT_EQ(G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, false, 90000)->nextThink, now + 60000);
  // An armed weapon thrown without a fuse lives for its lifetime, 30 s without one.
  EXPECT_EQ(G_LaunchGrenade(nullptr, origin, velocity, W_ARMED_ROCKET, false, 0)->nextThink, now + 10000);
  // The definition is already registered; the next launch reads the changed value.
  defs_[W_ARMED_ROCKET].lifetime = 0.0f;
  EXPECT_EQ(G_LaunchGrenade(nullptr, origin, velocity, W_ARMED_ROCKET, false, 0)->nextThink, now + 30000);
  defs_[W_ROCKET].lifetime = 100.0f;
  GameEntity* rocket = G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  EXPECT_EQ(rocket->nextThink, now + 60000);
  EXPECT_TRUE(G_GetMissileState(rocket)->flags & MF_FUSE_SET);
  defs_[W_ROCKET].lifetime = 0.0f;
  EXPECT_EQ(G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false)->nextThink, now + 30000);
}

// Checks the entity fields that the rest of the flight depends on: masks, handler row,
// trajectories, box and first event. Grenades get row 7 and gravity, rockets row 9 and a straight
// line.
TEST_F(MissileTest, LaunchedEntitiesCarryTheMissileRecord) {
  const float origin[3] = {0, 0, 100}, velocity[3] = {250.7f, -99.9f, 300.2f}, dir[3] = {0, 3, 4};
  GameEntity* g = G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, true, 3000);
  EXPECT_EQ(g->s.eType, ET_MISSILE);
  EXPECT_EQ(g->clipmask, 0x280e091u);
  EXPECT_EQ(g->contents, 0x2100u);
  EXPECT_EQ(g->flags & 0x10020u, 0x10020u);
  EXPECT_EQ(g->handlerId, 7);
  EXPECT_EQ(g->s.pos.trType, TR_GRAVITY);
  // Thrown velocities are cut toward zero to whole units: -99.9 becomes -99, where rounding down
  // would give -100.
  EXPECT_FLOAT_EQ(g->s.pos.trDelta[0], 250.0f);
  EXPECT_FLOAT_EQ(g->s.pos.trDelta[1], -99.0f);
  EXPECT_FLOAT_EQ(g->s.pos.trDelta[2], 300.0f);
  EXPECT_EQ(g->s.apos.trType, TR_LINEAR);  // tumbling
  EXPECT_EQ(g->s.events[0].event, EV_GRENADE_THROW);
  EXPECT_FLOAT_EQ(g->box.half[0], 2.25f);  // 0..4.5 without a model
  GameEntity* k1 = G_LaunchGrenade(nullptr, origin, velocity, W_KIND1, false, 3000);
  EXPECT_EQ(k1->contents, 0x202100u);
  EXPECT_FLOAT_EQ(k1->box.half[2], 0.5f);
  GameEntity* knife = G_LaunchGrenade(nullptr, origin, velocity, W_KNIFE, true, 3000);
  EXPECT_FLOAT_EQ(knife->s.apos.trDelta[0], 2000.0f);

  // The direction need not have unit length. (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8),
  // which gives 900 and 1200 at a speed of 1500.
  GameEntity* r = G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  EXPECT_EQ(r->handlerId, 9);
  EXPECT_EQ(r->clipmask, 0x280e091u);
  EXPECT_EQ(r->s.pos.trType, TR_LINEAR);
  EXPECT_FLOAT_EQ(r->s.pos.trDelta[1], 900.0f);  // 0.6 * 1500
  EXPECT_FLOAT_EQ(r->s.pos.trDelta[2], 1200.0f);
  EXPECT_EQ(r->flags & 0x10000u, 0u);  // rockets do not bounce

  // Positions and velocities that are not numbers make no missile.
  const float bad[3] = {NAN, 0, 0};
  EXPECT_EQ(G_LaunchGrenade(nullptr, bad, velocity, W_GRENADE, false, 3000), nullptr);
  EXPECT_EQ(G_LaunchGrenade(nullptr, origin, bad, W_GRENADE, false, 3000), nullptr);
  EXPECT_EQ(G_LaunchProjectile(nullptr, W_ROCKET, origin, bad, nullptr, nullptr, false), nullptr);
}

// The 50 frames are 2500 ms, short of the 3000 ms fuse, so the grenade must still exist when its
// bounces and resting place are checked.
TEST_F(MissileTest, AGrenadeBouncesThenSettlesOnTheFloorAndExplodesAtItsFuse) {
  const float origin[3] = {0, 0, 90}, velocity[3] = {200, 0, 0};
  GameEntity* g = G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, false, 3000);
  const int number = g->s.number;
  const std::vector<uint32_t> events = EventsUntil(g, 50);
  ASSERT_TRUE(g->inUse);
  EXPECT_TRUE(Contains(events, EV_GRENADE_BOUNCE));
  EXPECT_TRUE(Contains(events, EV_GRENADE_REST) || Contains(events, EV_GRENADE_ROLL));
  // At rest on top of the floor, not through it.
  EXPECT_GE(g->currentOrigin[2], -0.01f);
  EXPECT_LT(g->currentOrigin[2], 2.0f);
  // Launched at 1000 with a fuse of 3000 it goes off at 4000. The level time is 3500 here, which
  // leaves ten frames.
  Frames((g->nextThink - G_GetLevel()->time) / 50);  // to the fuse
  // The slot may be in use by something else after the explosion, so the type is checked along
  // with inUse.
  EXPECT_FALSE(G_GetEntities()[number].inUse && G_GetEntities()[number].s.eType == ET_MISSILE);
  EXPECT_EQ(CountEffects(EV_GRENADE_EXPLODE), 1);
}

TEST_F(MissileTest, StickyAndKnifeDefinitionsStickToTheSurface) {
  const float origin[3] = {0, 0, 90}, velocity[3] = {0, 0, -300};
  GameEntity* s = G_LaunchGrenade(nullptr, origin, velocity, W_STICKY, false, 3000);
  // A stationary trajectory is the sign that it has stuck. The wait ends there, so the state is
  // read right after sticking.
  const std::vector<uint32_t> events = EventsUntil(s, 20, [&] { return s->s.pos.trType == TR_STATIONARY; });
  EXPECT_TRUE(Contains(events, EV_GRENADE_STICK));
  EXPECT_EQ(s->s.pos.trType, TR_STATIONARY);
  EXPECT_FLOAT_EQ(G_GetMissileState(s)->stuckNormal[2], 1.0f);
  EXPECT_EQ(s->nextThink, 0);  // no timed fuse: it waits for its trigger

  // A knife falling straight into the floor sticks; one skidding along it lies flat.
  const float down[3] = {0, 0, -900};
  GameEntity* k = G_LaunchGrenade(nullptr, origin, down, W_KNIFE, true, 3000);
  const std::vector<uint32_t> kev = EventsUntil(k, 20, [&] { return k->s.pos.trType == TR_STATIONARY; });
  EXPECT_TRUE(Contains(kev, EV_GRENADE_STICK));
  // 1.5 into the floor (met 0.125 above it) and 4.5 back up along its flight.
  EXPECT_NEAR(k->currentOrigin[2], 0.125f - 1.5f + 4.5f, 0.2f);
}

// The wall is 500 units away, about 333 ms of flight, well inside the 20 frames. The plain rocket
// explodes there; the second one needs 1000 units to arm and hits the same wall as a dud.
TEST_F(MissileTest, RocketsExplodeOnImpactOrStrikeAsDudsBeforeArming) {
  const float origin[3] = {0, 0, 100}, dir[3] = {-1, 0, 0};
  GameEntity* r = G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  // The missile stays in use for a while to deliver its last event and is marked for release after
  // it. Stopping at the mark lets the test read the entity before it goes.
  const std::vector<uint32_t> events = EventsUntil(r, 20, [&] { return r->freeAfterEvent != 0; });
  EXPECT_TRUE(Contains(events, EV_ROCKET_EXPLODE));
  EXPECT_TRUE(r->freeAfterEvent);
  // The near face of the wall is at x = -500, so the rocket ends in front of it and not inside.
  EXPECT_GE(r->currentOrigin[0], -500.0f);

  GameEntity* d = G_LaunchProjectile(nullptr, W_ARMED_ROCKET, origin, dir, nullptr, nullptr, false);
  const std::vector<uint32_t> dev = EventsUntil(d, 20, [&] { return d->freeAfterEvent != 0; });
  EXPECT_TRUE(Contains(dev, EV_DUD_IMPACT));
  EXPECT_FALSE(Contains(dev, EV_ROCKET_EXPLODE));
  // A dud's distance is put far below the arming distance of 1000.
  EXPECT_EQ(G_GetMissileState(d)->distance, -1e10f);
}

// Five frames are 250 ms, which gives 375 units. Launching must neither lose nor add a frame of
// flight.
TEST_F(MissileTest, AnUnobstructedRocketFliesItsLine) {
  const float origin[3] = {0, 0, 100}, dir[3] = {1, 0, 0};
  GameEntity* r = G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  const int number = r->s.number;
  Frames(5);
  EXPECT_TRUE(G_GetEntities()[number].inUse);
  EXPECT_NEAR(r->currentOrigin[0], 1500.0f * 0.25f, 1.0f);
}

// The fuse sets off the first of three detonations after 20 frames, and the interval of 500 ms
// adds ten frames for each of the others. The missile must stay in use in between, as it holds the
// count of those left: 2, then 1, then it is gone.
TEST_F(MissileTest, MultipleDetonationsAreSpacedAndEndWithTheMissile) {
  const float origin[3] = {0, 0, 100}, velocity[3] = {0, 0, 0};
  GameEntity* g = G_LaunchGrenade(nullptr, origin, velocity, W_CLUSTER, false, 1000);
  const int number = g->s.number;
  Frames(20);  // fuse at 1000 ms
  EXPECT_EQ(CountEffects(EV_GRENADE_EXPLODE), 1);
  EXPECT_TRUE(G_GetEntities()[number].inUse);
  EXPECT_EQ(G_GetMissileState(g)->detonationsLeft, 2);
  EXPECT_TRUE(g->s.eFlags & 0x800000);
  Frames(10);
  // The first effect may have been released by now, so only a lower limit is checked.
  EXPECT_GE(CountEffects(EV_GRENADE_EXPLODE), 1);
  EXPECT_EQ(G_GetMissileState(g)->detonationsLeft, 1);
  Frames(10);
  EXPECT_FALSE(G_GetEntities()[number].inUse && G_GetEntities()[number].s.eType == ET_MISSILE);
}

TEST_F(MissileTest, LingeringEffectsStayUntilTheirEndTime) {
  const float origin[3] = {0, 0, 10}, velocity[3] = {0, 0, 0};
  G_LaunchGrenade(nullptr, origin, velocity, W_LINGER, false, 500);
  // Ten frames reach the 500 ms fuse and one more is spare.
  Frames(11);
  GameEntity* fx = nullptr;
  GameLevel* level = G_GetLevel();
  for (int i = 0; i < level->num_entities; i++)
    if (level->gentities[i].inUse && level->gentities[i].handlerId == MISSILE_ROW_LINGERING) fx = &level->gentities[i];
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->s.time2 - fx->s.time, 61000);
  Frames(2);
  EXPECT_EQ(fx->s.eFlags & 0x100000, 0);
  // These 1220 frames cover the whole 61000 ms, and the frames already run since the effect began
  // carry it past its end.
  Frames(61000 / 50);
  // The row is checked too, because the slot may have been given to another entity.
  EXPECT_FALSE(fx->inUse && fx->handlerId == MISSILE_ROW_LINGERING);
}

// The floor ends at x = 2000, so a grenade dropped at 5000 keeps falling. Its 100 ms fuse is long
// over after 1180 frames (59000 ms), yet it must still be there; at 1202 frames (60100 ms) it must
// be gone.
TEST_F(MissileTest, AirborneKindThreeWaitsAtMostSixtySeconds) {
  // Off the edge of the floor it never lands: its fuse waits, and after 60 s it goes unexploded.
  const float origin[3] = {5000, 0, 50}, velocity[3] = {0, 0, 0};
  GameEntity* g = G_LaunchGrenade(nullptr, origin, velocity, W_WAITING, false, 100);
  const int number = g->s.number;
  Frames(1180);
  EXPECT_TRUE(G_GetEntities()[number].inUse);
  EXPECT_EQ(CountEffects(EV_GRENADE_EXPLODE), 0);
  Frames(22);
  EXPECT_FALSE(G_GetEntities()[number].inUse && G_GetEntities()[number].s.eType == ET_MISSILE);
  // The zero also matters for the second half: the one explosion counted there can only come from
  // the grenade that landed.
  EXPECT_EQ(CountEffects(EV_GRENADE_EXPLODE), 0);

  // Once it lies on the floor the waiting fuse goes off.
  const float low[3] = {0, 0, 20};
  GameEntity* landed = G_LaunchGrenade(nullptr, low, velocity, W_WAITING, false, 100);
  const int landedNumber = landed->s.number;
  int frames = 0;
  // Limited to 100 frames, so a grenade that does not explode fails the test instead of hanging
  // it.
  while (frames < 100 && G_GetEntities()[landedNumber].inUse && CountEffects(EV_GRENADE_EXPLODE) == 0) {
    Frames(1);
    frames++;
  }
  EXPECT_EQ(CountEffects(EV_GRENADE_EXPLODE), 1);
  EXPECT_GT(frames * 50, 100);  // not before it came down
}

// The table sits on both sides of each limit: 500 against 499 for speed, 0.71 against 0.70 for the
// cosine. Surface flags 0x700000 make a hit hard even when it is slow and shallow, and a missile
// moving away from the surface is not hard at 3000. The grenade gets a no for each row.
TEST_F(MissileTest, HardHitsNeedSpeedAndASteepAngle) {
  const float origin[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  GameEntity* r = G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  GameEntity* g = G_LaunchGrenade(nullptr, origin, dir, W_GRENADE, false, 1000);
  const struct {
    float speed, cosine;
    uint32_t surfaceFlags;
    bool hard;
  } cases[] = {{500, 1.0f, 0, true},   {499, 1.0f, 0, false},        {1000, 0.71f, 0, true},
               {1000, 0.70f, 0, false}, {100, 0.1f, 0x700000, true}, {3000, -1.0f, 0, false}};
  for (const auto& c : cases) {
    TraceResult tr{};
    tr.normal[0] = -1.0f;
    tr.surfaceFlags = c.surfaceFlags;
    // The sideways part is chosen so that the total speed stays as listed. For 1000 and 0.71 the
    // velocity is about (710, 704), whose length is 1000.
    const float s = std::sqrt(1.0f - c.cosine * c.cosine);
    const float v[3] = {c.speed * c.cosine, c.speed * s, 0};
    EXPECT_EQ(G_MissileHitsCharacterHard(r, &tr, v), c.hard) << c.speed << " " << c.cosine;
    EXPECT_FALSE(G_MissileHitsCharacterHard(g, &tr, v));
  }
  // This straight hit at 1000 would be hard by speed and angle, so only the definition's flag can
  // turn it down.
  defs_[W_ROCKET].noHardHit = true;
  TraceResult tr{};
  tr.normal[0] = -1.0f;
  const float v[3] = {1000, 0, 0};
  EXPECT_FALSE(G_MissileHitsCharacterHard(r, &tr, v));
}

// The second argument is the speed along the normal before the bounce, negative when moving into
// the surface. In the first two calls the velocity passed in is already turned away from the
// surface, and the function only scales it. Here p is the parallel factor 0.6 and q the
// perpendicular factor 0.3.
TEST_F(MissileTest, BounceVelocityScalesByTheSurfaceFactors) {
  MissileWeaponDef def = Grenade();
  const float up[3] = {0, 0, 1};
  // Straight down at 400: factor p + (q - p) * 1 = q.
  float v[3] = {0, 0, 400};
  EXPECT_FALSE(G_BounceVelocity(v, -400.0f, up, 0, &def));
  // 400 * 0.3 gives 120.
  EXPECT_NEAR(v[2], 400.0f * 0.3f, 1e-3f);
  // At 45 degrees: p + (q - p) * 0.7071.
  float w[3] = {300, 0, 300};
  const float speed = std::sqrt(2.0f) * 300.0f;
  EXPECT_FALSE(G_BounceVelocity(w, -300.0f, up, 0, &def));
  // The factor is 0.6 - 0.3 * 0.7071 = 0.388, so 300 becomes about 116.
  EXPECT_NEAR(w[0], 300.0f * (0.6f - 0.3f * 300.0f / speed), 1e-2f);
  // Moving away from the surface: untouched.
  float away[3] = {0, 0, 50};
  EXPECT_FALSE(G_BounceVelocity(away, 50.0f, up, 0, &def));
  EXPECT_FLOAT_EQ(away[2], 50.0f);
  // Sliding weapons come to rest when the normal speed is below 25.
  def.slides = true;
  float slow[3] = {80, 0, -10};
  EXPECT_TRUE(G_BounceVelocity(slow, -10.0f, up, 0, &def));
  // Even when the call reports rest, the speed along the floor loses just one percent: 80 becomes
  // 79.2.
  EXPECT_NEAR(slow[0], 80.0f * 0.99f, 1e-3f);
}

// In the table kind 0 sticks to a floor only at low speed, kinds 1 and 2 hold on a wall, kind 3
// takes floors but not walls, and kind 6 does not stick to a floor at 300.
TEST_F(MissileTest, StickRulesFollowTheKindAndTheSurface) {
  const float floorN[3] = {0, 0, 1}, wallN[3] = {1, 0, 0};
  const float slow[3] = {0, 0, -10}, fast[3] = {0, 0, -300};
  const struct {
    uint32_t kind;
    const float* normal;
    const float* velocity;
    bool sticks;
  } cases[] = {{0, floorN, slow, true}, {0, floorN, fast, false}, {0, wallN, slow, false},
               {1, wallN, fast, true},  {2, wallN, fast, true},   {3, floorN, fast, true},
               {3, wallN, fast, false}, {4, floorN, fast, true},  {6, floorN, fast, false}};
  for (const auto& c : cases) {
    MissileWeaponDef def;
    def.stickKind = c.kind;
    TraceResult tr{};
    for (int i = 0; i < 3; i++) tr.normal[i] = c.normal[i];
    // The hit is on the world, so the rule about characters does not come into play in the table.
    tr.hitId = ENTITYNUM_WORLD;
    EXPECT_EQ(G_MissileShouldStick(&def, &tr, c.velocity), c.sticks) << c.kind;
  }
  // Characters only with the definition's permission.
  GameEntity* player = Player();
  MissileWeaponDef def;
  // Kind 2 sticks even to a wall in the table, so the refusal below comes from the character rule
  // alone.
  def.stickKind = 2;
  TraceResult tr{};
  tr.normal[2] = 1.0f;
  tr.hitId = player->s.number;
  EXPECT_FALSE(G_MissileShouldStick(&def, &tr, fast));
  def.sticksToCharacters = true;
  EXPECT_TRUE(G_MissileShouldStick(&def, &tr, fast));
}

TEST_F(MissileTest, SplashMeansOfDeathByRowAndExplosionType) {
  const float origin[3] = {0, 0, 0}, dir[3] = {1, 0, 0};
  EXPECT_EQ(G_GetSplashMeansOfDeath(G_LaunchGrenade(nullptr, origin, dir, W_GRENADE, false, 1000)),
            MOD_GRENADE_SPLASH);
  EXPECT_EQ(G_GetSplashMeansOfDeath(G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false)),
            MOD_PROJECTILE_SPLASH);
  // The explosion type takes precedence over the row: the same grenade launch now reports another
  // means of death.
  defs_[W_GRENADE].explosionType = 6;
  EXPECT_EQ(G_GetSplashMeansOfDeath(G_LaunchGrenade(nullptr, origin, dir, W_GRENADE, false, 1000)), MOD_EXPLOSIVE);
}

// The 60 s fuse is long enough that the path ends by resting and not by exploding.
TEST_F(MissileTest, APredictedGrenadeRestsOnTheFloor) {
  const float origin[3] = {0, 0, 90}, velocity[3] = {100, 0, 0};
  GameEntity* g = G_LaunchGrenade(nullptr, origin, velocity, W_GRENADE, false, 60000);
  float point[3];
  int time = 0;
  ASSERT_TRUE(G_PredictGrenadePath(g, point, &time));
  EXPECT_NEAR(point[2], 0.0f, 2.0f);
  EXPECT_GT(point[0], 0.0f);
  // The predicted time is a level time, not a duration, so it compares directly with the think
  // time.
  EXPECT_LT(time, g->nextThink);
  // Where it really comes to rest.
  Frames((time - G_GetLevel()->time) / 50 + 20);
  EXPECT_NEAR(g->currentOrigin[2], point[2], 2.0f);
}

// Attractors, through the builtins as script code calls them.
class MissileAttractorTest : public MissileTest {
 protected:
  // Puts the script machine back to its state outside a call before the level shuts down.
  void TearDown() override {
    g_scrVm.depth = 0;
    g_scrVm.errorLevel = -1;
    MissileTest::TearDown();
  }
  // Pushes the arguments (first argument first) and calls; false when a script error unwound.
  bool Call(void (*builtin)(), const std::vector<std::function<void()>>& args, int* result = nullptr) {
    // Pushed from last to first, so that the first argument ends on top of the stack, where the
    // builtin looks for it.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    g_scrVm.outCount = static_cast<uint32_t>(args.size());
    g_scrVm.depth = 1;
    g_scrVm.errorLevel = 0;
    bool ok = true;
    try {
      builtin();
      // Read before the stack is reset below. Ask for a result only from builtins that return an
      // integer.
      if (result) *result = g_scrVm.top->u.intValue;
    } catch (const ScriptErrorJump&) {
      ok = false;
    }
    g_scrVm.depth = 0;
    g_scrVm.errorLevel = -1;
    // After an error the arguments may still be on the stack and have to be dropped; the reset of
    // top below only moves the pointer.
    if (!ok) Scr_ClearOutParams();
    g_scrVm.outCount = 0;
    g_scrVm.top = &g_scrVm.stack[0];
    return ok;
  }
  // Returns a function instead of pushing at once, because Call decides the order in which the
  // arguments reach the stack.
  static std::function<void()> Vec(float x, float y, float z) {
    return [=] {
      const float v[3] = {x, y, z};
      Scr_AddVector(v);
    };
  }
  static std::function<void()> Num(float f) {
    return [=] { Scr_AddFloat(f); };
  }
  static std::function<void()> Int(int i) {
    return [=] { Scr_AddInt(i); };
  }
  // Hides the free function Rocket() inside this class and its tests.
  GameEntity* Rocket(const float* origin) {
    // Above the floor.
    const float dir[3] = {1, 0, 0};
    return G_LaunchProjectile(nullptr, W_ROCKET, origin, dir, nullptr, nullptr, false);
  }
};

// Indices are handed out in order from 0, and the 33rd request fails while the table is full.
TEST_F(MissileAttractorTest, ThirtyTwoRecordsThenAScriptError) {
  for (int i = 0; i < MAX_MISSILE_ATTRACTORS; i++) {
    int index = -1;
    ASSERT_TRUE(Call(GScr_MissileAttractorPoint, {Vec(0, 0, 0), Num(100), Num(500)}, &index));
    EXPECT_EQ(index, i);
  }
  EXPECT_FALSE(Call(GScr_MissileAttractorPoint, {Vec(0, 0, 0), Num(100), Num(500)}));
  // Deleting one frees its index again; indices outside 0..31 are errors.
  EXPECT_TRUE(Call(GScr_DeleteMissileAttractor, {Int(5)}));
  int index = -1;
  // Repellers take their records from the same table as attractors, so the freed index 5 comes
  // back.
  EXPECT_TRUE(Call(GScr_MissileRepellerPoint, {Vec(0, 0, 0), Num(100), Num(500)}, &index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(Call(GScr_DeleteMissileAttractor, {Int(32)}));
  EXPECT_FALSE(Call(GScr_DeleteMissileAttractor, {Int(-1)}));
}

// The last number is the radius, which must be above zero. The third call has a valid radius, so
// the point that is not a number must cause its error.
TEST_F(MissileAttractorTest, BadRadiusOrValuesAreScriptErrors) {
  EXPECT_FALSE(Call(GScr_MissileAttractorPoint, {Vec(0, 0, 0), Num(100), Num(0)}));
  EXPECT_FALSE(Call(GScr_MissileAttractorPoint, {Vec(0, 0, 0), Num(100), Num(-5)}));
  EXPECT_FALSE(Call(GScr_MissileAttractorPoint, {Vec(NAN, 0, 0), Num(100), Num(50)}));
}

TEST_F(MissileAttractorTest, AttractorsTurnARocketWithoutChangingItsSpeed) {
  const float origin[3] = {0, 0, 100};
  // The point lies ahead and 300 units to the side in +y, so a turn shows up as a positive y
  // velocity.
  ASSERT_TRUE(Call(GScr_MissileAttractorPoint, {Vec(1000, 300, 100), Num(2000), Num(5000)}));
  GameEntity* r = Rocket(origin);
  Frames(4);
  float v[3];
  BG_EvaluateTrajectoryVelocity(&r->s.pos, G_GetLevel()->time, v);
  // A steered rocket may be on an interpolated trajectory, whose velocity is taken from trDelta
  // directly.
  if (r->s.pos.trType == TR_INTERPOLATE) {
    for (int i = 0; i < 3; i++) v[i] = r->s.pos.trDelta[i];
  }
  EXPECT_GT(v[1], 1.0f);  // toward the point
  // The pull changes the direction only: the length must still be the 1500 of the definition.
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1500.0f, 1.0f);

  // One behind the rocket does nothing.
  G_ClearMissileAttractors();
  ASSERT_TRUE(Call(GScr_MissileAttractorPoint, {Vec(-1000, 300, 100), Num(2000), Num(5000)}));
  GameEntity* r2 = Rocket(origin);
  Frames(4);
  EXPECT_EQ(r2->s.pos.trType, TR_LINEAR);
  EXPECT_FLOAT_EQ(r2->s.pos.trDelta[1], 0.0f);
}

TEST_F(MissileAttractorTest, ReleasingTheEntityClearsItsAttractors) {
  const float origin[3] = {0, 0, 0};
  GameEntity* holder = G_Spawn();
  G_SetEntityOrigin(holder, origin);
  ASSERT_TRUE(Call(GScr_MissileAttractorEntity, {[&] { Scr_PushEntity(holder); }, Num(100), Num(500)}));
  EXPECT_TRUE(holder->flags & EF_HAS_ATTRACTORS);
  // The record belongs to the entity and must go with it. If it stayed, the last of the 32
  // requests below would fail.
  G_ReleaseEntity(holder);
  // All 32 are free again.
  for (int i = 0; i < MAX_MISSILE_ATTRACTORS; i++)
    ASSERT_TRUE(Call(GScr_MissileAttractorPoint, {Vec(0, 0, 0), Num(1), Num(1)}));
}

}  // namespace

namespace {

// A rocket flying along +x at a pane of glass 200 units ahead (pane 0: a glass brush across the
// path) with a wall at 800: a pane breaks for 600 units/s and more, for every speed of a weapon
// that breaks glass, and a weapon that passes glass leaves it whole.
class MissileGlassTest : public LevelTest {
 protected:
  // Builds the pane as a brush with its own material on each axial face. Glass number 1 in the
  // brush stands for pane 0 of the glass data. The glass is set up after the level start, from
  // records that live in this fixture.
  void SetUp() override {
    LevelTest::SetUp();
    builder_.AddBox(-2000, -2000, -64, 2000, 2000, 0);
    builder_.AddBox(800, -500, 0, 900, 500, 500);
    CmBrushDesc pane{};
    const float mins[3] = {200, -100, 0}, maxs[3] = {202, 100, 200};
    std::memcpy(pane.mins, mins, sizeof(mins));
    std::memcpy(pane.maxs, maxs, sizeof(maxs));
    pane.contents = 0x10;
    pane.glassNumber = 1;
    const uint16_t glass = builder_.AddMaterial(9u << 20, 0x10);
    for (uint16_t& face : pane.axialMaterial) face = glass;
    builder_.AddBrush(pane);
    builder_.Build();
    builder_.mapEnts.name = "maps/mp/mp_test.d3dbsp";
    builder_.mapEnts.entityString = kWorld;
    builder_.mapEnts.length = static_cast<uint32_t>(std::strlen(kWorld) + 1);
    uint32_t checksum = 0;
    CM_InstallMap(&builder_.map, &checksum);
    G_SetGameTypeScriptLoading(false);
    G_InitLevel(1000, 7, false, true, false);
    // The one record holds just the pane's origin, passed as raw bytes.
    glassData_.paneRecords = reinterpret_cast<const uint8_t*>(paneOrigin_);
    glassData_.paneCount = 1;
    glassMap_ = {"maps/mp/mp_test.d3dbsp", &glassData_};
    G_GlassInitFromMap(&glassMap_);
  }
  void TearDown() override {
    G_ClearMissileWeapons();
    LevelTest::TearDown();
    CM_ClearCollisionMap(&builder_.map);
  }
  static constexpr const char* kWorld = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  CmMapBuilder builder_;
  // The middle of the glass brush: x 200 to 202, y -100 to 100, z 0 to 200.
  float paneOrigin_[3] = {201, 0, 100};
  GlassMapData glassData_{};
  GlassMap glassMap_{};
  MissileWeaponDef def_;
};

// Each case launches one rocket at the same pane and checks both the state of the pane and whether
// the rocket came out behind it.
TEST_F(MissileGlassTest, APaneBreaksAtSixHundredUnitsASecond) {
  struct Case {
    const char* name;
    float speed;
    bool breaksGlass, passesGlass;
    uint32_t paneState;
    bool through;  // the rocket gets past the pane
  };
  const Case cases[] = {
      {"599 units/s", 599.0f, false, false, GLASS_INTACT, false},
      {"600 units/s", 600.0f, false, false, GLASS_SHATTERED, true},
      {"599 units/s, a weapon that breaks glass", 599.0f, true, false, GLASS_SHATTERED, true},
      {"600 units/s, a weapon that passes glass", 600.0f, false, true, GLASS_INTACT, true},
  };
  for (const Case& c : cases) {
    // Makes the pane whole again after a case that shattered it.
    G_GlassSetDamage(0, 0);
    def_ = Rocket();
    // Without explosion damage the pane can break only by the hit itself, also when the rocket
    // explodes on it.
    def_.explosionInnerDamage = def_.explosionOuterDamage = 0;
    def_.projectileSpeed = c.speed;
    def_.breaksGlass = c.breaksGlass;
    def_.passesGlass = c.passesGlass;
    G_RegisterMissileWeapon(1, &def_);
    const float origin[3] = {0, 0, 100}, dir[3] = {1, 0, 0};
    GameEntity* rocket = G_LaunchProjectile(nullptr, 1, origin, dir, nullptr, nullptr, true);
    ASSERT_NE(rocket, nullptr) << c.name;
    float farthest = 0.0f;
    // Thirty frames are 1500 ms, about 898 units at the slowest speed, enough to reach the pane
    // and the wall behind it.
    for (int i = 0; i < 30 && rocket->inUse; i++) {
      G_RunLevelFrame(G_GetLevel()->time + 50);
      // The position is read only while the rocket exists; the farthest x is kept, since the
      // entity may be gone when the loop ends.
      if (rocket->inUse) farthest = std::max(farthest, rocket->currentOrigin[0]);
    }
    EXPECT_EQ(G_GlassGetState(0), c.paneState) << c.name;
    // 202 is the far face of the pane.
    EXPECT_EQ(farthest > 202.0f, c.through) << c.name << ": farthest x " << farthest;
    // A rocket still flying would otherwise run on into the next case.
    if (rocket->inUse) G_ReleaseEntity(rocket);
  }
}

}  // namespace
