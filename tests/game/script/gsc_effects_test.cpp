// Effect events, earthquakes and radius damage as the event entities they leave for the
// clients, what radius damage does to an entity in range, and the glass builtins over a glass
// map built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/glass/cg_glass.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "database/db_glass.h"
#include "game/g_glass.h"
#include "game/g_level_local.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_effects.h"
#include "support/glass_system_builder.h"

using namespace gsc_test;

namespace {

constexpr uint32_t PLAY_FX = 0x151, EARTHQUAKE = 0x18c, RADIUS_DAMAGE = 0x189, RADIUS_DAMAGE_METHOD = 0x81d8,
                   GET_GLASS = 0x1d5, GET_GLASS_ARRAY = 0x1d6, GET_GLASS_ORIGIN = 0x1d7, IS_GLASS_DESTROYED = 0x1d8,
                   DESTROY_GLASS = 0x1d9, DELETE_GLASS = 0x1da, GLASS_RADIUS_DAMAGE = 0x18b;
// Client slots of the two players. They also serve as bit positions in an event's clientMask.
constexpr int kA = 0;
constexpr int kB = 1;

// A damage listener: prints the means of death and the attacker's entity number.
constexpr const char* kHears =
    "function hears\n  CreateLocalFromParam e\n  CreateLocal amount\n  CreateLocal attacker\n  CreateLocal dir\n"
    "  CreateLocal point\n  CreateLocal mod\n  CheckParamsEnd\n"
    "  PushString \"damage\"\n  PushLocal e\n  WaitTill\n  SetLocalOrClear amount\n  SetLocalOrClear attacker\n"
    "  SetLocalOrClear dir\n  SetLocalOrClear point\n  SetLocalOrClear mod\n  PopToFrame\n"
    "  PushLocal mod\n  PushLocal attacker\n  CallBuiltinMethod0 entnum\n  PushLocal amount\n"
    "  CallBuiltin3 print\n  Pop\n  End\n";

// Every case starts with the listener script loaded and two connected players. The builtins are
// judged by the event entities they leave in the entity table, which the helpers below find by
// type.
class EffectTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start(kHears, {"hears"});
    a = Connected(kA);
    b = Connected(kB);
  }
  void TearDown() override {
    // Glass state goes before the level it belongs to. Cases that never set up glass pass through
    // here as well.
    G_GlassShutdown();
    BuiltinLevelTest::TearDown();
  }
  // The event entity a call pushed or spawned last: the newest in use of that type.
  static GameEntity* NewestEvent(uint32_t event) {
    // An event's type is stored as ET_EVENTS plus the event number. When two events carry the same
    // eventTime, >= lets the higher entity number win, so a case that needs a clean look-up first
    // frees the event it has finished with by clearing inUse.
    GameEntity* found = nullptr;
    for (int n = FIRST_REUSED_ENTITY; n < MAX_GENTITIES; n++) {
      GameEntity* ent = &G_GetEntities()[n];
      if (ent->inUse && ent->s.eType == ET_EVENTS + event && (!found || ent->eventTime >= found->eventTime)) {
        found = ent;
      }
    }
    return found;
  }
  static int CountEvents(uint32_t event) {
    int n = 0;
    for (int i = FIRST_REUSED_ENTITY; i < MAX_GENTITIES; i++) {
      const GameEntity* ent = &G_GetEntities()[i];
      // Adds 1 for each match; the caller compares counts from before and after a call, because
      // events of earlier calls may still be in use.
      n += ent->inUse && ent->s.eType == ET_EVENTS + event;
    }
    return n;
  }
  // Reads the slot's raw word as an integer. Slots that hold a float are read with
  // G_EventSlotFloat instead.
  static int32_t SlotInt(const GameEntity* ev, int slot) { return static_cast<int32_t>(ev->s.typeData[slot]); }

  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
};

