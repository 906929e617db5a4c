// Weapon items on a floor built in code: dropping, the capped dropped-item list, falling and
// settling, taking ammo and weapons, the game log line and the weapon configstrings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_entity.h"
#include "game/g_entity_pool.h"
#include "game/g_frame.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_log.h"
#include "net/net_const_strings.h"
#include "script/scr_class.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "support/expect_error.h"

using namespace bg_test_weapons;

namespace {

// A world model with no data: only its presence is read.
XModel MakeWorldModel() {
  XModel model{};
  model.name = "q7_item_world";
  return model;
}
// The weapon definitions are handed pointers that lead to this object, so it lives at file scope
// and outlasts every fixture.
XModel g_worldModel = MakeWorldModel();

// Kept at file scope because the log sink is a plain function and cannot reach the fixture. SetUp
// empties it before each test.
std::vector<std::string> g_logLines;
// The line is copied into a string, so the caller may reuse its buffer afterwards.
void CaptureLog(const char* line) { g_logLines.emplace_back(line); }

class WeaponItemTest : public WeaponTableTest {
 protected:
  // The order matters: the base fixture comes first because weapons are added to its table later,
  // the dvars exist before any item code runs, and the collision world is installed before the
  // area tree is made and before entities are linked into it.
  void SetUp() override {
    WeaponTableTest::SetUp();
    SL_ResetForTest();
    // Shutting down before the new start drops values set by the previous test, such as the ammo
    // announcement that one test switches on.
    Dvar_Shutdown();
    Dvar_Init();
    // The limit of 16 is what the cleanup tests count on: they fill the list with 16 items, and
    // the next drop has to push one out.
    Dvar_RegisterInt(G_DVAR_DROPPED_WEAPON_LIMIT, "", 16, 2, 64, 0);
    Dvar_RegisterFloat(G_DVAR_THROW_FORWARD_SPEED, "", 10.0f, 0.0f, 1000.0f, 0);
    Dvar_RegisterFloat(G_DVAR_THROW_UP_SPEED, "", 10.0f, 0.0f, 1000.0f, 0);
    Dvar_RegisterFloat(G_DVAR_THROW_UP_RANDOM, "", 5.0f, 0.0f, 1000.0f, 0);
    Dvar_RegisterFloat(G_DVAR_THROW_SIDE_RANDOM, "", 100.0f, 0.0f, 1000.0f, 0);
    Dvar_RegisterBool(G_DVAR_ANNOUNCE_AMMO_PICKUP, "", false, 0);
    Dvar_RegisterBool(G_DVAR_LIST_MAP_ITEMS, "", false, 0);
    Scr_ResetVmForTest();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    // Attachment names get their numbers in order of first use, so the configstring test needs the
    // table empty to find acog at 1.
    NetConstStrings_Reset();

    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);  // the floor's top at z = 0
    // The releasing volume stands on the floor from x 2000 to 2500 and is 100 high. Other tests
    // place their items at x 1600 or less, or at 5000, so they stay out of it.
    builder.AddBox(2000, -256, 0, 2500, 256, 100, CONTENTS_ITEM_RELEASE);
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();

    Fresh();
    g_logLines.clear();
    G_SetGameLogSink(CaptureLog);

    // Both entries show the same model. The rifle, SMG and pistol point at this array, while the
    // weapon called bare gets no model pointer and so raises the missing model error.
    models[0] = models[1] = &g_worldModel;
    rifle = Add(AutomaticRifle().Ammo("ammo_556", "q7_ar_mp", true).Pointer(992, models).Pointer(24, models));
    // The SMG names the rifle's ammo_556 but a clip of its own. The two therefore draw on one
    // stock while each keeps its own loaded rounds, which the shared ammo and pickup room checks
    // rely on.
    smg = Add(WeaponBuilder("q7_smg_mp")
                  .Int(1340, WEAPTYPE_BULLET)
                  .Int(1360, WEAPINVENTORY_PRIMARY)
                  .Ammo("ammo_556", "q7_smg_mp", true)
                  .Int(1608, 30)
                  .Int(1580, 90)
                  .Int(1600, 210)
                  .Pointer(992, models).Pointer(24, models));
    // Its ammunition differs from that of the other two, so a player holding just the pistol gets
    // nothing from touching a rifle.
    pistol = Add(WeaponBuilder("q7_pistol_mp")
                     .Int(1340, WEAPTYPE_BULLET)
                     .Int(1360, WEAPINVENTORY_PRIMARY)
                     .Ammo("ammo_9mm", "q7_pistol_mp")
                     .Int(1608, 12)
                     .Int(1580, 36)
                     .Int(1600, 72)
                     .Pointer(992, models).Pointer(24, models));
    bare = Add(WeaponBuilder("q7_nomodel_mp").Int(1360, WEAPINVENTORY_PRIMARY));
  }
  // The entities are unlinked while the server still has its entity pointer; the pointer and count
  // are cleared after that. The base fixture is torn down last because this class builds on it.
  void TearDown() override {
    G_SetGameLogSink(nullptr);
    UnlinkAll();
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
    WeaponTableTest::TearDown();
  }

