// The server's bot frames on a small path graph: which bots run the brain step and in what order,
// how their commands are handed to the client think, the idle and held commands, the button
// requests turned into buttons, and the calling-card pick from small tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "ai/ai_perception.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_brain_step.h"
#include "ai/path/path_nodes.h"
#include "ai/sv_bot.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_pmove.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "game/g_spectator.h"
#include "game/g_utils.h"
#include "path_graph_fixture.h"
#include "playerdata/match_rules.h"
#include "server/server.h"

namespace {

// Hash of the setting that stills the bots. The tests leave it at 0 for bots that act freely, and
// expect 1 and 2 to have the same effect on a command.
constexpr uint32_t kFreeze = 0xB37EEDEF;
// Button bit expected in the stored command of a bot that ran the whole brain step.
constexpr uint32_t kBotBit = 0x20000000;
// Of the buttons held in the previous command, the only one a frozen bot's idle command keeps.
constexpr uint32_t kHoldUse = 0x100000;

// The list outlives a single test, so SetUp empties it; entries left by another test would
// otherwise count as this test's steps.
std::vector<std::pair<int, int>> g_steps;  // (entity, step)

// The entity number is read through the brain, so a brain must be attached to an entity whenever
// the hook fires. SV_BotClearClientBrain leaves brain->ent null.
void Record(const BotBrain* brain, int step) { g_steps.emplace_back(brain->ent->s.number, step); }

// Works on the global server, level and path state, so what SetUp and Bot change there has to be
// put back in TearDown. The tests call the frame functions by hand and read the outcome from
// g_steps, the brains and each slot's lastUsercmd.
class BotFramesTest : public SentientLevelTest {
 protected:
  void SetUp() override {
    SentientLevelTest::SetUp();
    savedClientCount = g_svs.clientCount;
    savedState = g_sv.state;
    g_svs.clientCount = SV_MAX_CLIENTS;
    g_sv.state = SS_GAME;
    // A level time well above zero leaves room for times in the past, such as the 9000 and 9500
    // that the death test writes into a bot's records.
    SetTime(10000);
    // The setting may exist already, so it is registered only when absent and then set to 0 in
    // either case.
    if (!Dvar_FindByHash(kFreeze)) Dvar_RegisterInt(kFreeze, "", 0, 0, 2, 0);
    Dvar_SetIntByHash(kFreeze, nullptr, 0);
    // Order matters: the path data is put in use first, then one node is spawned for each node it
    // holds, and only then are the zone nodes initialised.
    graph = &graphs.emplace_back(4, 1);
    Path_UseData("mp_test", &graph->data);
    for (uint32_t i = 0; i < graph->data.nodeCount; i++) Path_SpawnNode();
    Path_InitZoneNodes();
    g_steps.clear();
    SV_BotSetStepHook(Record);
  }
  void TearDown() override {
    // The hook goes first, so that nothing done during the teardown is recorded.
    SV_BotSetStepHook(nullptr);
    Dvar_SetIntByHash(kFreeze, nullptr, 0);
    // A slot stands here once for each call of Bot, so it can be listed several times; clearing it
    // again changes nothing.
    for (int n : used) {
      g_svs.clients[n].clientKind = 0;
      g_svs.clients[n].state = 0;
    }
    g_svs.clientCount = savedClientCount;
    g_sv.state = savedState;
    // The nodes are shut down while the graph data still exists: the fixture's members are
    // destroyed only after TearDown has returned.
    Path_ShutdownNodes();
    SentientLevelTest::TearDown();
  }
  // A connected, playing bot in slot n, set up as it enters the game, at x on the row of nodes.
  BotBrain* Bot(int n, float x, uint32_t team = 1) {
    // Bot may be called again for a slot already in use. It sets up the entity, stored command,
    // sentient and brain anew, which the tests that loop over cases rely on.
    GameEntity* ent = &G_GetEntities()[n];
    G_InitEntity(ent);
    ent->client = G_GetClient(n);
    ent->client->connected = 2;
    ent->client->sessionstate = 0;
    ent->client->follow[0] = -1;
    ent->client->ps.clientNum = static_cast<int8_t>(n);
    ent->client->ps.statusFlags |= G_STATUS_IN_WORLD;
    ent->health = 100;
    ent->currentOrigin[0] = ent->client->ps.origin[0] = x;
    ServerClient* client = &g_svs.clients[n];
    client->state = CS_ACTIVE;
    client->clientKind = SV_CLIENT_KIND_BOT;
    client->gentity = ent;
    client->lastUsercmd = {};
    // Stamped with the current server time, so the bot's next command, one tick later, counts as
    // newer and is run.
    client->lastUsercmd.serverTime = g_svs.time;
    used.push_back(n);
    Sentient_(ent, team, SENTIENT_KIND_PLAYER);
    BotBrain* brain = BotBrain_ForEntity(ent);
    BotBrain_Init(brain, ent);
    return brain;
  }
  // The steps each entity ran, in order.
  std::vector<int> StepsOf(int n) const {
    std::vector<int> out;
    for (const auto& [ent, step] : g_steps) {
      if (ent == n) out.push_back(step);
    }
    return out;
  }
  // A deque does not move its elements when it grows, so the pointer given to Path_UseData and the
  // one kept in graph stay valid.
  std::deque<GraphData> graphs;
  GraphData* graph = nullptr;
  std::vector<int> used;
  int32_t savedClientCount = 0;
  int32_t savedState = 0;
};

TEST_F(BotFramesTest, EachLivingBotRunsTheBrainStepInOrderOnceAServerStep) {
  // Slots 0 and 1 are the ordinary bots, on opposite teams. Slots 2 to 5 each depart from them in
  // one condition, so a wrong step list points at the condition that was mishandled.
  Bot(0, 0.0f);
  Bot(1, 64.0f, 2);
  Bot(2, 128.0f)->ent->health = 0;
  Bot(3, 192.0f)->ent->client->archivetime = 3000;  // viewing a killcam
  Bot(4, 100000.0f);                                   // far from every node
  Bot(5, 64.0f)->ent->client->sessionstate = 2;       // spectating
  // Comparing the whole list, steps 1 to BOT_STEP_CLOSING twice over, catches a step that is
  // skipped, repeated or out of order.
  std::vector<int> twice;
  for (int frame = 0; frame < 2; frame++) {
    for (int step = 1; step <= BOT_STEP_CLOSING; step++) twice.push_back(step);
  }
  for (int frame = 0; frame < 2; frame++) {
    SV_BotGlobalFrame();
    SV_BotClientFrame();
    // Without this advance the second round's command would be no later than the stored one and
    // would not be run.
    g_svs.time += SV_TICK_MSEC;
  }
  EXPECT_EQ(StepsOf(0), twice);
  EXPECT_EQ(StepsOf(1), twice);
  EXPECT_TRUE(StepsOf(2).empty()) << "dead";
  EXPECT_TRUE(StepsOf(3).empty()) << "in a killcam";
  EXPECT_EQ(StepsOf(4), (std::vector<int>{BOT_STEP_OFF_GRAPH, BOT_STEP_OFF_GRAPH})) << "off the graph";
  EXPECT_TRUE(StepsOf(5).empty()) << "spectating";
  for (int n : {0, 1}) EXPECT_NE(g_svs.clients[n].lastUsercmd.buttons & kBotBit, 0u) << n;
  // Dead, killcam and off-graph bots still send commands. The last one was stamped a tick ahead of
  // its frame and the loop then advanced the clock by that tick, so the two times are equal.
  for (int n : {0, 1, 2, 3, 4}) {
    EXPECT_EQ(g_svs.clients[n].lastUsercmd.serverTime, g_svs.time) << n << ": a command every step";
  }
}

TEST_F(BotFramesTest, HandOffRunsOnlyLaterCommandsAndAcknowledgesThePreviousSnapshot) {
  const struct {
    const char* what;
    int32_t lastAhead;  // the last stored command's time past the server time
    bool runs;
  } cases[] = {
      {"later than the last stored", 0, true},
      {"as late as the last stored", SV_TICK_MSEC, false},
      {"earlier than the last stored", 2 * SV_TICK_MSEC, false},
  };
  for (const auto& c : cases) {
    Bot(0, 0.0f);
    ServerClient* client = &g_svs.clients[0];
    client->netchan.outgoingSequence = 40;
    client->deltaMessage = 7;
    // The new command is stamped one tick past g_svs.time. A stored command at +0 is older, so the
    // new one runs; one at +1 tick ties and one at +2 ticks is later, and in both cases nothing
    // changes.
    client->lastUsercmd.serverTime = g_svs.time + c.lastAhead;
    SV_BotClientFrame();
    // The acknowledged snapshot is the one before the next outgoing sequence: 40 - 1 = 39. The
    // starting 7 shows when the field was left alone.
    EXPECT_EQ(client->deltaMessage, c.runs ? 39 : 7) << c.what;
    EXPECT_EQ(client->lastUsercmd.serverTime, c.runs ? g_svs.time + SV_TICK_MSEC : g_svs.time + c.lastAhead) << c.what;
  }
}

TEST_F(BotFramesTest, FrozenOrHeldBotsSendIdleCommands) {
  // Attack is held beforehand in each case and expected in none of the results, so a bot stopped
  // while firing ceases to fire.
  const uint32_t lastButtons = kHoldUse | BUTTON_ATTACK | BUTTON_CROUCH | BUTTON_PRONE | 0x8;
  const struct {
    const char* what;
    int freeze;
    uint32_t clientFlags;
    uint32_t buttons;
    bool still;  // angles and movement zeroed
  } cases[] = {
      {"frozen at 1", 1, 0, kHoldUse, true},
      {"frozen at 2", 2, 0, kHoldUse, true},
      {"held by the game", 0, 0x4, kHoldUse | BUTTON_CROUCH | BUTTON_PRONE | 0x8, true},
  };
  for (const auto& c : cases) {
    BotBrain* brain = Bot(0, 0.0f);
    brain->ent->client->clientFlags = c.clientFlags;
    Dvar_SetIntByHash(kFreeze, nullptr, c.freeze);
    UserCmd& last = g_svs.clients[0].lastUsercmd;
    last.buttons = lastButtons;
    last.angles[1] = 1234;
    last.forwardmove = 127;
    last.rightmove = -127;
    UserCmd cmd{};
    SV_BotBuildUserCmd(&g_svs.clients[0], &cmd);
    EXPECT_EQ(cmd.buttons, c.buttons) << c.what;
    EXPECT_EQ(cmd.angles[1], 0) << c.what;
    EXPECT_EQ(cmd.forwardmove, 0) << c.what;
    EXPECT_EQ(cmd.rightmove, 0) << c.what;
    // An idle command still moves on by a tick; with the old time the hand-off would not run it.
    EXPECT_EQ(cmd.serverTime, g_svs.time + SV_TICK_MSEC) << c.what;
    EXPECT_TRUE(g_steps.empty()) << c.what;
  }
}

TEST_F(BotFramesTest, ButtonRequestsBecomeButtons) {
  BotBrain* brain = Bot(0, 0.0f);
  const int32_t now = G_GetLevel()->time;
  const struct {
    const char* what;
    uint32_t requests;
    uint32_t moveFlags;
    uint32_t before;
    uint32_t buttons;
    uint32_t left;  // the requests still set
  } cases[] = {
      {"fire stops the sprint", BOT_REQUEST_FIRE, 0, BUTTON_SPRINT, BUTTON_ATTACK, 0},
      {"melee stops the sprint", BOT_REQUEST_MELEE, 0, BUTTON_SPRINT, BUTTON_MELEE, 0},
      {"throw", BOT_REQUEST_THROW, 0, 0, BUTTON_ATTACK2, 0},
      {"sprint", BOT_REQUEST_SPRINT, 0, 0, BUTTON_SPRINT, 0},
      {"jump", BOT_REQUEST_JUMP, 0, 0, BUTTON_JUMP, 0},
      {"jump where jumping is forbidden is consumed", BOT_REQUEST_JUMP, PMF_NO_JUMP, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Whole flag words are assigned, so nothing carries over between cases. A request is used up
    // even when it gives no button: a forbidden jump left pending could fire once jumping is
    // allowed again.
    brain->actionFlags = c.requests;
    brain->ps->moveFlags = c.moveFlags;
    UserCmd cmd{};
    cmd.buttons = c.before;
    SV_BotApplyButtonRequests(brain, &cmd);
    EXPECT_EQ(cmd.buttons, c.buttons) << c.what;
    EXPECT_EQ(brain->actionFlags, c.left) << c.what;
  }
  // A lethal request holds its button in every command until its hold time has passed (the
  // first command after it still holds it, as the request is cleared there).
  brain->ps->moveFlags = 0;
  BotBrain_SetActionTimer(brain, 7, 120);
  std::vector<bool> held;
  // With a 50 ms step the commands fall at 0, 50, 100, 150 and 200 ms. The 120 ms hold covers the
  // first three, 150 is the first past it and still holds, and 200 is released.
  for (int32_t t = now; t <= now + 200; t += SV_TICK_MSEC) {
    SetTime(t);
    UserCmd cmd{};
    SV_BotApplyButtonRequests(brain, &cmd);
    held.push_back((cmd.buttons & 0x4000) != 0);
  }
  EXPECT_EQ(held, (std::vector<bool>{true, true, true, true, false}));
  // The use hold.
  BotBrain_SetActionTimer(brain, 0, 100);
  UserCmd cmd{};
  SV_BotApplyButtonRequests(brain, &cmd);
  // Exact equality also shows that the expired lethal request adds no button of its own.
  EXPECT_EQ(cmd.buttons, 0x8u);
}

const StringTable* Table(const char* csv, const char* name) {
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv, &table, name, [](size_t size) { return std::calloc(1, size); });
  return table;
}

TEST_F(BotFramesTest, CallingCardsComeFromOrdinaryRowsAndPrestigeRowsOnlyAtDifficulty3) {
  // Column 7 of the cards, column 9 of the emblems; the fourth card row is short (no column 7).
  const StringTable* cards = Table(
      "c0,1,2,3,4,5,6,gold\nc1,1,2,3,4,5,6,prestige\nc2,1,2,3,4,5,6,dlc\nc3\nc4,1,2,3,4,5,6,Prestige\n"
      "c5,1,2,3,4,5,6,DLC\nc6,1,2,3,4,5,6,x\n",
      "mp/callingcards.csv");
  const StringTable* emblems = Table("e0,1,2,3,4,5,6,7,8,dlc\ne1,1,2,3,4,5,6,7,8,y\ne2,1,2,3,4,5,6,7,8,prestige\n", "mp/emblemsOrBackings.csv");
  BotBrain* brain = Bot(0, 0.0f);
  // A fixed seed makes the picks repeatable, so the sets gathered over 200 draws do not vary
  // between runs.
  G_SeedRandom(7);
  const struct {
    int difficulty;
    // Row numbers that may be drawn. Card rows 2 and 5 (dlc, in either case) are out at each
    // difficulty, rows 1 and 4 (prestige) join at 3, and the short row 3 counts as ordinary.
    std::set<int> cards, emblems;
  } cases[] = {
      {1, {0, 3, 6}, {1}},
      {0, {0, 3, 6}, {1}},
      {3, {0, 1, 3, 4, 6}, {1, 2}},
  };
  for (const auto& c : cases) {
    std::set<int> seenCards, seenEmblems;
    brain->settings.difficulty = c.difficulty;
    for (int i = 0; i < 200; i++) {
      // Both are reset to -1 before each draw, because a card chosen earlier is kept and would
      // hide the later picks.
      brain->callingCard = brain->emblem = -1;
      SV_BotPickCallingCardFrom(brain, cards, emblems);
      seenCards.insert(brain->callingCard);
      seenEmblems.insert(brain->emblem);
    }
    EXPECT_EQ(seenCards, c.cards) << c.difficulty;
    EXPECT_EQ(seenEmblems, c.emblems) << c.difficulty;
  }
  // Row 5 is a dlc row that the picker does not draw, so finding it afterwards proves that no new
  // pick was made.
  brain->callingCard = 5;
  brain->emblem = -1;
  SV_BotPickCallingCardFrom(brain, cards, nullptr);
  EXPECT_EQ(brain->callingCard, 5) << "a card chosen already stays";
  EXPECT_EQ(brain->emblem, -1) << "no table";
  SV_BotForgetCardTables();
}

TEST_F(BotFramesTest, ADeadBotKeepsWhatItKnowsOfOthersAndItsCardButNotItsPlans) {
  BotBrain* brain = Bot(0, 0.0f);
  GameEntity* enemy = &G_GetEntities()[30];
  G_InitEntity(enemy);
  Sentient_(enemy, 2);
  // The sentient's index selects its entry in both infos and botRecords.
  const int i = Sentient_GetIndex(enemy->sentient);
  brain->infos[i].lastKnownTime = 9000;
  brain->botRecords[i].flags = BOT_RECORD_AIRBORNE_VISIBLE | 0x1;
  brain->botRecords[i].evalTime = 9500;
  brain->callingCard = 4;
  brain->emblem = 2;
  brain->goalNode = &graph->nodes[3];
  brain->goalKind = 2;
  SV_BotResetBrainOnDeath(0);
  EXPECT_EQ(brain->infos[i].lastKnownTime, 9000);
  EXPECT_EQ(brain->botRecords[i].evalTime, 9500);
  // Only the airborne-visible bit is dropped from the record; the other flag and the evaluation
  // time survive the death.
  EXPECT_EQ(brain->botRecords[i].flags, 0x1u);
  EXPECT_EQ(brain->callingCard, 4);
  EXPECT_EQ(brain->emblem, 2);
  EXPECT_EQ(brain->goalNode, nullptr);
  EXPECT_EQ(brain->goalKind, 0);
  EXPECT_EQ(brain->ent, &G_GetEntities()[0]);
}

TEST_F(BotFramesTest, TheRadarSweepShowsPerkCarriersAndAerialThingsToTheOtherSide) {
  BotBrain* brain = Bot(0, 0.0f);
  const int now = G_GetLevel()->time;
  auto thing = [&](int number, uint32_t team, int eType, float half) {
    GameEntity* ent = &G_GetEntities()[number];
    G_InitEntity(ent);
    ent->s.eType = static_cast<uint8_t>(eType);
    ent->currentOrigin[0] = -3000.0f;  // behind the bot: out of its sight
    ent->box.half[0] = ent->box.half[1] = ent->box.half[2] = half;
    Sentient_(ent, team);
    return ent;
  };
  GameEntity* blip = Bot(1, -3000.0f, 2)->ent;
  // Perks are cleared first, so that the radar perk is the only one this bot carries.
  blip->client->ps.perks[0] = blip->client->ps.perks[1] = blip->client->ps.perks[2] = 0;
  BG_SetPerk(blip->client->ps.perks, BG_GetPerkIndexForName("specialty_radarblip"));
  GameEntity* mateBlip = Bot(2, -3000.0f, 1)->ent;
  BG_SetPerk(mateBlip->client->ps.perks, BG_GetPerkIndexForName("specialty_radarblip"));
  GameEntity* plain = Bot(3, -3000.0f, 2)->ent;
  const struct {
    const char* what;
    GameEntity* ent;
    bool known;
  } cases[] = {
      {"an enemy with the radar perk", blip, true},
      {"a team mate with it", mateBlip, false},
      {"an enemy without it", plain, false},
      {"a helicopter", thing(40, 2, ET_HELICOPTER, 50.0f), true},
      {"a script mover", thing(41, 2, ET_SCRIPTMOVER, 50.0f), true},
      {"a small script mover", thing(43, 2, ET_SCRIPTMOVER, 5.0f), false},
      {"a missile", thing(44, 2, ET_MISSILE, 50.0f), false},
  };
  SV_BotGlobalFrame();
  for (const auto& c : cases) {
    // Known means the record was stamped at this very level time. Comparing the two truth values
    // checks both that the sweep reports what it should and that it leaves the rest alone.
    EXPECT_EQ(Brain_GetRecord(brain, c.ent->sentient)->lastKnownTime == now, c.known) << c.what;
  }
}

TEST_F(BotFramesTest, TheGameTypesBotColumnIsADecimalIntegerElse0) {
  // The number stands in column 6, counting from 0. Trailing text (3x), a value too large for 32
  // bits, a short row (ctf) and a missing row (conf) all read as 0, while -4 is accepted.
  const StringTable* table = Table(
      "war,a,b,c,d,e,12\ndm,a,b,c,d,e,0\nsd,a,b,c,d,e,3x\ndom,a,b,c,d,e,99999999999\nkoth,a,b,c,d,e,-4\nctf,a\n",
      "mp/gameTypesTable.csv");
  const struct {
    const char* gameType;
    int32_t column;
  } cases[] = {{"war", 12}, {"dm", 0}, {"sd", 0}, {"dom", 0}, {"koth", -4}, {"ctf", 0}, {"conf", 0}};
  for (const auto& c : cases) EXPECT_EQ(SV_BotReadGameTypeBotColumn(table, c.gameType), c.column) << c.gameType;
  EXPECT_EQ(SV_BotReadGameTypeBotColumn(nullptr, "war"), 0) << "no table";
}

TEST_F(BotFramesTest, BothSidesPlayAtTheFirstSidesDifficultyOutsideAPrivateMatch) {
  constexpr uint32_t kPrivateMatch = 0x8DA26386;
  if (!Dvar_FindByHash(kPrivateMatch)) Dvar_RegisterBool(kPrivateMatch, "", false, 0);
  uint8_t* levels = MatchRules_GetActiveData()->botsDifficulty;
  // The match rules are shared with other tests, so the two levels are kept here and put back at
  // the end.
  const uint8_t kept[2] = {levels[0], levels[1]};
  levels[0] = 1;
  levels[1] = 3;
  const struct {
    bool privateMatch;
    uint32_t team;
    uint8_t level;
  } cases[] = {{false, 1, 1}, {false, 2, 1}, {true, 1, 1}, {true, 2, 3}};
  for (const auto& c : cases) {
    Dvar_SetBoolByHash(kPrivateMatch, nullptr, c.privateMatch);
    EXPECT_EQ(SV_BotTeamDifficulty(c.team), c.level) << c.privateMatch << " team " << c.team;
  }
  Dvar_SetBoolByHash(kPrivateMatch, nullptr, false);
  levels[0] = kept[0];
  levels[1] = kept[1];
}

TEST_F(BotFramesTest, ClearingABotsSlotLeavesNoTextForTheNextClient) {
  ServerClient* client = &g_svs.clients[2];
  std::snprintf(client->reliableCommands[3].text, sizeof(client->reliableCommands[3].text), "cs 12 \"x\"");
  client->netchanOutgoingBuffer[10] = 'x';
  client->netchanFragmentBuffer[10] = 'y';
  BotBrain* brain = Bot(2, 0.0f);
  SV_BotClearClientBrain(2);
  // A zero first byte is enough to make the command an empty string.
  EXPECT_EQ(client->reliableCommands[3].text[0], 0);
  EXPECT_EQ(client->netchanOutgoingBuffer[10], 0);
  EXPECT_EQ(client->netchanFragmentBuffer[10], 0);
  EXPECT_EQ(brain->ent, nullptr);
}

}  // namespace

// The slow brain tasks (the slow tick rolls the fire-random value) run for a bot in the server
// steps whose number matches its entity number modulo 14, in no other.
TEST_F(BotFramesTest, TheSlowTasksRunWhenTheStepNumberMatchesTheEntityNumberModulo14) {
  const int slots[] = {0, 5, 13};
  BotBrain* brains[3];
  for (int i = 0; i < 3; i++) brains[i] = Bot(slots[i], 64.0f * static_cast<float>(i));
  // 28 steps are two full rounds of 14: entity 5 is due at steps 5 and 19, entity 13 at 13 and 27.
  for (int frame = 0; frame < 28; frame++) {
    G_GetLevel()->framenum = frame;
    // -1 marks "not rolled in this step"; it is set again before each frame so that an earlier
    // roll is not mistaken for a new one.
    for (BotBrain* b : brains) b->fireRandom = -1.0f;
    SV_BotGlobalFrame();
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(brains[i]->fireRandom != -1.0f, frame % 14 == slots[i] % 14) << "entity " << slots[i] << ", step " << frame;
    }
    g_svs.time += SV_TICK_MSEC;
  }
}
