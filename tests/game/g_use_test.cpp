// The script list of use candidates (ten entries at most, one per entity, teams by name,
// entries leaving with their entity or with the level), the candidates around a player and
// the use button held, tapped and held too early.

#include "game/g_use.h"

#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "g_level_fixture.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_weapon_name.h"
#include "script/scr_vm.h"

namespace {

// Two fixtures run on a started level. The first adds, removes and reads entries of the script
// list directly. The second stands a linked player among usable entities, checks the candidate
// list built for him, then feeds button commands 50 ms apart and watches the pending use turn into
// a use, a reload or nothing. State carries over from one command to the next in the client's
// button fields and the player's pending use, so the number and order of commands decide what a
// test sees.
class ScriptedUseTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
  }
  static uint32_t Str(const char* text) { return SL_GetString(text, 0); }
};

// One entity more than the list holds is spawned. The eleventh add is refused without disturbing
// the first ten, and ents[10] serves later as the entity that was never listed.
TEST_F(ScriptedUseTest, TheListHoldsTenEntitiesOnceEach) {
  GameEntity* ents[G_MAX_SCRIPTED_USE_ENTITIES + 1];
  for (GameEntity*& e : ents) e = G_Spawn();
  for (int i = 0; i <= G_MAX_SCRIPTED_USE_ENTITIES; i++) {
    G_AddScriptedUseEntity(ents[i], nullptr, 0, static_cast<float>(i));
  }
  ASSERT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES);
  for (int i = 0; i < G_MAX_SCRIPTED_USE_ENTITIES; i++) EXPECT_EQ(G_GetScriptedUseEntry(i)->entity, ents[i]) << i;
  // Valid indexes end at count - 1, and reading at the count itself gives null rather than a stale
  // slot.
  EXPECT_EQ(G_GetScriptedUseEntry(G_MAX_SCRIPTED_USE_ENTITIES), nullptr);

  // An entity already listed is overwritten in place, even with the list full.
  G_AddScriptedUseEntity(ents[3], ents[0], Str("allies"), -50.0f);
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES);
  // The slot number does not change on an overwrite, so entry 3 now shows the new user, score and
  // team all at once.
  const ScriptedUseEntry* e = G_GetScriptedUseEntry(3);
  EXPECT_EQ(e->entity, ents[3]);
  EXPECT_EQ(e->user, ents[0]);
  EXPECT_EQ(e->score, -50.0f);
  EXPECT_EQ(e->team, 2);

  // Removal closes the gap and keeps the order: what stood at 4 to 9 moves to 3 to 8, so ents[4]
  // is read at 3 and ents[9] at 8.
  G_RemoveScriptedUseEntity(ents[3]);
  ASSERT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES - 1);
  EXPECT_EQ(G_GetScriptedUseEntry(3)->entity, ents[4]);
  EXPECT_EQ(G_GetScriptedUseEntry(8)->entity, ents[9]);
  G_RemoveScriptedUseEntity(ents[10]);  // never listed
  EXPECT_EQ(G_GetScriptedUseCount(), G_MAX_SCRIPTED_USE_ENTITIES - 1);
}

TEST_F(ScriptedUseTest, TeamsAreTakenByName) {
  struct Case {
    const char* team;
    int32_t expected;
  };
  // A new entity goes to the end of the list, so count - 1 is the entry just added. The five adds
  // of this test stay below the limit of ten; past it that index would show an older entry.
  for (const Case& c : {Case{"allies", 2}, Case{"axis", 1}, Case{"spectator", 0}, Case{"", 0}}) {
    GameEntity* e = G_Spawn();
    G_AddScriptedUseEntity(e, nullptr, Str(c.team), 1.0f);
    EXPECT_EQ(G_GetScriptedUseEntry(G_GetScriptedUseCount() - 1)->team, c.expected) << c.team;
  }
  GameEntity* e = G_Spawn();
  // String id 0 means no team was given at all, a different input from the interned empty string
  // above but with the same result.
  G_AddScriptedUseEntity(e, nullptr, 0, 1.0f);
  EXPECT_EQ(G_GetScriptedUseEntry(G_GetScriptedUseCount() - 1)->team, 0);
}

