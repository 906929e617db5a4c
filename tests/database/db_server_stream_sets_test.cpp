// The server's streamed sets that follow the players: costumes shared by reference, clients
// waiting for the others to hold their costume, the weapons of the player a client watches and
// those anyone may meet, readiness, and the costumes saved around a map start.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/weapons/bg_weapons.h"
#include "database/db_server_stream.h"
#include "database/db_stream_slots.h"
#include "game/g_level.h"
#include "game/g_stream.h"
#include "net/msg.h"
#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "playerdata/costume_models.h"
#include "playerdata/customization.h"
#include "server/server.h"
#include "support/anim_test_assets.h"

namespace {

// Keeps the order of the list, so comparisons against it check the position of the keys as well as
// their presence.
std::vector<uint32_t> Keys(const StreamSlotList& list) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < list.count; i++) keys.push_back(DB_StreamSlotKey(list.entries[i]));
  return keys;
}
// In these tests state 1 means the model or weapon was sent to the client, and state 2 that the
// client is known to hold it.
std::vector<uint32_t> States(const StreamSlotList& list) {
  std::vector<uint32_t> states;
  for (int i = 0; i < list.count; i++) states.push_back(DB_StreamSlotState(list.entries[i]));
  return states;
}
// On a global list this is the number of characters that wear the model; the entry goes away when
// it reaches zero.
std::vector<uint32_t> Refs(const StreamSlotList& list) {
  std::vector<uint32_t> refs;
  for (int i = 0; i < list.count; i++) refs.push_back(DB_StreamSlotRefs(list.entries[i]));
  return refs;
}

// Costume tables where type id n of the shirt, the head and the gloves is model n, under every
// filter, and no model is a default one.
void LoadIdentityCostumeTables() {
  std::string ids, models = "name,category,x,type,flag,group\n";
  for (const char* category : {"shirt", "head", "gloves"}) {
    // Type ids run from 1 to 20, so the costumes used in the tests have to stay in that range to
    // have a model. Type 5 of the shirt becomes the id row "shirt,item,,,5" and the model row
    // "shirt_5,shirt,,5,0,shirt".
    for (int type = 1; type <= 20; type++) {
      const std::string n = std::to_string(type);
      ids += std::string(category) + ",item,,," + n + "\n";
      models += std::string(category) + "_" + n + "," + category + ",," + n + ",0," + category + "\n";
    }
  }
  // Both tables must be registered before Customization_Init runs, since it is the step that takes
  // them into use.
  TestRegisterStringTable("mp/costumeIdTable.csv", ids);
  TestRegisterStringTable("mp/costumeModelTable.csv", models);
  Customization_Init();
}

// The ids array holds shirt, head and gloves at 1, 2 and 3, and index 0 stays 0. Costume(5, 8, 4)
// therefore has ids[2] == 8 and ids[3] == 4.
CustomizationCostume Costume(uint32_t shirt, uint32_t head, uint32_t gloves) {
  return {1, {3, 0, -1}, {0, shirt, head, gloves}};
}

// With the other arguments 0 the stream key equals the index, so Weapon(50) shows up in the lists
// as key 50.
WeaponValue Weapon(uint32_t index) { return BG_MakeWeaponValue(index, 0, 0, 0); }

