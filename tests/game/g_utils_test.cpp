// The game's small services: its random generator, team names and tests, entity events and
// the canonical script strings.
#include "bgame/bg_entity_types.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_utils.h"
#include "script/scr_test_support.h"

namespace {

// The generator stepped by hand: s = s * 214013 + 2531011, a draw is s >> 17.
uint32_t Step(uint32_t* s) {
  *s = *s * 214013u + 2531011u;
  // Keeps the upper 15 bits of the state, so a draw lies between 0 and 32767.
  return *s >> 17;
}

TEST(GameRandomTest, SeedingStepsFourTimesAndDrawsTopBits) {
  G_SeedRandom(0);
  // Fixed numbers pin the generator without going through Step, so a mistake shared by both would
  // still show.
  EXPECT_EQ(G_RandomInt(), 20811);
  EXPECT_EQ(G_RandomInt(), 5898);
  uint32_t s = 12345;
  // Seeding equals four steps from the seed with their draws thrown away. From here each draw by
  // the game needs one Step on s, or the two states drift apart.
  for (int i = 0; i < 4; i++) Step(&s);
  G_SeedRandom(12345);
  EXPECT_EQ(*G_GetRandomState(), s);
  const uint32_t r = Step(&s);
  // The draw is scaled to the width of the range: 32767 * 100 >> 15 is 99, so the largest result
  // is 89 and the upper bound 90 is never reached.
  EXPECT_EQ(G_RandomIntRange(-10, 90), -10 + static_cast<int32_t>((int64_t{r} * 100) >> 15));
  EXPECT_FLOAT_EQ(G_RandomFloatSigned(), 2.0f * static_cast<float>(Step(&s)) / 32768.0f - 1.0f);
}

TEST(GameRandomTest, RangesAndBounds) {
  G_SeedRandom(99);
  for (int i = 0; i < 20000; i++) {
    // The upper bound is exclusive, which leaves 0 as the only value; the empty range 5 to 5 gives
    // its bound back.
    EXPECT_EQ(G_RandomIntRange(0, 1), 0);
    EXPECT_EQ(G_RandomIntRange(5, 5), 5);
    // The widest ranges from scripts stay inside their bounds.
    const int32_t wide = G_RandomIntRange(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
    EXPECT_GE(G_RandomIntRange(INT32_MAX, INT32_MIN), INT32_MIN);
    EXPECT_LT(G_RandomFloat(), 1.0f);
    const float f = G_RandomFloatRange(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LT(f, 3.0f);
  }
}

class UtilsTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
};

TEST_F(UtilsTest, TeamNames) {
  const struct {
    const char* text;
    int team;
  } cases[] = {{"free", 0}, {"axis", 1}, {"allies", 2}, {"spectator", 3}, {"only_sky", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(G_TeamFromString(SL_FindString(c.text)), c.team) << c.text;
  EXPECT_EQ(G_TeamFromString(0), 0);
  // Interned first, so that the name reaches the function as a real string id that is no team,
  // unlike the id 0 above.
  const uint32_t neutral = SL_GetString("neutral", 0);
  EXPECT_TRUE(ScriptRaisesError([&] { G_TeamFromString(neutral); }));
  EXPECT_EQ(G_TeamFromString(neutral), 0) << "with no script running the error returns";
}

TEST_F(UtilsTest, MeansOfDeathByName) {
  // Plays a script call by hand: the string is pushed, then the counts are set so that it is read
  // as argument 0. Clearing afterwards keeps it out of the next call.
  const auto read = [](const char* text) {
    Scr_AddString(text);
    g_scrVm.outCount = 1;
    g_scrVm.inCount = 0;
    const uint32_t mod = Scr_GetMeansOfDeathArg(0);
    Scr_ClearOutParams();
    return mod;
  };
  EXPECT_EQ(read("MOD_HEAD_SHOT"), static_cast<uint32_t>(MOD_HEAD_SHOT));
  EXPECT_EQ(read("MOD_ENERGY"), static_cast<uint32_t>(MOD_ENERGY));
  EXPECT_TRUE(ScriptRaisesError([&] { read("MOD_LASER"); }));
  // The error leaves read before its own clearing, so the argument is still there and is dropped
  // here.
  Scr_ClearOutParams();
}

TEST_F(UtilsTest, SameTeamNeedsTwoClientsOnATeam) {
  GameEntity* a = &G_GetEntities()[0];
  GameEntity* b = &G_GetEntities()[1];
  a->client->cs.csMember06 = 0;
  b->client->cs.csMember06 = 0;
  EXPECT_FALSE(G_OnSameTeam(a, b)) << "team 0 is no team";
  a->client->cs.csMember06 = 2;
  b->client->cs.csMember06 = 2;
  EXPECT_TRUE(G_OnSameTeam(a, b));
  // A spawned entity has no client and so shares no team, whatever a has.
  EXPECT_FALSE(G_OnSameTeam(a, G_Spawn()));
  EXPECT_EQ(G_GetEntityTeam(a), 2);
}

TEST_F(UtilsTest, EventsGoToTheRingOrThePlayerState) {
  GameEntity* e = G_Spawn();
  G_GetLevel()->time = 4321;
  G_AddEvent(e, 0, 7);
  EXPECT_EQ(e->eventTime, 4321);
  EXPECT_EQ(e->lastEventTime, 4321);
  EXPECT_EQ(e->s.eventCounter, 0) << "event 0 changes only the times";
  G_AddEvent(e, 12, 7);
  G_AddSoundAliasEvent(e, 0);
  G_AddSoundAliasEvent(e, 9);
  // Three calls after event 0 but only two events: sound alias 0 adds nothing, so alias 9 lands in
  // slot 1.
  EXPECT_EQ(e->s.eventCounter, 2);
  EXPECT_EQ(e->s.events[0].event, 12u);
  EXPECT_EQ(e->s.events[1].event, static_cast<uint32_t>(EV_SOUND_ALIAS));
  EXPECT_EQ(e->s.events[1].parm, 9u);
  // A client's entity: its event goes to the player state and leaves the entity's own ring
  // untouched.
  GameEntity* player = &G_GetEntities()[3];
  G_AddEvent(player, 12, 1);
  EXPECT_EQ(player->client->ps.eventSequence, 1u);
  EXPECT_EQ(player->s.eventCounter, 0);
}

TEST_F(UtilsTest, CanonicalStringsAreInternedOnceWithTheirTexts) {
  EXPECT_EQ(scr_const.trigger, SL_FindString("trigger"));
  EXPECT_EQ(scr_const.j_head, scr_const.j_head_263);
  EXPECT_EQ(scr_const.grenade_danger, SL_FindString("grenade danger"));
  EXPECT_EQ(*g_modNames[MOD_ENERGY], SL_FindString("MOD_ENERGY"));
  EXPECT_EQ(scr_const.noString, SL_FindString(""));
  // Copied before the second run, whose ids must match byte for byte: interning the same texts
  // again gives the same ids.
  const GameCanonicalStrings first = scr_const;
  G_InitCanonicalStrings();
  EXPECT_EQ(std::memcmp(&first, &scr_const, sizeof(first)), 0);
}

TEST_F(UtilsTest, BoxPointsFollowTheEntitysAxis) {
  GameEntity* e = G_Spawn();
  const float origin[3] = {100, 0, 0}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(e, origin);
  G_SetEntityAngles(e, angles);
  // Centre (1, 0, 0) and half sizes (2, 3, 4) in the entity's own axes. Yaw 90 turns local (x, y,
  // z) to (-y, x, z), so the centre ends at (100, 1, 0) in the world.
  e->box = {{1, 0, 0}, {2, 3, 4}};
  float out[3];
  G_GetEntityBoxCentre(e, out);  // local x turns to world y
  EXPECT_NEAR(out[0], 100.0f, 1e-4f);
  EXPECT_NEAR(out[1], 1.0f, 1e-4f);
  // The signs pick a point as centre plus sign times half size, 0 staying in the middle: 1 + 2, 0
  // and 0 - 4.
  G_GetEntityBoxPoint(e, 1, 0, -1, out);  // local (3, 0, -4)
  EXPECT_NEAR(out[1], 3.0f, 1e-4f);
  EXPECT_NEAR(out[2], -4.0f, 1e-4f);
}

}  // namespace