  static void UnlinkAll() {
    // The walk covers the whole entity array instead of the current entity count, so a linked
    // entity is found wherever it sits.
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
  }
  // No entities, an empty dropped-item list, the level clock at 10 s.
  static void Fresh() {
    // Unlinking has to come before the pool is emptied, because it goes by the linked flags.
    // Otherwise an entity of an earlier case could stay in the area lists.
    UnlinkAll();
    GameTest_EmptyEntityPool(10000);
    G_GetLevel()->initializing = 0;
  }
  // A connected, playing client standing at x.
  GameEntity* Player(int n, float x, const char* name = "player") {
    // The entity is neither linked nor given a box here. A test that runs the touch pass must do
    // both itself, as the one with the item at the player's feet does.
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = G_GetClient(n);
    // Clearing the whole client means that a second call for the same number starts again without
    // weapons, ammunition or perks.
    std::memset(client, 0, sizeof(*client));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->client = client;
    ent->health = 100;
    client->connected = 2;
    client->sessionstate = 0;
    client->ps.clientNum = n;
    // The position is kept in both the player state and the entity, and the two must agree.
    client->ps.origin[0] = x;
    ent->currentOrigin[0] = x;
    std::snprintf(client->name, sizeof(client->name), "%s", name);
    return ent;
  }
  // The player holds the weapon with its stock and a full clip.
  static void Hold(GameEntity* player, WeaponValue weapon, int32_t stock, int32_t clip) {
    // The amounts are set, not added. Holding a second weapon of the same ammunition overwrites
    // the shared stock, and the weapon held last becomes the current one.
    PlayerState* ps = &player->client->ps;
    // A failed assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(BG_GiveWeaponToPlayer(ps, weapon));
    BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(weapon, false), stock);
    BG_SetClipAmmo(ps, BG_GetWeaponClipType(weapon, false), 0, clip);
    ps->weapon = weapon;
  }
  // A dropped item of the weapon lying at x, by nobody.
  GameEntity* DropAt(WeaponValue weapon, float x) {
    GameEntity* item = G_CreateDroppedWeaponItem(weapon, nullptr);
    // An item's box has a half height of 1, so a centre at z 1 rests on the floor at z 0.
    const float origin[3] = {x, 0, 1};
    G_SetEntityOrigin(item, origin);
    // Naming the world as ground marks the item as already settled. The falling tests set
    // ENTITYNUM_NONE instead.
    item->groundEntityNum = ENTITYNUM_WORLD;
    // Linking follows the move so that the area lists hold the item at its final place.
    SV_LinkEntity(item);
    return item;
  }
  // Moving the clock runs nothing by itself. A test calls G_CallThinkIfDue or G_RunWeaponItem
  // afterwards to let the item act.
  void Advance(int msec) { G_GetLevel()->time += msec; }

  CmMapBuilder builder;
  XModel* models[2];
  uint32_t rifle = 0, smg = 0, pistol = 0, bare = 0;
};