// Runs the streaming code against the global server, level and client state. SetUp starts from a
// known state and TearDown puts the level back, so tests do not depend on each other.
class DbStreamSets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialised once per process, and the comma operator fixes the
    // order: main thread first, then the critical sections.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    LoadIdentityCostumeTables();
    // Must be copied before Reset, which redirects the clients and agents pointers; TearDown
    // writes this copy back.
    level = *G_GetLevel();
    Reset();
  }
  void TearDown() override {
    db_.Stop();
    // Runs after the database has stopped, so the costume lookup is set up again without the
    // tables of this test.
    Customization_Init();
    *G_GetLevel() = level;
    SV_StreamInit();
    memset(&g_svs, 0, sizeof(g_svs));
  }

  // Static and callable in the middle of a test: the loop over cases uses it to start each case
  // afresh. Clearing g_svs also puts the server time back to 0, which the deadline checks count
  // from.
  static void Reset() {
    memset(&g_svs, 0, sizeof(g_svs));
    SV_StreamInit();
    SV_StreamGetSlots()->enabled = true;
    BG_ResetAttachmentCombos();
    for (int client = 0; client < MAX_GAME_CLIENTS; client++) {
      *G_GetClient(client) = GameClient{};
      // The value-initialised client would have 0 here, and 0 is a valid client number, so
      // everyone would seem to follow client 0.
      G_GetClient(client)->follow[0] = -1;
      Customization_ClearCostume(G_GetClientCostume(client));
      G_SetClientShownClient(client, G_NO_SHOWN_CLIENT);
    }
    // Agent costumes count towards the shared lists as well, so one left over would disturb the
    // reference counts.
    for (int agent = 0; agent < MAX_GAME_AGENTS; agent++) Customization_ClearCostume(G_GetAgentCostume(agent));
    G_GetLevel()->clients = G_GetClient(0);
    G_GetLevel()->agents = nullptr;
  }

  // Returns the live record, not a copy: tests read it again after each call, and some write to it
  // to set up a state.
  static StreamClientSlots* Client(int client) { return &SV_StreamGetSlots()->clients[client]; }
  static const StreamSlotList& Global(int category) { return SV_StreamGetSlots()->global[category]; }
  static const StreamSlotList& List(int client, int category) { return Client(client)->lists[category]; }

  // The state and costume are stored first because SV_StreamClientConnect works from them. The
  // default CS_CONNECTED is a client still on its way in, and CS_ACTIVE is one in the world, which
  // is held to a stricter rule when others wait for it.
  static void Connect(int client, const CustomizationCostume& costume, int state = CS_CONNECTED) {
    g_svs.clients[client].state = state;
    G_GetClient(client)->connected = 2;
    *G_GetClientCostume(client) = costume;
    SV_StreamClientConnect(client, false);
  }

  // The client's acknowledgement of keys of one category.
  static void Acknowledge(int client, int category, const std::vector<uint32_t>& keys) {
    uint8_t buffer[256];
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    // The layout is a 4-bit category, a count, the keys, and an end mark where the next category
    // would be. The widths of count and keys depend on the category. Keys start at 1 and travel as
    // key - 1, so shirt 6 is written as 5.
    MSG_WriteBits(&msg, static_cast<uint32_t>(category), 4);
    MSG_WriteBits(&msg, static_cast<uint32_t>(keys.size()), DB_GetStreamSlotCountBits(category));
    for (const uint32_t key : keys) MSG_WriteBits(&msg, key - 1, DB_GetStreamSlotKeyBits(category));
    MSG_WriteBits(&msg, SV_STREAM_ACK_END, 4);
    NetMsg in;
    // A second message over the same bytes, so that reading starts at the beginning and stops at
    // what was written.
    MSG_InitReadOnly(&in, msg.data, msg.cursize);
    MSG_BeginReading(&in);
    SV_StreamReadAck(client, &in);
  }

  static void SetWeapons(int client, WeaponValue current, const std::vector<WeaponValue>& inventory,
                         WeaponValue offhand = 0) {
    PlayerState* ps = &G_GetClient(client)->ps;
    ps->weapon = current;
    // Overwrites just the slots that are given; a shorter inventory leaves later slots as they
    // were. The offhand weapon, in contrast, is reset to 0 when it is left out.
    for (size_t slot = 0; slot < inventory.size(); slot++) ps->weapons[slot] = inventory[slot];
    ps->offHandWeapon = offhand;
  }

  GameLevel level;
  TestAssetDatabase db_;
};

