/*
 * Runs a hand-built PlayerState through BG_PlayerStateToEntityState and
 * BG_PlayerStateToEntityStateEvents and checks what arrives in an EntityState. The fixture builds
 * on a weapon table, because the weapons and explosives shown on the entity are chosen from
 * registered weapons. Both states last for a whole test, so a case also meets what the case before
 * it left in the entity, and several tests use this to show which stale values are cleared and
 * which are kept. One event test installs a callback row that records the offered events and lifts
 * it again afterwards. The last test checks the box around an entity without the fixture.
 */
#include "bgame/bg_player_entity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_test_support.h"

namespace {

// Each test starts from a zeroed player and a zeroed entity numbered 3, so a nonzero member was
// either set by the test or written by the conversion.
class PlayerToEntity : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    ps_ = std::make_unique<PlayerState>();
    memset(ps_.get(), 0, sizeof(PlayerState));
    memset(&es_, 0, sizeof(es_));
    es_.number = 3;
  }

  // The builder addresses members by number: 1340 is the type, 1344 the class, 1360 the inventory
  // and 1338 the animation type. The tests use the returned index directly as a weapon value in
  // the slots.
  uint32_t AddWeapon(const char* name, uint32_t inventory, uint32_t weaponClass,
                     uint32_t type = WEAPTYPE_BULLET, uint8_t animType = 0) {
    WeaponBuilder b(name);
    b.Int(1340, static_cast<int32_t>(type))
        .Int(1344, static_cast<int32_t>(weaponClass))
        .Int(1360, static_cast<int32_t>(inventory))
        .Byte(1338, animType);
    return Add(b);
  }

  // Fills the first ammunition record whose key names no weapon, under the ammunition type of w.
  // It does not look for a record that already has this type, so a second call for the same weapon
  // would add another one. With all records taken it does nothing.
  void GiveStock(WeaponValue w, int32_t count) {
    for (PlayerAmmoRecord& r : ps_->ammoRecords) {
      if (r.key.weapon == 0) {
        r.key = BG_GetWeaponAmmoType(w, false);
        r.count = count;
        return;
      }
    }
  }

  // Writes from slot 0 on and leaves the slots after the list as they were. A shorter list after a
  // longer one would therefore keep the old tail.
  void Slots(std::initializer_list<WeaponValue> weapons) {
    int i = 0;
    for (const WeaponValue w : weapons) ps_->weapons[i++] = w;
  }

  std::unique_ptr<PlayerState> ps_;
  EntityState es_;
};

TEST_F(PlayerToEntity, PositionAndAnglesBecomeInterpolatedTrajectories) {
  ps_->origin[0] = 10.7f;
  ps_->origin[1] = -3.2f;
  ps_->origin[2] = 5.9f;
  ps_->viewAngles[0] = 12.6f;
  ps_->viewAngles[1] = -45.3f;
  ps_->moverEntityNum = BG_ENTITY_NONE;
  // Leftovers for the conversion to deal with: the position's time and delta must be zeroed, the
  // angles' duration too, but the angles' time must survive.
  es_.pos.trTime = 500;
  es_.pos.trDelta[0] = 9;
  es_.apos.trTime = 777;
  es_.apos.trDuration = 40;
  struct Case {
    bool snap;
    int16_t mover;
    float x, pitch;
    bool onMover;
  } cases[] = {
      {true, BG_ENTITY_NONE, 10.0f, 12.0f, false},
      {false, BG_ENTITY_NONE, 10.7f, 12.6f, false},
      {true, 200, 10.7f, 12.6f, true},
      {true, 2046, 10.0f, 12.0f, false},
  };
  for (const Case& c : cases) {
    ps_->moverEntityNum = c.mover;
    BG_PlayerStateToEntityState(ps_.get(), &es_, c.snap);
    EXPECT_EQ(es_.pos.trType, TR_INTERPOLATE);
    EXPECT_EQ(es_.pos.trTime, 0);
    EXPECT_EQ(es_.pos.trDelta[0], 0.0f);
    EXPECT_FLOAT_EQ(es_.pos.trBase[0], c.x) << c.mover;
    EXPECT_EQ(es_.pos.trBase[1], c.snap && !c.onMover ? -3.0f : -3.2f);
    EXPECT_EQ(es_.pos.trBase[2], c.snap && !c.onMover ? 5.0f : 5.9f);
    EXPECT_FLOAT_EQ(es_.apos.trBase[0], c.pitch);
    EXPECT_EQ(es_.apos.trType, TR_INTERPOLATE);
    // Unlike the position's time, this one is not written, so the seeded 777 is still there after
    // each case.
    EXPECT_EQ(es_.apos.trTime, 777);
    EXPECT_EQ(es_.apos.trDuration, 0);
    // The fourth case follows the one on mover 200 with the same entity, so it also shows the bit
    // being taken away again.
    EXPECT_EQ(es_.typeData[8] & PLAYER_TYPE_DATA_ON_MOVER, c.onMover ? 1u : 0u) << c.mover;
  }
}

