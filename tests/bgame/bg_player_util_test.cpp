/*
 * Checks the player helpers against values worked out by hand: the event rings, the seeded random
 * draws and the small queries on a player's state. Most tests start from a zeroed player state,
 * set the few fields they need, call the helper and read the fields back. The last test also swaps
 * the callback rows of both game modules, which are shared by the whole process, and takes its
 * overrides back before it ends.
 */
#include "bgame/bg_player_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"

namespace {

// Clears the bytes after construction, so a test starts with sequence 0, empty slots and no flags
// whatever initialisers the type has.
std::unique_ptr<PlayerState> NewPlayerState() {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  return ps;
}

TEST(BgEventRing, FifthEventOverwritesTheFirstAndTheSequenceStillCounts) {
  auto ps = NewPlayerState();
  // The slot is the sequence before the call, modulo 4: event 5 arrives at sequence 4 and lands in
  // slot 0. Event and parm differ, so swapping them would show.
  for (uint32_t e = 1; e <= 5; ++e) PM_AddEvent(EV_FOOTSTEP_WALK + e, 100 + e, ps.get());
  EXPECT_EQ(ps->eventSequence, 5u);
  // Slot 0 held event 1 and now holds event 5; slots 1 to 3 keep events 2 to 4.
  EXPECT_EQ(ps->events[0].event, EV_FOOTSTEP_WALK + 5);
  EXPECT_EQ(ps->events[0].parm, 105u);
  for (uint32_t slot = 1; slot < 4; ++slot)
    EXPECT_EQ(ps->events[slot].event, EV_FOOTSTEP_WALK + 1 + slot);
  // The second ring is apart.
  EXPECT_EQ(ps->secondEventSequence, 0u);
  EXPECT_EQ(ps->secondEvents[0].event, 0u);
}

TEST(BgEventRing, EventZeroNeverChangesARing) {
  auto ps = NewPlayerState();
  // One real event first, so the next free slot is 1. A stored EV_NONE would leave its parm 9
  // there or move the sequence on to 2.
  PM_AddEvent(EV_JUMP, 7, ps.get());
  PM_AddEvent(EV_NONE, 9, ps.get());
  PM_AddEventNoParm(ps.get(), EV_NONE);
  PM_AddSecondaryEvent(EV_NONE, 9, ps.get());
  EXPECT_EQ(ps->eventSequence, 1u);
  EXPECT_EQ(ps->events[1].event, 0u);
  EXPECT_EQ(ps->events[1].parm, 0u);
  EXPECT_EQ(ps->secondEventSequence, 0u);
}

TEST(BgEventRing, SequenceWrapsInEightBitsOnEveryRing) {
  struct Case {
    uint32_t sequence;
    uint32_t slot;
    uint32_t next;
  };
  // slot is sequence & 3 and next is (sequence + 1) & 255. From 6 the event goes to slot 2 and
  // leaves 7; from 255 it goes to slot 3 and leaves 0.
  const Case cases[] = {{0, 0, 1}, {3, 3, 4}, {6, 2, 7}, {254, 2, 255}, {255, 3, 0}};
  for (const Case& c : cases) {
    auto ps = NewPlayerState();
    ps->eventSequence = c.sequence;
    ps->secondEventSequence = c.sequence;
    PM_AddEventNoParm(ps.get(), EV_JUMP);
    PM_AddSecondaryEvent(EV_RELOAD, 3, ps.get());
    EXPECT_EQ(ps->eventSequence, c.next) << c.sequence;
    EXPECT_EQ(ps->events[c.slot].event, EV_JUMP) << c.sequence;
    EXPECT_EQ(ps->secondEventSequence, c.next) << c.sequence;
    EXPECT_EQ(ps->secondEvents[c.slot].event, EV_RELOAD) << c.sequence;
    EXPECT_EQ(ps->secondEvents[c.slot].parm, 3u) << c.sequence;

    EntityState es{};
    es.eventCounter = static_cast<int32_t>(c.sequence);
    BG_AddEntityStateEvent(EV_GRENADE_BOUNCE, 12, &es);
    // Had this EV_NONE counted, the counter would end one past c.next.
    BG_AddEntityStateEvent(EV_NONE, 13, &es);
    EXPECT_EQ(es.eventCounter, static_cast<int32_t>(c.next)) << c.sequence;
    EXPECT_EQ(es.events[c.slot].event, EV_GRENADE_BOUNCE) << c.sequence;
    EXPECT_EQ(es.events[c.slot].parm, 12u) << c.sequence;
  }
}

// Expected draws worked out from seed' = seed * 214013 + 2531011 and v = seed' >> 17.
TEST(BgSeededRandom, DrawsFollowTheGameGenerator) {
  uint32_t seed = 1;
  // 1 * 214013 + 2531011 is 2745024, or 0x29E2C0, and shifted right by 17 that gives 20.
  EXPECT_EQ(BG_SeededRandom15(&seed), 20);
  EXPECT_EQ(seed, 0x29E2C0u);

  seed = 0x12345678;
  // The draw v is 23028 here, and 200 * 23028 >> 15 is 140, so the result is -100 + 140. The calls
  // write the new seed back, which is why it is set again before the next case.
  EXPECT_EQ(BG_SeededRandomInt(-100, 100, &seed), 40);
  seed = 0x12345678;
  EXPECT_FLOAT_EQ(BG_SeededRandomFloat(0.0f, 2.0f, &seed), 1.405517578125f);
  seed = 0x12345678;
  EXPECT_FLOAT_EQ(BG_SeededRandomUnit(&seed), 23028.0f / 32768.0f);
  // The span needs 64 bits: 17 * (2^32 - 1) >> 15.
  seed = 0xFFFFFFFF;
  // v is 17, the shifted product is 2228223, and adding that to INT32_MIN gives the expected
  // value.
  EXPECT_EQ(BG_SeededRandomInt(INT32_MIN, INT32_MAX, &seed), -2145255425);

  seed = 1;
  BG_AdvanceSeed(&seed);
  EXPECT_EQ(seed, 0xE7847115u);
  seed = 1;
  BG_ReseedRandom(&seed);
  EXPECT_EQ(seed, 0xE3E83934u);
  seed = 0x12345678;
  BG_ReseedRandom(&seed);
  EXPECT_EQ(seed, 0xB012266Cu);
}

TEST(BgSeededRandom, SmallRangesAndReplay) {
  for (uint32_t start : {0u, 1u, 77u, 0x80000000u, 0xDEADBEEFu}) {
    uint32_t seed = start;
    // With a span of 1 the result is v >> 15, which is 0 because v has only 15 bits.
    EXPECT_EQ(BG_SeededRandomInt(0, 1, &seed), 0);
    seed = start;
    const int32_t bit = BG_SeededRandomInt(0, 2, &seed);
    // With a span of 2 the result is v >> 14, which is the top bit of the seed after the step, so
    // the advanced seed is compared.
    EXPECT_EQ(bit, static_cast<int32_t>(seed >> 31)) << start;
    // Server and prediction with the same seed draw the same values in the same order.
    uint32_t a = start, b = start;
    // Each side has its own seed, so the unspecified order in which the two arguments are
    // evaluated cannot change a draw.
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(BG_SeededRandomInt(-5, 9, &a), BG_SeededRandomInt(-5, 9, &b));
      EXPECT_EQ(BG_SeededRandomFloat(-1.0f, 1.0f, &a), BG_SeededRandomFloat(-1.0f, 1.0f, &b));
    }
  }
}