TEST_F(EffectTest, PlayFxEventsAndTheirAngles) {
  // Effect ids 1 to 511 are in range: 0 and 512 are refused, 5 and 511 pass. Without a direction
  // the effect faces straight up, which is pitch 270. The length of a direction does not matter,
  // as (0, 2, 0) gives a plain yaw of 90, but a zero forward or an up parallel to forward defines
  // no axes and raises.
  const struct {
    const char* what;
    std::vector<Arg> args;
    bool raises;
    float angles[3];
  } cases[] = {
      {"effect 0", {I(0), V(0, 0, 0)}, true, {}},
      {"effect 512", {I(512), V(0, 0, 0)}, true, {}},
      {"no direction", {I(5), V(10, 20, 30)}, false, {270, 0, 0}},
      {"forward alone", {I(511), V(0, 0, 0), V(0, 2, 0)}, false, {0, 90, 0}},
      {"a zero forward", {I(5), V(0, 0, 0), V(0, 0, 0)}, true, {}},
      {"forward and up", {I(5), V(0, 0, 0), V(1, 0, 0), V(0, 0, 3)}, false, {0, 0, 0}},
      {"an up along forward", {I(5), V(0, 0, 0), V(1, 0, 0), V(-2, 0, 0)}, true, {}},
      {"one argument", {I(5)}, true, {}},
  };
  for (const auto& c : cases) {
    // Events of earlier cases stay in use, so each case is measured against its own starting
    // count.
    const int before = CountEvents(EV_PLAY_FX);
    const Result r = CallFunction(PLAY_FX, c.args);
    EXPECT_EQ(r.raised, c.raises) << c.what;
    EXPECT_EQ(CountEvents(EV_PLAY_FX), before + (c.raises ? 0 : 1)) << c.what << ": nothing spawned when refused";
    if (c.raises) continue;
    ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER)) << c.what;
    const GameEntity* ev = NewestEvent(EV_PLAY_FX);
    ASSERT_NE(ev, nullptr);
    for (int i = 0; i < 3; i++) {
      // Both sides are brought into 0 to 360 first, so that equal directions compare equal: -90 +
      // 360 is 270, and 270 + 360 = 630 also comes back to 270.
      EXPECT_NEAR(std::fmod(ev->s.apos.trBase[i] + 360.0f, 360.0f), std::fmod(c.angles[i] + 360.0f, 360.0f), 0.01f)
          << c.what << " axis " << i;
    }
    EXPECT_EQ(ev->s.clientMask, 0u) << "every client receives it";
    EXPECT_EQ(G_EventFlagByte(&const_cast<GameEntity*>(ev)->s), 0);
  }
  // The last accepted case is the one with forward and up, played with effect 5; the event parm
  // carries that effect id.
  const GameEntity* last = NewestEvent(EV_PLAY_FX);
  EXPECT_EQ(G_EventParm(&const_cast<GameEntity*>(last)->s), 5u);
}

TEST_F(EffectTest, EarthquakesAndTheirReceivers) {
  // The arguments are scale, duration in seconds, origin, radius and optional receivers. The
  // duration is rounded to whole milliseconds before it is checked: 0.0004 s is 0.4 ms and becomes
  // 0, which is refused, while 0.0005 s is 0.5 ms and becomes 1.
  Dvar_SetBoolByHash(G_DVAR_EARTHQUAKES, "", false);
  // The checks hold even while earthquakes are off.
  EXPECT_TRUE(CallFunction(EARTHQUAKE, {F(0.5f), F(0.0004f), V(0, 0, 0), F(500)}).raised) << "0 ms";
  EXPECT_FALSE(CallFunction(EARTHQUAKE, {F(0.5f), F(0.0005f), V(0, 0, 0), F(500)}).raised) << "1 ms";
  EXPECT_EQ(CountEvents(EV_EARTHQUAKE), 0) << "off: no event";
  Dvar_SetBoolByHash(G_DVAR_EARTHQUAKES, "", true);

  // Each row has one bad argument among good ones, so the refusal can be put down to it. In the
  // last row every entry is a valid player, which leaves the length of the array as the reason.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {
      {"scale 0", {F(0), F(1), V(0, 0, 0), F(500)}},
      {"radius 0", {F(0.5f), F(1), V(0, 0, 0), F(0)}},
      {"a receiver without a client", {F(0.5f), F(1), V(0, 0, 0), F(500), E(&G_GetEntities()[ENTITYNUM_WORLD])}},
      {"receivers that are a number", {F(0.5f), F(1), V(0, 0, 0), F(500), I(1)}},
      {"19 receivers", {F(0.5f), F(1), V(0, 0, 0), F(500),
                        A({E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a), E(a),
                           E(a), E(a), E(a), E(a), E(a)})}},
  };
  for (const auto& r : refused) {
    EXPECT_TRUE(CallFunction(EARTHQUAKE, r.args).raised) << r.what;
    EXPECT_EQ(CountEvents(EV_EARTHQUAKE), 0) << r.what;
  }

  EXPECT_FALSE(CallFunction(EARTHQUAKE, {F(0.25f), F(1.2345f), V(1, 2, 3), F(750)}).raised);
  GameEntity* ev = NewestEvent(EV_EARTHQUAKE);
  ASSERT_NE(ev, nullptr);
  // The slots do not follow the argument order: slot 0 is the scale, slot 1 the radius and slot 2
  // the duration, where 1.2345 s is 1234.5 ms and rounds up to 1235.
  EXPECT_EQ(G_EventSlotFloat(&ev->s, 0), 0.25f);
  EXPECT_EQ(G_EventSlotFloat(&ev->s, 1), 750.0f);
  EXPECT_EQ(SlotInt(ev, 2), 1235) << "rounded milliseconds";
  // A set bit in clientMask keeps that client from the event, so receivers have their bit clear.
  EXPECT_EQ(ev->s.clientMask & 0x3u, 0u) << "both players in the world receive it";
  // Frees the event so that the next NewestEvent cannot return this one in place of the event
  // under test.
  ev->inUse = 0;

  // Receivers [A]: every other client is kept from it.
  EXPECT_FALSE(CallFunction(EARTHQUAKE, {F(0.25f), F(1), V(0, 0, 0), F(100), A({E(a)})}).raised);
  ev = NewestEvent(EV_EARTHQUAKE);
  ASSERT_NE(ev, nullptr);
  // With player A in slot 0 as the only receiver the mask is 0xfffffffe: bit 0 is clear and all
  // others are set, B's bit 1 among them.
  EXPECT_EQ(ev->s.clientMask, ~(1u << kA));
  EXPECT_EQ((ev->s.clientMask >> kB) & 1, 1u);
  ev->inUse = 0;
  // An undefined fifth argument limits nothing.
  EXPECT_FALSE(CallFunction(EARTHQUAKE, {F(0.25f), F(1), V(0, 0, 0), F(100), U()}).raised);
  EXPECT_EQ(NewestEvent(EV_EARTHQUAKE)->s.clientMask & 0x3u, 0u);
}