TEST_F(WeaponItemTest, ADroppedItemCarriesTheDroppersAmmoAndOwner) {
  GameEntity* player = Player(3, 0);
  Hold(player, rifle, 200, 17);
  player->currentOrigin[2] = 40;
  GameEntity* item = G_DropPlayerWeapon(player, rifle);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->s.eType, ET_ITEM);
  EXPECT_EQ(item->s.weapon, rifle);
  EXPECT_EQ(item->contents, 0x407C0108u);
  EXPECT_EQ(item->s.clientNum, 3);
  EXPECT_EQ(item->handlerId, 16);
  EXPECT_EQ(item->nextThink, 10000 + 1000);
  EXPECT_TRUE(item->flags & 32);
  EXPECT_STREQ(SL_ConvertToString(item->classname), "weapon_q7_ar_mp");
  // Stock above what the player's other weapons of the ammo may hold (none: 0) all goes.
  EXPECT_EQ(item->item[0].stock, 200);
  EXPECT_EQ(item->item[0].clip, 17);
  EXPECT_FALSE(BG_PlayerHasWeapon(&player->client->ps, rifle));
  // After the first think nobody owns it.
  Advance(1000);
  // The clock now reads 11000, exactly the think time, and that already counts as due.
  G_CallThinkIfDue(item);
  EXPECT_EQ(item->s.clientNum, 42);
}

TEST_F(WeaponItemTest, AnEmptyWeaponIsTakenWithoutAnItem) {
  GameEntity* player = Player(0, 0);
  Hold(player, rifle, 0, 0);
  // A null result has two meanings: here the empty weapon is still taken from the player, while
  // for the SMG below there was nothing to take.
  EXPECT_EQ(G_DropPlayerWeapon(player, rifle), nullptr);
  EXPECT_FALSE(BG_PlayerHasWeapon(&player->client->ps, rifle));
  EXPECT_EQ(G_DropPlayerWeapon(player, smg), nullptr) << "not held";
}

TEST_F(WeaponItemTest, AWeaponWithoutAWorldModelStopsTheLevel) {
  // Nothing else is spawned in this test, so 116 is the number the emptied pool gives to the new
  // item. The name at the end of the message is the weapon's, not a model's.
  Q7_EXPECT_COM_ERROR(G_CreateDroppedWeaponItem(bare, nullptr), ERR_DROP,
                      "No world model loaded for entity 116 with model q7_nomodel_mp");
}

// Any entity may show a weapon's world model as an item shows it; one without a world model
// stops the level and leaves the entity to its script.
TEST_F(WeaponItemTest, AnEntityTakesAWeaponWorldModelAsAnItemDoes) {
  GameEntity* ent = G_Spawn();
  G_SetWeaponWorldModel(ent, rifle, true);
  EXPECT_EQ(ent->s.weapon, rifle);
  EXPECT_EQ(ent->weapon, rifle);
  EXPECT_EQ(ent->s.weaponFlag, 1);
  EXPECT_EQ(ent->s.clientNum, 42) << "no owner";
  EXPECT_EQ(ent->contents, 0x407C0108u);
  EXPECT_NE(ent->flags & 0x20, 0u);
  const float one[3] = {1, 1, 1};
  EXPECT_EQ(std::memcmp(ent->box.half, one, sizeof(one)), 0);
  G_SetWeaponWorldModel(ent, smg, false);
  EXPECT_EQ(ent->s.weaponFlag, 0) << "the flag follows the argument";
  GameEntity* other = G_Spawn();
  const int number = other->s.number;
  Q7_EXPECT_COM_ERROR(G_SetWeaponWorldModel(other, bare, false), ERR_DROP,
                      ("No world model loaded for entity " + std::to_string(number) + " with model q7_nomodel_mp").c_str());
  EXPECT_TRUE(other->inUse);
}

TEST_F(WeaponItemTest, MapItemsBelongToNobodyAndSettleOnTheFloor) {
  GameEntity* ent = G_Spawn();
  ent->currentOrigin[2] = 300;
  // The flag is raised around the spawn call alone, to stand for a map load, and is down again
  // before the item is settled.
  G_GetLevel()->initializing = 1;
  G_SpawnWeaponItem(ent, rifle);
  G_GetLevel()->initializing = 0;
  EXPECT_EQ(ent->s.clientNum, 42);
  EXPECT_EQ(ent->handlerId, 17);
  EXPECT_EQ(ent->nextThink, 10000 + 100);
  // The placeholder definitions give the start ammo with a full clip.
  EXPECT_EQ(ent->item[0].clip, 30);
  EXPECT_EQ(ent->item[0].stock, 60);
  // Called directly, without waiting for the think at 10100. This one call brings the item from z
  // 300 to the floor, with no frames run in between.
  G_PlaceWeaponItemOnGround(ent);
  EXPECT_EQ(ent->handlerId, 18);
  EXPECT_NEAR(ent->currentOrigin[2], 1.0f, 0.2f) << "its box rests on the floor";
  EXPECT_EQ(ent->groundEntityNum, ENTITYNUM_WORLD);
  EXPECT_TRUE(ent->linked);
}