// Three sources of the angles in turn: the link's alternative angles replace the view's yaw of 30,
// and on a turret the entity's own angles are left alone.
TEST_F(PlayerToEntity, AnglesComeFromTheLinkOrStayOnASeat) {
  ps_->viewAngles[1] = 30;
  // The alternative angles the view follows while linked (psMember077 to psMember079).
  ps_->proneBodyPitch = 1;
  ps_->proneViewPitch = 2;
  ps_->psMember079 = 3;
  ps_->linkFlags = PLF_VIEW_FOLLOWS_LINK;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.apos.trBase[0], 1.0f);
  EXPECT_EQ(es_.apos.trBase[1], 2.0f);
  EXPECT_EQ(es_.apos.trBase[2], 3.0f);
  ps_->linkFlags = 0;
  ps_->eFlags = EF_TURRET;
  ps_->usedEntityNum = 300;
  // 77 is neither the view's yaw of 30 nor the link's 2, so finding it afterwards proves that no
  // source was copied over it.
  es_.apos.trBase[1] = 77;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.apos.trBase[1], 77.0f);
  EXPECT_EQ(es_.otherEntityNum, 300);
}

// The dead and aiming bits are worked out from the movement type and the ADS move flag, not taken
// from the player's eFlags. The third case has both bits set in the player but a normal movement
// type and no ADS, and ends with 0. Movement type 9 counts as dead as well.
TEST_F(PlayerToEntity, DeathAndAimingFlagsAreSetExactlyWhenTheyHold) {
  struct Case {
    uint8_t pmType;
    uint32_t moveFlags;
    int32_t psFlags;
    int32_t expected;
  } cases[] = {
      {PM_TYPE_DEAD, 0, EF_CROUCHING, EF_CROUCHING | EF_DEAD},
      {9, 0, 0, EF_DEAD},
      {PM_TYPE_NORMAL, 0, EF_DEAD | EF_AIMING, 0},
      {PM_TYPE_NORMAL, PMF_ADS, EF_PRONE, EF_PRONE | EF_AIMING},
  };
  for (const Case& c : cases) {
    ps_->pm_type = c.pmType;
    ps_->moveFlags = c.moveFlags;
    ps_->eFlags = c.psFlags;
    // The whole word is compared below, so this bit must disappear whenever the player is not
    // dead.
    es_.eFlags = EF_DEAD;  // left from the frame before
    BG_PlayerStateToEntityState(ps_.get(), &es_, false);
    EXPECT_EQ(es_.eFlags, c.expected) << int(c.pmType);
  }
}

