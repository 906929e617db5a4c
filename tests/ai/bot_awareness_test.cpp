// A bot's awareness and perception stages on a started level: what one step of sight adds to its
// awareness of a target, its short-range cones, thermal spotting, the events it takes about a
// sentient, its inaccuracy roll, radar, enemy equipment, the lock-on list and its listener rows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "ai/ai_brain.h"
#include "ai/ai_events.h"
#include "ai/ai_perception.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_perception_stages.h"
#include "ai/bot/bot_perceive.h"
#include "ai_fixture.h"
#include "bot_fixture.h"
#include "path_graph_fixture.h"
#include "ai/path/path_nodes.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_trace.h"
#include "core/config/dvar.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "server/server.h"
#include "vehicles/veh_record.h"

namespace {

// The fixture is built with this height and the expectations read it back: the seeded lock point
// and the level look point both use it for z, so a new value moves the set-up and the checks
// together.
constexpr float kEyeHeight = 60.0f;
constexpr float BOT_PI_FOR_TEST = 3.14159265f;
// A single bit of statusFlags. Tests that loop over jammed and clear rows switch it with OR and
// AND-NOT, so the other status bits of the bot keep their values between rows.
constexpr uint32_t kStatusEmpJammed = PSF_EMP_JAMMED;

// The players' eyes kEyeHeight above their origins, the player states where their entities are.
class BotAwarenessTest : public BotLevelTest {
 protected:
  BotAwarenessTest() : BotLevelTest(20000, kEyeHeight) {}
  // Runs before the fixture's members are destroyed, so the graph and the weapon builders still
  // exist while the global tables that were given them are shut down. The graph and weapon steps
  // run only for a test that set them up, and the level itself goes last, through the base class.
  void TearDown() override {
    AI_ClearEventListeners();
    if (graph_) Path_ShutdownNodes();
    if (!weapons_.empty()) BG_ClearWeaponTable();
    BotLevelTest::TearDown();
  }
  // A weapon with a thermal sight, or without, in the bot's hand.
  void Hold(bool thermal) {
    // The table is reset at the first call only. A later call with the other kind of weapon adds
    // to it, so a test can switch back and forth, and a filled weapons_ also tells TearDown that
    // there is a table to clear.
    if (weapons_.empty()) TestResetWeaponTable(weapons_);
    const char* name = thermal ? "q7_thermal_rifle_mp" : "q7_iron_rifle_mp";
    // A name is looked up before it is built, so holding the same weapon twice registers it once
    // and just puts the same index back in the bot's hand.
    if (!BG_FindWeaponIndexForName(name)) {
      weapons_.push_back(std::make_unique<WeaponBuilder>(name));
      weapons_.back()->Byte(offsetof(WeaponDef, thermalScope), thermal ? 1 : 0).Register();
    }
    Ps(bot)->weapon = BG_GetOrRegisterWeaponIndex(name, nullptr);
  }
  // Held by pointer so that growth of the vector leaves the builders made earlier at their
  // addresses. They live until the fixture is destroyed, which is after TearDown has cleared the
  // table.
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  // An enemy missile (a sentient of team 2) owned by nobody.
  GameEntity* Missile(float x, float y) {
    GameEntity* ent = At(x, y);
    ent->s.eType = ET_MISSILE;
    // Small on purpose: the enemy choice test raises half[2] from 2 to 13 to turn a missile that
    // goes unnoticed at 1500 units into one that is targeted there.
    ent->box.half[0] = ent->box.half[1] = ent->box.half[2] = 2.0f;
    Sentient_(ent, 2);
    return ent;
  }
  // Two nodes 64 apart on the x axis that see each other (vis_[0] says whether they do).
  void TwoNodes() {
    // The graph must outlive its use by the path code, which works on its data member, so it is
    // kept in the fixture and not on the stack of this method.
    graph_ = std::make_unique<GraphData>(2, 1);
    vis_.assign(1, 0xff);
    // Points into the storage of vis_. A test may overwrite vis_[0] to change what the nodes see,
    // but resizing or reassigning the vector afterwards would leave this pointer dangling.
    graph_->data.visBits = vis_.data();
    graph_->data.visBytes = static_cast<int32_t>(vis_.size());
    Path_UseData("mp_test", &graph_->data);
    for (int i = 0; i < 2; i++) Path_SpawnNode();
  }
  // Moves on from the present time, so the steps of table rows add up over a test. Rows that need
  // a known gap must count what the rows before them have already spent.
  void Step(int32_t ms) { SetTime(G_GetLevel()->time + ms); }
  PlayerState* Ps(GameEntity* ent) { return &ent->client->ps; }
  std::unique_ptr<GraphData> graph_;
  std::vector<uint8_t> vis_;
};

TEST_F(BotAwarenessTest, AStillTargetSeenOnlyByItsHeadAddsTheHeadConeAndDistanceTermsAndMovingAddsMore) {
  // Prone: no high or low point is tested; the head is straight ahead 300 units away, so the
  // cone term is 1 and the distance term 2 * (2 - 300 / 600) = 3; bots gain at rate 100.
  Value(BOT_DV_AVERAGE_ENEMY_SIGHT_TIME) = 1000.0f;
  // This is 4.9 * 100 = 490 a call. Two calls make 980, or 1150 for the moving row, which stays
  // well below the threshold of 6850 expected further down; a target already noticed would gain
  // nothing more and the second measurement would fail.
  const float still = (0.9f + 1.0f + 3.0f) * 100.0f;
  const struct {
    float speed;
    float perStep;
  } cases[] = {{0.0f, still}, {3.0f, still}, {4.0f, still + 85.0f}};
  int slot = 1;
  for (const auto& c : cases) {
    // A new player for each row gives a new record, so the first gain is measured from zero and
    // not from what the previous speed left behind.
    GameEntity* target = Player(slot++, 2, 300, 0);
    Ps(target)->moveFlags |= PMF_PRONE;
    Ps(target)->velocity[0] = c.speed;
    BotSentientInfo* r = SV_BotSentientInfo(brain, target->sentient);
    SV_BotGainAwareness(brain->sentient, target->sentient);
    EXPECT_EQ(r->awareStartTime, G_GetLevel()->time);
    EXPECT_FLOAT_EQ(r->awareThreshold, 1000.0f * 6.85f);
    const float first = r->awareness;
    Step(50);
    SV_BotGainAwareness(brain->sentient, target->sentient);
    const float expected = c.perStep;
    // Speeds 3 and 4 bracket the limit for moving: squared they are 9 and 16, and only the second
    // brings the extra 85.
    EXPECT_NEAR(first, expected, 0.05f) << "speed " << c.speed << " (speed squared 9 is still)";
    EXPECT_NEAR(r->awareness - first, expected, 0.05f) << "the next step adds as much";
    // The position is stored with the gain. The test of the far jump relies on it, since a later
    // call measures from here how far the target has moved.
    EXPECT_EQ(r->lastPos[0], 300.0f);
  }
}

// The memory terms: the bot's own newest death within 500 units of the target, or its newest
// known enemy there less than 15 s old, adds 10 (1000 at the bots' rate); a teammate's does not.
TEST_F(BotAwarenessTest, ADeathOrARecentKnownEnemyNearTheTargetAddsTen) {
  Value(BOT_DV_AVERAGE_ENEMY_SIGHT_TIME) = 1000.0f;
  const float still = (0.9f + 1.0f + 3.0f) * 100.0f;  // the prone target of the test above
  const struct {
    uint32_t kind;
    float x;        // where the memory lies
    int32_t ageMs;  // how old it is when the bot looks
    bool mate;      // in a teammate's ring
    // The distances run from the target at x = 300, not from the bot. A death at 850 is 550 away
    // and adds nothing, while an enemy known at 500 is 200 away and counts. The age limit is
    // exclusive: 14000 ms passes and 15000 does not. A death of 20000 ms still counts, so the
    // limit belongs to known enemies.
    float gain;
  } cases[] = {
      {BOT_MEMORY_DEATH, 300, 20000, false, still + 1000},  {BOT_MEMORY_DEATH, 850, 0, false, still},
      {BOT_MEMORY_DEATH, 300, 0, true, still},              {BOT_MEMORY_KNOWN_ENEMY, 500, 14000, false, still + 1000},
      {BOT_MEMORY_KNOWN_ENEMY, 500, 15000, false, still},   {BOT_MEMORY_KILL, 300, 0, false, still},
  };
  GameEntity* mate = Player(2, 1, -200, 0);
  // The index is the slot given to Player above. The client is marked as a bot before its brain is
  // asked for, and the assertion below ends the test instead of initialising through a null
  // pointer.
  g_svs.clients[2].clientKind = SV_CLIENT_KIND_BOT;
  BotBrain* mateBrain = BotBrain_ForEntity(mate);
  ASSERT_NE(mateBrain, nullptr);
  BotBrain_Init(mateBrain, mate);
  int slot = 3;
  for (const auto& c : cases) {
    // Both rings are emptied so that a row's gain can come from its own memory alone.
    SV_BotClearMemory(brain);
    SV_BotClearMemory(mateBrain);
    const float at[3] = {c.x, 0.0f, 0.0f};
    SV_BotAddMemory(c.mate ? mateBrain : brain, c.kind, 0, at, nullptr, ENTITYNUM_NONE);
    // The memory is aged by moving the clock after it was added, so the age passes through the
    // same time stamp the bot uses. The target is created afterwards and has no awareness from the
    // time between.
    Step(c.ageMs);
    GameEntity* target = Player(slot++, 2, 300, 0);
    Ps(target)->moveFlags |= PMF_PRONE;
    SV_BotGainAwareness(brain->sentient, target->sentient);
    EXPECT_NEAR(SV_BotSentientInfo(brain, target->sentient)->awareness, c.gain, 0.05f)
        << "kind " << c.kind << " at " << c.x << ", " << c.ageMs << " ms old" << (c.mate ? ", a teammate's" : "");
  }
}

TEST_F(BotAwarenessTest, AwarenessReachedIsKeptAndAFarJumpOrFiveSecondsStartAfresh) {
  Value(BOT_DV_AVERAGE_ENEMY_SIGHT_TIME) = 1.0f;  // threshold 6.85: one step reaches it
  GameEntity* target = Player(1, 2, 300, 0);
  BotSentientInfo* r = SV_BotSentientInfo(brain, target->sentient);
  SV_BotGainAwareness(brain->sentient, target->sentient);
  const float reached = r->awareness;
  ASSERT_GE(reached, r->awareThreshold);
  // 4000 ms stays inside the five seconds of the test's name, so the value must survive. The
  // comparison is exact because an aware bot adds nothing at all, yet awareStartTime is still
  // moved to the present.
  Step(4000);
  SV_BotGainAwareness(brain->sentient, target->sentient);
  EXPECT_EQ(r->awareness, reached) << "aware: nothing is added";
  EXPECT_EQ(r->awareStartTime, G_GetLevel()->time);
  // From 300 to 900 is a jump of 600 units. Only 50 ms pass with it, so the restart can't be put
  // down to elapsed time.
  target->currentOrigin[0] = Ps(target)->origin[0] = 900.0f;
  Step(50);
  SV_BotGainAwareness(brain->sentient, target->sentient);
  // Smaller, though one call has been added again: by the distance term of the first test, 900
  // units give 2 * (2 - 900 / 600) = 1, where 300 units gave 3.
  EXPECT_LT(r->awareness, reached) << "moved 600 units: awareness starts again";
  EXPECT_EQ(r->lastPos[0], 900.0f);
}

TEST_F(BotAwarenessTest, ShortRangeConesAreWideWhateverTheDifficulty) {
  // The two cones differ so that a mix-up would show at 151 units, the one row where the brain's
  // own values come back. Both bands include their end: 100 still gives 0.25 and 150 still gives
  // 0.5.
  brain->viewConeCos = 0.8f;
  brain->peripheralConeCos = 0.9f;
  const struct {
    float dist, view, peripheral;
  } cases[] = {{90, 0.25f, 0.25f}, {100, 0.25f, 0.25f}, {140, 0.5f, 0.5f}, {150, 0.5f, 0.5f}, {151, 0.8f, 0.9f}};
  for (const auto& c : cases) {
    GameEntity* other = At(c.dist, 0.0f);
    EXPECT_EQ(SV_BotViewConeCos(brain, other), c.view) << c.dist;
    EXPECT_EQ(SV_BotPeripheralConeCos(brain, other), c.peripheral) << c.dist;
  }
  EXPECT_EQ(SV_BotViewConeCos(brain, nullptr), 0.8f) << "no target: the brain's own cone";
}

TEST_F(BotAwarenessTest, ABotSeesWiderCloseByThanFarAway) {
  // The bot looks along +x with its own cone of about 38.7 degrees each side.
  const struct {
    float dist, degrees;
    bool seen;
  } cases[] = {{90, 70, true}, {90, 80, false}, {140, 55, true}, {140, 65, false}, {400, 35, true}, {400, 55, false}};
  int slot = 1;
  for (const auto& c : cases) {
    const float a = c.degrees * 3.14159265f / 180.0f;
    GameEntity* target = Player(slot++, 2, c.dist * std::cos(a), c.dist * std::sin(a));
    EXPECT_EQ(SV_BotCanSeeEntity(bot, target), c.seen) << c.dist << " units, " << c.degrees << " degrees";
  }
  EXPECT_FALSE(SV_BotCanSeeEntity(bot, nullptr));
}

TEST_F(BotAwarenessTest, ATargetSearchedForSinceLastKnownIsFarByRoute) {
  GameEntity* target = Player(1, 2, 300, 0);
  const int slot = Sentient_GetIndex(target->sentient);
  SentientInfo* known = Brain_GetRecord(brain, target->sentient);
  known->lastKnownTime = G_GetLevel()->time - 1000;
  // The target was last known 1000 ms ago. A search 2000 ms ago is older, so the given distance of
  // 123 is handed back unchanged. A search at the very same moment already counts as done since,
  // so the comparison includes equality.
  const struct {
    int32_t searchedAgo;
    float route;
  } cases[] = {{2000, 123.0f}, {1000, BOT_ROUTE_SEARCHED}, {0, BOT_ROUTE_SEARCHED}};
  for (const auto& c : cases) {
    brain->botRecords[slot].lastSearchTime = G_GetLevel()->time - c.searchedAgo;
    EXPECT_EQ(SV_BotRouteDistance(bot, target->sentient, 123.0f), c.route) << c.searchedAgo;
  }
}

TEST_F(BotAwarenessTest, AThermalViewSpotsPlayersButNeverTheColdBlooded) {
  GameEntity* target = Player(1, 2, 2000, 0);
  EXPECT_FALSE(SV_BotSpotsHighlighted(brain->sentient, target)) << "no thermal view";
  // The thermal view is set straight in the status bits, with no weapon in hand. The target stands
  // 2000 units off, far beyond the 720 that limit the explosive test.
  Ps(bot)->statusFlags |= 0x8;
  EXPECT_TRUE(SV_BotSpotsHighlighted(brain->sentient, target));
  const int perk = BG_GetPerkIndexForName("specialty_coldblooded");
  // A lookup that fails with a negative index would address memory before the perk array in the
  // next line, so the test stops here.
  ASSERT_GE(perk, 0);
  // Perks are packed 32 to a word: an index of 37, for example, would be bit 5 of word 1.
  Ps(target)->perks[perk / 32] |= 1u << (perk % 32);
  EXPECT_FALSE(SV_BotSpotsHighlighted(brain->sentient, target));
  // The perk is taken away again before the bot is jammed, so the last refusal has the jamming as
  // its only cause.
  Ps(target)->perks[perk / 32] = 0;
  Ps(bot)->statusFlags |= kStatusEmpJammed;
  EXPECT_FALSE(SV_BotSpotsHighlighted(brain->sentient, target)) << "jammed: no thermal view";
}

TEST_F(BotAwarenessTest, ExplosivesAreDetectedWithThePerkWithin720Units) {
  const struct {
    // The limit includes 720 itself. The last row is well within it, which leaves the lack of the
    // perk as the reason for the refusal.
    float dist;
    bool perk, detected;
  } cases[] = {{700, true, true}, {720, true, true}, {721, true, false}, {100, false, false}};
  for (const auto& c : cases) {
    GameEntity* missile = Missile(c.dist, 0.0f);
    Ps(bot)->perks[0] = c.perk ? 0x20 : 0;
    EXPECT_EQ(SV_BotDetectsExplosive(brain, missile), c.detected) << c.dist << (c.perk ? " with" : " without");
    // The bot has no thermal view here, so both questions must agree in every row.
    EXPECT_EQ(SV_BotSpotsHighlighted(brain->sentient, missile), c.detected) << "no player: only the explosive test";
  }
}

TEST_F(BotAwarenessTest, EventsAboutTheDeadAreDroppedAndTheRadarSweepIsDeafWhileJammed) {
  GameEntity* target = Player(1, 2, 300, 0);
  EXPECT_TRUE(SV_BotTakeSentientEvent(bot, target->sentient, BOT_REASON_RADAR));
  Ps(bot)->statusFlags |= kStatusEmpJammed;
  EXPECT_FALSE(SV_BotTakeSentientEvent(bot, target->sentient, BOT_REASON_RADAR));
  // The same bot is still jammed, so the refusal above hangs on the reason of the event and not on
  // the state of the bot alone.
  EXPECT_TRUE(SV_BotTakeSentientEvent(bot, target->sentient, 24)) << "only the sweep is jammed";
  target->health = 0;
  EXPECT_FALSE(SV_BotTakeSentientEvent(bot, target->sentient, 24));
  // The brain's own perception goes through the filter.
  target->health = 100;
  AI_SentientEvent(brain, target->sentient, BOT_REASON_RADAR);
  // Still 0 although two direct calls of the filter returned true above: the filter only decides,
  // and writing the time is left to the perception that calls it.
  EXPECT_EQ(Brain_GetRecord(brain, target->sentient)->lastKnownTime, 0) << "jammed: the sweep teaches nothing";
  AI_SentientEvent(brain, target->sentient, 24);
  EXPECT_EQ(Brain_GetRecord(brain, target->sentient)->lastKnownTime, G_GetLevel()->time);
}

TEST_F(BotAwarenessTest, TheRememberedDirectionIsTheTargetsFacingInSightOrTowardTheBotWhenAttacked) {
  GameEntity* target = Player(1, 2, 300, 0);
  // Facing 90 degrees while standing at x = 300 keeps the two sources of direction apart: its
  // facing is 90, the way from it to the bot at the origin is 180.
  target->currentAngles[1] = 90.0f;
  BotSentientInfo* r = SV_BotSentientInfo(brain, target->sentient);
  EXPECT_TRUE(SV_BotTakeSentientEvent(bot, target->sentient, 24));
  EXPECT_EQ(r->turnYaw, 90);
  // 90 + 180 = 270. Five seconds later the main direction becomes 180, whose reverse would be 0,
  // but the stored 270 stays because its ten seconds have not run out.
  EXPECT_EQ(r->turnYaw2, 270) << "the first direction also sets the reverse";
  EXPECT_EQ(r->lastTurnTime, G_GetLevel()->time);
  EXPECT_EQ(r->noticeTime, G_GetLevel()->time) << "nothing known for 4 s: noticed now";
  Step(5000);
  EXPECT_TRUE(SV_BotTakeSentientEvent(bot, target->sentient, 12));
  EXPECT_EQ(r->turnYaw, 180) << "attacked: from the target toward the bot";
  EXPECT_EQ(r->turnYaw2, 270) << "the reverse waits 10 s";
  Step(1000);
  const int32_t before = r->lastTurnTime;
  // The event is accepted like the others; what shows that it carries no direction is the
  // unchanged time stamp, a full second after the last one.
  EXPECT_TRUE(SV_BotTakeSentientEvent(bot, target->sentient, 14));
  EXPECT_EQ(r->lastTurnTime, before) << "a sensor: no direction";
}

TEST_F(BotAwarenessTest, ABotWithAnEnemyNeverRerollsItsInaccuracyAndMayRightAfterDroppingIt) {
  // The range excludes the starting value of 0, so a single roll during the 200 steps with an
  // enemy would be visible at the end.
  Value(BOT_DV_MIN_INACCURACY) = 2.0f;
  Value(BOT_DV_MAX_INACCURACY) = 3.0f;
  GameEntity* enemy = Player(1, 2, 300, 0);
  Sentient_SetEnemy(brain->sentient, enemy, false);
  brain->inaccuracy = 0.0f;
  for (int i = 0; i < 200; i++) {
    Step(50);
    SV_BotUpdatePerception(brain, nullptr);
  }
  EXPECT_EQ(brain->inaccuracy, 0.0f) << "an enemy: never rolled, not even from 0";
  Sentient_SetEnemy(brain->sentient, nullptr, false);
  Step(50);
  SV_BotUpdatePerception(brain, nullptr);
  EXPECT_GE(brain->inaccuracy, 2.0f);
  EXPECT_LT(brain->inaccuracy, 3.0f);
  // Dividing by 360 halves the field of view and turns it into radians in one go. A view of 80
  // degrees gives cos 40 = 0.766, and the peripheral value becomes 0.56 * 0.766 + 0.44 = 0.869.
  // The two weights sum to 1, so the peripheral cosine lies between the view's own and 1.
  EXPECT_NEAR(brain->viewConeCos, std::cos(Bot_GetFovDegrees(brain) * 3.14159265f / 360.0f), 1e-6f);
  EXPECT_NEAR(brain->peripheralConeCos, 0.56f * brain->viewConeCos + 0.44f, 1e-6f);
}

TEST_F(BotAwarenessTest, AJammedBotLearnsNothingFromRadarButIsStillRescheduled) {
  Dvar* radar = Dvar_FindByHash(0x016422B6);
  ASSERT_NE(radar, nullptr);
  // Between this switch and its reset at the end there are only EXPECT checks, which do not leave
  // the test, so a failing row still gets to the reset.
  Dvar_SetBool(radar, true);
  GameEntity* far = Player(1, 2, 5000, 0);
  // The radar perk (bit 31 of the second word) is also the one that shields from jamming.
  const struct {
    bool jammed, perk, learned;
  } cases[] = {{true, false, false}, {false, false, false}, {false, true, true}};
  for (const auto& c : cases) {
    // Long enough for a new scan: the next one is set at most 200 ms ahead and waits 2000 ms past
    // that, 2200 in all, less than the 3000 here.
    Step(3000);
    const int32_t now = G_GetLevel()->time;
    Ps(bot)->statusFlags = c.jammed ? (Ps(bot)->statusFlags | kStatusEmpJammed) : (Ps(bot)->statusFlags & ~kStatusEmpJammed);
    Ps(bot)->perks[1] = c.perk ? 1u << 31 : 0;
    SV_BotRadarAwareness(brain);
    EXPECT_GE(brain->nextRadarScan, now + 50) << (c.jammed ? "jammed" : "clear");
    EXPECT_LT(brain->nextRadarScan, now + 200);
    const SentientInfo* info = Brain_GetRecord(brain, far->sentient);
    // Compared with the present time and not with zero, so a note left by an earlier row can't
    // pass for a new one. The clear row without the perk shows that the switch alone teaches the
    // bot nothing.
    EXPECT_EQ(info->lastKnownTime == now, c.learned) << (c.jammed ? "jammed" : "clear") << (c.perk ? ", perk" : "");
    if (c.learned) {
      EXPECT_EQ(info->lastKnownReason, BOT_REASON_RADAR);
    }
    const int32_t next = brain->nextRadarScan;
    Step(1000);
    SV_BotRadarAwareness(brain);
    // The stored time lies 50 to 200 ms after the last scan, so 1000 ms later it is 800 to 950 ms
    // in the past, short of the 2000 needed. An unchanged value means that no scan ran.
    EXPECT_EQ(brain->nextRadarScan, next) << "the next scan waits 2000 ms past its time";
  }
  Dvar_SetBool(radar, false);
}

// The radar stage's sensor step: while the bot holds a thermal sight, the living enemies within
// 70 degrees of its yaw and 7000 units are noted with the sensor's reason, not the cold-blooded;
// nothing while jammed or with another weapon. No radar perk: the radar itself shows nothing.
TEST_F(BotAwarenessTest, AThermalSightInHandShowsTheEnemiesAheadButNotTheColdBlooded) {
  const int coldBlooded = BG_GetPerkIndexForName("specialty_coldblooded");
  ASSERT_LT(coldBlooded, PERK_COUNT);
  // The side rows are points on a circle of 2000 units: 2000 * cos 65 = 845.2 and 2000 * sin 65 =
  // 1812.6, likewise 517.6 and 1931.9 for 75 degrees. They sit on either side of the 70 degree
  // limit at a distance that can't decide the result.
  const struct {
    const char* what;
    float x, y;
    bool cold, dead, shown;
  } enemies[] = {
      {"ahead", 2000, 0, false, false, true},
      {"65 degrees aside", 845.2f, 1812.6f, false, false, true},
      {"75 degrees aside", 517.6f, 1931.9f, false, false, false},
      {"behind", -2000, 0, false, false, false},
      {"7100 ahead", 7100, 0, false, false, false},
      {"cold-blooded, ahead", 3000, 0, true, false, false},
      {"dead, ahead", 2500, 0, false, true, false},
  };
  std::vector<GameEntity*> ents;
  for (size_t i = 0; i < std::size(enemies); i++) {
    GameEntity* e = Player(static_cast<int>(i) + 1, 2, enemies[i].x, enemies[i].y);
    if (enemies[i].cold) BG_SetPerk(Ps(e)->perks, coldBlooded);
    ents.push_back(e);
  }
  const struct {
    const char* what;
    bool thermal, jammed, notes;
  } holds[] = {
      {"thermal sight", true, false, true}, {"jammed", true, true, false}, {"iron sight", false, false, false}};
  for (const auto& h : holds) {
    Hold(h.thermal);
    // A reference, so the line below writes into the bot's player state. It changes the jamming
    // bit and leaves the rest.
    uint32_t& status = Ps(bot)->statusFlags;
    status = h.jammed ? (status | kStatusEmpJammed) : (status & ~kStatusEmpJammed);
    for (size_t i = 0; i < ents.size(); i++) ents[i]->health = enemies[i].dead ? 0 : 100;
    // Gets past the wait between scans and gives each hold its own time. The notes from the
    // thermal row are then out of date, and the two rows after it can't pass or fail because of
    // them.
    Step(3000);
    SV_BotRadarAwareness(brain);
    const int32_t now = G_GetLevel()->time;
    for (size_t i = 0; i < ents.size(); i++) {
      const SentientInfo* info = Brain_GetRecord(brain, ents[i]->sentient);
      const bool shown = h.notes && enemies[i].shown;
      EXPECT_EQ(info->lastKnownTime == now, shown) << h.what << ": " << enemies[i].what;
      if (shown) {
        EXPECT_EQ(info->lastKnownReason, BOT_REASON_THERMAL) << enemies[i].what;
      }
    }
  }
}

TEST_F(BotAwarenessTest, AFriendlyRadarShowsTheEnemiesNearItToABotWithTheRadarPerk) {
  GameEntity* mate = Player(1, 1, -3000, 0);
  // This enemy is 500 units from the radar but 3500 from the bot, the next one 1500 from both. The
  // one shown is the one farther from the bot, so the reach is measured from the radar.
  GameEntity* nearRadar = Player(2, 2, -3500, 0);
  GameEntity* farFromRadar = Player(3, 2, -1500, 0);
  GameEntity* radar = &G_GetEntities()[30];
  G_InitEntity(radar);
  radar->currentOrigin[0] = -3000.0f;
  // Flag and owner are in place before the entity is offered to SV_BotFlagEntity, and the
  // assertion there makes sure that it was taken up. The owner on the bot's team is what makes the
  // radar a friendly one.
  radar->s.eFlags = 0x1000000;
  EntHandle_SetEnt(&radar->owner, mate);
  ASSERT_TRUE(SV_BotFlagEntity(radar));
  for (bool perk : {false, true}) {
    Step(3000);
    Ps(bot)->perks[1] = perk ? 1u << 31 : 0;
    SV_BotRadarAwareness(brain);
    EXPECT_EQ(Brain_GetRecord(brain, nearRadar->sentient)->lastKnownTime == G_GetLevel()->time, perk);
    EXPECT_EQ(Brain_GetRecord(brain, farFromRadar->sentient)->lastKnownTime, 0) << "1500 units from the radar";
  }
}

TEST_F(BotAwarenessTest, EnemyEquipmentInViewIsNotedAsSeenOnlyWithThePerkAndInReach) {
  const struct {
    float x;
    uint32_t perk;
    bool seen;
  } cases[] = {{500, 0x20, true}, {500, 0, false}, {800, 0x20, false}, {-500, 0x20, false}};
  for (const auto& c : cases) {
    GameEntity* missile = Missile(c.x, 0.0f);
    Ps(bot)->perks[0] = c.perk;
    // The next scan is always less than 100 ms ahead, as checked below, so 300 ms make sure that
    // the call really scans.
    Step(300);
    SV_BotScanHardware(brain);
    const SentientInfo* info = Brain_GetRecord(brain, missile->sentient);
    EXPECT_EQ(info->lastKnownTime == G_GetLevel()->time, c.seen) << c.x << " perk " << c.perk;
    if (c.seen) {
      EXPECT_EQ(info->lastKnownReason, 24);
    }
    EXPECT_LT(brain->nextHardwareScan, G_GetLevel()->time + 100);
  }
}

// Equipment flagged as a place to keep off is remembered (kind 4, at its origin and the bot's)
// and asks for a new route, once per spot in 10 s.
TEST_F(BotAwarenessTest, EquipmentToKeepOffIsRememberedOncePerSpotAndAsksForANewRoute) {
  Ps(bot)->perks[0] = 0x20;
  // Collects the x of the remembered spots in the order the iterator gives them, newest first.
  // That is why the lists expected below grow at the front.
  const auto kept = [&] {
    std::vector<float> xs;
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    while (const BotMemory* m = SV_BotMemoryNext(brain, 0, 0, &it)) {
      if (m->kind == BOT_MEMORY_AVOID_RADIUS_LOS) xs.push_back(m->pos[0]);
    }
    return xs;
  };
  GameEntity* plain = Missile(400.0f, 0.0f);
  Step(300);
  SV_BotScanHardware(brain);
  EXPECT_TRUE(kept().empty()) << "no flag: seen, not remembered";
  // Takes the unflagged missile out of view, so that the steps below deal with the flagged one
  // alone.
  plain->currentOrigin[0] = -500.0f;  // behind the bot from now on
  GameEntity* mine = Missile(500.0f, 0.0f);
  mine->flags |= 0x2000000;
  const struct {
    float x;
    int32_t stepMs;
    std::vector<float> kept;
    bool replan;
  } steps[] = {
      {500, 300, {500}, true},            // first seen
      {500, 300, {500}, false},           // the same spot again
      {520, 300, {520, 500}, true},       // moved
      {520, 10050, {520, 520, 500}, true},  // the spot's memory is over 10 s old
  };
  for (const auto& st : steps) {
    mine->currentOrigin[0] = st.x;
    // Cleared before each scan, since a request left by the previous step would look like a new
    // one.
    brain->repathFlags = 0;
    Step(st.stepMs);
    SV_BotScanHardware(brain);
    EXPECT_EQ(kept(), st.kept) << st.x << " after " << st.stepMs;
    EXPECT_EQ((brain->repathFlags & BOT_REPATH_REQUESTED) != 0, st.replan) << st.x << " after " << st.stepMs;
  }
  const BotMemory* m = SV_BotMemoryFind(brain, 1u << BOT_MEMORY_AVOID_RADIUS_LOS, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->entNum, mine->s.number);
  // The second position is where the bot stood, so the memory holds both ends of the line from the
  // bot to the equipment.
  EXPECT_EQ(m->pos2[0], bot->currentOrigin[0]);
}

// The deaths the bot remembers are settled (0x4) when the killer is gone or dead (also 0x2), or,
// for one worth a look (0x1), when the killer was seen since or the place lies in view and its
// node is unknown or seen from the bot's.
TEST_F(BotAwarenessTest, RememberedDeathsAreSettledWhenTheKillerIsGoneSeenOrItsPlaceInView) {
  // A fixed half angle of 45 degrees makes the places clear cases: (300, 50) is about 9.5 degrees
  // off the view and (-300, 0) lies straight behind.
  brain->viewConeCos = std::cos(45.0f * BOT_PI_FOR_TEST / 180.0f);
  const struct {
    const char* what;
    bool killerDead;
    uint8_t flags;
    uint8_t seenReason;  // the killer's record newer than the death, 0: not
    float x, y;          // where the death was
    int32_t ageMs;
    uint8_t after;
  } cases[] = {
      {"killer dead", true, 0, 0, -300, 0, 1000, BOT_MEMORY_KILLER_DIED | BOT_MEMORY_INVESTIGATED},
      {"killer dead, too old", true, 0, 0, -300, 0, 31000, 0},
      {"seen since", false, BOT_MEMORY_KILLER_CAMPER, 24, -300, 0, 1000,
       BOT_MEMORY_KILLER_CAMPER | BOT_MEMORY_INVESTIGATED},
      {"sensed since, not seen", false, BOT_MEMORY_KILLER_CAMPER, 25, -300, 0, 1000, BOT_MEMORY_KILLER_CAMPER},
      {"place in view", false, BOT_MEMORY_KILLER_CAMPER, 0, 300, 50, 1000,
       BOT_MEMORY_KILLER_CAMPER | BOT_MEMORY_INVESTIGATED},
      {"place behind", false, BOT_MEMORY_KILLER_CAMPER, 0, -300, 0, 1000, BOT_MEMORY_KILLER_CAMPER},
      {"not worth a look", false, 0, 0, 300, 50, 1000, 0},
  };
  int slot = 1;
  for (const auto& c : cases) {
    SV_BotClearMemory(brain);
    // The killer stands 90 degrees off the bot's view, outside the cone, so being in view can't
    // settle a row on its behalf.
    GameEntity* killer = Player(slot++, 2, 0, 600);
    const float at[3] = {c.x, c.y, 0.0f};
    SV_BotAddMemory(brain, BOT_MEMORY_DEATH, 0, at, nullptr, killer->s.number);
    // The newest record is the one before head. Adding the ring's size before taking the remainder
    // keeps the index from going negative when head is 0; it then gives the last slot.
    BotMemory* m = &brain->memory.records[(brain->memory.head + BOT_MEMORY_RECORDS - 1) % BOT_MEMORY_RECORDS];
    m->flags = c.flags;
    // The clock moves before the killer's record is written, so that record is newer than the
    // death by the row's age. An age of 1000 ms is dealt with and one of 31000 is left untouched.
    Step(c.ageMs);
    if (c.killerDead) killer->health = 0;
    if (c.seenReason) {
      SentientInfo* info = Brain_GetRecord(brain, killer->sentient);
      info->lastKnownTime = G_GetLevel()->time;
      // Reasons 24 and 25 are stamped at the same moment, so only the kind of news tells the two
      // rows apart: being sensed again does not settle the death.
      info->lastKnownReason = c.seenReason;
    }
    SV_BotPruneEvents(brain);
    EXPECT_EQ(m->flags, c.after) << c.what;
  }
}

TEST_F(BotAwarenessTest, TheLockListKeepsTheLockedTargetOutOfViewAndSortsTheRestByDistance) {
  Value(BOT_DV_REACTION_TIME) = 0.0f;
  GameEntity* behind = Player(1, 2, -400, 0);
  GameEntity* farAhead = Player(2, 2, 900, 0);
  GameEntity* nearAhead = Player(3, 2, 300, 0);
  GameEntity* friendAhead = Player(4, 1, 200, 0);
  GameEntity* unseen = Player(5, 2, 250, 0);
  for (GameEntity* e : {behind, farAhead, nearAhead, friendAhead}) Seen(e, 10, 500);
  brain->lockOnCount = 1;
  // A list left over from an earlier update, with 400 * 400 = 160000 as its squared distance. The
  // target behind the bot can't enter by sight, so it is in the result only because this entry and
  // lockTarget both name it.
  brain->lockOn[0] = {static_cast<uint16_t>(behind->s.number), {-400, 0, kEyeHeight}, 160000.0f};
  brain->lockTarget = behind->s.number;
  SV_BotUpdateLockCandidates(brain);
  // Three of five: the team mate is left out, and so is the player never marked as seen, although
  // both are nearer than the others. The rest are ordered 300, 400, 900, with the locked one in
  // its place and not at the front.
  ASSERT_EQ(brain->lockOnCount, 3);
  EXPECT_EQ(brain->lockOn[0].entNum, nearAhead->s.number);
  EXPECT_EQ(brain->lockOn[1].entNum, behind->s.number) << "kept, out of view";
  EXPECT_EQ(brain->lockOn[2].entNum, farAhead->s.number);
  EXPECT_NEAR(brain->lockOn[0].distSq, 300.0f * 300.0f, 1.0f);
  (void)unseen;
  brain->lockTarget = ENTITYNUM_NONE;
  SV_BotUpdateLockCandidates(brain);
  // The list still held three entries when this call began, so a result of two shows that old
  // entries are not carried over without a lock.
  ASSERT_EQ(brain->lockOnCount, 2) << "no lock: the list starts empty";
  EXPECT_EQ(brain->lockOn[0].entNum, nearAhead->s.number);
}

// A bot client hears through the rows its brain registers, each news reaching its knowledge of
// the sentient the event names with the event's reason; with its rows cleared it hears none.
TEST_F(BotAwarenessTest, EveryEventTheBotListensToReachesItsKnowledge) {
  struct Row {
    const char* what;
    int event;
    uint8_t reason;
  };
  const Row rows[] = {
      {"a team mate's new enemy", AI_EVENT_NEW_ENEMY, BRAIN_REASON_NEW_ENEMY},
      {"a team mate's death names its killer", AI_EVENT_DEATH, BRAIN_REASON_KILLER},
      {"an explosion", AI_EVENT_EXPLOSION, BRAIN_REASON_EXPLOSION},
      {"a gunshot", AI_EVENT_GUNSHOT, BRAIN_REASON_GUNSHOT},
      {"a silenced shot at the bot", AI_EVENT_SILENCED_SHOT, BRAIN_REASON_SILENCED_SHOT},
      {"a bullet past the bot", AI_EVENT_BULLET, BRAIN_REASON_BULLET},
      {"a projectile landing by the bot", AI_EVENT_PROJECTILE_IMPACT, BRAIN_REASON_PROJECTILE},
  };
  // The enemy each row is about, 300 units off (within every radius and the bot's near
  // hearing); a team mate who tells or dies.
  GameEntity* mate = Player(1, 1, -300, 0);
  std::vector<GameEntity*> named;
  // Each row gets an enemy of its own at the same spot. One shared enemy would have its record
  // stamped by the first event, and the later rows would pass without being heard.
  for (size_t i = 0; i < std::size(rows); i++) named.push_back(Player(static_cast<int>(i) + 2, 2, 0, 300));
  // The sentient an event names comes by different ways: the mate's current enemy, the mate's last
  // attacker, or the entity that makes the noise. The silenced shot is placed at the bot's own
  // position, and the line from (0, 300) to (0, -300) runs through the origin, where the bot
  // stands.
  const auto Broadcast = [&](const Row& r, GameEntity* enemy) {
    const float here[3] = {0, 0, 0};
    const float past[3] = {0, -300, 0};
    switch (r.event) {
      case AI_EVENT_NEW_ENEMY:
        Sentient_SetEnemy(mate->sentient, enemy, false);
        AI_BroadcastEventFromSentient(mate->sentient, r.event);
        break;
      case AI_EVENT_DEATH:
        EntHandle_SetEnt(&mate->sentient->lastattacker, enemy);
        AI_BroadcastEventFromSentient(mate->sentient, r.event);
        break;
      case AI_EVENT_SILENCED_SHOT: AI_BroadcastEvent(enemy, r.event, AI_TEAM_MASK_ALL, here); break;
      case AI_EVENT_BULLET:
      case AI_EVENT_PROJECTILE_IMPACT:
        AI_BroadcastLineEvent(enemy, r.event, AI_TEAM_MASK_ALL, enemy->currentOrigin, past);
        break;
      default: AI_BroadcastEvent(enemy, r.event, AI_TEAM_MASK_ALL, enemy->currentOrigin); break;
    }
  };
  // The registered pass must come first, because the second one empties rows that have to exist.
  // The 5000 ms step in between makes the times of the first pass stale, so an equal time means
  // that the event was heard in this pass.
  for (const bool registered : {true, false}) {
    if (registered) {
      BotBrain_RegisterEvents(brain);
    } else {
      SV_BotClearEventListeners(bot);
    }
    Step(5000);
    const int32_t now = G_GetLevel()->time;
    for (size_t i = 0; i < std::size(rows); i++) {
      Broadcast(rows[i], named[i]);
      const SentientInfo* info = Brain_GetRecord(brain, named[i]->sentient);
      EXPECT_EQ(info->lastKnownTime == now, registered) << rows[i].what << (registered ? "" : ", rows cleared");
      if (registered) {
        EXPECT_EQ(info->lastKnownReason, rows[i].reason) << rows[i].what;
      }
    }
  }
}

TEST_F(BotAwarenessTest, ClearingTheListenersRemovesEveryRowTheBotListensTo) {
  BotBrain_RegisterEvents(brain);
  const uint32_t n = static_cast<uint32_t>(bot->s.number);
  // Another listener shares the rows and keeps them.
  const int other = 30;
  for (int row : BOT_UNNAMED_LISTENER_ROWS) AI_AddEventListenerByIndex(other, row);
  // Returns 0 both for a listener without rows and for one that has no slot. The count of
  // listeners is therefore checked separately to show that the bot's slot is really gone.
  const auto MaskOf = [](uint32_t ent) {
    for (int i = 0; i < AI_GetEventListenerCount(); i++) {
      if (AI_GetEventListener(i)->entityNumber == ent) return AI_GetEventListener(i)->eventMask;
    }
    return 0u;
  };
  const uint32_t registered = MaskOf(n);
  // Written out by hand and compared as a whole mask, so a row missing from the registration and
  // one too many both fail.
  const int rows[] = {AI_EVENT_BULLET, AI_EVENT_PROJECTILE_IMPACT, AI_EVENT_GUNSHOT, AI_EVENT_GUNSHOT_TEAM,
                      AI_EVENT_SILENCED_SHOT, AI_EVENT_EXPLOSION, AI_EVENT_NEW_ENEMY, AI_EVENT_DEATH,
                      AI_EVENT_GRENADE_PING, 2, 3, 4, 21, 24, 27};
  uint32_t expected = 0;
  for (int row : rows) {
    expected |= 1u << row;
    EXPECT_NE(AI_FirstEventListener(row, AI_TEAM_MASK_ALL), -1) << "row " << row << " reaches a listener";
  }
  EXPECT_EQ(registered, expected);
  SV_BotClearEventListeners(bot);
  EXPECT_EQ(MaskOf(n), 0u);
  EXPECT_EQ(AI_GetEventListenerCount(), 1) << "the bot's slot is gone";
  uint32_t others = 0;
  for (int row : BOT_UNNAMED_LISTENER_ROWS) others |= 1u << row;
  // Sharing rows with the bot costs the other listener nothing: clearing goes by entity and not by
  // row.
  EXPECT_EQ(MaskOf(other), others);
}

TEST_F(BotAwarenessTest, TheEnemyChoiceConsidersHostileCombatantsAndHardwareItNotices) {
  // With a chance of 0 no roll can succeed, so the table below gives the same answers on each run.
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 0.0f;
  GameEntity* enemy = Player(1, 2, 300, 0);
  GameEntity* mate = Player(2, 1, 300, 50);
  GameEntity* untargetable = Player(3, 2, 300, 100);
  Ps(untargetable)->eFlags |= 0x20;
  GameEntity* dead = Player(4, 2, 300, 150);
  dead->health = 0;
  GameEntity* invisible = Player(5, 2, 300, 200);
  invisible->s.eType = ET_INVISIBLE;
  GameEntity* turret = At(500, 0);
  turret->s.eType = ET_TURRET;
  turret->health = 100;
  Sentient_(turret, 2);
  // Same team, health and sentient as the turret, but its entity type is left as it was created.
  // The type alone turns the answer round.
  GameEntity* prop = At(500, 100);
  prop->health = 100;
  Sentient_(prop, 2);
  GameEntity* nearMissile = Missile(500, 200);
  // At 1500 units both of the next missiles are out of the perk's reach, and the larger box alone
  // gets the second one chosen.
  GameEntity* farMissile = Missile(1500, 0);
  GameEntity* bigMissile = Missile(1500, 100);
  bigMissile->box.half[2] = 13.0f;
  Ps(bot)->perks[0] = 0x20;  // the equipment-sight perk: explosives within 720 units
  const struct {
    const GameEntity* ent;
    const char* what;
    bool targeted;
  } cases[] = {
      {enemy, "enemy player", true},        {mate, "team mate", false},
      {untargetable, "flagged 0x20", false}, {dead, "dead", false},
      {invisible, "invisible", false},       {turret, "enemy turret", true},
      {prop, "other entity", false},         {nearMissile, "explosive in reach", true},
      {farMissile, "small, unnoticed", false}, {bigMissile, "large hardware", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SV_BotCanTarget(brain, const_cast<GameEntity*>(c.ent)), c.targeted) << c.what;
  }
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 1.0f;
  // The table has just rolled for this missile at a chance of 0, and that result holds for a
  // second even though the chance is now 1.
  EXPECT_FALSE(SV_BotCanTarget(brain, farMissile)) << "the roll waits 1000 ms after the last";
  Step(1000);
  EXPECT_TRUE(SV_BotCanTarget(brain, farMissile)) << "noticed";
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 0.0f;
  Step(5000);
  // With the chance back at 0 and 5000 ms gone a new roll could only fail, so the answer has to
  // come from the earlier notice.
  EXPECT_TRUE(SV_BotCanTarget(brain, farMissile)) << "once noticed, kept";
}

TEST_F(BotAwarenessTest, AnAircraftWithBothBotTargetFlagsIsNeverChosen) {
  const struct {
    uint32_t targetSet, noTarget;
    uint32_t eType;
    bool targeted;
  } cases[] = {
      {0, 0, ET_HELICOPTER, true},
      {1, 0, ET_HELICOPTER, true},
      {0, 1, ET_HELICOPTER, true},
      {1, 1, ET_HELICOPTER, false},
      {1, 1, ET_VEHICLE, true},  // on the ground: only aircraft are taken off
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop. The entity stays on in the level, so its pointer is taken
    // back at the end of the pass; otherwise it would point at a dead stack object.
    Vehicle veh{};
    veh.botTargetSet = c.targetSet;
    veh.botNoTarget = c.noTarget;
    GameEntity* craft = At(600, 0, 400);
    craft->s.eType = static_cast<uint8_t>(c.eType);
    craft->box.half[0] = craft->box.half[1] = craft->box.half[2] = 40.0f;
    craft->health = 1000;
    craft->vehicle = &veh;
    Sentient_(craft, 2);
    EXPECT_EQ(SV_BotCanTarget(brain, craft), c.targeted)
        << "type " << c.eType << " flags " << c.targetSet << c.noTarget;
    craft->vehicle = nullptr;
  }
}

TEST_F(BotAwarenessTest, AMissileTooCloseOrUnnoticeableIsNeverAttacked) {
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 1.0f;
  Value(BOT_DV_TARGET_HARDWARE_CHANCE) = 1.0f;
  Ps(bot)->perks[0] = 0x20;
  const struct {
    float x, seeChance;
    bool attacked;
  } cases[] = {{60, 1.0f, false}, {63.9f, 1.0f, false}, {64, 1.0f, true}, {400, 1.0f, true}, {400, 0.0f, false}};
  for (const auto& c : cases) {
    Value(BOT_DV_SEE_HARDWARE_CHANCE) = c.seeChance;
    GameEntity* missile = Missile(c.x, 0.0f);
    uint32_t handled = 7;
    EXPECT_EQ(SV_BotWillTarget(bot, missile->sentient, &handled), c.attacked) << c.x << " chance " << c.seeChance;
  }
  GameEntity* enemy = Player(1, 2, 300, 0);
  EXPECT_TRUE(SV_BotWillTarget(bot, enemy->sentient, nullptr));
  // This is the entity's own flags word; the enemy choice test sets the same value in the eFlags
  // of the player state, a different field.
  enemy->flags |= 0x20;
  EXPECT_FALSE(SV_BotWillTarget(bot, enemy->sentient, nullptr)) << "flagged not to be attacked";
}

TEST_F(BotAwarenessTest, ABotHidesFromAnEnemySensedButOutOfSightWhenTheirNodesSeeEachOther) {
  // The bot stands on one node, the enemy on the other.
  TwoNodes();
  Value(BOT_DV_REACTION_TIME) = 200.0f;
  GameEntity* enemy = Player(1, 2, 64, 0);
  const int slot = Sentient_GetIndex(enemy->sentient);
  const struct {
    const char* what;
    int32_t sensedAgo;  // -1: in sight
    bool visible, hidRecently, camping, hides;
  } cases[] = {
      {"sensed, out of sight", 100, true, false, false, true},
      {"in sight", -1, true, false, false, false},
      {"sensed too long ago", 500, true, false, false, false},
      {"nodes hidden from each other", 100, false, false, false, false},
      {"just hid", 100, true, true, false, false},
      {"at its camp goal", 100, true, false, true, false},
  };
  for (const auto& c : cases) {
    Step(5000);
    const int32_t now = G_GetLevel()->time;
    // Changes the byte that the graph already points to, so no new graph is needed. The nearest
    // nodes of both sides are then invalidated, so that they are worked out afresh for the row.
    vis_[0] = c.visible ? 0xff : 0;
    Sentient_InvalidateNearestNode(brain->sentient);
    Sentient_InvalidateNearestNode(enemy->sentient);
    Sentient_SetEnemy(brain->sentient, enemy, false);
    // Setting and preferring the enemy keeps the update's own choice on this player. The assertion
    // after the update checks that, since the hiding result means nothing about another enemy.
    brain->sentient->preferredEnemyWeight = 1.0f;
    EntHandle_SetEnt(&brain->sentient->preferredEnemy, enemy);
    brain->botRecords[slot].contactStart = now - 1000;
    SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
    info->lastKnownTime = now - (c.sensedAgo < 0 ? 0 : c.sensedAgo);
    if (c.sensedAgo < 0) {
      Seen(enemy, 0, 1000);
    } else {
      info->lastVisibleTime = 0;
    }
    // Over for 100 ms, so the bot is not hiding now; the row shows that a hide which ended so
    // recently still holds off the next one.
    brain->hideUntil = c.hidRecently ? now - 100 : 0;
    // A camp goal where the bot stands, its route ending there, reached 1000 ms ago.
    const float here[3] = {0, 0, 0};
    Bot_SetGoal(brain, here, 16.0f, nullptr, c.camping ? BOT_GOAL_STAY : BOT_GOAL_NONE);
    // Written after the goal is set, so that these values stand whatever setting it does to them.
    // The assertion on SV_BotAtCampGoal confirms the camping state before it is relied on.
    brain->goalReachedTime = G_GetLevel()->time - 1000;
    brain->path.pointCount = c.camping ? 1 : 0;
    ASSERT_EQ(SV_BotAtCampGoal(brain), c.camping) << c.what;
    // Starts from nobody, so an entity found here afterwards was put there by this update.
    brain->hideFromEnt = ENTITYNUM_NONE;
    SV_BotUpdateEnemy(brain);
    ASSERT_EQ(Brain_GetEnemyEntity(brain), enemy) << c.what;
    EXPECT_EQ(brain->hideFromEnt == enemy->s.number, c.hides) << c.what;
    if (c.hides) {
      EXPECT_EQ(brain->hideUntil, now + 700);
      EXPECT_EQ(brain->hideRadius, 300.0f);
    }
  }
}

TEST_F(BotAwarenessTest, ABotHidingFromAMissileItsNodeSeesLooksAwayFromIt) {
  TwoNodes();
  GameEntity* missile = Missile(64, 0);
  const struct {
    const char* what;
    int32_t sinceLast;  // since the last escape look
    int32_t runningPriority;
    bool looks;
  } cases[] = {
      {"first look", 0, 0, true},
      {"within 450 ms of the last", 400, 0, false},
      {"past 450 ms since the last", 450, 0, true},
      {"a stronger look runs", 1000, 4, false},
      {"a weaker look runs", 1000, 2, true},
  };
  for (const auto& c : cases) {
    // The clock runs on through the rows, so a step adds to the time already gone since the last
    // look that was taken.
    Step(c.sinceLast);
    const int32_t now = G_GetLevel()->time;
    if (c.sinceLast == 0) brain->escapeLookTime = 0;
    brain->hideFromEnt = missile->s.number;
    brain->hideUntil = now + 700;
    brain->lookPoint[0] = brain->lookPoint[1] = brain->lookPoint[2] = 0.0f;
    brain->lookUntil = now + 1000;
    // The escape look has priority 3. It replaces a running look of 2 and gives way to one of 4,
    // and in the rows without a look the old number must still be there.
    brain->lookPriority = c.runningPriority;
    // A value other than 0 is put in so that its clearing can be seen: the look resets the
    // traversal, and a refused look leaves it alone.
    brain->traversal = 0x1;
    SV_BotUpdatePerception(brain, nullptr);
    EXPECT_EQ(brain->lookPriority == 3, c.looks) << c.what;
    EXPECT_EQ(brain->traversal == 0, c.looks) << c.what;
    if (c.looks) {
      // The missile is at x = 64 and the bot at the origin, so straight away from it is -x: 1000
      // units that way, at the height of the bot's eyes.
      EXPECT_NEAR(brain->lookPoint[0], -1000.0f, 0.01f) << c.what << ": 1000 units away, level";
      EXPECT_NEAR(brain->lookPoint[2], kEyeHeight, 0.01f);
      EXPECT_EQ(brain->lookUntil, now + 550);
    }
  }
}

TEST_F(BotAwarenessTest, ATraceBlockedByANearerEntityTellsWhetherItIsHostile) {
  GameEntity* enemy = Player(1, 2, 450, 0);
  GameEntity* mate = Player(2, 1, 450, 10);
  GameEntity* crate = At(450, -10);
  GameEntity* farEnemy = Player(3, 2, 1100, 0);
  const float point[3] = {500, 0, 0};
  // The point is 500 units from the bot. Hits at about 450 lie before it and block; the enemy at
  // 1100 lies beyond it and does not, hostile or not. A fraction of 1 means the trace ran its full
  // length, so the entity named with it is ignored.
  const struct {
    float fraction;
    uint32_t hitType;
    const GameEntity* hit;
    bool blocked, hostile;
  } cases[] = {
      {1.0f, TRACE_HIT_ENTITY, enemy, false, false},     {0.5f, TRACE_HIT_NONE, nullptr, false, false},
      {0.5f, TRACE_HIT_ENTITY, enemy, true, true},       {0.5f, TRACE_HIT_ENTITY, mate, true, false},
      {0.5f, TRACE_HIT_ENTITY, crate, true, false},      {0.5f, TRACE_HIT_ENTITY, farEnemy, false, false},
  };
  for (const auto& c : cases) {
    TraceResult tr{};
    tr.fraction = c.fraction;
    tr.hitType = c.hitType;
    tr.hitId = c.hit ? static_cast<uint16_t>(c.hit->s.number) : ENTITYNUM_NONE;
    // Starts as true, so the rows that expect false prove that the call writes the result even
    // when nothing blocks the trace.
    bool hostile = true;
    EXPECT_EQ(SV_BotTraceBlockedCloser(brain, &tr, point, &hostile), c.blocked) << (c.hit ? c.hit->s.number : -1);
    EXPECT_EQ(hostile, c.hostile);
  }
}

}  // namespace