TEST_F(ScriptedUseTest, EntriesLeaveWithTheirEntityAndWithTheLevel) {
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  G_AddScriptedUseEntity(a, nullptr, 0, 1.0f);
  G_AddScriptedUseEntity(b, nullptr, 0, 2.0f);
  G_ReleaseEntity(a);
  ASSERT_EQ(G_GetScriptedUseCount(), 1);
  EXPECT_EQ(G_GetScriptedUseEntry(0)->entity, b);
  // The entry of b is still listed here, so a count of 0 in the next level shows that the level
  // change dropped it, not a release.
  G_ShutdownLevel(true);
  StartLevel();
  EXPECT_EQ(G_GetScriptedUseCount(), 0);
}

// A player at the origin looking along +x, eye 60 up, and the usable things around him.
class PlayerUseTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // The table is emptied before the builder registers its weapon, and the name lookup comes
    // after both.
    TestResetWeaponTable(weapons_);
    weapons_.push_back(std::make_unique<WeaponBuilder>("q7_frag_mp"));
    weapons_.back()->Int(1340, WEAPTYPE_GRENADE).Int(1344, WEAPCLASS_GRENADE).Register();
    StartLevel();
    G_GetLevel()->initializing = 1;
    frag = G_GetWeaponForName("q7_frag_mp");
    G_GetLevel()->initializing = 0;
    player = &G_GetEntities()[0];
    client = G_GetClient(0);
    // Clears whatever the level start wrote to the client, so it has to come before the fields set
    // below.
    std::memset(client, 0, sizeof(*client));
    player->inUse = 1;
    player->s.eType = ET_PLAYER;
    player->client = client;
    player->health = 100;
    client->connected = 2;
    client->ps.viewHeightCurrent = 60.0f;
    // After the clearing this would be 0, which is the player's own entity number, so it is set to
    // none explicitly.
    client->ps.throwbackEntity = ENTITYNUM_NONE;
    // The box is a centre and half sizes: 30 units wide and from 0 to 70 in height above the
    // origin.
    player->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(player);
    // Ten seconds in the past, so the spawn delay is over in every test that does not set this
    // again.
    G_GetPlayerUseFields(player)->spawnTime = G_GetLevel()->time - 10000;
  }
  // Makes a box of the half size around the point. Contents, box and origin are set before the
  // link, because the link files the entity in the world by them.
  GameEntity* Usable(uint8_t type, const char* classname, float x, float y, float z, float half = 4.0f) {
    GameEntity* e = G_Spawn();
    e->s.eType = type;
    if (classname) e->classname = SL_GetString(classname, 0);
    e->contents = G_CONTENTS_USABLE;
    e->box = {{0, 0, 0}, {half, half, half}};
    const float p[3] = {x, y, z};
    G_SetEntityOrigin(e, p);
    SV_LinkEntity(e);
    return e;
  }
  // Returns how many entries of list were filled, lowest score first. prevHint is the number of
  // the entity hinted before, which may stay a candidate at a longer range.
  int Candidates(int prevHint = ENTITYNUM_NONE) { return Player_GetUseList(player, list, prevHint); }
  // One user command with the buttons, 50 ms after the last.
  void Command(uint32_t buttons) {
    G_GetLevel()->time += 50;
    client->oldButtons = client->buttons;
    // Without the latch these bits count as newly pressed on every command. Holding 0x20 gives old
    // buttons 0 and pressed 0x20 each time; with the latch set, pressed would be 0 from the second
    // command on.
    if (!client->fireButtonLatch) client->oldButtons &= ~0x400028u;
    client->buttons = buttons;
    client->buttonsPressed = ~client->oldButtons & buttons;
    Player_UpdateActivate(player);
  }
  void Hint(GameEntity* e) {
    PlayerHint h = G_PlayerHint(&client->ps);
    h.type = 2;
    h.entity = static_cast<int16_t>(e->s.number);
  }
  std::vector<std::unique_ptr<WeaponBuilder>> weapons_;
  WeaponValue frag = 0;
  GameEntity* player = nullptr;
  GameClient* client = nullptr;
  UseCandidate list[G_MAX_USE_CANDIDATES];
};