// The player type wins over the agent type: 0x8000 together with 0x1000000 still gives ET_PLAYER,
// while 0x1000000 alone gives ET_AGENT. With none of these bits the entity becomes invisible.
TEST_F(PlayerToEntity, StatusFlagsChooseTheEntityType) {
  struct Case {
    uint32_t status;
    uint8_t type;
  } cases[] = {{0x4000, ET_PLAYER}, {0x8000 | 0x1000000, ET_PLAYER}, {0x1000000, ET_AGENT},
               {0, ET_INVISIBLE}};
  for (const Case& c : cases) {
    ps_->statusFlags = c.status;
    BG_PlayerStateToEntityState(ps_.get(), &es_, false);
    EXPECT_EQ(es_.eType, c.type) << std::hex << c.status;
  }
}

TEST_F(PlayerToEntity, PlayerMembersAreCopied) {
  const uint32_t rifle = AddWeapon("q7_rifle_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  ps_->clientNum = 9;
  // This value and 0x3C5 below need more than eight bits, so a copy through a byte would show up
  // as a wrong result.
  ps_->psMember033 = 0x1AB;
  ps_->psMember050 = 1234;
  ps_->psMember180 = 0x3C5;
  ps_->psMember011 = 21;
  ps_->groundEntityNum = 2046;
  ps_->lean = -0.25f;
  ps_->weapon = rifle;
  ps_->weapFlags = WEAPFLAG_ALT_MODE;  // no alternate mode to be in
  // Treats eight neighbouring members as an array starting at psMember171, which holds as long as
  // they stay adjacent and in order in PlayerState. They land in extra[0] to extra[7].
  for (int i = 0; i < 8; ++i) (&ps_->psMember171)[i] = 100u + i;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.clientNum, 9);
  EXPECT_EQ(es_.esMember4, 0x1AB);
  EXPECT_EQ(es_.typeData[0], 1234u);
  EXPECT_EQ(es_.packedWord, 0x3C5u);
  EXPECT_EQ(es_.esMember8, 21);
  EXPECT_EQ(es_.refEntityNum, 2046);
  float lean;
  // The lean travels as the raw bits of a float in an integer member. Copying the bytes reads it
  // back without converting the number.
  memcpy(&lean, &es_.typeData[1], sizeof(lean));
  EXPECT_EQ(lean, -0.25f);
  EXPECT_EQ(es_.weapon, rifle);
  EXPECT_EQ(es_.weaponFlag, 0);
  EXPECT_EQ(es_.extra[0], 100u);
  EXPECT_EQ(es_.extra[7], 107u);
}

TEST_F(PlayerToEntity, AnimationRecordKeepsTheMeleeChargeTarget) {
  // Static because the callback below is a lambda without captures, which cannot reach an ordinary
  // local. It is reset by hand since a static outlives the test.
  static BGPlayerAnimRecord record;
  record = {};
  GameModuleContext context = {GAME_MODULE_GAME, 0, nullptr};
  context.clientAnimRecord = [](int) { return &record; };
  // The conversion finds the animation record through the thread's context, so this has to be set
  // before the call. The context is a local and must be removed again before the test returns.
  BG_SetThreadGameContext(&context);
  ps_->statusFlags = 0x4000;
  ps_->meleeChargeEnt = 44;
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  BG_SetThreadGameContext(nullptr);
  EXPECT_EQ(record.meleeChargeEnt, 44);
}

// ---------------------------------------------------------------------------------------------
// Weapons shown on the model.

