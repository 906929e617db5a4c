// A player's shot by weapon kind (bullet, projectile, grenade, ball), its spread, push-back and
// throw speed, the public fire event that replaces the server's, and the melee swing: its
// range, trace pattern, riot-shield corners, events and damage. Weapons are built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "core/platform/com_error.h"
#include "g_weapon_fire_fixture.h"
#include "game/g_client.h"
#include "game/g_lagcomp.h"
#include "game/g_melee.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

using namespace bg_test_weapons;

namespace {

// Puts a shooter at x 0 looking along +x, sets targets or walls before him and reads back what a
// shot or swing did. Shots show in the player's event ring, in missile entities and in velocities;
// swings show in separate event entities. Ready makes the shooter, Give arms him, and Fire notes
// the ring position before shooting so that Events returns what came after it. Ready must come
// before Give, and Fire, or sequence_ set by hand, before Events. The rewind cases also write the
// server's position history and check that players are put back.
constexpr int kSpeed = 600;
constexpr int kRocketSpeed = 1000;

WeaponBuilder Rocket() {
  WeaponBuilder b("q7_rocket_mp");
  b.Int(1340, WEAPTYPE_PROJECTILE).Int(1344, WEAPCLASS_ROCKETLAUNCHER).Int(1364, WEAPON_FIRETYPE_SINGLESHOT);
  return b;
}

WeaponBuilder GrenadeLauncher() {
  WeaponBuilder b("q7_gl_mp");
  b.Int(1340, WEAPTYPE_PROJECTILE).Int(1344, WEAPCLASS_GRENADE).Int(3264, kSpeed).Int(3268, 100);
  return b;
}

// The weapon type is the same as a rifle's, so only the class tells a ball from a bullet weapon.
WeaponBuilder Ball() {
  WeaponBuilder b("q7_ball_mp");
  b.Int(1340, WEAPTYPE_BULLET).Int(1344, WEAPCLASS_BALL);
  return b;
}

// A knife: its own melee values (damage 50, range 64) and the given swing extents.
WeaponBuilder Knife(float width, float height, bool knifeModel = false) {
  // Static because the weapon keeps the address and is fired long after this function has
  // returned.
  static XModel model{};
  WeaponBuilder b("q7_knife_mp");
  b.Int(1340, WEAPTYPE_BULLET).Int(1344, WEAPCLASS_PISTOL).Int(3256, 50).Flag(3474).Float(3412, width)
      .Float(3416, 64.0f).Float(3420, height);
  if (knifeModel) b.Pointer(1016, &model);
  return b;
}

class WeaponFireTest : public WeaponFireFixture {
 protected:
  void SetUp() override {
    WeaponFireFixture::SetUp();
    // Restart runs SetUp again on the same test object, so the definition is reset by hand;
    // otherwise values from one table case would reach the next.
    rocketDef_ = MissileWeaponDef{};
    rocketDef_.name = "q7_rocket_mp";
    rocketDef_.weaponClass = WEAPCLASS_ROCKETLAUNCHER;
    rocketDef_.projectileSpeed = static_cast<float>(kRocketSpeed);
    rocketDef_.lifetime = 10.0f;
  }
  // Kept apart from SetUp so that a test can add walls between the two, before the world is
  // installed.
  void Ready() {
    InstallWorld();
    shooter_ = Player(0, 0.0f);
  }
  // A new world for the next case of a table.
  void Restart() {
    // Runs the fixture's own pair inside the test body. The framework's final TearDown then
    // matches the last SetUp made here.
    TearDown();
    SetUp();
    Ready();
  }
  // Returns the weapon's index, under which a missile definition can be registered. With no entity
  // given the weapon goes to shooter_, so Ready must have run.
  uint32_t Give(WeaponBuilder&& b, GameEntity* ent = nullptr) {
    const uint32_t w = Add(b);
    (ent ? ent : shooter_)->s.weapon = w;
    return w;
  }
  void Fire(uint32_t event, int32_t commandTime = kLevelTime) {
    // Taken before the shot. Read afterwards, it would already count the shot's own events and
    // Events would come back empty.
    sequence_ = shooter_->client->ps.eventSequence;
    // The event is handed straight to the fire code and never enters the ring as a server event,
    // so Events shows only the public one that results.
    G_FireActiveWeapon(shooter_, commandTime, event);
  }
  std::vector<std::pair<uint32_t, uint32_t>> Events() const {
    return EventsSince(&shooter_->client->ps, sequence_);
  }
  // Scans the reused slots up to the level's entity count and skips freed ones. Missiles of
  // earlier shots in the same world are counted too, so a second launch gives 2.
  static std::vector<GameEntity*> Missiles() {
    std::vector<GameEntity*> out;
    for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
      GameEntity* e = &G_GetEntities()[n];
      if (e->inUse && e->s.eType == ET_MISSILE) out.push_back(e);
    }
    return out;
  }
  // Leaves sequence_ alone: a swing's results are looked up with EventEntities, where those of
  // earlier swings in the same world are still found.
  void Swing(int32_t commandTime = kLevelTime) { G_MeleeAttack(shooter_, commandTime); }
  // The shooter's eye, where swings start.
  void Eye(float* out) const { G_GetPlayerViewOrigin(&shooter_->client->ps, out); }
  // A player whose box of the half size is centred on the point.
  GameEntity* PlayerAround(int n, float x, float y, float z, float half) { return Player(n, x, y, z - half, half); }

