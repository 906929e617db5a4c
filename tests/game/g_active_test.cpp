// A player's offhand switch that takes up a live grenade to throw it back: which grenades and
// weapons qualify, and what the player state carries away when the grenade's touch lets go.
#include <gtest/gtest.h>

#include <cstddef>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "g_weapon_fire_fixture.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_frame.h"

namespace {

// Drives the offhand switch event through G_HandlePlayerEvents with a grenade entity placed by
// hand, and checks the player state afterwards. The fixture supplies a player, a thrower and two
// grenade weapons, and swaps the touch handler of row 7 for one that counts its calls and, when
// told to, frees the grenade. That freeing is what separates a grenade taken up from one merely
// touched. The handler has no object to work on, so its counter and switch are static and are set
// again before each case.
class ThrowBackTest : public WeaponFireFixture {
 protected:
  void SetUp() override {
    WeaponFireFixture::SetUp();
    InstallWorld();
    player_ = Player(0, 0.0f);
    thrower_ = Player(1, 200.0f);
    frag_ = Add(WeaponBuilder("q7_frag_mp")
                    .Int(WEAPON_KEY_OFFHAND_CLASS, 1)
                    .Int(static_cast<int>(offsetof(WeaponDef, fuseTime)), 3000)
                    .Int(WEAPON_KEY_COOK_HOLD_TIME, 500));
    smoke_ = Add(WeaponBuilder("q7_smoke_mp").Int(WEAPON_KEY_OFFHAND_CLASS, 2));
    // The whole table is copied first, so every row but the touch of row 7 behaves as usual.
    for (int i = 0; i < ENTITY_HANDLER_COUNT; i++) rows_[i] = g_entityHandlers[i];
    rows_[7].touch = Touch;
    G_SetEntityHandlers(rows_);
    touches_ = 0;
    lets_go_ = true;
  }
  void TearDown() override {
    // The handlers go back before the base fixture takes down the world they serve.
    G_SetEntityHandlers(nullptr);
    WeaponFireFixture::TearDown();
  }
  // The grenade row's touch, as the use of an item calls it.
  static void Touch(GameEntity* missile, GameEntity* other, int touched) {
    ++touches_;
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(other->s.number, 0);
    // Clearing inUse stands for the item use consuming the grenade; left set, the switch must
    // change nothing in the player state checked below.
    if (lets_go_) missile->inUse = 0;
  }

