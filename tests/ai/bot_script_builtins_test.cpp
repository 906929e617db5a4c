// The bot script methods and functions called by id as a script calls them: what each leaves on
// the brain and returns, and the arguments each refuses before changing anything.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai/ai_brain.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_settings.h"
#include "ai/path/path_claims.h"
#include "bot_script_fixture.h"

using namespace gsc_test;

namespace {

// Ids of the methods, which run on an entity as self through Method or Call. The level script of
// the engine run test calls the same numbers in decimal: its #33618 is 0x8352, GOAL_POS here.
constexpr uint32_t SET_FLAG = 0x834f, SET_STANCE = 0x8350, SCRIPT_MOVE = 0x8351, GOAL_POS = 0x8352, GOAL_NODE = 0x8353,
                   CLEAR_GOAL = 0x8354, SCRIPT_ENEMY = 0x8355, CLEAR_ENEMY = 0x8356, ATTEND = 0x8357,
                   GET_GOAL_POS = 0x8358, GET_GOAL_RADIUS = 0x8359, GET_GOAL_YAW = 0x835a, GET_GOAL_TYPE = 0x835b,
                   MAP_SIZE = 0x835d, MAY_CLAIM = 0x835e, ADD_MEMORY = 0x8360, HAS_GOAL = 0x8363,
                   GET_PERSONALITY = 0x8364, THREAT_THROW = 0x8365, SET_PERSONALITY = 0x8367,
                   SET_DIFFICULTY = 0x8368, GET_DIFFICULTY = 0x8369, MAP_EDGE = 0x836a, LOOK_AT = 0x836b,
                   VISIBLE_NODE = 0x836c, NOTICED = 0x836d, ROUTE_NODES = 0x836e, VIEW_CONE = 0x8371,
                   AWARENESS = 0x8372, HAS_ROUTE = 0x8373, GET_GOAL_NODE = 0x8374, REPORT = 0x8375,
                   MOVE_STYLE = 0x8377, SET_SETTING = 0x8378, GET_SETTING = 0x8379, ROUTE_LENGTH = 0x837a,
                   IS_AI = 0x837b, PRESS = 0x837c, RELEASE = 0x837d, OFFHAND_NAME = 0x8401, CAMPERS = 0x8432,
                   PERIPHERAL_CONE = 0x8576;
// Ids of the plain functions, which have no self and go through CallFunction.
constexpr uint32_t COLLECT_MEMORIES = 0x1f5, CONNECT_TYPE = 0x1f6, MEMORY_FLAGS = 0x1fa, MARK_MEMORIES = 0x1fb,
                   TRANSFER = 0x1fd, IS_BOT = 0x1fe, NOTHING = 0x201, REACHABLE = 0x202, TEAM_LIMIT = 0x279,
                   TEAM_DIFFICULTY = 0x27b;

// Comparisons with NaN are false, so a range check such as "below 0" lets it through. The tests
// pass it to see that each argument reader turns it away explicitly.
const float kNaN = std::nanf("");

// The vectors of an array result in index order.
std::vector<std::vector<float>> Vectors(const Result& r) {
  // A result that is no array gives an empty list, so an undefined result and an empty array look
  // alike here. Where the difference matters, the tests look at the value's type.
  std::vector<std::vector<float>> out;
  if (r.value.type != VAR_POINTER) return out;
  const uint32_t array = r.value.u.pointerValue;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    if (Scr_GetChildType(array, c) != VAR_VECTOR) continue;
    const float* v = Scr_GetChildValue(array, c).vectorValue;
    out.push_back({v[0], v[1], v[2]});
  }
  return out;
}

// The bot, its brain, the row of nodes and the call helpers come from the base fixture. This class
// adds the level time and a count of the used memory records.
class BotBuiltinTest : public BotScriptTest {
 protected:
  int32_t Now() const { return G_GetLevel()->time; }
  int MemoryCount() const {
    int n = 0;
    // A record whose time is 0 is an unused slot, so memories must be added at a level time other
    // than 0 to be counted.
    for (const BotMemory& m : brain->memory.records) n += m.time != 0;
    return n;
  }
};

// Every method but the map size asks for a bot or agent as self.
TEST_F(BotBuiltinTest, MethodsRefuseASelfThatIsNoBotOrAgent) {
  // A player's entity that is not marked as a bot: it has a client and a sentient like the bot, so
  // only its being no bot or agent sets it apart.
  GameEntity* human = Member(1, 1, 2);
  const uint32_t ids[] = {SET_FLAG,      SET_STANCE,   SCRIPT_MOVE, GOAL_POS,      GOAL_NODE,    CLEAR_GOAL,
                          SCRIPT_ENEMY,  CLEAR_ENEMY,  ATTEND,      GET_GOAL_POS,  GET_GOAL_RADIUS,
                          GET_GOAL_YAW,  GET_GOAL_TYPE, MAY_CLAIM,  ADD_MEMORY,    HAS_GOAL,     GET_PERSONALITY,
                          THREAT_THROW,  SET_PERSONALITY, SET_DIFFICULTY, GET_DIFFICULTY, MAP_EDGE, LOOK_AT,
                          VISIBLE_NODE,  NOTICED,      ROUTE_NODES, VIEW_CONE,     AWARENESS,    HAS_ROUTE,
                          GET_GOAL_NODE, REPORT,       MOVE_STYLE,  SET_SETTING,   GET_SETTING,  ROUTE_LENGTH,
                          IS_AI,         PRESS,        RELEASE,     OFFHAND_NAME,  CAMPERS,      PERIPHERAL_CONE};
  for (uint32_t id : ids) EXPECT_TRUE(Call(id, human->s.number).raised) << std::hex << id;
  // The same method that raised for the human answers 1 for the bot, so it can only ever return
  // true or raise an error, not false.
  EXPECT_TRUE(Call(IS_AI, self).Int() == 1) << "true for the bot";
  const Result size = Call(MAP_SIZE, human->s.number);
  EXPECT_FALSE(size.raised);
  // The nodes run along x from 0 to 448, so the box's half size is 224 and twice that is 448. It
  // has no extent in y and z.
  EXPECT_EQ(size.Vector(), (std::vector<float>{448, 0, 0})) << "twice the node box's half size";
}