TEST_F(WeaponItemTest, ADropFallsToTheFloorAndRests) {
  GameEntity* item = G_CreateDroppedWeaponItem(rifle, nullptr);
  const float origin[3] = {0, 0, 100};
  G_SetEntityOrigin(item, origin);
  item->groundEntityNum = ENTITYNUM_NONE;
  // Forty frames of 50 ms make two seconds, so the later frames also check that an item at rest
  // stays there.
  for (int frame = 0; frame < 40; frame++) {
    Advance(50);
    G_RunWeaponItem(item);
  }
  ASSERT_TRUE(item->inUse);
  EXPECT_NEAR(item->currentOrigin[2], 1.0f, 0.2f);
  EXPECT_EQ(item->groundEntityNum, ENTITYNUM_WORLD);
}

TEST_F(WeaponItemTest, TheSeventeenthDropRemovesTheFarthestItem) {
  Player(0, 0);
  std::vector<GameEntity*> items;
  for (int i = 0; i < 16; i++) items.push_back(DropAt(rifle, 100.0f * static_cast<float>(i + 1)));
  // Items dropped within the last 50 ms are spared, so the sixteen must age before the next drop
  // can remove one.
  Advance(100);
  // The distance is measured from the player at x 0, which makes the item at x 1600 the farthest.
  const uint16_t farthest = items[15]->s.number;
  GameEntity* added = DropAt(rifle, 50);
  EXPECT_FALSE(G_GetEntities()[farthest].inUse);
  // The new item takes the list slot that the removed one left.
  EXPECT_EQ(G_GetDroppedWeaponItem(15), added);
  for (int i = 0; i < 15; i++) EXPECT_TRUE(items[i]->inUse) << i;
}

TEST_F(WeaponItemTest, CleanupSparesNewProtectedAndPickedUpItems) {
  struct Case {
    const char* what;
    uint32_t farthestSpawnFlags;
    uint32_t farthestFlags;
    bool farthestIsNew;
  } cases[] = {
      {"a drop of the last 50 ms", 0, 0, true},
      {"a protected item", ITEM_SPAWNFLAG_KEEP, 0, false},
      {"the item being picked up", 0, GEF_BEING_PICKED_UP, false},
  };
  for (const Case& c : cases) {
    Fresh();
    Player(0, 0);
    std::vector<GameEntity*> items;
    for (int i = 0; i < 15; i++) items.push_back(DropAt(rifle, 100.0f * static_cast<float>(i + 1)));
    Advance(100);
    GameEntity* farthest = DropAt(rifle, 5000);
    farthest->spawnFlags = c.farthestSpawnFlags;
    farthest->flags |= c.farthestFlags;
    // Without this step the farthest item has an age of 0 ms and is spared as new. The other
    // fifteen are 100 ms old in that case, so the one at x 1500 goes.
    if (!c.farthestIsNew) Advance(100);
    DropAt(rifle, 50);
    EXPECT_TRUE(farthest->inUse) << c.what;
    EXPECT_FALSE(items[14]->inUse) << c.what << ": the next farthest goes";
  }
}

TEST_F(WeaponItemTest, WithEveryOtherItemProtectedTheOnePickedUpStillStays) {
  G_GetLevel()->time = 10000;
  std::vector<GameEntity*> items;
  for (int i = 0; i < 16; i++) {
    items.push_back(DropAt(rifle, 100.0f * static_cast<float>(i + 1)));
    items.back()->spawnFlags = ITEM_SPAWNFLAG_KEEP;
  }
  // Protection gives way when no unprotected item is left, but this mark does not. The search
  // passes slot 0 and removes slot 1 although it is protected too.
  items[0]->flags |= GEF_BEING_PICKED_UP;
  Advance(100);
  DropAt(rifle, 50);
  EXPECT_TRUE(items[0]->inUse) << "slot 0 is the item being picked up";
  EXPECT_FALSE(items[1]->inUse) << "the first listed item that is not goes instead";
}