TEST_F(DbStreamSets, ConnectedClientsShareCostumeModelsByReference) {
  Connect(0, Costume(5, 7, 3));
  Connect(1, Costume(5, 8, 3));
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{5}));
  // Both clients wear shirt 5 and gloves 3, so each model is listed once with two references,
  // while the heads differ and take an entry each.
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_GLOVES)), (std::vector<uint32_t>{2}));
  // Each client holds the global lists as they stood when it connected, as sent.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{7}));
  // Client 0 connected before head 8 was listed and is not updated until a later frame. This gap
  // is what client 1 waits for.
  EXPECT_EQ(Keys(List(1, DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(States(List(1, DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{1, 1}));
  // Client 0 does not hold head 8 yet: client 1 waits for it, and its slot says so.
  EXPECT_EQ(Client(1)->pendingMask, 1u);
  // Bit n of the mask stands for client n, so 1 means waiting for client 0. The value on the
  // server's client slot mirrors the mask.
  EXPECT_EQ(g_svs.clients[1].assetStreamValue, 1u);
  EXPECT_TRUE(SV_StreamIsPendingClear(0));
  EXPECT_EQ(Client(1)->pendingDeadline, SV_STREAM_PENDING_MSEC);
  // Clients still connecting need the models only sent, not acknowledged.
  Connect(2, Costume(5, 7, 3));
  // Client 2 wears only models that both others have been sent. That is enough here, although
  // nothing has been acknowledged.
  EXPECT_TRUE(SV_StreamIsPendingClear(2));
  // Takes its references away again, so that the counts below are for two wearers.
  SV_StreamClientDisconnect(2);

  // A reconnect only stops the waiting.
  SV_StreamClientConnect(1, true);
  EXPECT_TRUE(SV_StreamIsPendingClear(1));
  // Still 2: a reconnect must not count the same costume a second time.
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2}));
  EXPECT_EQ(Keys(List(1, DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{7, 8}));

  // A shared model leaves the global list only with the last client that wears it.
  Client(1)->pendingMask = 1;
  // Client 1's mask was just set by hand to wait for client 0. The disconnect has to clear that
  // bit, drop client 0's references and empty its costume.
  SV_StreamClientDisconnect(0);
  EXPECT_FALSE(Client(0)->active);
  EXPECT_EQ(G_GetClientCostume(0)->set, 0u);
  EXPECT_TRUE(SV_StreamIsPendingClear(1)) << "nobody waits for a client that left";
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{5}));
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{1}));
  // Head 7 was worn by client 0 alone and goes at once; shirt 5 stays with one reference.
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{8}));
  SV_StreamClientDisconnect(1);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    EXPECT_EQ(Global(category).count, 0) << category;
  }
}