TEST_F(EffectTest, RadiusDamageAsTheWorldByDefault) {
  // To be hit, the target needs takeDamage, health, contents and a box, and it is linked only
  // after its origin is set. The box reaches 8 units each way from x = 50, so its nearest face is
  // at x = 42.
  GameEntity* target = G_Spawn();
  target->takeDamage = 1;
  target->health = 100;
  target->contents = 1;
  target->box.half[0] = target->box.half[1] = target->box.half[2] = 8.0f;
  const float at[3] = {50, 0, 0};
  G_SetEntityOrigin(target, at);
  SV_LinkEntity(target);
  Listen("hears", target);

  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {
      {"a negative range", {V(0, 0, 0), F(-1), F(100), F(10)}},
      {"min damage 2^31", {V(0, 0, 0), F(200), F(100), F(2147483648.0f)}},
      {"a negative max damage", {V(0, 0, 0), F(200), F(-1), F(10)}},
      {"an unknown means of death", {V(0, 0, 0), F(200), F(100), F(10), U(), S("MOD_NONESUCH")}},
      {"an attacker that is no entity", {V(0, 0, 0), F(200), F(100), F(10), I(3)}},
  };
  // A refused call must stop before any effect: neither the health nor the event count may change.
  for (const auto& r : refused) {
    EXPECT_TRUE(CallFunction(RADIUS_DAMAGE, r.args).raised) << r.what;
    EXPECT_EQ(target->health, 100) << r.what;
    EXPECT_EQ(CountEvents(EV_RADIUSDAMAGE), 0) << r.what;
  }

  // 50 units into a range of 200: (100 - 10) * (1 - 42/200) + 10 by the box distance.
  EXPECT_FALSE(CallFunction(RADIUS_DAMAGE, {V(0, 0, 0), F(200), F(100), F(10)}).raised);
  // The damage notify only reaches the waiting script when due threads are run, so this comes
  // before the printed text is checked.
  G_RunDueScriptThreads();
  // 90 * 0.79 + 10 is 81.1, truncated to 81, so the target keeps 19 health. Measured from the
  // target's origin at 50 instead of its box, the factor would be 0.75 and the damage 77.
  const int expected = static_cast<int>((100.0f - 10.0f) * (1.0f - 42.0f / 200.0f) + 10.0f);
  EXPECT_EQ(target->health, 100 - expected);
  // The script pushes its arguments in reverse, so the amount prints first, then the attacker's
  // number and the means of death. No attacker was given, and 2046 is the world's entity number.
  EXPECT_EQ(Printed(), std::to_string(expected) + " 2046 MOD_EXPLOSIVE\n");
  GameEntity* ev = NewestEvent(EV_RADIUSDAMAGE);
  ASSERT_NE(ev, nullptr);
  // The event carries the means of death in its flag byte, the range in slot 0, the minimum damage
  // in slot 1 and the maximum in slot 2.
  EXPECT_EQ(G_EventFlagByte(&ev->s), MOD_EXPLOSIVE);
  EXPECT_EQ(G_EventSlotFloat(&ev->s, 0), 200.0f);
  EXPECT_EQ(SlotInt(ev, 1), 10);
  EXPECT_EQ(SlotInt(ev, 2), 100);

  // The method form leaves its self out.
  const int health = target->health;
  // The same blast that has just cost the target 81 health now leaves it untouched, because the
  // target is the self of the call.
  EXPECT_FALSE(Call(RADIUS_DAMAGE_METHOD, target->s.number, {V(0, 0, 0), F(200), F(100), F(10)}).raised);
  EXPECT_EQ(target->health, health);
}