TEST_F(WeaponItemTest, TheDropperWaitsASecondOthersDoNot) {
  GameEntity* dropper = Player(0, 0, "dropper");
  GameEntity* other = Player(1, 0, "^1Ot^7her");
  Hold(dropper, rifle, 100, 30);
  Hold(dropper, pistol, 36, 12);
  Hold(other, pistol, 36, 12);
  GameEntity* item = G_DropPlayerWeapon(dropper, rifle);
  ASSERT_NE(item, nullptr);
  // A last argument of 0 stands for the use action and 1 for mere contact. The dropper is still
  // recorded as the owner here, so even his use is ignored.
  G_TouchWeaponItem(item, dropper, 0);
  EXPECT_TRUE(item->inUse);
  EXPECT_FALSE(BG_PlayerHasWeapon(&dropper->client->ps, rifle));
  EXPECT_TRUE(g_logLines.empty());
  G_TouchWeaponItem(item, other, 0);
  EXPECT_FALSE(item->inUse) << "taken with the use action";
  EXPECT_TRUE(BG_PlayerHasWeapon(&other->client->ps, rifle));
  ASSERT_EQ(g_logLines.size(), 1u);
  // The colour codes of "^1Ot^7her" are gone from the logged name. The fields are the client's id
  // text, his number, his name and the weapon.
  EXPECT_EQ(g_logLines[0], std::string("Weapon;") + SV_GetClientIdText(1) + ";1;Other;q7_ar_mp\n");
}

TEST_F(WeaponItemTest, TheDropperTakesItBackAfterTheFirstThink) {
  GameEntity* dropper = Player(0, 0);
  Hold(dropper, rifle, 100, 30);
  GameEntity* item = G_DropPlayerWeapon(dropper, rifle);
  // One millisecond short of the think, at 10999, the dropper is still the owner; at 11000 the
  // item is free to him.
  Advance(999);
  G_CallThinkIfDue(item);
  G_TouchWeaponItem(item, dropper, 0);
  EXPECT_TRUE(item->inUse);
  Advance(1);
  G_CallThinkIfDue(item);
  G_TouchWeaponItem(item, dropper, 0);
  EXPECT_FALSE(item->inUse);
  EXPECT_TRUE(BG_PlayerHasWeapon(&dropper->client->ps, rifle));
}

TEST_F(WeaponItemTest, ContactTakesAmmoStockFirstAndUsesUpOnlyTheWeaponHeld) {
  struct Case {
    const char* what;
    bool holdsRifle;  // else an SMG of the same ammunition
    int32_t playerStock;
    int32_t itemStock, itemClip;
    bool released;
    int32_t stockLeft, clipLeft;
    int32_t playerStockAfter;
  } cases[] = {
      // Room 10 of 210: taken from the item's stock.
      {"the same weapon", true, 200, 20, 10, true, 10, 10, 210},
      // Room 30: 20 of stock, then 10 of the clip.
      {"the same weapon, into the clip", true, 180, 20, 15, true, 0, 5, 210},
      // Only the stock is offered for another weapon of the ammunition.
      {"a weapon sharing the ammo", false, 200, 20, 10, false, 10, 10, 210},
      {"no room", true, 210, 20, 10, false, 20, 10, 210},
  };
  for (const Case& c : cases) {
    Fresh();
    Advance(2000);
    GameEntity* player = Player(2, 0);
    Hold(player, c.holdsRifle ? rifle : smg, c.playerStock, 30);
    GameEntity* item = DropAt(rifle, 0);
    item->s.clientNum = ITEM_OWNER_NONE;
    item->item[0].stock = c.itemStock;
    item->item[0].clip = c.itemClip;
    G_TouchWeaponItem(item, player, 1);
    EXPECT_EQ(item->inUse != 0, !c.released) << c.what;
    // Amounts are compared for items still in use. For the two released rows the leftover figures
    // are not checked: in the first, 10 rounds of stock and 10 of the clip go away with the item.
    if (!c.released) {
      EXPECT_EQ(item->item[0].stock, c.stockLeft) << c.what;
      EXPECT_EQ(item->item[0].clip, c.clipLeft) << c.what;
    }
    // Asking for the rifle's stock also works for the SMG holder, since both weapons share it.
    EXPECT_EQ(BG_PlayerStockAmmo(&player->client->ps, rifle, false), c.playerStockAfter) << c.what;
  }
}