  GameEntity* shooter_ = nullptr;
  uint32_t sequence_ = 0;
  MissileWeaponDef rocketDef_;
};

TEST_F(WeaponFireTest, TheShotGoesWhereTheWeaponTypeSendsIt) {
  struct Case {
    const char* what;
    int weapon;  // 0 explosive rifle, 1 rocket, 2 hand grenade, 3 grenade launcher, 4 ball
    // Decides between the two bullet rows: a hit changes the event and puts the victim's client
    // number, 1, in the parameter. A miss has parameter 0, which is also a client number, so only
    // the kind of event tells them apart.
    bool victimInLine;
    uint32_t event;
    std::vector<std::pair<uint32_t, uint32_t>> events;
    size_t missiles;
  };
  const Case cases[] = {
      {"bullet hit", 0, true, EV_SV_FIRE_WEAPON_LASTSHOT_LEFT, {{EV_HITCLIENT_FIRE_WEAPON_LASTSHOT_LEFT, 1}}, 0},
      {"bullet miss", 0, false, EV_SV_FIRE_WEAPON_LASTSHOT_LEFT, {{EV_FIRE_WEAPON_LASTSHOT_LEFT, 0}}, 0},
      {"rocket", 1, false, EV_SV_FIRE_WEAPON, {{EV_FIRE_WEAPON, 0}}, 1},
      {"hand grenade", 2, false, EV_SV_FIRE_WEAPON_LASTSHOT, {{EV_FIRE_WEAPON_LASTSHOT, 0}}, 1},
      {"grenade launcher", 3, false, EV_SV_FIRE_WEAPON, {{EV_FIRE_WEAPON, 0}}, 1},
      {"ball pass", 4, false, EV_SV_FIRE_WEAPON_BALL_PASS, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // The victim 200 ahead at eye height, or off to the side.
    PlayerAround(1, 200.0f, c.victimInLine ? 0.0f : 400.0f, 60.0f, 16.0f);
    switch (c.weapon) {
      case 0: Give(std::move(AutomaticRifle().Flag(3496))); break;
      // The rocket's speed and lifetime come from a missile definition registered under the
      // weapon's index. The two grenade rows register none and launch from the weapon's own
      // values.
      case 1: G_RegisterMissileWeapon(Give(Rocket()), &rocketDef_); break;
      case 2: Give(std::move(CookableGrenade().Int(3264, kSpeed))); break;
      case 3: Give(GrenadeLauncher()); break;
      default: Give(Ball()); break;
    }
    Fire(c.event);
    // The whole list is compared, so a leftover server event or a second public one fails the row
    // just as a missing one does.
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(Missiles().size(), c.missiles);
  }
}

TEST_F(WeaponFireTest, WeaponIndexZeroDoesNothing) {
  Ready();
  // Set directly, since Give would put a real index there. Index 0 ends quietly, unlike a weapon
  // of an unknown type, which raises an error.
  shooter_->s.weapon = 0;
  Fire(EV_SV_FIRE_WEAPON);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Missiles().empty());
}