// Adds a glass map to the effect fixture. The pane system and the game's map data are built from
// the same origins array, so a pane id means the same pane in both.
class GlassBuiltinTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    // Panes 0..3 along x, 100 apart; "win" holds 1 and 2, "door" holds 3.
    for (int i = 0; i < 4; i++) origins[i * 3] = 100.0f * static_cast<float>(i);
    // The panes' origins are the effects world's pane definitions.
    for (int i = 0; i < 4; i++) panes.AddPane(GlassSystemBuilder::Rectangle(32, 32), &origins[i * 3]);
    // The pane system is in place before the game's glass is initialised from the map. The map
    // data points into members of this fixture, which therefore have to outlive it.
    Glass_SetSystem(panes.Build());
    // A group gives its name both as text and as a script string, followed by its pane count and
    // the list of its pane ids.
    groups[0] = {"win", SL_GetString("win", 0), 2, winPanes};
    groups[1] = {"door", SL_GetString("door", 0), 1, doorPanes};
    data = {};
    data.paneRecords = reinterpret_cast<const uint8_t*>(origins);
    data.paneCount = 4;
    data.pieces = groups;
    data.pieceCount = 2;
    map = {"maps/mp/mp_glass.d3dbsp", &data};
    G_GlassInitFromMap(&map);
  }
  void TearDown() override {
    // The system belongs to the builder in this fixture, so the global pointer is cleared before
    // the fixture is destroyed. The base teardown then shuts down the game's side.
    Glass_SetSystem(nullptr);
    EffectTest::TearDown();
  }
  uint32_t State(uint32_t pane) { return G_GlassGetState(pane); }

  float origins[12] = {};
  GlassSystemBuilder panes{4, 64};
  const uint16_t winPanes[2] = {1, 2};
  const uint16_t doorPanes[1] = {3};
  GlassMapPiece groups[2];
  GlassMapData data;
  GlassMap map;
};

TEST_F(GlassBuiltinTest, PanesByNameAndId) {
  // The single look-up needs a name with exactly one pane: "door" gives its pane id 3 and "win"
  // raises because it has two. An unknown name is no error here and pushes nothing, while the
  // array form answers it with an empty array.
  EXPECT_EQ(CallFunction(GET_GLASS, {S("door")}).Int(), 3);
  EXPECT_TRUE(CallFunction(GET_GLASS, {S("win")}).raised) << "two panes";
  EXPECT_FALSE(CallFunction(GET_GLASS, {S("nonesuch")}).pushed);
  const Result all = CallFunction(GET_GLASS_ARRAY, {S("win")});
  ASSERT_EQ(all.value.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetArraySize(all.value.u.pointerValue), 2u);
  EXPECT_EQ(Scr_GetArraySize(CallFunction(GET_GLASS_ARRAY, {S("nonesuch")}).value.u.pointerValue), 0u);
  EXPECT_EQ(CallFunction(GET_GLASS_ORIGIN, {I(2)}).Vector(), (std::vector<float>{200, 0, 0}));
  // With four panes the valid ids are 0 to 3, so 4 and -1 are refused; so are two arguments and
  // none.
  for (const std::vector<Arg>& args : {std::vector<Arg>{I(4)}, {I(-1)}, {I(1), I(1)}, {}}) {
    EXPECT_TRUE(CallFunction(GET_GLASS_ORIGIN, args).raised);
  }
  EXPECT_TRUE(CallFunction(IS_GLASS_DESTROYED, {I(4)}).raised);
  EXPECT_TRUE(CallFunction(DESTROY_GLASS, {I(4)}).raised);
  EXPECT_TRUE(CallFunction(DELETE_GLASS, {I(9)}).raised);
}