  static inline EntityCallbackSet rows_[ENTITY_HANDLER_COUNT];
  static inline int touches_ = 0;
  static inline bool lets_go_ = true;
  GameEntity* player_ = nullptr;
  GameEntity* thrower_ = nullptr;
  uint32_t frag_ = 0;
  uint32_t smoke_ = 0;
};

// The timer is the fuse divided by the fuse rate: 1500 at rate 2 gives 750. With the perk the fuse
// is first reset to the weapon's 3000, which gives 1500, and a rate of 0 leaves 1500 as it is.
TEST_F(ThrowBackTest, OnlyALiveFragGrenadeNearByIsTakenUp) {
  enum Missile { kFrag, kSmoke, kNotAMissile, kNone };
  const struct {
    const char* name;
    bool smokeSwitch;  // the event names the smoke grenade instead of the frag
    bool smokeIsLethal;
    Missile missile;
    bool owned;
    int32_t fuse;
    bool perk;
    float fuseRate;
    bool letsGo;
    bool taken;
    int16_t thrower;
    int32_t fuseAfter, timer;
  } cases[] = {
      {"taken", false, false, kFrag, true, 1500, false, 2.0f, true, true, 1, 1500, 750},
      {"no owner: the world threw it", false, false, kFrag, false, 1500, false, 2.0f, true, true, 2046, 1500, 750},
      {"the perk takes the weapon's fuse", false, false, kFrag, true, 1500, true, 2.0f, true, true, 1, 3000, 1500},
      {"a rate of 0 counts as 1", false, false, kFrag, true, 1500, false, 0.0f, true, true, 1, 1500, 1500},
      {"a smoke switch is no throw-back", true, false, kFrag, true, 1500, false, 2.0f, true, false, 0, 0, 0},
      {"unless smoke is the lethal weapon", true, true, kFrag, true, 1500, false, 2.0f, true, true, 1, 1500, 750},
      {"a live smoke grenade", false, false, kSmoke, true, 1500, false, 2.0f, true, false, 0, 0, 0},
      {"not a missile", false, false, kNotAMissile, true, 1500, false, 2.0f, true, false, 0, 0, 0},
      {"no grenade near", false, false, kNone, true, 1500, false, 2.0f, true, false, 0, 0, 0},
      {"no fuse left", false, false, kFrag, true, 0, false, 2.0f, true, false, 0, 0, 0},
      {"the touch keeps it", false, false, kFrag, true, 1500, false, 2.0f, false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    GameEntity* grenade = &G_GetEntities()[300];
    *grenade = GameEntity{};
    grenade->inUse = 1;
    grenade->s.number = 300;
    grenade->s.eType = c.missile == kNotAMissile ? ET_GENERAL : ET_MISSILE;
    grenade->s.weapon = c.missile == kSmoke ? smoke_ : frag_;
    grenade->handlerId = 7;
    EntHandle_SetEnt(&grenade->owner, c.owned ? thrower_ : nullptr);
    PlayerState* ps = &player_->client->ps;
    // Entity 300 is live even in the case with no grenade near; only the player's reference to it
    // is missing.
    ps->throwbackEntity = static_cast<int16_t>(c.missile == kNone ? ENTITYNUM_NONE : 300);
    ps->throwbackFuseTime = c.fuse;
    ps->offHandPrimary = c.smokeIsLethal ? smoke_ : 0;
    ps->offHandWeapon = 0;
    ps->perks[0] = c.perk ? 1u << 2 : 0u;
    ps->weaponSpeedScale = c.fuseRate;
    ps->grenadeTimeLeft = 0;
    G_LastGrenadeThrower(ps) = static_cast<int16_t>(ENTITYNUM_NONE);
    lets_go_ = c.letsGo;
    touches_ = 0;
    const uint32_t before = ps->eventSequence;
    // Events sit in a ring of four slots under a sequence that wraps at 256: sequence 255 writes
    // slot 3 and the next is 0. The handler is given the sequence from before the event, so it
    // sees just this one.
    ps->events[ps->eventSequence & 3] = {EV_SWITCH_OFFHAND, c.smokeSwitch ? smoke_ : frag_};
    ps->eventSequence = (ps->eventSequence + 1) & 255;
    G_HandlePlayerEvents(player_, before);
    // Differs from c.taken in one case: a grenade the touch keeps is still touched once.
    const bool touchable = c.missile == kFrag && c.fuse != 0 && (!c.smokeSwitch || c.smokeIsLethal);
    EXPECT_EQ(touches_, touchable ? 1 : 0) << c.name;
    if (c.taken) {
      EXPECT_EQ(G_LastGrenadeThrower(ps), c.thrower) << c.name;
      // The weapon comes from the grenade picked up, not from the event: a lethal smoke switch
      // still ends with the frag in hand.
      EXPECT_EQ(ps->offHandWeapon, frag_) << c.name;
      EXPECT_EQ(ps->throwbackFuseTime, c.fuseAfter) << c.name;
      EXPECT_EQ(ps->grenadeTimeLeft, c.timer) << c.name;
    } else {
      // The thrower and times in the table are not read for these cases; the values set before the
      // event must still stand.
      EXPECT_EQ(G_LastGrenadeThrower(ps), static_cast<int16_t>(ENTITYNUM_NONE)) << c.name;
      EXPECT_EQ(ps->offHandWeapon, 0u) << c.name;
      EXPECT_EQ(ps->grenadeTimeLeft, 0) << c.name;
    }
  }
}

}  // namespace