TEST_F(WeaponItemTest, PlayersAreToldWhatTheyPickedUp) {
  std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
  g_svs.clientCount = SV_MAX_CLIENTS;
  ServerClient* slot = &g_svs.clients[2];
  slot->state = CS_ACTIVE;
  // The commands sit in a ring of 128, and the sequence number masked with 127 gives the latest
  // one.
  auto last = [&]() { return std::string(slot->reliableCommands[slot->reliableSequence & 127].text); };
  GameEntity* player = Player(2, 0);
  Hold(player, smg, 100, 30);
  GameEntity* item = DropAt(rifle, 0);
  item->s.clientNum = ITEM_OWNER_NONE;
  item->item[0].stock = 20;
  // Announced only with the setting on.
  G_TouchWeaponItem(item, player, 1);
  EXPECT_EQ(slot->reliableSequence, 0);
  // The silent touch has already used up the 20 rounds, so they are put back to give the next
  // touch something to announce.
  item->item[0].stock = 20;
  Dvar_SetBoolByHash(G_DVAR_ANNOUNCE_AMMO_PICKUP, "", true);
  G_TouchWeaponItem(item, player, 1);
  // A hex escape runs on over every hex digit that follows. It ends after 1e because q is not one;
  // a weapon name starting with a to f would be swallowed.
  EXPECT_EQ(last(), "f \"GAME_PICKUP_AMMO\x1eq7_ar_mp\"");
  // Taking the weapon names it.
  G_TouchWeaponItem(item, player, 0);
  EXPECT_EQ(last(), "a " + std::to_string(rifle));
  // SetUp does not clear the server's client slots, so the test does it before it ends.
  std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
  g_svs.clientCount = 0;
}

// A player's touch pass reaches an item lying on the floor near his feet through his pickup
// box, though his body's capsule, rounded at the soles, would miss it: he takes its ammunition.
TEST_F(WeaponItemTest, APlayerTakesTheAmmoOfAnItemLyingAtHisFeetByTouch) {
  const struct {
    const char* what;
    float x, z;
    bool taken;
  } cases[] = {
      {"beside his toes", 10, 1, true},
      {"at the edge of his reach", 36, 1, true},
      {"beyond his reach", 40, 1, false},
      {"on a ledge at his head", 0, 80, true},
      {"more than a step below his feet", 0, -20, false},
  };
  for (const auto& c : cases) {
    Fresh();
    Advance(2000);
    GameEntity* player = Player(2, 0);
    Hold(player, rifle, 100, 30);
    // The body reaches 15 to each side and from z 0 to 70. The cases at x 36 and z 80 lie outside
    // it and are still taken, which shows that the pickup box is larger than the body.
    player->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(player);
    GameEntity* item = DropAt(rifle, c.x);
    const float origin[3] = {c.x, 0, c.z};
    G_SetEntityOrigin(item, origin);
    // DropAt linked the item at z 1, so it is linked again after the move for the touch pass to
    // find it at the case's height.
    SV_LinkEntity(item);
    item->s.clientNum = ITEM_OWNER_NONE;
    item->item[0].stock = 20;
    item->item[0].clip = 0;
    G_TouchTriggers(player);
    // All 20 rounds fit on top of 100, and since the player holds the same weapon, the item is
    // used up as well.
    EXPECT_EQ(BG_PlayerStockAmmo(&player->client->ps, rifle, false), c.taken ? 120 : 100) << c.what;
    EXPECT_EQ(item->inUse == 0, c.taken) << c.what;
  }
}

TEST_F(WeaponItemTest, TouchingAWeaponOfOtherAmmoDoesNothing) {
  GameEntity* player = Player(2, 0);
  Hold(player, pistol, 10, 12);
  GameEntity* item = DropAt(rifle, 0);
  item->s.clientNum = ITEM_OWNER_NONE;
  G_TouchWeaponItem(item, player, 1);
  EXPECT_TRUE(item->inUse);
  EXPECT_FALSE(BG_PlayerHasWeapon(&player->client->ps, rifle));
  EXPECT_EQ(BG_PlayerStockAmmo(&player->client->ps, pistol, false), 10);
}