TEST_F(PlayerUseTest, AFarGrenadeIsACandidateOnlyWhileItIsTheHint) {
  GameEntity* grenade = Usable(ET_MISSILE, nullptr, 120, 0, 60);
  grenade->s.weapon = frag;
  EXPECT_EQ(Candidates(), 0) << "120 units off: beyond the 90 of a grenade not hinted";
  // 120 lies between the two limits of 90 and 160, so only the previous hint decides here.
  ASSERT_EQ(Candidates(grenade->s.number), 1);
  EXPECT_EQ(list[0].entity, grenade);
  // Straight ahead: 0 for the angle, -512 for a missile, + the distance.
  EXPECT_NEAR(list[0].score, -512.0f + 120.0f, 0.01f);
  const float farther[3] = {170, 0, 60};
  G_SetEntityOrigin(grenade, farther);
  // Moving the origin alone is not enough: the entity is linked again so that the search finds it
  // at its new place.
  SV_LinkEntity(grenade);
  EXPECT_EQ(Candidates(grenade->s.number), 0) << "beyond the 160 of missiles";
  const float near[3] = {60, 0, 60};
  G_SetEntityOrigin(grenade, near);
  SV_LinkEntity(grenade);
  ASSERT_EQ(Candidates(), 1) << "near, lying still";
  grenade->s.pos.trDelta[0] = 150.0f;
  EXPECT_EQ(Candidates(), 0) << "still flying";
}

TEST_F(PlayerUseTest, ATouchTriggerAroundThePlayerBeatsWhatHeLooksAt) {
  GameEntity* ahead = Usable(ET_GENERAL, "trigger_use", 40, 0, 60);
  // A half size of 40 around (0, 0, 30) reaches from -40 to 40 across and from -10 to 70 in
  // height, so the player stands inside it.
  GameEntity* touch = Usable(ET_GENERAL, "trigger_use_touch", 0, 0, 30, 40);
  touch->shapeKind = 0;
  ASSERT_EQ(Candidates(), 2);
  EXPECT_EQ(list[0].entity, touch);
  EXPECT_EQ(list[0].score, -256.0f) << "-2 x the item radius";
  EXPECT_EQ(list[1].entity, ahead);
  // Lower scores come first: -216 for the trigger 40 units ahead loses to the -256 of the touch
  // trigger.
  EXPECT_NEAR(list[1].score, -256.0f + 40.0f, 0.01f);
  // A trigger that must be faced is skipped when looked past.
  ahead->use.mustFace = 1;
  // Yaw 90 looks along +y, a right angle away from the trigger on the x axis. The touch trigger
  // counts wherever he looks.
  client->ps.viewAngles[1] = 90.0f;
  ASSERT_EQ(Candidates(), 1);
  EXPECT_EQ(list[0].entity, touch);
}

// An entity scripts keep from this player is no candidate, in the search around him and in the
// script list; other players, and other entities, are not touched.
TEST_F(PlayerUseTest, AnEntityKeptFromThePlayerIsNoCandidate) {
  GameEntity* ahead = Usable(ET_GENERAL, "trigger_use", 40, 0, 60);
  GameEntity* listed = G_Spawn();
  // This entity is never linked, so it can reach the candidates through the script list alone.
  G_AddScriptedUseEntity(listed, nullptr, 0, -1000.0f);
  ASSERT_EQ(Candidates(), 2);
  G_SetUseBlocked(client, ahead->s.number, true);
  G_SetUseBlocked(client, listed->s.number, true);
  EXPECT_EQ(Candidates(), 0);
  EXPECT_FALSE(G_IsUseBlocked(player, player)) << "the neighbouring bits stay clear";
  GameClient other{};
  GameEntity otherPlayer{};
  otherPlayer.client = &other;
  EXPECT_FALSE(G_IsUseBlocked(&otherPlayer, ahead)) << "another player's own mask";
  G_SetUseBlocked(client, ahead->s.number, false);
  ASSERT_EQ(Candidates(), 1);
  EXPECT_EQ(list[0].entity, ahead);
  // One past the last entity number and one before the first: neither may change a bit of the
  // mask.
  G_SetUseBlocked(client, MAX_GENTITIES, true);  // no such entity: ignored
  G_SetUseBlocked(client, -1, true);
  EXPECT_EQ(Candidates(), 1);
  // A blocked entity that goes takes its block along: the next entity of its number is usable.
  const int number = listed->s.number;
  G_ReleaseEntity(listed);
  GameEntity* again = &G_GetEntities()[number];
  // The slot is set up again by hand because a spawn need not return the same number.
  G_InitEntity(again);
  G_AddScriptedUseEntity(again, nullptr, 0, -1000.0f);
  EXPECT_FALSE(G_IsUseBlocked(player, again));
  EXPECT_EQ(Candidates(), 2);
}