// Each press is checked for two effects, the request bit and the hold time. Use and ads are holds
// without a bit and so need a duration, attack and sprint are bits alone, and the throws set both.
TEST_F(BotBuiltinTest, PressesSetRequestsAndHoldTimesAndReleasesEndThem) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
    uint32_t flags;
    // Milliseconds relative to the level time, in the order in which Holds lists the fields. 500
    // is a hold of half a second, and -1 is one that is already over.
    int32_t times[3];  // use, aim down the sight, offhand hold, after now
  };
  // The holds are preset to 7 ms ago. An untouched one then reads -7, which differs from the 0 of
  // an ads press for no time and from the -1 of a tactical press without a duration.
  const int32_t kUnset = -7;
  // Returns pointers and not values, so the same list serves to preset the fields and to read them
  // after the call.
  auto Holds = [this] { return std::array<int32_t*, 3>{&brain->useUntil, &brain->adsUntil, &brain->throwHoldUntil}; };
  const Case cases[] = {
      {"use needs a duration", PRESS, {S("use")}, true, 0, {kUnset, kUnset, kUnset}},
      {"use with a negative one", PRESS, {S("use"), F(-1)}, true, 0, {kUnset, kUnset, kUnset}},
      {"use for half a second", PRESS, {S("use"), F(0.5f)}, false, 0, {500, kUnset, kUnset}},
      {"ads needs a duration", PRESS, {S("ADS")}, true, 0, {kUnset, kUnset, kUnset}},
      {"ads for no time", PRESS, {S("ads"), I(0)}, false, 0, {kUnset, 0, kUnset}},
      {"attack without a duration only sets its request", PRESS, {S("attack")}, false, BOT_REQUEST_FIRE,
       {kUnset, kUnset, kUnset}},
      {"sprint", PRESS, {S("sprint"), F(2)}, false, BOT_REQUEST_SPRINT, {kUnset, kUnset, kUnset}},
      {"a lethal hold", PRESS, {S("lethal"), F(1)}, false, BOT_REQUEST_LETHAL, {kUnset, kUnset, 1000}},
      {"a tactical without a duration", PRESS, {S("tactical")}, false, BOT_REQUEST_TACTICAL, {kUnset, kUnset, -1}},
      {"a button outside the table", PRESS, {S("crouch")}, true, 0, {kUnset, kUnset, kUnset}},
      {"no button", PRESS, {}, true, 0, {kUnset, kUnset, kUnset}},
      {"a duration that is no number", PRESS, {S("jump"), S("long")}, true, 0, {kUnset, kUnset, kUnset}},
      {"a NaN duration", PRESS, {S("use"), F(kNaN)}, true, 0, {kUnset, kUnset, kUnset}},
  };
  for (const Case& c : cases) {
    // Bits and holds are reset for every case, as a press only adds to them and an earlier case
    // would show through.
    brain->actionFlags = 0;
    for (int32_t* t : Holds()) *t = Now() + kUnset;
    EXPECT_EQ(Method(c.id, c.args).raised, c.raised) << c.what;
    EXPECT_EQ(brain->actionFlags, c.flags) << c.what;
    for (int k = 0; k < 3; k++) EXPECT_EQ(*Holds()[k] - Now(), c.times[k]) << c.what << " " << k;
  }
  // The jump request is never released, so it must be the one bit left at the end.
  brain->actionFlags = BOT_REQUEST_FIRE | BOT_REQUEST_LETHAL | BOT_REQUEST_JUMP;
  for (int32_t* t : Holds()) *t = Now() + 3000;
  EXPECT_FALSE(Method(RELEASE, {S("attack")}).raised);
  EXPECT_FALSE(Method(RELEASE, {S("lethal")}).raised);
  EXPECT_FALSE(Method(RELEASE, {S("use")}).raised);
  EXPECT_EQ(brain->actionFlags, BOT_REQUEST_JUMP);
  // A release ends a hold by setting its end to now, not to 0, so code that compares the end with
  // the level time sees it as over.
  EXPECT_EQ(brain->useUntil, Now());
  EXPECT_EQ(brain->adsUntil, Now() + 3000) << "aiming down the sight goes on";
  EXPECT_EQ(brain->throwHoldUntil, Now());
  EXPECT_TRUE(Method(RELEASE, {S("fly")}).raised);
}

// Routes are listed from the goal back to the start. In {-1, 4, 3, 2} the -1 is a goal point that
// is no node, and 2 is where the route starts.
TEST_F(BotBuiltinTest, TheRouteLengthSumsTheSegmentsOfNodePointsButTheLast) {
  EXPECT_EQ(Method(ROUTE_LENGTH).Float(), -1.0f) << "no route";
  Route({3});
  EXPECT_EQ(Method(ROUTE_LENGTH).Float(), 0.0f) << "one point";
  Route({-1, 4, 3, 2});
  // A length of its own for the free point: were it counted, the sum would be 168 and not 128.
  brain->path.points[0].length = 40.0f;
  // Nodes 4 and 3 count with 64 each. The last point, 2, adds nothing, which is also why a route
  // of one point gives 0 while no route gives -1.
  EXPECT_EQ(Method(ROUTE_LENGTH).Float(), 64.0f * 2) << "the free goal point and the start left out";
  EXPECT_EQ(Elements(Method(ROUTE_NODES)), (std::vector<int>{2, 3, 4})) << "start to goal, nodes only";
  // With no points left the method still answers without nodes, and must not read the points that
  // remain in the array.
  brain->path.pointCount = 0;
  EXPECT_EQ(Elements(Method(ROUTE_NODES)), (std::vector<int>{}));
}