TEST_F(WeaponItemTest, APlayerWithTwoWeaponsSwapsOneForTheItem) {
  GameEntity* player = Player(2, 0);
  Hold(player, pistol, 30, 12);
  // The order of the two calls decides the swap: the SMG is held last, so it is current and is the
  // one given up.
  Hold(player, smg, 60, 30);  // the current weapon
  GameEntity* item = DropAt(rifle, 0);
  item->s.clientNum = ITEM_OWNER_NONE;
  item->item[0].stock = 40;
  item->item[0].clip = 25;
  G_TouchWeaponItem(item, player, 0);
  EXPECT_FALSE(item->inUse);
  PlayerState* ps = &player->client->ps;
  EXPECT_TRUE(BG_PlayerHasWeapon(ps, rifle));
  EXPECT_FALSE(BG_PlayerHasWeapon(ps, smg));
  EXPECT_EQ(BG_PlayerClipAmmo(ps, rifle, false, 0), 25);
  GameEntity* left = nullptr;
  // The swapped weapon lies there as a new item, so it is looked up in the dropped list, where
  // slots may be empty.
  for (int slot = 0; slot < MAX_DROPPED_WEAPON_ITEMS; slot++) {
    GameEntity* e = G_GetDroppedWeaponItem(slot);
    if (e && e->weapon == smg) left = e;
  }
  ASSERT_NE(left, nullptr) << "the SMG lies where the rifle was";
  EXPECT_EQ(left->s.clientNum, 2);
  EXPECT_EQ(left->item[0].clip, 30);
}

TEST_F(WeaponItemTest, AScavengerBagIsSeenOnlyWithThePerk) {
  const uint32_t bag = Add(WeaponBuilder("q7_scavenger_bag_mp").Int(1360, WEAPINVENTORY_SCAVENGER).Pointer(992, models).Pointer(24, models));
  GameEntity* with = Player(0, 0);
  GameEntity* without = Player(1, 0);
  with->client->ps.perks[1] |= ITEM_SCAVENGER_PERK_BIT;
  GameEntity* dropper = Player(2, 0);
  GameEntity* item = G_DropScavengerBag(dropper, bag);
  // A set bit hides the item from the client of that number. 0x6 is binary 110: client 0 has the
  // perk and sees the bag, clients 1 and 2 do not.
  EXPECT_EQ(item->s.clientMask & 0x7, 0x6u) << "hidden from the clients without the perk";
  EXPECT_EQ(item->s.pos.trType, TR_GRAVITY) << "thrown";
  // The perk comes after the drop, so the mask changes with the next think. It becomes 0x4, which
  // leaves just the dropper, who lacks the perk, unable to see his own bag.
  without->client->ps.perks[1] |= ITEM_SCAVENGER_PERK_BIT;
  Advance(1000);
  G_CallThinkIfDue(item);
  EXPECT_EQ(item->s.clientMask & 0x7, 0x4u);
  EXPECT_EQ(item->s.clientNum, 42);
  EXPECT_EQ(item->nextThink, G_GetLevel()->time + 50) << "the mask follows the perks";
}

TEST_F(WeaponItemTest, AnItemLandingInAReleasingVolumeIsReleased) {
  // Items fall through the releasing volume at x 2000 to 2500 onto the floor.
  struct Case {
    float x;
    bool released;
  } cases[] = {{2250, true}, {1000, false}};
  for (const Case& c : cases) {
    GameEntity* item = G_CreateDroppedWeaponItem(rifle, nullptr);
    const float origin[3] = {c.x, 0, 50};
    G_SetEntityOrigin(item, origin);
    item->groundEntityNum = ENTITYNUM_NONE;
    // The loop ends as soon as the item is released, so a freed entity is not run again.
    for (int frame = 0; frame < 30 && item->inUse; frame++) {
      Advance(50);
      G_RunWeaponItem(item);
    }
    EXPECT_EQ(item->inUse == 0, c.released) << c.x;
  }
}