TEST_F(PlayerToEntity, ARocketLauncherReplacesTheShownRifleWithAnOrdinaryAnimType) {
  const uint32_t pistol = AddWeapon("q7_pistol_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_PISTOL);
  const uint32_t rifleA = AddWeapon("q7_rifle_a_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  const uint32_t rifleB = AddWeapon("q7_rifle_b_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  const uint32_t rocket =
      AddWeapon("q7_rpg_mp", WEAPINVENTORY_ITEM, WEAPCLASS_ROCKETLAUNCHER, WEAPTYPE_PROJECTILE);
  // A primary of the rifle class like the others, but of the riot shield type, which keeps it from
  // being shown: with the shield ahead of rifleB, rifleB is chosen.
  const uint32_t shield =
      AddWeapon("q7_shield_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE, WEAPTYPE_RIOTSHIELD);
  // The weapon in hand is not shown on the model, so a player with just the pistol shows 0.
  // Otherwise the first carried rifle is taken, unless a rocket launcher sits in some slot.
  ps_->weapon = pistol;
  struct Case {
    std::vector<WeaponValue> slots;
    WeaponValue shown;
  } cases[] = {
      {{pistol, rifleA, rifleB}, rifleA},
      {{pistol, rifleA, rifleB, rocket}, rocket},
      {{rocket, rifleA}, rocket},
      {{pistol, shield, rifleB}, rifleB},
      {{pistol}, 0},
  };
  for (const Case& c : cases) {
    // The lists differ in length, so without this the four weapons of the second case would leak
    // into the shorter ones after it.
    memset(ps_->weapons, 0, sizeof(ps_->weapons));
    for (size_t i = 0; i < c.slots.size(); ++i) ps_->weapons[i] = c.slots[i];
    BG_PlayerStateToEntityState(ps_.get(), &es_, false);
    EXPECT_EQ(es_.typeData[6], c.shown) << c.slots.size();
    EXPECT_EQ(es_.typeData[5], 0u);
  }
}

// With animation type 18 in hand two weapons are shown, the first rifle in typeData[5] and the
// second in typeData[6]. A rocket launcher takes the place of the second and leaves the first.
TEST_F(PlayerToEntity, TheTwoLongGunAnimTypeShowsAFirstAndASecondPrimary) {
  const uint32_t current =
      AddWeapon("q7_current_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_SMG, WEAPTYPE_BULLET, 18);
  const uint32_t rifleA = AddWeapon("q7_rifle_a_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  const uint32_t rifleB = AddWeapon("q7_rifle_b_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  const uint32_t rocket =
      AddWeapon("q7_rpg_mp", WEAPINVENTORY_ITEM, WEAPCLASS_ROCKETLAUNCHER, WEAPTYPE_PROJECTILE);
  ps_->weapon = current;
  Slots({current, rifleA, rifleB});
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.typeData[5], rifleA);
  EXPECT_EQ(es_.typeData[6], rifleB);
  Slots({current, rifleA, rifleB, rocket});
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.typeData[5], rifleA);
  EXPECT_EQ(es_.typeData[6], rocket);
}

// While the offhand weapon is the current one, the carried rifle is not shown. The offhand itself
// appears in typeData[5] in weapon states 17 and 23 but not in their outer neighbours 16 and 24.
TEST_F(PlayerToEntity, AnOffhandInHandShowsNothingButTheOffhandWhileThrowing) {
  const uint32_t frag = AddWeapon("q7_frag_mp", WEAPINVENTORY_OFFHAND, WEAPCLASS_GRENADE,
                                  WEAPTYPE_GRENADE);
  const uint32_t rifle = AddWeapon("q7_rifle_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  ps_->weapon = frag;
  ps_->offHandWeapon = frag;
  Slots({frag, rifle});
  struct Case {
    uint32_t state;
    WeaponValue offhand;
  } cases[] = {{16, 0}, {17, frag}, {23, frag}, {24, 0}};
  for (const Case& c : cases) {
    ps_->hands[0].weaponState = c.state;
    BG_PlayerStateToEntityState(ps_.get(), &es_, false);
    EXPECT_EQ(es_.typeData[6], 0u);
    EXPECT_EQ(es_.typeData[5], c.offhand) << c.state;
  }
}

TEST_F(PlayerToEntity, CarriedExplosivesAreMarkedWhileTheyHaveAmmunition) {
  const uint32_t rifle = AddWeapon("q7_rifle_mp", WEAPINVENTORY_PRIMARY, WEAPCLASS_RIFLE);
  const uint32_t c4 = AddWeapon("q7_c4_mp", WEAPINVENTORY_ITEM, WEAPCLASS_GRENADE, WEAPTYPE_GRENADE);
  const uint32_t claymore =
      AddWeapon("q7_claymore_mp", WEAPINVENTORY_ITEM, WEAPCLASS_GRENADE, WEAPTYPE_GRENADE);
  // The marks below depend on the table knowing which weapon is the C4, so the test stops here if
  // it does not.
  ASSERT_EQ(BG_GetC4WeaponIndex(), c4);
  ps_->weapon = rifle;
  // All bits set beforehand: 0xFF turning into 0xF9 shows that the two explosive bits, 0x2 and
  // 0x4, are cleared while the rest of the byte is kept.
  es_.typeData[2] = 0xFF;
  Slots({rifle, c4, claymore});
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.typeData[2], 0xF9u);
  // The C4 comes first in the slots but has no ammunition yet, so the search passes over it and
  // marks the claymore.
  GiveStock(claymore, 1);
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.typeData[2], 0xF9u | PLAYER_TYPE_DATA_CLAYMORE);
  // Only the first carried grenade counts.
  GiveStock(c4, 2);
  BG_PlayerStateToEntityState(ps_.get(), &es_, false);
  EXPECT_EQ(es_.typeData[2], 0xF9u | PLAYER_TYPE_DATA_C4);
}

// ---------------------------------------------------------------------------------------------
// Event hand-over.

struct Offered {
  uint8_t client;
  uint32_t event;
};
// Global because the recording callback has no captures. Tests clear it before the calls they want
// to observe.
std::vector<Offered> s_offered;

// Starts from a copy of the game module's row so that just playerEvent is replaced and the other
// callbacks keep their functions.
GameModuleCallbacks RecordingRow() {
  GameModuleCallbacks row = *BG_GetGameModuleCallbacks(GAME_MODULE_GAME);
  row.playerEvent = [](uint8_t client, uint32_t event) { s_offered.push_back({client, event}); };
  return row;
}

// Each queue is a ring of four indexed by the low two bits of its counter. From 254 up to 1 the
// byte wraps, giving counts 254, 255 and 0 and therefore slots 2, 3 and 0. The second queue runs
// from 6 up to 8 through slots 2 and 3.
TEST_F(PlayerToEntity, EventsCrossTheWrapOfTheirCounters) {
  static GameModuleCallbacks row;
  row = RecordingRow();
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, &row);
  s_offered.clear();
  // Wider than a byte on purpose: the callback takes an eight-bit client, so 0x105 is offered as
  // 0x05.
  es_.number = 0x105;
  es_.eventCounter = 255;
  es_.esMember14 = 9;
  ps_->psMember055 = 254;
  ps_->eventSequence = 1;
  ps_->events[2] = {EV_FIRE_WEAPON, 11};
  ps_->events[3] = {EV_SV_FIRE_WEAPON, 12};
  ps_->events[0] = {EV_JUMP, 13};
  ps_->events[1] = {EV_LANDING_LIGHT, 14};  // not yet raised
  ps_->psMember057 = 6;
  ps_->secondEventSequence = 8;
  ps_->secondEvents[2] = {EV_RAISE_WEAPON, 0};
  ps_->secondEvents[3] = {EV_NONE, 0};
  BG_PlayerStateToEntityStateEvents(ps_.get(), &es_, GAME_MODULE_GAME);
  // Lifted before the checks, because a failing ASSERT leaves the test at once and the row would
  // stay installed.
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);

  // Every raised event is offered, the server-side and the empty one included, with the first
  // queue ahead of the second.
  ASSERT_EQ(s_offered.size(), 5u);
  const uint32_t offered[] = {EV_FIRE_WEAPON, EV_SV_FIRE_WEAPON, EV_JUMP, EV_RAISE_WEAPON, EV_NONE};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s_offered[i].event, offered[i]) << i;
    EXPECT_EQ(s_offered[i].client, 0x05);
  }
  EXPECT_EQ(ps_->psMember055, 1);
  EXPECT_EQ(ps_->psMember057, 8);
  // The server-side notification and the empty event stay out of the entity's ring.
  EXPECT_EQ(es_.eventCounter, 2);
  // The entity's counter stood at 255, whose low two bits give slot 3. The next two events go to
  // slots 0 and 1, and the counter ends at 255 + 3 = 258, which is 2 in a byte.
  EXPECT_EQ(es_.events[3].event, uint32_t{EV_FIRE_WEAPON});
  EXPECT_EQ(es_.events[3].parm, 11u);
  EXPECT_EQ(es_.events[0].event, uint32_t{EV_JUMP});
  EXPECT_EQ(es_.events[1].event, uint32_t{EV_RAISE_WEAPON});
  EXPECT_EQ(es_.esMember14, 0u);

  // Handed over already: nothing more.
  s_offered.clear();
  BG_PlayerStateToEntityStateEvents(ps_.get(), &es_, GAME_MODULE_CGAME);
  EXPECT_TRUE(s_offered.empty());
  EXPECT_EQ(es_.eventCounter, 2);
}