TEST_F(WeaponFireTest, TheAimedSpreadIsUsedOnlyFullyAimedAndTheDrawsStayTwo) {
  struct Case {
    float adsFraction;
    bool straight;
  };
  // The 0.999 row pins the switch to exactly 1: a shooter almost fully aimed still gets the hip
  // spread.
  const Case cases[] = {{1.0f, true}, {0.999f, false}, {0.0f, false}};
  for (const Case& c : cases) {
    Restart();
    // Hip spread 10 degrees at any stance, aimed spread 0.
    const uint32_t w = Give(std::move(Rocket().Float(2364, 10.0f).Float(2376, 10.0f).Float(3260, 0.0f)));
    G_RegisterMissileWeapon(w, &rocketDef_);
    shooter_->client->ps.adsFraction = c.adsFraction;
    shooter_->client->ps.aimSpreadScale = 0.0f;
    uint32_t seed = *G_GetRandomState();
    Fire(EV_SV_FIRE_WEAPON);
    // Steps the generator by hand, with unsigned wrap-around, for the two draws of one shot. The
    // straight shot must make them as well, or every later random number would depend on whether
    // the shooter was aiming.
    for (int i = 0; i < 2; i++) seed = seed * 214013u + 2531011u;
    EXPECT_EQ(*G_GetRandomState(), seed) << c.adsFraction;
    ASSERT_EQ(Missiles().size(), 1u);
    const float* delta = Missiles()[0]->s.pos.trDelta;
    // Compared with exact zero: an aimed spread of 0 must leave no sideways or upward speed at
    // all, not just a little.
    EXPECT_EQ(delta[1] == 0.0f && delta[2] == 0.0f, c.straight) << c.adsFraction;
    if (c.straight) {
      EXPECT_FLOAT_EQ(delta[0], static_cast<float>(kRocketSpeed));
    }
  }
}

TEST_F(WeaponFireTest, ARocketPushesBackAClientButNotAnAgent) {
  Ready();
  const uint32_t w = Give(Rocket());
  G_RegisterMissileWeapon(w, &rocketDef_);
  Fire(EV_SV_FIRE_WEAPON);
  EXPECT_FLOAT_EQ(shooter_->client->ps.velocity[0], -PROJECTILE_PUSHBACK);
  GameEntity* agent = Agent(0, 0.0f, 300.0f);
  agent->s.weapon = w;
  // Called directly because Fire is bound to shooter_.
  G_FireActiveWeapon(agent, kLevelTime, EV_SV_FIRE_WEAPON);
  EXPECT_FLOAT_EQ(agent->agent->ps.velocity[0], 0.0f);
  // The second missile proves that the agent did shoot, so his zero velocity is not simply the
  // result of no shot.
  EXPECT_EQ(Missiles().size(), 2u);
}

TEST_F(WeaponFireTest, AThrowCarriesTheThrowersSpeedItsScalesAndItsBoost) {
  struct Case {
    float runSpeed;
    // A scale of 0 means that none is set, not a throw without speed: 0 leaves 600, while 0.5
    // gives 300. Each row changes one factor only, so the table does not fix how they combine.
    float scale;
    int boost;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0, 600.0f},    {200.0f, 0.0f, 0, 800.0f}, {-200.0f, 0.0f, 0, 400.0f},
      // One Newton step of the inverse square root makes the unit 0.99831: 699.83, truncated.
      {0.0f, 0.5f, 0, 300.0f},    {0.0f, 0.0f, 100, 699.0f},
  };
  for (const Case& c : cases) {
    Restart();
    Give(std::move(CookableGrenade().Int(3264, kSpeed).Int(3272, c.boost)));
    // The thrower's velocity is added along the throw: 600 + 200 = 800 when running forward, 600 -
    // 200 = 400 when running back.
    shooter_->client->ps.velocity[0] = c.runSpeed;
    G_GetWeaponFireSlot(shooter_)->grenadeThrowScale[0] = c.scale;
    Fire(EV_SV_FIRE_WEAPON);
    ASSERT_EQ(Missiles().size(), 1u);
    EXPECT_FLOAT_EQ(Missiles()[0]->s.pos.trDelta[0], c.expected) << c.runSpeed << " " << c.scale << " " << c.boost;
  }
}