TEST_F(WeaponItemTest, AmmoRulesFillStockToTheMaximumThenClips) {
  GameEntity* player = Player(0, 0);
  Hold(player, rifle, 100, 5);
  PlayerState* ps = &player->client->ps;
  // 200 offered, 110 fit the stock of 210.
  EXPECT_EQ(G_AddAmmoFromPickup(ps, rifle, false, 200, false), 110);
  // The call returns what was taken: 100 and 110 make the 210 maximum, and the other 90 offered
  // are refused.
  EXPECT_EQ(BG_PlayerStockAmmo(ps, rifle, false), 210);
  EXPECT_EQ(BG_PlayerClipAmmo(ps, rifle, false, 0), 5);
  // A full stock takes nothing; filling the clip only moves 25 of the player's own rounds.
  EXPECT_EQ(G_AddAmmoFromPickup(ps, rifle, false, 50, true), 0);
  EXPECT_EQ(BG_PlayerClipAmmo(ps, rifle, false, 0), 30);
  EXPECT_EQ(BG_PlayerStockAmmo(ps, rifle, false), 185);
  // With room, what is taken is what the stock gained plus what went into the clip.
  BG_SetClipAmmo(ps, BG_GetWeaponClipType(rifle, false), 0, 20);
  EXPECT_EQ(G_AddAmmoFromPickup(ps, rifle, false, 15, true), 15);
  EXPECT_EQ(BG_PlayerClipAmmo(ps, rifle, false, 0), 30);
  // From 185 the stock rises by 15 to 200, then 10 rounds move on to fill the clip from 20 to 30.
  // The gain is 5 in stock and 10 in the clip, the 15 returned.
  EXPECT_EQ(BG_PlayerStockAmmo(ps, rifle, false), 190);
  EXPECT_EQ(G_AddAmmoFromPickup(ps, rifle, false, 0, true), 0);
  // Room counts the clips of every weapon of the ammunition.
  Hold(player, smg, 190, 10);  // the stock is shared: it stays 190
  // Two weapons of 210 each: 420 less 190 of stock and 30 + 10 in the clips.
  EXPECT_EQ(G_GetAmmoPickupRoom(ps, rifle, false), 420 - 190 - 30 - 10);
}

TEST_F(WeaponItemTest, WeaponConfigstrings) {
  G_SetWeaponCountConfigstring();
  G_SetWeaponNameConfigstrings();
  char text[256];
  SV_GetConfigstring(CS_WEAPON_COUNT, text, sizeof(text));
  EXPECT_EQ(std::string(text), std::to_string(BG_GetNumWeapons()));
  SV_GetConfigstring(CS_WEAPON_NAMES + static_cast<int>(rifle), text, sizeof(text));
  EXPECT_STREQ(text, "q7_ar_mp");
  // Writing the base as a number beside the named constant above pins the index itself, so moving
  // the constant fails the test.
  SV_GetConfigstring(3945 + static_cast<int>(pistol), text, sizeof(text));
  EXPECT_STREQ(text, "q7_pistol_mp");

  const struct {
    int slot;
    std::string in, out;
  } cases[] = {
      {0, "#q7_ar_mp 4 7 12", "#" + std::to_string(rifle) + " 4 7 12"},
      {1, " acog grip", "*1 2"},
      {2, "grip silencer acog", "*2 3 1"},
  };
  // The rows depend on their order. The second gives acog and grip the numbers 1 and 2, and the
  // third reuses them and adds silencer as 3. A leading # turns a weapon name into its index and
  // keeps the numbers after it.
  for (const auto& c : cases) {
    G_SetCustomWeaponConfigstring(c.slot, c.in.c_str());
    SV_GetConfigstring(4429 + c.slot, text, sizeof(text));
    EXPECT_EQ(std::string(text), c.out) << c.in;
  }
  // The names behind the numbers have configstrings of their own, with number 1 at 4145 + 1.
  SV_GetConfigstring(4145 + 1, text, sizeof(text));
  EXPECT_STREQ(text, "acog");
  // A description longer than 128 characters keeps the attachments that fit.
  std::string many;
  // Three names are already numbered, so these sixty would become 4 to 63. Even in that short form
  // the text would need 174 characters, so some have to be left out.
  for (int i = 0; i < 60; i++) many += " att" + std::to_string(i);
  G_SetCustomWeaponConfigstring(3, many.c_str());
  // The buffer holds 256 characters, so a length of 128 or less comes from the stored text and not
  // from this read.
  SV_GetConfigstring(4429 + 3, text, sizeof(text));
  EXPECT_LE(std::strlen(text), 128u);
  EXPECT_EQ(text[0], '*');
}

}  // namespace