// There are two ways not to take a point. A bad argument raises an error, while a point too
// steeply above is dropped quietly, so a script that aims at it goes on.
TEST_F(BotBuiltinTest, LookPointsTakeTheScriptsModesAndIgnoreAPointNearlyStraightUp) {
  float eye[3];
  Bot_EyePoint(brain, eye);
  // The points lie about 1000 units away along x. A rise of 1000 * tan 60 = 1732 is still taken,
  // and one of 1000 * tan 75 = 3732 is too steep.
  const float up60 = eye[2] + 1000.0f * std::tan(60.0f * 3.14159265f / 180.0f);
  const float up75 = eye[2] + 1000.0f * std::tan(75.0f * 3.14159265f / 180.0f);
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
    bool taken;
    int32_t priority;
  } cases[] = {
      {"the default mode", {V(1000, 0, up60), F(2)}, false, true, 2},
      {"a scripted seek", {V(1000, 0, up60), F(2), S("script_seek")}, false, true, 4},
      {"forced", {V(1000, 0, up60), F(2), S("Script_Forced")}, false, true, 6},
      {"75 degrees up: ignored", {V(1000, 0, up75), F(2)}, false, false, 0},
      {"straight up: ignored", {V(eye[0], eye[1], eye[2] + 500), F(2)}, false, false, 0},
      {"a code mode", {V(1000, 0, 0), F(2), S("code_path")}, true, false, 0},
      {"a word outside the table", {V(1000, 0, 0), F(2), S("stare")}, true, false, 0},
      {"no duration", {V(1000, 0, 0)}, true, false, 0},
      {"a NaN point", {V(kNaN, 0, 0), F(2)}, true, false, 0},
      {"a point that is no vector", {F(3), F(2)}, true, false, 0},
  };
  for (const Case& c : cases) {
    brain->lookPoint[0] = 0;
    brain->lookPoint[1] = 0;
    brain->lookPoint[2] = 0;
    // The look time is preset to one already over, so only a taken point can bring it to now +
    // 2000, the 2 seconds of the arguments.
    brain->lookUntil = Now() - 1;
    brain->lookPriority = 0;
    EXPECT_EQ(Method(LOOK_AT, c.args).raised, c.raised) << c.what;
    EXPECT_EQ(brain->lookUntil == Now() + 2000, c.taken) << c.what;
    EXPECT_EQ(brain->lookPriority, c.priority) << c.what;
  }
  // A live look point of 5 s is needed first, or clearing it with undefined would show nothing.
  Method(LOOK_AT, {V(1000, 0, up60), F(5)});
  EXPECT_FALSE(Method(LOOK_AT, {U()}).raised);
  EXPECT_LT(brain->lookUntil, Now()) << "undefined clears the look point";
  EXPECT_EQ(brain->lookPriority, 0);
}

// The arguments are the kind, the weapon, the first and second position and the entity. A kind
// that needs two positions is refused when one is absent or all zero, as a zero position counts as
// none.
TEST_F(BotBuiltinTest, MemoriesNeedTheirPositionsAndTakeAWeaponAndAnEntity) {
  GameEntity* other = Member(1, 2, 4);
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
    int entNum;  // of the new record
  } cases[] = {
      {"a known enemy needs one position", {S("known_enemy"), U(), V(1, 2, 3)}, false, -1},
      {"a kill needs two", {S("kill"), U(), V(1, 2, 3)}, true, 0},
      {"a kill with both and the victim", {S("kill"), U(), V(1, 2, 3), V(4, 5, 6), E(other)}, false, 1},
      {"a zero first position", {S("death"), U(), V(0, 0, 0), V(4, 5, 6)}, true, 0},
      {"a zero second position", {S("death"), U(), V(1, 2, 3), V(0, 0, 0)}, true, 0},
      {"an unknown kind", {S("rumour"), U(), V(1, 2, 3), V(4, 5, 6)}, true, 0},
      {"no position", {S("known_enemy")}, true, 0},
      {"a NaN position", {S("known_enemy"), U(), V(1, kNaN, 3)}, true, 0},
      {"an entity that is no entity", {S("kill"), U(), V(1, 2, 3), V(4, 5, 6), I(7)}, true, 0},
      {"a weapon name that is no string", {S("kill"), I(3), V(1, 2, 3), V(4, 5, 6)}, true, 0},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so a refused call must leave no record and an accepted one exactly
    // one.
    SV_BotClearMemory(brain);
    EXPECT_EQ(Method(ADD_MEMORY, c.args).raised, c.raised) << c.what;
    ASSERT_EQ(MemoryCount(), c.raised ? 0 : 1) << c.what;
    if (c.raised) continue;
    // The head is the slot written next, so the newest record is the one before it. Adding the
    // ring's size before the modulo keeps the index from going negative: a head of 0 gives the
    // last slot.
    const BotMemory& m = brain->memory.records[(brain->memory.head + BOT_MEMORY_RECORDS - 1) % BOT_MEMORY_RECORDS];
    EXPECT_EQ(m.pos[0], 1.0f) << c.what;
    // The cast makes the stored "no entity" compare equal to -1.
    EXPECT_EQ(static_cast<int16_t>(m.entNum), c.entNum) << c.what;
  }
}