TEST_F(PlayerToEntity, CountersBeyondEightBitsAreTakenAsTheirLowByte) {
  // 0x7FFFFF05 after 0x100 handed: five events of the byte counts, not two billion.
  ps_->psMember055 = 0x100;
  ps_->eventSequence = 0x7FFFFF05;
  // Filling every slot with an event that is shown makes the entity's counter equal to the number
  // handed over, although five events pass through four slots.
  for (EntityEventSlot& slot : ps_->events) slot = {EV_RELOAD, 0};
  BG_PlayerStateToEntityStateEvents(ps_.get(), &es_, GAME_MODULE_CGAME);
  EXPECT_EQ(es_.eventCounter, 5);
  // The handed-over count is stored as the low byte of the sequence too, not as 0x7FFFFF05.
  EXPECT_EQ(ps_->psMember055, 5);
}

TEST_F(PlayerToEntity, OwnerOnlyEventsAreOfferedButNotShown) {
  ps_->events[0] = {EV_STANCE_FORCE_PRONE, 0};
  ps_->events[1] = {EV_BULLET_HIT_CLIENT_SMALL, 0};
  ps_->events[2] = {EV_RELOAD, 3};
  ps_->eventSequence = 3;
  BG_PlayerStateToEntityStateEvents(ps_.get(), &es_, GAME_MODULE_CGAME);
  // The two events that are left out do not advance the counter, so the reload is the first entry
  // and sits in slot 0.
  EXPECT_EQ(es_.eventCounter, 1);
  EXPECT_EQ(es_.events[0].event, uint32_t{EV_RELOAD});
}

// The limits themselves are inside: with the entity at 100, x = 136, y = 64, z = 118 and z = 12
// all pass, and half a unit further fails on the tested sides.
TEST(PlayerInEntityBox, WithinThirtySixAcrossEighteenAboveAndEightyEightBelow) {
  EntityState es{};
  // A stationary trajectory keeps the box at its base, so the time of 0 passed below has no
  // influence.
  es.pos.trType = TR_STATIONARY;
  es.pos.trBase[0] = es.pos.trBase[1] = es.pos.trBase[2] = 100;
  struct Case {
    float x, y, z;
    bool in;
  } cases[] = {{136, 64, 118, true},  {136.5f, 100, 100, false}, {100, 63.5f, 100, false},
               {100, 100, 118.5f, false}, {100, 100, 12, true},  {100, 100, 11.5f, false}};
  auto ps = std::make_unique<PlayerState>();
  for (const Case& c : cases) {
    ps->origin[0] = c.x;
    ps->origin[1] = c.y;
    ps->origin[2] = c.z;
    EXPECT_EQ(BG_IsPlayerInEntityBox(ps.get(), &es, 0), c.in) << c.x << " " << c.y << " " << c.z;
  }
}

}  // namespace