TEST_F(WeaponFireTest, AnUnknownWeaponTypeIsADropError) {
  Ready();
  Give(RiotShield());
  ComErrorJumpPoint jumpPoint;
  bool raised = false;
  try {
    Fire(EV_SV_FIRE_WEAPON);
  } catch (const ComErrorJump&) {
    raised = true;
    // The hex escape ends at the U, which is no hex digit. A message starting with a letter from A
    // to F would be read as part of the escape.
    EXPECT_STREQ(Com_GetErrorText(), "\x1fUnknown weapon type 4 for q7_riotshield_mp\n");
    // The error state is global, so it is cleared here before other tests run.
    Com_ResetErrorState();
  }
  EXPECT_TRUE(raised);
}

TEST_F(WeaponFireTest, APlayerUsingATurretOrAVehicleFiresNothingHere) {
  Ready();
  const uint32_t w = Give(Rocket());
  G_RegisterMissileWeapon(w, &rocketDef_);
  for (const uint32_t flag : {EF_TURRET_PRONE, EF_TURRET_CROUCH, EF_TURRET_REMOTE, EF_IN_VEHICLE}) {
    // Assigned rather than or-ed in, so each flag has to stop the shot on its own.
    shooter_->client->ps.eFlags = static_cast<int32_t>(flag);
    G_GetWeaponFireSlot(shooter_)->activeUse = 1;
    Fire(EV_SV_FIRE_WEAPON);
    EXPECT_TRUE(Events().empty()) << flag;
  }
  EXPECT_TRUE(Missiles().empty());
  // Riding with the use over, the shot is the player's own again.
  G_GetWeaponFireSlot(shooter_)->activeUse = 0;
  Fire(EV_SV_FIRE_WEAPON);
  EXPECT_EQ(Missiles().size(), 1u);
}

// Calls the event function directly in order to choose the client hit. A hit of -1, nobody,
// becomes parameter 0. Turret and sentry events keep their kind even with a hit, while a ball pass
// that hits falls to the plain hit event.
TEST_F(WeaponFireTest, TurretEventsStayAsTheyAre) {
  Ready();
  const struct {
    uint32_t event;
    int hit;
    uint32_t expected;
    uint32_t parm;
  } cases[] = {{EV_FIRE_TURRET, -1, EV_FIRE_TURRET, 0},
               {EV_FIRE_SENTRY, 3, EV_FIRE_SENTRY, 3},
               {EV_SV_FIRE_WEAPON_BALL_PASS, 5, EV_HITCLIENT_FIRE_WEAPON, 5}};
  for (const auto& c : cases) {
    const uint32_t before = shooter_->client->ps.eventSequence;
    G_AddWeaponFireEvent(shooter_, c.event, c.hit);
    const auto events = EventsSince(&shooter_->client->ps, before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, c.expected);
    EXPECT_EQ(events[0].second, c.parm);
  }
}

// The parameter is amount times scale: 100 * 0.5 = 50 and 99 * 0.99 = 98.01, sent as 98. 1000 *
// 0.9 = 900 must stop at 255; cut to a byte it would turn into 132 and show a weak splash.
TEST_F(WeaponFireTest, TheShieldSplashParameterIsCappedAt255) {
  Ready();
  const struct {
    float amount, scale;
    uint32_t parm;
  } cases[] = {{100.0f, 0.5f, 50}, {99.0f, 0.99f, 98}, {1000.0f, 0.9f, 255}};
  for (const auto& c : cases) {
    const uint32_t before = shooter_->client->ps.eventSequence;
    G_AddShieldSplashEvent(shooter_, c.amount, c.scale);
    const auto events = EventsSince(&shooter_->client->ps, before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, static_cast<uint32_t>(EV_EXPLOSIVE_SPLASH_ON_SHIELD));
    EXPECT_EQ(events[0].second, c.parm);
  }
}