TEST_F(GlassBuiltinTest, DestroyingAndDeleting) {
  EXPECT_EQ(CallFunction(IS_GLASS_DESTROYED, {I(1)}).Int(), 0);
  EXPECT_FALSE(CallFunction(DESTROY_GLASS, {I(1), V(0, 1, 0)}).raised);
  EXPECT_EQ(State(1), GLASS_SHATTERED);
  EXPECT_EQ(CallFunction(IS_GLASS_DESTROYED, {I(1)}).Int(), 1);
  // A broken pane stays as it was.
  G_GetLevel()->time += 500;
  // The level time has moved on since the pane broke, so a second break that stamped a new time
  // would show up in the byte comparison.
  const GlassPaneState before = *G_GlassGetPaneState(1);
  EXPECT_FALSE(CallFunction(DESTROY_GLASS, {I(1)}).raised);
  EXPECT_EQ(std::memcmp(&before, G_GlassGetPaneState(1), sizeof(before)), 0);
  // Deleting works on a pane that is already shattered. The removed state still counts as
  // destroyed for scripts.
  EXPECT_FALSE(CallFunction(DELETE_GLASS, {I(1)}).raised);
  EXPECT_EQ(State(1), GLASS_REMOVED);
  EXPECT_EQ(CallFunction(IS_GLASS_DESTROYED, {I(1)}).Int(), 1);
  // The argument count is checked before the pane is touched, so pane 0 stays intact.
  EXPECT_TRUE(CallFunction(DESTROY_GLASS, {I(0), V(0, 0, 0), I(1)}).raised) << "three arguments";
  EXPECT_EQ(State(0), GLASS_INTACT);
}

TEST_F(GlassBuiltinTest, RadiusDamageReachesOnlyPanesNearerThan256) {
  // The range of 1000 would cover all four panes. Those at 0, 100 and 200 units break, but the one
  // at 300 is beyond the fixed limit of 256.
  EXPECT_FALSE(CallFunction(GLASS_RADIUS_DAMAGE, {V(0, 0, 0), F(1000), F(500), F(500)}).raised);
  EXPECT_EQ(State(0), GLASS_SHATTERED);
  EXPECT_EQ(State(1), GLASS_SHATTERED);
  EXPECT_EQ(State(2), GLASS_SHATTERED);
  EXPECT_EQ(State(3), GLASS_INTACT) << "300 units away";

  // Each of these is centred on pane 3 itself, the one still intact, so only the bad argument can
  // be what keeps it whole.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {{"a negative range", {V(300, 0, 0), F(-1), F(500), F(500)}},
                 {"a negative damage", {V(300, 0, 0), F(100), F(-1), F(500)}},
                 {"damage 2^31", {V(300, 0, 0), F(100), F(500), F(2147483648.0f)}},
                 {"a cone cosine above 1", {V(300, 0, 0), F(100), F(500), F(500), F(1.5f), V(1, 0, 0)}}};
  for (const auto& r : refused) {
    EXPECT_TRUE(CallFunction(GLASS_RADIUS_DAMAGE, r.args).raised) << r.what;
    EXPECT_EQ(State(3), GLASS_INTACT) << r.what;
  }
  // A cone facing away from the pane leaves it whole; facing it, it breaks.
  EXPECT_FALSE(CallFunction(GLASS_RADIUS_DAMAGE, {V(250, 0, 0), F(100), F(500), F(500), F(0.5f), V(-1, 0, 0)}).raised);
  EXPECT_EQ(State(3), GLASS_INTACT);
  // From x = 250 the pane at x = 300 lies along +x. Against a cone axis of -x the cosine is -1,
  // below the 0.5 asked for; against +x it is 1. The facing cone has to come second, because a
  // broken pane would hide the result of the other.
  EXPECT_FALSE(CallFunction(GLASS_RADIUS_DAMAGE, {V(250, 0, 0), F(100), F(500), F(500), F(0.5f), V(1, 0, 0)}).raised);
  EXPECT_EQ(State(3), GLASS_SHATTERED);
}

}  // namespace