// The tail of both methods is a yaw and then an objective radius. The radius is accepted only with
// the objective type and must be above 0 there; the yaw may be left out or undefined.
TEST_F(BotBuiltinTest, GoalsByPointAndNodeTakeTheirTailsOnlyWhereTheyApply) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
    const char* type;  // the goal type after it, "" none
  } cases[] = {
      {"a camp goal", GOAL_POS, {V(64, 0, 0), F(32), S("camp")}, false, "camp"},
      {"a negative radius", GOAL_POS, {V(64, 0, 0), F(-1), S("camp")}, true, ""},
      {"the none type", GOAL_POS, {V(64, 0, 0), F(32), S("none")}, true, ""},
      {"an unknown type", GOAL_POS, {V(64, 0, 0), F(32), S("loiter")}, true, ""},
      {"an objective radius without objective", GOAL_POS, {V(64, 0, 0), F(32), S("camp"), F(0), F(100)}, true, ""},
      {"objective with radius 0", GOAL_POS, {V(64, 0, 0), F(32), S("objective"), F(0), F(0)}, true, ""},
      {"objective with its radius", GOAL_POS, {V(64, 0, 0), F(32), S("objective"), F(90), F(100)}, false,
       "objective"},
      {"a NaN yaw", GOAL_POS, {V(64, 0, 0), F(32), S("hunt"), F(kNaN)}, true, ""},
      {"two arguments", GOAL_POS, {V(64, 0, 0), F(32)}, true, ""},
      {"a node goal", GOAL_NODE, {Node(5), S("guard")}, false, "guard"},
      {"a node that is no node", GOAL_NODE, {I(5), S("guard")}, true, ""},
      {"a node goal's objective radius without objective", GOAL_NODE, {Node(5), S("guard"), U(), F(10)}, true, ""},
  };
  for (const Case& c : cases) {
    // The goal is cleared first, as one left from an earlier case could outrank the new one and
    // make the call return 0.
    SV_BotClearGoal(brain);
    const Result r = Method(c.id, c.args);
    EXPECT_EQ(r.raised, c.raised) << c.what;
    // A refused call must leave the type at none, so the arguments have to be checked before the
    // goal is touched.
    EXPECT_EQ(Method(GET_GOAL_TYPE).Text(), std::string(c.type[0] ? c.type : "none")) << c.what;
    if (!c.raised) {
      EXPECT_EQ(r.Int(), 1) << c.what;
    }
  }
  SV_BotClearGoal(brain);
  EXPECT_EQ(Method(GOAL_POS, {V(64, 0, 0), F(32), S("camp"), F(45)}).Int(), 1);
  // Return 0 is not an error: it means that the goal stands as it was, either because the same
  // goal is given again or because the new type ranks lower.
  EXPECT_EQ(Method(GOAL_POS, {V(64, 0, 0), F(32), S("camp"), F(45)}).Int(), 0) << "nothing changes";
  EXPECT_EQ(Method(GOAL_POS, {V(64, 0, 0), F(32), S("hunt")}).Int(), 0) << "hunt ranks below camp";
  // The getters still give the camp goal's point, radius and yaw, so the refused hunt goal has
  // overwritten nothing.
  EXPECT_EQ(Method(GET_GOAL_POS).Vector(), (std::vector<float>{64, 0, 0}));
  EXPECT_EQ(Method(GET_GOAL_RADIUS).Float(), 32.0f);
  EXPECT_EQ(Method(GET_GOAL_YAW).Float(), 45.0f);
  EXPECT_EQ(Method(HAS_GOAL).Int(), 1);
  // With a goal but no node the method pushes nothing. With no goal at all the same method raises
  // an error, as the loop below shows.
  EXPECT_FALSE(Method(GET_GOAL_NODE).pushed) << "a point goal has no node";
  EXPECT_FALSE(Method(HAS_ROUTE).raised);
  EXPECT_FALSE(Method(CLEAR_GOAL).raised);
  EXPECT_EQ(Method(HAS_GOAL).Int(), 0);
  for (uint32_t id : {GET_GOAL_POS, HAS_ROUTE, GET_GOAL_NODE}) EXPECT_TRUE(Method(id).raised) << "no goal " << std::hex << id;
  // A node goal is read back as the node it was given.
  Method(GOAL_NODE, {Node(5), S("critical")});
  EXPECT_EQ(NodeOf(Method(GET_GOAL_NODE)), 5);
}

// Each case holds a check of the brain that runs after the call. For an accepted word it looks for
// the new value, and for a refused one it makes sure that the value was not written.
TEST_F(BotBuiltinTest, WordsSetTheBrainsSettingsAndAnUnknownWordChangesNothing) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
    std::function<bool(const BotBrain*)> holds;
  } cases[] = {
      {"crouch", SET_STANCE, {S("crouch")}, false, [](const BotBrain* b) { return b->stanceOverride == 2; }},
      {"none", SET_STANCE, {S("None")}, false, [](const BotBrain* b) { return b->stanceOverride == 7; }},
      {"kneel", SET_STANCE, {S("kneel")}, true, [](const BotBrain* b) { return b->stanceOverride == 0; }},
      {"a flag on", SET_FLAG, {S("disable_attack"), I(1)}, false,
       [](const BotBrain* b) { return (b->botFlags & 0x1000) != 0; }},
      {"an unknown flag", SET_FLAG, {S("fly"), I(1)}, true, [](const BotBrain* b) { return (b->botFlags & 0x1000) == 0; }},
      {"a flag without on", SET_FLAG, {S("disable_attack")}, true,
       [](const BotBrain* b) { return (b->botFlags & 0x1000) == 0; }},
      {"cqb", SET_PERSONALITY, {S("cqb")}, false,
       [](const BotBrain* b) { return b->settings.personality == BOT_PERSONALITY_CQB; }},
      {"a personality outside the table", SET_PERSONALITY, {S("coward")}, true,
       [](const BotBrain* b) { return b->settings.personality != BOT_PERSONALITY_CQB; }},
      {"veteran", SET_DIFFICULTY, {S("veteran")}, false, [](const BotBrain* b) { return b->settings.difficulty == 3; }},
      {"a difficulty outside the table", SET_DIFFICULTY, {S("godlike")}, true,
       [](const BotBrain* b) { return b->settings.difficulty != 3; }},
      {"sneak", MOVE_STYLE, {S("sneak")}, false,
       [](const BotBrain* b) { return b->moveStyleOverride == BOT_PATH_SNEAK && (b->repathFlags & BOT_REPATH_REQUESTED); }},
      {"undefined", MOVE_STYLE, {U()}, false,
       [](const BotBrain* b) { return b->moveStyleOverride == BOT_PATH_UNDEFINED && !(b->repathFlags & BOT_REPATH_REQUESTED); }},
      {"a style outside the table", MOVE_STYLE, {S("tiptoe")}, true,
       [](const BotBrain* b) { return b->moveStyleOverride == BOT_PATH_UNDEFINED; }},
      {"awareness 0.5", AWARENESS, {F(0.5f)}, false, [](const BotBrain* b) { return b->awarenessScale == 0.5f; }},
      {"a negative awareness", AWARENESS, {F(-0.5f)}, true, [](const BotBrain* b) { return b->awarenessScale != -0.5f; }},
      {"a script move", SCRIPT_MOVE, {F(90), F(1.5f)}, false,
       [](const BotBrain* b) { return b->scriptMoveUntil == G_GetLevel()->time + 1500 && b->scriptMoveScale == 1.0f; }},
      {"a script move with its tail", SCRIPT_MOVE, {F(90), F(1), F(0.5f), I(1), I(0)}, false,
       [](const BotBrain* b) { return b->scriptMoveScale == 0.5f && b->scriptMoveStrafe && !b->scriptMoveAlt; }},
      {"a script move without seconds", SCRIPT_MOVE, {F(90)}, true,
       [](const BotBrain* b) { return b->scriptMoveUntil == 0; }},
      {"a reaction time", SET_SETTING, {S("reactionTime"), F(250)}, false,
       [](const BotBrain* b) { return b->settings.difficultyValues[BOT_DV_REACTION_TIME] == 250.0f; }},
      {"a key not in the table", SET_SETTING, {S("luck"), F(1)}, true, [](const BotBrain*) { return true; }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh brain, on which the checks rely: after a refused stance the
    // override must still be the initial 0, which is neither crouch (2) nor none (7).
    BotBrain_Init(brain, bot);
    // Personality and difficulty are pinned to values that the accepted cases do not set, or a
    // refused word could not be told from one that was taken.
    brain->settings.personality = BOT_PERSONALITY_DEFAULT;
    brain->settings.difficulty = 0;
    // Cleared so that a replan shows. Sneak changes the style and asks for one; undefined is the
    // style a fresh brain already has, so it asks for none.
    brain->repathFlags = 0;
    EXPECT_EQ(Method(c.id, c.args).raised, c.raised) << c.what;
    EXPECT_TRUE(c.holds(brain)) << c.what;
  }
  // The rest goes the whole way round: a word or number set by one method must come back from its
  // getter unchanged.
  BotBrain_Init(brain, bot);
  Method(SET_DIFFICULTY, {S("hardened")});
  EXPECT_EQ(Method(GET_DIFFICULTY).Text(), "hardened");
  Method(SET_PERSONALITY, {S("camper")});
  EXPECT_EQ(Method(GET_PERSONALITY).Text(), "camper");
  Method(SET_SETTING, {S("reactionTime"), F(321)});
  EXPECT_EQ(Method(GET_SETTING, {S("reactionTime")}).Float(), 321.0f);
  EXPECT_TRUE(Method(GET_SETTING, {S("luck")}).raised);
  // The two cone getters return the cosine kept in the brain, not an angle.
  EXPECT_EQ(Method(VIEW_CONE).Float(), brain->viewConeCos);
  EXPECT_EQ(Method(PERIPHERAL_CONE).Float(), brain->peripheralConeCos);
}