TEST(BgPlayerQueries, GroundSurfaceType) {
  struct Case {
    uint32_t surfaceFlags;
    uint32_t type;
  };
  // The type is the six bits from 20 up. The second case shows the flag forcing 0 over a type of
  // 5; the third sets bit 26 and the low bits around the field to show that none leak in.
  const Case cases[] = {
      {5u << 20, 5},
      {(5u << 20) | SURF_NO_SURFACE_TYPE, 0},
      {(63u << 20) | (1u << 26) | (0xFFFFFu & ~SURF_NO_SURFACE_TYPE), 63},
      {0, 0},
  };
  for (const Case& c : cases) {
    PlayerMoveLocals pml{};
    pml.groundTrace.surfaceFlags = c.surfaceFlags;
    EXPECT_EQ(PM_GroundSurfaceType(&pml), c.type) << std::hex << c.surfaceFlags;
  }
}

TEST(BgPlayerQueries, BobSpeedOnAndOffALadder) {
  auto ps = NewPlayerState();
  ps->velocity[0] = 3;
  ps->velocity[1] = -4;
  ps->velocity[2] = -30;
  ps->jumpTime = 1000;
  // Off a ladder only the horizontal part counts, here the 3-4-5 triangle, and the recent jump
  // makes no difference.
  EXPECT_FLOAT_EQ(BG_GetBobSpeed(ps.get(), 1200), 5.0f);
  ps->moveFlags = PMF_LADDER;
  EXPECT_FLOAT_EQ(BG_GetBobSpeed(ps.get(), 1499), 0.0f);
  // On a ladder the signed vertical speed is returned, but only from 500 ms after the jump: 499 ms
  // still gives 0.
  EXPECT_FLOAT_EQ(BG_GetBobSpeed(ps.get(), 1500), -30.0f);
  const float along[2] = {0.6f, 0.8f};
  EXPECT_FLOAT_EQ(BG_GetVelocityAlong(ps.get(), along), 3 * 0.6f - 4 * 0.8f);
}