TEST_F(DbStreamSets, AWaitingClientIsReleasedByAcknowledgementsOrItsDeadline) {
  Connect(0, Costume(5, 7, 3), CS_ACTIVE);
  SV_StreamClientBegin(0, false);
  // Entering the world turns what was sent at connect into held models, without an
  // acknowledgement.
  EXPECT_EQ(States(List(0, DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2}));
  Connect(1, Costume(6, 7, 3));
  ASSERT_EQ(Client(1)->pendingMask, 1u) << "client 0 is in the world: it must have acknowledged shirt 6";

  // The tick pushes the new shirt to client 0 in one stream-list command.
  SV_StreamFrame();
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(States(List(0, DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(g_svs.clients[0].reliableSequence, 1);
  EXPECT_EQ(g_svs.clients[1].reliableSequence, 0) << "a connecting client gets no commands";
  // The acknowledgement itself clears the waiting bit; no frame runs between it and the check.
  Acknowledge(0, DB_STREAM_SLOT_SHIRT, {6});
  EXPECT_TRUE(SV_StreamIsPendingClear(1));
  EXPECT_EQ(g_svs.clients[1].assetStreamValue, 0u);

  // A holder that never answers is waited for 30 s.
  Connect(2, Costume(9, 7, 3));
  // Bits 0 and 1 together, 1 + 2 = 3.
  EXPECT_EQ(Client(2)->pendingMask, 3u) << "neither client holds shirt 9";
  // Tests both sides of the limit: one millisecond short of the deadline the client still waits,
  // and at the deadline itself it is released.
  g_svs.time += SV_STREAM_PENDING_MSEC - 1;
  SV_StreamFrame();
  EXPECT_EQ(Client(2)->pendingMask, 3u);
  g_svs.time += 1;
  SV_StreamFrame();
  EXPECT_TRUE(SV_StreamIsPendingClear(2));
}

TEST_F(DbStreamSets, ReadinessOfCostumesAndOfTheShownPlayersWeapons) {
  Connect(0, Costume(5, 7, 3), CS_ACTIVE);
  SV_StreamClientBegin(0, false);
  EXPECT_TRUE(SV_StreamHasCostume(0, G_GetClientCostume(0)));
  // A missing model is added as sent and counted, and ready once acknowledged.
  const CustomizationCostume other = Costume(12, 7, 3);
  // The question has a side effect: the missing shirt 12 is put on the client's list by this call,
  // so the checks after it depend on it having been asked.
  EXPECT_FALSE(SV_StreamHasCostume(0, &other));
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{5, 12}));
  EXPECT_EQ(States(List(0, DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(Client(0)->newlySent[DB_STREAM_SLOT_SHIRT], 1);
  Acknowledge(0, DB_STREAM_SLOT_SHIRT, {12});
  EXPECT_TRUE(SV_StreamHasCostume(0, &other));

  // Client 2 is shown to client 0: its first three weapons must be loaded, or its first one
  // while its movement flag 0x800 is set.
  Connect(2, Costume(5, 7, 3), CS_ACTIVE);
  // Four weapons are carried but three count, so 53 never has to be acknowledged for the player to
  // be ready.
  SetWeapons(2, Weapon(50), {Weapon(50), Weapon(51), Weapon(52), Weapon(53)});
  G_SetClientShownClient(0, 2);
  EXPECT_TRUE(SV_StreamHasViewArms(0, nullptr, 0)) << "no costume here has view arms";
  EXPECT_FALSE(SV_StreamHasPlayerWeapons(0, nullptr, 0));
  // The frame puts the shown player's weapons on client 0's list. Before it there is nothing to
  // acknowledge.
  SV_StreamFrame();
  Acknowledge(0, DB_STREAM_SLOT_VIEW_WEAPON, {50});
  EXPECT_FALSE(SV_StreamHasPlayerWeapons(0, nullptr, 0));
  G_GetClient(2)->ps.moveFlags = 0x800;
  // With the flag set weapon 50 alone decides, and it is held. Once the flag is cleared, 51 and 52
  // are needed again.
  EXPECT_TRUE(SV_StreamHasPlayerWeapons(0, nullptr, 0));
  G_GetClient(2)->ps.moveFlags = 0;
  Acknowledge(0, DB_STREAM_SLOT_VIEW_WEAPON, {51, 52});
  EXPECT_TRUE(SV_StreamHasPlayerWeapons(0, nullptr, 0));

  uint32_t keys[3];
  EXPECT_EQ(SV_StreamGetPlayerWeapons(2, 3, keys), 3);
  EXPECT_EQ((std::vector<uint32_t>{keys, keys + 3}), (std::vector<uint32_t>{50, 51, 52}));
  // The second argument caps the number of keys; the movement flag lowers it to 1 whatever the
  // cap.
  EXPECT_EQ(SV_StreamGetPlayerWeapons(2, 2, keys), 2);
  G_GetClient(2)->ps.moveFlags = 0x800;
  EXPECT_EQ(SV_StreamGetPlayerWeapons(2, 3, keys), 1);
}

TEST_F(DbStreamSets, WhatIsNotStreamedPerClientIsAlwaysReady) {
  const CustomizationCostume costume = Costume(12, 13, 14);
  const uint32_t weapon = 7;
  struct Case {
    const char* name;
    bool bot;
    bool connected;
    bool enabled;
  };
  for (const Case c : {Case{"a bot", true, true, true}, Case{"no record", false, false, true},
                       Case{"character streaming off", false, true, false}}) {
    // Clears the previous case, including the enabled switch and the client kind, which is why
    // both are set after it.
    Reset();
    SV_StreamGetSlots()->enabled = c.enabled;
    g_svs.clients[4].clientKind = c.bot ? SV_CLIENT_KIND_BOT : SV_CLIENT_KIND_HUMAN;
    if (c.connected) Connect(4, Costume(5, 7, 3), CS_ACTIVE);
    G_SetClientShownClient(4, 0);
    EXPECT_TRUE(SV_StreamHasCostume(4, &costume)) << c.name;
    EXPECT_TRUE(SV_StreamHasViewArms(4, nullptr, 0)) << c.name;
    EXPECT_TRUE(SV_StreamHasPlayerWeapons(4, nullptr, 0)) << c.name;
    EXPECT_TRUE(SV_StreamHasViewWeapons(4, &weapon, 1)) << c.name;
    EXPECT_TRUE(SV_StreamHasWorldWeapons(4, &weapon, 1)) << c.name;
    // The bot does have an active record and is ready all the same, whereas the other two cases
    // are ready because no record is active.
    EXPECT_EQ(Client(4)->active, c.connected && c.enabled ? 1u : 0u) << c.name;
  }
}

TEST_F(DbStreamSets, AClientWatchingAnotherPlayerGetsThatPlayersWeapons) {
  Connect(0, Costume(5, 7, 3), CS_ACTIVE);
  Connect(1, Costume(5, 7, 3), CS_ACTIVE);
  Connect(2, Costume(5, 7, 3), CS_ACTIVE);
  // Current 7, the inventory from the slot after it, the offhand weapon; no duplicates.
  SetWeapons(1, Weapon(7), {Weapon(3), Weapon(7), Weapon(9), Weapon(7)}, Weapon(11));
  // Weapon 20 is client 0's own and must not show up in its list while it follows client 1.
  SetWeapons(0, Weapon(20), {Weapon(20)});
  const uint32_t recent = 40;
  SV_StreamNoteWeapons(1, &recent, 1);
  G_GetClient(0)->follow[0] = 1;
  G_GetClient(2)->follow[0] = 5;  // not a connected player
  SV_StreamFrame();
  // The current weapon 7 sits in slot 1, so the walk continues with slot 2 (9), skips the repeated
  // 7 in slot 3 and comes round to slot 0 (3). The offhand weapon 11 follows, then the recently
  // noted 40.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_VIEW_WEAPON)), (std::vector<uint32_t>{7, 9, 3, 11, 40}));
  EXPECT_EQ(Client(0)->lastWeapon, Weapon(7));
  // Client 1 follows nobody, so its list is built from its own weapons and comes out the same.
  EXPECT_EQ(Keys(List(1, DB_STREAM_SLOT_VIEW_WEAPON)), (std::vector<uint32_t>{7, 9, 3, 11, 40}));
  EXPECT_EQ(List(2, DB_STREAM_SLOT_VIEW_WEAPON).count, 0) << "an inconsistent follow is skipped";

  // A shown player: the first two of the followed player's, then the shown player's; six in all.
  SetWeapons(2, Weapon(50), {Weapon(50), Weapon(51), Weapon(52)});
  G_SetClientShownClient(0, 2);
  SV_StreamFrame();
  // Two of the followed player's, three of the shown player's, then the recent 40 make six; 3 and
  // 11 no longer fit.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_VIEW_WEAPON)), (std::vector<uint32_t>{7, 9, 50, 51, 52, 40}));
  // Watching its own view, the client's own ring counts and the shown player's weapons only
  // while that player needs just one.
  SV_StreamSetOwnView(0, true);
  const uint32_t own = 41;
  SV_StreamNoteWeapons(0, &own, 1);
  SV_StreamFrame();
  // The recent weapon is now client 0's own 41 instead of client 1's 40, and it comes before the
  // shown player's three.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_VIEW_WEAPON)), (std::vector<uint32_t>{7, 9, 41, 50, 51, 52}));
  G_GetClient(2)->ps.moveFlags = 0x800;
  SV_StreamFrame();
  // Now that the shown player needs one weapon, 50 and 51 move ahead of 41 and 52 drops to the
  // last place.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_VIEW_WEAPON)), (std::vector<uint32_t>{7, 9, 50, 51, 41, 52}));
}

TEST_F(DbStreamSets, WorldWeaponsGatherPlayersAgentsAndRecentWeapons) {
  Connect(0, Costume(5, 7, 3), CS_ACTIVE);
  g_svs.clients[1].clientKind = SV_CLIENT_KIND_BOT;
  Connect(1, Costume(5, 7, 3), CS_ACTIVE);
  SetWeapons(1, Weapon(60), {Weapon(60)});
  std::vector<AgentRecord> agents(MAX_GAME_AGENTS);
  // Marks every slot as free; a slot counts as used when agentNum is a real entity number, here
  // FIRST_AGENT_ENTITY plus the slot.
  for (AgentRecord& agent : agents) agent.state.agentNum = ENTITYNUM_NONE;
  agents[3].state.agentNum = FIRST_AGENT_ENTITY + 3;
  agents[3].ps.weapon = Weapon(61);
  // Given a weapon on purpose: 63 must stay out of the list because the slot is free, not because
  // there is nothing in it.
  agents[4].ps.weapon = Weapon(63);  // an empty slot
  G_GetLevel()->agents = agents.data();
  const uint32_t recent = 62;
  SV_StreamNoteWeapons(0, &recent, 1);
  SV_StreamFrame();
  // Players come first, then agents, then recent weapons. The bot's weapon 60 counts for others
  // although the bot itself gets no list.
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_WORLD_WEAPON)), (std::vector<uint32_t>{60, 61, 62}));
  EXPECT_EQ(List(1, DB_STREAM_SLOT_WORLD_WEAPON).count, 0) << "bots load nothing";

  // The agent leaves: its weapon stays, behind the candidates, until the client's pruning time
  // comes round.
  agents[3].state.agentNum = ENTITYNUM_NONE;
  SV_StreamFrame();
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_WORLD_WEAPON)), (std::vector<uint32_t>{60, 62, 61}));
  // Pruning needs both the client's turn and its time, so the turn is set to client 0 and the
  // clock to its nextPrune. Then 61 goes, and the next pruning is due 10000 ms later.
  SV_StreamGetSlots()->roundRobin = 0;
  g_svs.time = Client(0)->nextPrune;
  SV_StreamFrame();
  EXPECT_EQ(Keys(List(0, DB_STREAM_SLOT_WORLD_WEAPON)), (std::vector<uint32_t>{60, 62}));
  EXPECT_EQ(Client(0)->nextPrune, g_svs.time + 10000);
}

