// Physics pushes and weapons fired between points, as the event entities and the pushed
// results show them.
#include "game/script/gsc_physics_events.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/hunk.h"
#include "game/g_entity.h"
#include "game/g_missile.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace bg_test_weapons;
using namespace gsc_test;

namespace {

// Checks physics pushes and shots between two points by the entities they leave in the level,
// mainly temporary event entities that carry their numbers in typeData. Because those entities
// stay around, the tests release an event before counting again, or else expect exactly one. The
// radius pushes send their event first and judge the radii afterwards, while a wrong argument
// count stops them before any event. The shooting tests add a small weapon table on top of the
// started level, since the builtin finds its weapon by name.
constexpr uint32_t SPHERE = 0x17e, CYLINDER = 0x17f, JOLT = 0x180, JITTER = 0x181, ACCELERATION = 0x2e6,
                   IMPULSE = 0x2e7, FIRE_BETWEEN = 0x1c2;

class PhysicsEventsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // The slots hold raw bits, so the value is reinterpreted and not converted as a number.
  static float TypeFloat(const GameEntity* ent, int slot) { return std::bit_cast<float>(ent->s.typeData[slot]); }
};

TEST_F(PhysicsEventsTest, RadiusRowsDeliverTheirEventAndThenCheckTheRadii) {
  struct Case {
    const char* what;
    uint32_t id, event;
    std::vector<Arg> args;
    bool raised;
    std::vector<float> stored;  // typeData from slot 0 on
  };
  // Sphere rows keep their radii as given, while jolt and jitter round to the nearest whole
  // number: 10.4 and 2.6 become 10 and 3, 50.5 and 9.49 become 51 and 9. A jolt of zero is stored
  // with the smallest normal float in its first component, so the vector is never entirely zero.
  // Refused rows, such as an inner radius of 200 over an outer one of 100, still store the values
  // they were given.
  const Case cases[] = {
      {"sphere", SPHERE, EV_PHYS_EXPLOSION_SPHERE, {V(1, 2, 3), F(100), F(20), F(5)}, false, {100, 20, 5}},
      {"sphere inner above outer", SPHERE, EV_PHYS_EXPLOSION_SPHERE, {V(0, 0, 0), F(100), F(200), F(5)}, true,
       {100, 200, 5}},
      {"sphere without vehicles", SPHERE, EV_PHYS_EXPLOSION_SPHERE, {V(0, 0, 0), F(100), F(20), F(5), I(0)}, false,
       {100, 20, 5}},
      {"cylinder negative outer", CYLINDER, EV_PHYS_EXPLOSION_CYLINDER, {V(0, 0, 0), F(-1), F(0), F(5)}, true,
       {-1, 0, 5}},
      {"jolt rounds its radii", JOLT, EV_PHYS_EXPLOSION_JOLT, {V(0, 0, 0), F(10.4f), F(2.6f), V(0, 0, 9)}, false,
       {10, 3, 0, 0, 9}},
      {"jolt of zero", JOLT, EV_PHYS_EXPLOSION_JOLT, {V(0, 0, 0), F(10), F(2), V(0, 0, 0)}, false,
       {10, 2, 1.1754944e-38f, 0, 0}},
      {"jitter", JITTER, EV_PHYS_JITTER, {V(0, 0, 0), F(50.5f), F(9.49f), F(1), F(2)}, false, {51, 9, 1, 2}},
      {"jitter with the unread sixth", JITTER, EV_PHYS_JITTER, {V(0, 0, 0), F(50), F(9), F(1), F(2), S("x")}, false,
       {50, 9, 1, 2}},
      {"jitter least above most", JITTER, EV_PHYS_JITTER, {V(0, 0, 0), F(50), F(9), F(3), F(2)}, true,
       {50, 9, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Events(c.event).size();
    EXPECT_EQ(CallFunction(c.id, c.args).raised, c.raised);
    const std::vector<GameEntity*> after = Events(c.event);
    ASSERT_EQ(after.size(), before + 1) << "the event goes out even when the radii are refused";
    const GameEntity* ev = after.back();
    for (size_t i = 0; i < c.stored.size(); i++) EXPECT_EQ(TypeFloat(ev, static_cast<int>(i)), c.stored[i]) << i;
    // Released so that the next case does not find this event among its own.
    G_ReleaseEntity(const_cast<GameEntity*>(ev));
  }
}

TEST_F(PhysicsEventsTest, ArgumentCountsAreRefusedBeforeAnyEvent) {
  struct Case {
    uint32_t id, event;
    std::vector<Arg> args;
  };
  // Each row misses the accepted count by one. Five arguments are too many for the cylinder,
  // although the sphere takes a fifth; the others are one short, such as three where the jolt
  // needs four.
  const Case cases[] = {
      {SPHERE, EV_PHYS_EXPLOSION_SPHERE, {V(0, 0, 0), F(1), F(0)}},
      {CYLINDER, EV_PHYS_EXPLOSION_CYLINDER, {V(0, 0, 0), F(1), F(0), F(1), I(1)}},
      {JOLT, EV_PHYS_EXPLOSION_JOLT, {V(0, 0, 0), F(1), F(0)}},
      {JITTER, EV_PHYS_JITTER, {V(0, 0, 0), F(1), F(0), F(0)}},
      {IMPULSE, EV_PHYS_APPLY_IMPULSE, {E(&G_GetEntities()[0]), V(0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(CallFunction(c.id, c.args).raised);
    EXPECT_TRUE(Events(c.event).empty());
  }
}

TEST_F(PhysicsEventsTest, EntityPushesCarryTheTargetAndTheVector) {
  GameEntity* target = G_Spawn();
  for (const auto& [id, event] : {std::pair{ACCELERATION, EV_PHYS_APPLY_ACCELERATION}, {IMPULSE, EV_PHYS_APPLY_IMPULSE}}) {
    SCOPED_TRACE(id);
    ASSERT_FALSE(CallFunction(id, {E(target), V(16, 32, 48), V(1.5f, -2, 3)}).raised);
    const std::vector<GameEntity*> evs = Events(event);
    ASSERT_EQ(evs.size(), 1u);
    // The pushed entity travels in otherEntityNum and the vector, the third argument, in slots 0
    // to 2, with its fractions and signs intact.
    EXPECT_EQ(evs[0]->s.otherEntityNum, target->s.number);
    EXPECT_EQ(TypeFloat(evs[0], 0), 1.5f);
    EXPECT_EQ(TypeFloat(evs[0], 1), -2.0f);
    EXPECT_EQ(TypeFloat(evs[0], 2), 3.0f);
  }
}

// A started level whose weapon table holds a rifle, a thrown grenade and a launcher.
class FireBetweenPointsTest : public PhysicsEventsTest {
 protected:
  void SetUp() override {
    PhysicsEventsTest::SetUp();
    BG_ClearWeaponTable();
    BeginZone(1, "common_mp", 0x4);
    // A function-local static runs its initializer once, so the hunk is set up a single time
    // however many tests use this fixture.
    static const bool hunkReady = (Hunk_Init(), true);
    (void)hunkReady;
    TestRegisterRawFile("mp/playeranimtypes.txt", "none\nrifle\npistol\n");
    Keep(WeaponBuilder("defaultweapon_mp"));
    Keep(WeaponBuilder("none"));
    Keep(AutomaticRifle());
    Keep(CookableGrenade());
    // The launcher and the turret gun are both projectile weapons and differ only in class, which
    // lets the tests show that the class decides whether a shot is allowed.
    Keep(WeaponBuilder("q7_launcher_mp").Int(1340, WEAPTYPE_PROJECTILE).Int(1344, WEAPCLASS_ROCKETLAUNCHER));
    Keep(WeaponBuilder("q7_turretgun_mp").Int(1340, WEAPTYPE_PROJECTILE).Int(1344, WEAPCLASS_TURRET));
    // The weapons are registered as assets first and then loaded into a freshly cleared table. The
    // last loop gives each one an index, which the shots and the checks by name rely on.
    for (auto& w : weapons_) w->Register();
    BG_ClearWeaponTable();
    BG_LoadWeaponDefs(false);
    for (auto& w : weapons_) BG_GetOrRegisterWeaponIndex(w->def()->internalName, nullptr);
  }
  void TearDown() override {
    // The level comes down before the weapon table is cleared, so its entities do not outlive the
    // weapons they refer to.
    PhysicsEventsTest::TearDown();
    BG_ClearWeaponTable();
  }
  // Moves out of the builder even though it is passed as an lvalue, so the caller must not use it
  // again. Holding it by unique_ptr keeps its address fixed while the vector grows.
  void Keep(WeaponBuilder& b) { weapons_.push_back(std::make_unique<WeaponBuilder>(std::move(b))); }
  // Inside the function the named parameter is an lvalue, so this calls the overload above and not
  // itself.
  void Keep(WeaponBuilder&& b) { Keep(b); }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
};

TEST_F(FireBetweenPointsTest, BulletsPushUndefinedAndTellTheClientsAtTheStart) {
  const gsc_test::Result r = CallFunction(FIRE_BETWEEN, {S("q7_ar_mp"), V(10, 20, 30), V(10, 20, 500)});
  ASSERT_FALSE(r.raised);
  EXPECT_EQ(r.value.type, VAR_UNDEFINED);
  const std::vector<GameEntity*> fire = Events(EV_FIRE_WEAPON);
  ASSERT_EQ(fire.size(), 1u);
  EXPECT_EQ(fire[0]->s.weapon, G_GetWeaponForName("q7_ar_mp"));
  // Released so that the empty list expected below can only speak for the second shot.
  G_ReleaseEntity(fire[0]);

  // The undefined value fills the owner's place so that a fifth argument can be given; 1 there
  // leaves out the fire event.
  ASSERT_FALSE(CallFunction(FIRE_BETWEEN, {S("q7_ar_mp"), V(0, 0, 0), V(0, 0, 0), U(), I(1)}).raised)
      << "a zero-length shot is still a shot";
  EXPECT_TRUE(Events(EV_FIRE_WEAPON).empty()) << "no fire event asked for";
}

TEST_F(FireBetweenPointsTest, ProjectilesPushTheirMissileWithTheOwner) {
  GameEntity* owner = G_Spawn();
  // An agent record makes a plain entity count as a shooter; without one it is refused as an
  // owner, as RefusedShots shows. The record lives on this test's stack and is detached by Unagent
  // at the end.
  AgentRecord record;
  Agent(owner->s.number, &record);
  const gsc_test::Result r =
      CallFunction(FIRE_BETWEEN, {S("q7_launcher_mp"), V(0, 0, 0), V(100, 0, 0), E(owner), I(1)});
  ASSERT_FALSE(r.raised);
  ASSERT_EQ(r.value.type, VAR_POINTER);
  GameEntity* missile = nullptr;
  // The script result is only an object reference, so the missile is found by scanning the
  // reusable entities for its type.
  for (int n = FIRST_REUSED_ENTITY; n < MAX_GENTITIES; n++) {
    if (G_GetEntities()[n].inUse && G_GetEntities()[n].s.eType == ET_MISSILE) missile = &G_GetEntities()[n];
  }
  ASSERT_NE(missile, nullptr);
  EXPECT_EQ(EntHandle_GetEnt(&missile->owner), owner);
  // The credited owner is stored as the entity number plus one: entity 40 would be kept as 41.
  EXPECT_EQ(G_GetMissileState(missile)->creditedOwner, owner->s.number + 1);
  G_ReleaseEntity(missile);
  Unagent(owner);
}

TEST_F(FireBetweenPointsTest, RefusedShots) {
  GameEntity* notShooter = G_Spawn();
  struct Case {
    const char* what;
    std::vector<Arg> args;
  };
  // Each row has a single fault. The launcher and the rifle are accepted in the tests above, so
  // what is refused here is the grenade's type, the turret class, the name, the owner or the
  // count.
  const Case cases[] = {
      {"a thrown grenade", {S("q7_frag_mp"), V(0, 0, 0), V(0, 0, 100)}},
      {"a projectile of another class", {S("q7_turretgun_mp"), V(0, 0, 0), V(0, 0, 100)}},
      {"an unknown weapon", {S("q7_nothing_mp"), V(0, 0, 0), V(0, 0, 100)}},
      {"an owner that is no shooter", {S("q7_ar_mp"), V(0, 0, 0), V(0, 0, 100), E(notShooter)}},
      {"too few arguments", {S("q7_ar_mp"), V(0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(CallFunction(FIRE_BETWEEN, c.args).raised);
    EXPECT_TRUE(Events(EV_FIRE_WEAPON).empty());
  }
}

}  // namespace