TEST(BgPlayerQueries, StandingBody) {
  Bounds box;
  // These queries accept a null player state. The box is centred 35 above the feet with a half
  // height of 35, so it spans 0 to 70, matching the standing height below.
  BG_GetStandingBox(nullptr, &box);
  const float centre[3] = {0, 0, 35}, half[3] = {15, 15, 35};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box.centre[i], centre[i]);
    EXPECT_EQ(box.half[i], half[i]);
  }
  EXPECT_EQ(BG_GetPlayerBoxHalfWidth(nullptr), 15.0f);
  EXPECT_EQ(BG_GetPlayerStandingHeight(nullptr), 70.0f);
  EXPECT_FALSE(BG_PlayerInAltMode(nullptr));
}

// Only the game module learns whether the player touches ground.
struct GroundRecorder {
  // The callback is a plain function pointer without a context argument, so what it records has to
  // be static. The test resets calls before it counts.
  static int calls;
  static uint32_t last;
  static void Ground(const PlayerState*, uint32_t onGround) {
    ++calls;
    last = onGround;
  }
};
int GroundRecorder::calls;
uint32_t GroundRecorder::last;

TEST(BgPlayerQueries, NearGroundReachesOnlyTheGameModule) {
  GameModuleCallbacks rows[2];
  for (int m = 0; m < 2; ++m) {
    // Starts from the row in use and changes groundState alone, so the other callbacks stay as
    // they were.
    rows[m] = *BG_GetGameModuleCallbacks(static_cast<uint8_t>(m));
    rows[m].groundState = m == GAME_MODULE_GAME ? GroundRecorder::Ground : nullptr;
    BG_OverrideGameModuleCallbacks(static_cast<uint8_t>(m), &rows[m]);
  }
  auto ps = NewPlayerState();
  PlayerMoveState pm{};
  pm.ps = ps.get();
  PlayerMoveLocals pml{};
  GroundRecorder::calls = 0;

  pm.gameModule = GAME_MODULE_CGAME;
  PM_SetNearGround(&pm, &pml, 1);
  EXPECT_EQ(pml.nearGround, 1);
  EXPECT_EQ(GroundRecorder::calls, 0);

  pm.gameModule = GAME_MODULE_GAME;
  PM_SetNearGround(&pm, &pml, 0);
  EXPECT_EQ(pml.nearGround, 0);
  EXPECT_EQ(GroundRecorder::calls, 1);
  EXPECT_EQ(GroundRecorder::last, 0u);
  // Null takes an override away. This must happen before rows goes out of scope, and it is reached
  // even after a failed EXPECT, which does not leave the function.
  BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
}

}  // namespace