TEST_F(DbStreamSets, CostumesLeaveAndReturnAroundAMapStart) {
  Connect(0, Costume(5, 7, 3), CS_ACTIVE);
  Connect(1, Costume(5, 8, 4), CS_ACTIVE);
  *G_GetAgentCostume(2) = Costume(6, 9, 3);
  CustomizationCostume saved[SV_STREAM_SAVED_COSTUMES];
  // Filled with 0xFF so that a slot the call does not write would show; the empty slot 5 must come
  // back with set == 0.
  memset(saved, 0xFF, sizeof(saved));
  SV_StreamRemoveCostumes(saved);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    EXPECT_EQ(Global(category).count, 0) << category;
  }
  EXPECT_EQ(saved[1].ids[2], 8u);
  // Clients come first in the array and agents follow from SV_STREAM_CLIENTS, so agent 2 is found
  // at that offset plus 2.
  EXPECT_EQ(saved[SV_STREAM_CLIENTS + 2].ids[1], 6u);
  EXPECT_EQ(saved[5].set, 0u) << "a free slot saves an empty costume";

  SV_StreamSpawnServer(false, false);
  // Wiped on purpose, so the gloves id read back below can come only from the saved array.
  Customization_ClearCostume(G_GetClientCostume(1));
  SV_StreamAddCostumes(saved);
  EXPECT_EQ(G_GetClientCostume(1)->ids[3], 4u);
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{5, 6}));
  // Shirt 5 is worn by clients 0 and 1, shirt 6 by agent 2. For the gloves, client 0 and agent 2
  // share model 3, and client 1 has model 4.
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_SHIRT)), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(Keys(Global(DB_STREAM_SLOT_HEAD)), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(Refs(Global(DB_STREAM_SLOT_GLOVES)), (std::vector<uint32_t>{2, 1}));
}

}  // namespace