TEST_F(WeaponFireTest, AFireEventOfTheMoveShootsAndDamages) {
  Ready();
  Give(AutomaticRifle());
  GameEntity* crate = Crate(FIRST_REUSED_ENTITY + 10, 150.0f, 0.0f, 52.0f, 1000);
  // The crate was put in a slot chosen by number, so the count is raised by hand to one past it.
  G_GetLevel()->num_entities = FIRST_REUSED_ENTITY + 11;
  PlayerState* ps = &shooter_->client->ps;
  const uint32_t before = ps->eventSequence;
  PM_AddEvent(EV_SV_FIRE_WEAPON, 0, ps);
  // Read after the server's event was added, so Events holds only what the handler adds. The
  // handler itself gets the earlier position, or it would find nothing to do.
  sequence_ = ps->eventSequence;
  G_HandlePlayerEvents(shooter_, before);
  EXPECT_LT(crate->health, 1000);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, static_cast<uint32_t>(EV_FIRE_WEAPON));
}

TEST_F(WeaponFireTest, AnOffhandEventThrowsTheWeaponItNames) {
  Ready();
  // Added but not put in the shooter's hand: the event's parameter is the only thing that names
  // it, so the missile's weapon must come from there.
  const uint32_t frag = Add(std::move(CookableGrenade().Int(3264, kSpeed)));
  PlayerState* ps = &shooter_->client->ps;
  const uint32_t before = ps->eventSequence;
  PM_AddEvent(EV_USE_OFFHAND, frag, ps);
  G_HandlePlayerEvents(shooter_, before);
  ASSERT_EQ(Missiles().size(), 1u);
  EXPECT_EQ(Missiles()[0]->s.weapon, frag);
  EXPECT_FLOAT_EQ(Missiles()[0]->s.pos.trDelta[0], static_cast<float>(kSpeed));
}

TEST_F(WeaponFireTest, TheShotMeetsTheVictimWhereTheShooterSawHim) {
  Ready();
  Give(std::move(AutomaticRifle().Flag(3496)));
  // Now far off the line of fire; 300 ms ago on it.
  GameEntity* victim = PlayerAround(1, 200.0f, 400.0f, 60.0f, 16.0f);
  Record(0, 1700, {{1, 200.0f}});
  // Record takes only an x position, so the height, and in the second record y as well, is filled
  // in by hand. Without it the rewound victim would stand below the line of fire.
  g_svHistory.records[0].origins[1][2] = victim->currentOrigin[2];
  Record(1, kLevelTime, {{1, 200.0f}});
  g_svHistory.records[1].origins[1][1] = 400.0f;
  g_svHistory.records[1].origins[1][2] = victim->currentOrigin[2];
  Fire(EV_SV_FIRE_WEAPON, 1700);
  EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{EV_HITCLIENT_FIRE_WEAPON, 1}}));
  // The rewind must be undone once the shot is over: the victim is back at his present place and
  // the nesting depth is 0.
  EXPECT_FLOAT_EQ(victim->currentOrigin[1], 400.0f);
  EXPECT_EQ(G_LagCompDepth(), 0);
  // The same shot with the present as its command time misses, so the first hit came from the
  // rewind alone.
  Fire(EV_SV_FIRE_WEAPON, kLevelTime);
  EXPECT_EQ(Events(), (std::vector<std::pair<uint32_t, uint32_t>>{{EV_FIRE_WEAPON, 0}}));
}

TEST_F(WeaponFireTest, AThrownKnifeMeetsThePlayersWhereItsThrowerSawThem) {
  Ready();
  MissileWeaponDef knife;
  knife.name = "q7_throwingknife_mp";
  knife.weaponClass = WEAPCLASS_THROWINGKNIFE;
  knife.impactDamage = 100;
  G_RegisterMissileWeapon(1, &knife);
  // The victim is off the knife's path now, on it at the time the thrower saw.
  GameEntity* victim = PlayerAround(1, 40.0f, 400.0f, 60.0f, 16.0f);
  Record(0, 1900, {{1, 40.0f}});
  g_svHistory.records[0].origins[1][2] = victim->currentOrigin[2];
  Record(1, kLevelTime, {{1, 40.0f}});
  g_svHistory.records[1].origins[1][1] = 400.0f;
  g_svHistory.records[1].origins[1][2] = victim->currentOrigin[2];
  // A missile has no command of its own when it moves; the time to rewind to is the last server
  // time its thrower had seen.
  shooter_->client->lastServerTime = 1900;
  const float origin[3] = {0.0f, 0.0f, 60.0f}, velocity[3] = {1000.0f, 0.0f, 0.0f};
  // Without an owner nothing is rewound and the knife flies its 50 units of the frame.
  for (GameEntity* owner : {static_cast<GameEntity*>(nullptr), shooter_}) {
    // The previous pass left the clock 50 ms on, so it is put back and both knives start at the
    // same time.
    G_GetLevel()->time = kLevelTime;
    GameEntity* k = G_LaunchGrenade(owner, origin, velocity, 1, false, 3000);
    G_GetLevel()->time = kLevelTime + 50;
    G_UpdateMissileEntity(k);
    if (owner) {
      // The victim's box reaches from 24 to 56 in the rewound position, so the knife has to stop
      // near 24. The full 50 units would put it inside him.
      EXPECT_LT(k->currentOrigin[0], 25.0f);
    } else {
      EXPECT_FLOAT_EQ(k->currentOrigin[0], 50.0f);
    }
    EXPECT_FLOAT_EQ(victim->currentOrigin[1], 400.0f);
    EXPECT_EQ(G_LagCompDepth(), 0);
  }
}