// An enemy is noticed when it was last seen less than 1000 ms ago and its sighting has lasted for
// the reaction time. The bounds are traced on both sides: 999 passes and 1000 fails, 300 passes
// and 299 fails.
TEST_F(BotBuiltinTest, NoticedIsASightingRecentAndLongerThanTheReactionTime) {
  GameEntity* enemy = Member(1, 2, 6);
  brain->settings.difficultyValues[BOT_DV_REACTION_TIME] = 300.0f;
  struct Case {
    const char* what;
    int32_t lastSeenAgo, sightingAgo;
    bool noticed;
  } cases[] = {
      {"seen now for long enough", 0, 300, true},
      {"seen 999 ms ago", 999, 2000, true},
      {"seen a second ago", 1000, 2000, false},
      {"in sight too briefly", 0, 299, false},
      {"never seen", -1, 0, false},
  };
  for (const Case& c : cases) {
    SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
    // A last visible time of 0 stands for never seen, which the -1 of the table is turned into.
    info->lastVisibleTime = c.lastSeenAgo < 0 ? 0 : static_cast<uint32_t>(Now() - c.lastSeenAgo);
    info->sightingStartTime = static_cast<uint32_t>(Now() - c.sightingAgo);
    EXPECT_EQ(Method(NOTICED, {E(enemy)}).Int(), c.noticed ? 1 : 0) << c.what;
  }
  // A call without an argument answers 0, while an argument that is no entity raises an error.
  EXPECT_EQ(Method(NOTICED).Int(), 0) << "no argument";
  EXPECT_TRUE(Method(NOTICED, {I(3)}).raised);
}

// The reports come at 0, 1000, 1001 and 6001 ms. The second is skipped because exactly one second
// is still too soon, and the third is taken.
TEST_F(BotBuiltinTest, ASightingReportIsTakenAtMostOnceASecond) {
  GameEntity* enemy = Member(1, 2, 6);
  // A pointer to the brain's own record, so each check below reads what the latest report left
  // there.
  const SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
  EXPECT_FALSE(Method(REPORT, {E(enemy), V(130, 0, 0)}).raised);
  EXPECT_EQ(info->lastKnownTime, Now());
  EXPECT_EQ(info->lastKnownReason, BRAIN_REASON_NOTED);
  // The nodes stand 64 apart, so x 130 is nearest to node 2 at 128, and x 320 is node 5 itself.
  EXPECT_EQ(info->lastKnownNode, &N(2)) << "the node nearest the point";
  G_GetLevel()->time += 1000;
  Method(REPORT, {E(enemy), V(320, 0, 0)});
  EXPECT_EQ(info->lastKnownPos[0], 130.0f) << "a second later: skipped";
  // One millisecond more is enough. The skipped report has therefore not started the second anew;
  // only a taken one does.
  G_GetLevel()->time += 1;
  Method(REPORT, {E(enemy), V(320, 0, 0)});
  EXPECT_EQ(info->lastKnownPos[0], 320.0f);
  EXPECT_EQ(info->lastKnownNode, &N(5));
  // Five seconds on, the limit of one a second cannot be the cause, so the report is skipped for
  // the enemy's death alone.
  G_GetLevel()->time += 5000;
  enemy->health = 0;
  Method(REPORT, {E(enemy), V(64, 0, 0)});
  EXPECT_EQ(info->lastKnownPos[0], 320.0f) << "the dead are not reported";
  EXPECT_TRUE(Method(REPORT, {E(enemy), V(kNaN, 0, 0)}).raised);
  EXPECT_TRUE(Method(REPORT, {E(enemy)}).raised);
}