TEST_F(PlayerUseTest, HoldingReloadUsesAfter250MsAndATapReloads) {
  ASSERT_TRUE(Scr_IsSystemActive());
  GameEntity* item = Usable(ET_ITEM, nullptr, 40, 0, 60);
  Hint(item);
  Command(0x20);
  EXPECT_EQ(EntHandle_GetEnt(&G_GetPlayerUseFields(player)->pendingUse), item);
  // The first command started the hold, so four more make 200 ms and the next one 250 ms.
  for (int i = 0; i < 4; i++) Command(0x20);
  EXPECT_EQ(item->use.activeUse, 0) << "200 ms held";
  Command(0x20);
  EXPECT_EQ(item->use.activeUse, 1) << "250 ms held: used";
  EXPECT_EQ(EntHandle_GetEnt(&G_GetPlayerUseFields(player)->pendingUse), nullptr);
  // Lets the button go, so that the second half begins with a fresh press.
  Command(0);

  // A tap: pending, then released before the hold time: a reload and no use.
  GameEntity* other = Usable(ET_ITEM, nullptr, 40, 10, 60);
  Hint(other);
  Command(0x20);
  Command(0x20);
  EXPECT_FALSE(client->ps.weapFlags & G_WEAPFLAG_USE_RELOAD);
  Command(0);
  EXPECT_TRUE(client->ps.weapFlags & G_WEAPFLAG_USE_RELOAD);
  EXPECT_EQ(other->use.activeUse, 0);
  Command(0);
  EXPECT_FALSE(client->ps.weapFlags & G_WEAPFLAG_USE_RELOAD) << "one command only";
}

TEST_F(PlayerUseTest, AUseRightAfterSpawningWaitsForTheSpawnDelay) {
  GameEntity* item = Usable(ET_ITEM, nullptr, 40, 0, 60);
  G_GetPlayerUseFields(player)->spawnTime = G_GetLevel()->time;
  Hint(item);
  // The first command comes 50 ms after spawning, so by the ninth the button has been down for 400
  // ms. The 250 ms hold is long over and only the spawn delay still holds the use back.
  for (int i = 0; i < 9; i++) Command(0x20);
  EXPECT_EQ(item->use.activeUse, 0) << "450 ms after spawning";
  Command(0x20);
  EXPECT_EQ(item->use.activeUse, 1) << "500 ms";
}

TEST_F(PlayerUseTest, ATargetThatBecameUnusableEndsTheUseQuietly) {
  GameEntity* turret = Usable(ET_TURRET, nullptr, 40, 0, 0);
  Hint(turret);
  Command(0x20);
  ASSERT_EQ(EntHandle_GetEnt(&G_GetPlayerUseFields(player)->pendingUse), turret);
  turret->use.activeUse = 1;  // somebody took it meanwhile
  // Five more commands complete the 250 ms hold, the moment at which the use would go through. The
  // pending use is dropped and the player is left using nothing.
  for (int i = 0; i < 5; i++) Command(0x20);
  EXPECT_EQ(EntHandle_GetEnt(&G_GetPlayerUseFields(player)->pendingUse), nullptr);
  EXPECT_EQ(G_GetActiveUse(player), 0);
}

}  // namespace