class MeleeTest : public WeaponFireTest {
 protected:
  // Counts the hit events still in the world, which is why the table cases start a new world
  // through Arm before each swing.
  size_t Hits() const { return EventEntities(EV_MELEE_HIT).size(); }
  // A new world whose shooter holds the weapon; his eye.
  void Arm(WeaponBuilder&& weapon, float* eye) {
    Restart();
    Give(std::move(weapon));
    Eye(eye);
  }
};

TEST_F(MeleeTest, RangeIs64Or125WithTheExtendedMeleePerk) {
  const struct {
    float face;
    bool perk;
    bool hit;
  } cases[] = {{60.0f, false, true}, {70.0f, false, false}, {120.0f, true, true}, {130.0f, true, false}};
  for (const auto& c : cases) {
    float eye[3];
    Arm(WeaponBuilder("q7_fists_mp"), eye);  // no melee values of its own: range 64, width and height 10
    if (c.perk) shooter_->client->ps.perks[0] |= 1u << PERK_EXTENDEDMELEE;
    // The centre lies half a box behind the face, so the near side is exactly at the distance
    // tested: face 60 gives centre 64 and half size 4.
    PlayerAround(1, c.face + 4.0f, 0.0f, eye[2], 4.0f);
    Swing();
    EXPECT_EQ(Hits(), c.hit ? 1u : 0u) << c.face << " " << c.perk;
  }
}

TEST_F(MeleeTest, TheOffsetsFollowWidthAndHeight) {
  // A small target just above the centre line, where the half-height trace passes.
  const struct {
    float width, height;
    bool hit;
  } cases[] = {{0.0f, 0.0f, false}, {0.0f, 5.0f, true}, {10.0f, 0.0f, false}};
  for (const auto& c : cases) {
    float eye[3];
    Arm(Knife(c.width, c.height), eye);
    // The half-height trace rises 2.5 over the 64 of range, so at 60 it is 2.34 up. The box covers
    // about 1.34 to 3.34: the centre trace passes below it, and a height of 0 leaves nothing that
    // rises.
    PlayerAround(1, 60.0f, 0.0f, eye[2] + 2.5f * 60.0f / 64.0f, 1.0f);
    Swing();
    EXPECT_EQ(Hits(), c.hit ? 1u : 0u) << c.width << " " << c.height;
  }
}

TEST_F(MeleeTest, ARaisedRiotShieldTurnsAsideOnlyTheCornerTraces) {
  // Looking along +x the right axis is -y: the first corner trace ends 10 right and 10 up.
  const struct {
    bool corner;
    bool shield;
    bool hit;
  } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}};
  for (const auto& c : cases) {
    float eye[3];
    Arm(WeaponBuilder("q7_fists_mp"), eye);  // width and height 10 without melee values of its own
    // Scales a trace's end offset back to distance 60: 10 becomes 9.375 and 5 becomes 4.69. The
    // second target therefore sits on the half-width trace, which hits in spite of the shield.
    const float f = 60.0f / 64.0f;
    GameEntity* victim = c.corner ? PlayerAround(1, 60.0f, -10.0f * f, eye[2] + 10.0f * f, 1.0f)
                                  : PlayerAround(1, 60.0f, -5.0f * f, eye[2], 1.0f);
    if (c.shield) victim->client->ps.statusFlags |= 0x100;
    Swing();
    EXPECT_EQ(Hits(), c.hit ? 1u : 0u) << c.corner << " " << c.shield;
  }
}