// The two methods treat an unfit entity differently: a script enemy without a sentient raises an
// error, while attending to one does nothing.
TEST_F(BotBuiltinTest, ScriptEnemiesMustBeHostileAndAttentionGoesToSentients) {
  GameEntity* mate = Member(1, 1, 2);
  GameEntity* enemy = Member(2, 2, 6);
  GameEntity* crate = G_Spawn();
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
  } cases[] = {
      {"a team mate", {E(mate)}, true},
      {"itself", {E(bot)}, true},
      {"an entity without a sentient", {E(crate)}, true},
      {"no entity", {I(2)}, true},
      {"an enemy", {E(enemy)}, false},
  };
  // The real enemy comes last, so in the refused cases before it the preferred enemy cannot be
  // left over from an accepted call.
  for (const Case& c : cases) {
    EXPECT_EQ(Method(SCRIPT_ENEMY, c.args).raised, c.raised) << c.what;
    EXPECT_EQ(EntHandle_GetEnt(&brain->sentient->preferredEnemy) == enemy, !c.raised) << c.what;
  }
  EXPECT_FALSE(Method(CLEAR_ENEMY).raised);
  EXPECT_EQ(EntHandle_GetEnt(&brain->sentient->preferredEnemy), nullptr);

  EXPECT_FALSE(Method(ATTEND, {E(crate)}).raised);
  EXPECT_EQ(brain->attendEnt, ENTITYNUM_NONE) << "no sentient: nothing";
  EXPECT_FALSE(Method(ATTEND, {E(enemy)}).raised);
  EXPECT_EQ(brain->attendEnt, enemy->s.number);
  // Attending writes to both tables, the bot's own record and the general one, where the enemy now
  // counts as known at this time.
  EXPECT_EQ(SV_BotSentientInfo(brain, enemy->sentient)->attendTime, Now());
  EXPECT_EQ(Brain_GetRecord(brain, enemy->sentient)->lastKnownTime, Now()) << "the sentient event";
}

TEST_F(BotBuiltinTest, NodeClaimsMapEdgesOffhandsAndThreatThrows) {
  EXPECT_EQ(Method(MAY_CLAIM, {Node(3)}).Int(), 1);
  // Side 1 is the bot's own, and a reservation that names it keeps the bot from claiming the node.
  Path_ReserveNode(&N(3), 1, 5000);
  EXPECT_EQ(Method(MAY_CLAIM, {Node(3)}).Int(), 0) << "reserved for the bot's side";
  EXPECT_TRUE(Method(MAY_CLAIM, {I(3)}).raised);

  // The box of the nodes runs from x 0 to 448. From x 440 the high side is 8 away and the low one
  // 440, so x goes to 448 and the other two coordinates stay as given.
  EXPECT_EQ(Method(MAP_EDGE, {V(440, -100, 0)}).Vector(), (std::vector<float>{448, -100, 0})) << "the high x side";
  EXPECT_TRUE(Method(MAP_EDGE, {V(1, 2, 3), V(1, 2, 3)}).raised) << "more than one argument";
  EXPECT_TRUE(Method(MAP_EDGE, {F(1)}).raised) << "no vector";
  EXPECT_FALSE(Method(MAP_EDGE).raised) << "from the bot";

  // An empty slot is a normal state, so the method pushes undefined. Only a wrong word or a wrong
  // number of arguments raises an error, and "none" is one of the wrong words.
  bot->client->ps.offHandPrimary = 0;
  const Result empty = Method(OFFHAND_NAME, {S("lethal")});
  EXPECT_FALSE(empty.raised);
  EXPECT_TRUE(empty.pushed) << "undefined for an empty slot";
  EXPECT_EQ(empty.value.type, static_cast<uint32_t>(VAR_UNDEFINED));
  for (const std::vector<Arg>& bad : {std::vector<Arg>{S("none")}, std::vector<Arg>{S("sidearm")},
                                     std::vector<Arg>{}, std::vector<Arg>{S("lethal"), S("tactical")}}) {
    EXPECT_TRUE(Method(OFFHAND_NAME, bad).raised);
  }

  // Nothing to throw: the request is withdrawn at once; a bad slot word changes nothing.
  brain->combat.grenadeFlags = BOT_GRENADE_PLANNED;
  // The bot has nothing to throw, so the order is accepted without an error and withdrawn in the
  // same call: the planned flag, the order's time and its kind are all back at nothing.
  EXPECT_FALSE(Method(THREAT_THROW, {V(100, 0, 0), S("lethal")}).raised);
  EXPECT_EQ(brain->combat.grenadeFlags, 0u);
  EXPECT_EQ(brain->combat.orderTime, 0);
  EXPECT_EQ(brain->combat.orderKind, BOT_GRENADE_KIND_NONE);
  // Set again, so it can be seen that the two refused calls leave a planned throw alone.
  brain->combat.grenadeFlags = BOT_GRENADE_PLANNED;
  EXPECT_TRUE(Method(THREAT_THROW, {V(100, 0, 0), S("smoke")}).raised);
  EXPECT_TRUE(Method(THREAT_THROW, {V(kNaN, 0, 0)}).raised);
  EXPECT_EQ(brain->combat.grenadeFlags, BOT_GRENADE_PLANNED);
}