TEST_F(MeleeTest, AWallGivesAMissAtTheAttackerWithTheKnifesSurface) {
  const struct {
    bool knifeModel;
    uint32_t parm;
    bool surface;
  } cases[] = {{false, 0x8, false}, {true, 0x8 | 0x1 | 0x4, true}};
  for (const auto& c : cases) {
    // Restart would also call Ready, but the wall has to be there before the world is installed,
    // so the steps are written out.
    TearDown();
    SetUp();
    Wall(40.0f, "wood_solid");
    Ready();
    Give(Knife(10.0f, 10.0f, c.knifeModel));
    Swing();
    const auto misses = EventEntities(EV_MELEE_MISS);
    ASSERT_EQ(misses.size(), 1u);
    const GameEntity* ev = misses[0];
    // The event is placed at the attacker although the wall is 40 away. The world is the entity
    // struck, and 0 is the shooter's own number.
    EXPECT_FLOAT_EQ(ev->currentOrigin[0], shooter_->currentOrigin[0]);
    EXPECT_EQ(ev->s.esMember8, c.parm);
    EXPECT_EQ(ev->s.esMember6, c.surface ? static_cast<uint32_t>(Com_SurfaceTypeFromName("wood_solid")) : 0u);
    EXPECT_EQ(ev->s.otherEntityNum, ENTITYNUM_WORLD);
    EXPECT_EQ(ev->s.refEntityNum, 0);
  }
}

TEST_F(MeleeTest, TheDamageIsTheDefinitionsPlusZeroToFour) {
  Ready();
  Give(Knife(10.0f, 10.0f));
  float eye[3];
  Eye(eye);
  // Thirty swings take at most 30 * 54 = 1620, so the crate outlives the loop and every loss is
  // measured on a living target.
  GameEntity* crate = Crate(FIRST_REUSED_ENTITY + 10, 50.0f, 0.0f, eye[2] - 8.0f, 100000);
  G_GetLevel()->num_entities = FIRST_REUSED_ENTITY + 11;
  std::set<int> losses;
  for (int i = 0; i < 30; i++) {
    const int before = crate->health;
    Swing();
    const int loss = before - crate->health;
    EXPECT_GE(loss, 50);
    EXPECT_LE(loss, 54);
    losses.insert(loss);
  }
  // A fixed bonus would pass the range checks above; at least two different losses show that it is
  // drawn for each swing.
  EXPECT_GT(losses.size(), 1u);
  // A living target that is no sentient leaves state 2 and its number.
  EXPECT_EQ(G_GetWeaponFireSlot(shooter_)->meleeState, 2);
  EXPECT_EQ(G_GetWeaponFireSlot(shooter_)->meleeTarget, crate->s.number);
}

TEST_F(MeleeTest, ASwingAtAPlayerIsAHitEventAgainstTheRewoundPlayer) {
  Ready();
  Give(Knife(10.0f, 10.0f));
  float eye[3];
  Eye(eye);
  // Out of reach now, within it at the command time.
  GameEntity* victim = PlayerAround(1, 300.0f, 0.0f, eye[2], 8.0f);
  Record(0, 1800, {{1, 40.0f}});
  g_svHistory.records[0].origins[1][2] = victim->currentOrigin[2];
  Record(1, kLevelTime, {{1, 300.0f}});
  g_svHistory.records[1].origins[1][2] = victim->currentOrigin[2];
  Swing(1800);
  const auto hits = EventEntities(EV_MELEE_HIT);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->s.otherEntityNum, 1);
  EXPECT_EQ(hits[0]->s.refEntityNum, 0);
  EXPECT_EQ(hits[0]->s.esMember8, 0x8u);
  EXPECT_FLOAT_EQ(victim->currentOrigin[0], 300.0f);
  Swing(kLevelTime);
  // Still 1, the event of the first swing: at the present time the victim is 300 away and the
  // second swing adds none.
  EXPECT_EQ(EventEntities(EV_MELEE_HIT).size(), 1u);
}

}  // namespace