// Deaths of team 1 to the camping killer (entity 1): two near (40, 0, 0), one at (2000, 0, 0).
TEST_F(BotBuiltinTest, CamperPositionsAreWherePlayersDiedTwiceToALivingCamper) {
  GameEntity* killer = Member(1, 2, 6);
  const float near1[3] = {40, 0, 0}, near2[3] = {200, 0, 0}, far[3] = {2000, 0, 0}, at[3] = {1, 1, 1};
  // The level time is moved back while the memory is added, so that the record is dated in the
  // past, and then put right again. The flags are written afterwards into the newest record, the
  // one just before the head.
  auto death = [&](const float* pos, uint8_t flags, int32_t ago) {
    G_GetLevel()->time -= ago;
    SV_BotAddMemory(brain, BOT_MEMORY_DEATH, 0, pos, at, killer->s.number);
    G_GetLevel()->time += ago;
    brain->memory.records[(brain->memory.head + BOT_MEMORY_RECORDS - 1) % BOT_MEMORY_RECORDS].flags = flags;
  };
  EXPECT_EQ(Method(CAMPERS).value.type, static_cast<uint32_t>(VAR_UNDEFINED)) << "none";
  // Oldest first, as the ring keeps them.
  death(far, BOT_MEMORY_KILLER_CAMPER, 31000);
  // Of the four far deaths three must not count: one is 31 s old, one has no camper mark and one
  // has a killer that died since. That leaves a single good one at (2000, 0, 0), and one death
  // makes no camper position.
  death(far, 0, 300);
  death(far, BOT_MEMORY_KILLER_CAMPER | BOT_MEMORY_KILLER_DIED, 300);
  death(far, BOT_MEMORY_KILLER_CAMPER, 300);
  death(near2, BOT_MEMORY_KILLER_CAMPER, 200);
  death(near1, BOT_MEMORY_KILLER_CAMPER, 100);
  const Result r = Method(CAMPERS);
  // The two near deaths are 160 apart and form the pair. The one 100 ms ago is newer than the one
  // 200 ms ago, so its place, x 40, is returned.
  EXPECT_EQ(Vectors(r), (std::vector<std::vector<float>>{{40, 0, 0}})) << "the newest of the pair";
  EXPECT_EQ(Method(CAMPERS, {I(1)}).value.type, static_cast<uint32_t>(VAR_POINTER)) << "the killer is no bot";
  // The same deaths now belong to a bot killer, so with the argument 1 nothing is left and the
  // result is undefined.
  g_svs.clients[1].clientKind = SV_CLIENT_KIND_BOT;
  EXPECT_EQ(Method(CAMPERS, {I(1)}).value.type, static_cast<uint32_t>(VAR_UNDEFINED)) << "AI killers skipped";
}

// Three kill records of the bot at times now - 300, - 200, - 100, x 1, 2, 3.
TEST_F(BotBuiltinTest, MemoryFunctionsCollectAndMarkOverOneBotOrATeam) {
  GameEntity* human = Member(1, 2, 6);
  for (int i = 0; i < 3; i++) {
    const float pos[3] = {static_cast<float>(i + 1), 0, 0}, pos2[3] = {0, static_cast<float>(i + 1), 0};
    // Each record is dated by setting the clock back for the moment of adding: 300 ms for the
    // first, 200 for the second and 100 for the third.
    G_GetLevel()->time -= 300 - 100 * i;
    SV_BotAddMemory(brain, BOT_MEMORY_KILL, 0, pos, pos2, 1);
    G_GetLevel()->time += 300 - 100 * i;
  }
  // The arguments are the late and the early end of the window, which position to return, the
  // kind, the flags that rule a record out, and a bot or a team word.
  auto collect = [&](std::vector<Arg> args) { return Elements(CallFunction(COLLECT_MEMORIES, args)).size(); };
  const int32_t t = Now();
  // The window reaches back 250 ms, so it takes the records from 200 and 100 ms ago and leaves out
  // the one from 300.
  EXPECT_EQ(collect({I(t), I(t - 250), I(1), S("kill"), I(0), E(bot)}), 2u) << "the window";
  // With 0 for both ends there is no window, and all three records count.
  EXPECT_EQ(collect({I(0), I(0), I(2), S("kill"), I(0), S("axis")}), 3u) << "the team of the bot";
  EXPECT_EQ(collect({I(0), I(0), I(2), S("kill"), I(0), S("allies")}), 0u);
  EXPECT_EQ(collect({I(0), I(0), I(2), S("death"), I(0), S("all")}), 0u);
  struct Bad {
    const char* what;
    std::vector<Arg> args;
  } bad[] = {
      {"five arguments", {I(0), I(0), I(1), S("kill"), I(0)}},
      {"position 3", {I(0), I(0), I(3), S("kill"), I(0), E(bot)}},
      {"an unknown kind", {I(0), I(0), I(1), S("rumour"), I(0), E(bot)}},
      {"a human", {I(0), I(0), I(1), S("kill"), I(0), E(human)}},
      {"a team word that is no team", {I(0), I(0), I(1), S("kill"), I(0), S("pirates")}},
  };
  for (const Bad& b : bad) EXPECT_TRUE(CallFunction(COLLECT_MEMORIES, b.args).raised) << b.what;

  // The words are combined into one value by their bits. An unknown word is passed over, but an
  // argument that is no string raises an error.
  const Result bits = CallFunction(MEMORY_FLAGS, {S("killer_camper"), S("investigated"), S("nonsense")});
  EXPECT_EQ(bits.Int(), BOT_MEMORY_KILLER_CAMPER | BOT_MEMORY_INVESTIGATED) << "an unknown word adds nothing";
  EXPECT_TRUE(CallFunction(MEMORY_FLAGS, {I(4)}).raised);

  // Mark the records near (2, 0, 0) investigated; collecting without them leaves the rest.
  EXPECT_FALSE(CallFunction(MARK_MEMORIES, {I(0), I(0), I(1), V(2, 0, 0), F(0.5f), S("kill"),
                                            I(BOT_MEMORY_INVESTIGATED), E(bot)})
                   .raised);
  // The marked point is x 2 with a radius of 0.5. The records at x 1 and x 3 are 1 away and stay
  // unmarked, so ruling out the marked ones leaves two.
  EXPECT_EQ(collect({I(0), I(0), I(1), S("kill"), I(BOT_MEMORY_INVESTIGATED), E(bot)}), 2u);
  EXPECT_TRUE(CallFunction(MARK_MEMORIES, {I(0), I(0), I(1), V(kNaN, 0, 0), F(1), S("kill"), I(4), E(bot)}).raised);
  EXPECT_TRUE(CallFunction(MARK_MEMORIES, {I(0), I(0), I(1), V(2, 0, 0), F(1), S("kill"), I(4)}).raised);
}

TEST_F(BotBuiltinTest, KnowledgeOfAnEntityPassesToItsSuccessor) {
  GameEntity* old = Member(1, 2, 6);
  GameEntity* successor = Member(2, 2, 7);
  Brain_GetRecord(brain, old->sentient)->lastKnownTime = Now() - 10;
  const float pos[3] = {1, 2, 3};
  SV_BotAddMemory(brain, BOT_MEMORY_KNOWN_ENEMY, 0, pos, nullptr, old->s.number);
  Sentient_SetEnemy(brain->sentient, old, false);
  // The successor comes first and the old entity second; the other way round the bot would keep
  // the wrong one.
  EXPECT_FALSE(CallFunction(TRANSFER, {E(successor), E(old)}).raised);
  // The time of 10 ms ago is carried over as it was and not renewed, so the knowledge does not
  // look fresher than it is.
  EXPECT_EQ(Brain_GetRecord(brain, successor->sentient)->lastKnownTime, Now() - 10);
  EXPECT_EQ(Brain_GetRecord(brain, old->sentient)->lastKnownTime, 0) << "forgotten";
  EXPECT_EQ(EntHandle_GetEnt(&brain->sentient->enemy), successor);
  // The memory record is changed in place: it is still the first in the ring and only names
  // another entity.
  EXPECT_EQ(brain->memory.records[0].entNum, successor->s.number);
  GameEntity* crate = G_Spawn();
  // Both entities need a sentient, as the knowledge is kept per sentient.
  EXPECT_TRUE(CallFunction(TRANSFER, {E(successor), E(crate)}).raised);
  EXPECT_TRUE(CallFunction(TRANSFER, {E(successor)}).raised);
}

TEST_F(BotBuiltinTest, FunctionsOfTheMatchsBotSettingsAndBotClients) {
  GameEntity* human = Member(1, 2, 6);
  EXPECT_EQ(CallFunction(CONNECT_TYPE).Text(), "off");
  EXPECT_EQ(CallFunction(IS_BOT, {E(bot)}).Int(), 1);
  EXPECT_EQ(CallFunction(IS_BOT, {E(human)}).Int(), 0);
  // An argument that is no entity, or none at all, is answered with 0 and not with an error, so
  // scripts may ask about anything.
  EXPECT_EQ(CallFunction(IS_BOT, {I(0)}).Int(), 0);
  EXPECT_EQ(CallFunction(IS_BOT).Int(), 0);
  EXPECT_FALSE(CallFunction(NOTHING, {I(1)}).pushed);
  EXPECT_EQ(CallFunction(TEAM_LIMIT, {I(1)}).Int(), 9) << "outside a private match";
  const std::string word = CallFunction(TEAM_DIFFICULTY, {I(0)}).Text();
  EXPECT_NE(std::string("recruit regular hardened veteran default").find(word), std::string::npos) << word;
  // Both functions take exactly one argument, a team index of 0 or 1.
  for (uint32_t id : {TEAM_LIMIT, TEAM_DIFFICULTY}) {
    EXPECT_TRUE(CallFunction(id, {I(2)}).raised);
    EXPECT_TRUE(CallFunction(id, {I(-1)}).raised);
    EXPECT_TRUE(CallFunction(id).raised);
    EXPECT_TRUE(CallFunction(id, {I(0), I(1)}).raised);
  }
}

TEST_F(BotBuiltinTest, AReachablePointNearTheRowLiesWithinTheDistance) {
  const Result near = CallFunction(REACHABLE, {V(100, 20, 0), F(50)});
  ASSERT_TRUE(near.pushed);
  const std::vector<float> p = near.Vector();
  // The node at x 128 is 28 away in x and 20 in y, about 34 in all, so there is a place to be
  // found within 50. Where exactly the result lies is left open; only the distance counts.
  EXPECT_LT(std::hypot(p[0] - 100.0f, p[1] - 20.0f), 50.0f);
  // At y 2000 the whole row is at least 2000 away, so nothing is pushed, and that is not an error.
  EXPECT_FALSE(CallFunction(REACHABLE, {V(100, 2000, 0), F(50)}).pushed) << "no node within 256";
  EXPECT_TRUE(CallFunction(REACHABLE, {V(100, 20, 0)}).raised);
  EXPECT_TRUE(CallFunction(REACHABLE, {V(100, 20, 0), F(kNaN)}).raised);
  // The third argument is optional but must be an entity when it is given.
  EXPECT_TRUE(CallFunction(REACHABLE, {V(100, 20, 0), F(50), I(3)}).raised) << "no entity";
}

// Without a node graph the wander choice finds no node: nothing is pushed, and no error.
TEST_F(BotBuiltinTest, AWanderNodeIsNothingWhenNoNodePasses) {
  constexpr uint32_t RANDOM_NODE = 0x835f;
  // With the graph in place a node is pushed, so the empty result further down comes from the
  // missing graph and not from the call.
  EXPECT_TRUE(Method(RANDOM_NODE).pushed);
  Path_ShutdownNodes();
  const Result none = Method(RANDOM_NODE);
  EXPECT_FALSE(none.raised);
  EXPECT_FALSE(none.pushed);
}

// The row has no visibility table: the bot's node (node 0) sees only itself.
TEST_F(BotBuiltinTest, AVisibleNodeNearAPointIsItsNearestOrALinkOfIt) {
  // At x 70 the nearest is node 1 at 64, which the bot does not see; its link to node 0 is visible
  // and is returned. At x 320 neither node 5 nor its neighbours 4 and 6 are visible, so the result
  // is undefined.
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
    std::vector<float> origin;  // empty: undefined
  } cases[] = {
      {"the bot's own node nearest", {V(10, 5, 0)}, false, {0, 0, 0}},
      {"a link of the nearest node", {V(70, 5, 0)}, false, {0, 0, 0}},
      {"neither the nearest nor its links", {V(320, 5, 0)}, false, {}},
      {"a NaN point", {V(kNaN, 5, 0)}, true, {}},
      {"no point", {}, true, {}},
  };
  for (const Case& c : cases) {
    const Result r = Method(VISIBLE_NODE, c.args);
    EXPECT_EQ(r.raised, c.raised) << c.what;
    // An undefined result reads as an empty vector, which is what the table gives for the cases
    // without a node and for the refused ones.
    EXPECT_EQ(r.Vector(), c.origin) << c.what;
  }
}

}  // namespace
