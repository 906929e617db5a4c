// Effect names as the effect configstrings hold them, effects on tags as the events they add
// (effect id, tag number, target), the fatal head-impact entity, and exploders as the event
// entities left for the clients: who receives them and when the live one goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "core/platform/sys_thread.h"
#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_spectator.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_exploders.h"
#include "net/net_const_strings.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

constexpr uint32_t LOAD_FX = 0x150, PLAY_ON_TAG = 0x152, STOP_ON_TAG = 0x153, KILL_ON_TAG = 0x154,
                   PLAY_FOR_CLIENTS = 0x158, HEAD_FATAL = 0x15a, STOP_FOR_CLIENT = 0x2b4, KILL_FOR_CLIENT = 0x2b5,
                   PLAY_ON_WEAPON = 0x2e2, STOP_ON_WEAPON = 0x2e3, KILL_ON_WEAPON = 0x2e4, ACTIVATE = 0x227,
                   ACTIVATE_REUSE = 0x2a4, STOP_EXPLODER = 0x29a;

// Two connected players and a prop share one four-bone model, so the same tag can be tried on a
// player and on a plain entity. Tests call a builtin by its number and then read what it added:
// the newest slot of an event ring through LastEvent, or the spawned event entities through
// Events.
class ExploderTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    // A local static is initialized once per process, so the main thread is set up a single time
    // however many tests run SetUp.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(0);
    b = Connected(1);
    a->s.eType = b->s.eType = ET_PLAYER;  // in the world
    // Bones 0..3; "tag_origin" is missing so that bone 0 stands in for it.
    RegisterChainModel("fx_body", {"j_root", "tag_weapon", "tag_head", "tag_flash"});
    // The prop is spawned and the models are set while the level counts as starting. The flag goes
    // back to 0 below, so a test runs as after start unless it raises the flag itself.
    G_GetLevel()->initializing = 1;
    prop = G_Spawn();
    // The players get a plain instance of the model, built as for any entity.
    for (GameEntity* ent : {prop, a, b}) {
      // The client pointer is taken off for both model calls and put back after them. LastEvent
      // depends on it to choose between the player's ring and the entity's.
      GameClient* client = ent->client;
      ent->client = nullptr;
      G_SetModel(ent, "fx_body");
      G_UpdateEntityModel(ent);
      ent->client = client;
    }
    G_GetLevel()->initializing = 0;
    // The clients number "tag_flash" and "tag_head" only, in that order.
    NetConstStrings_Reset();
    // Both objects are static because the list is handed over by address and points to this array,
    // so they must outlive SetUp.
    static const void* tags[] = {"tag_flash", "tag_head"};
    // The position in the array is the number that travels: "tag_flash" is 0 and "tag_head" is 1,
    // while their bones are 3 and 2. "tag_weapon" is left out on purpose, for the case of a tag
    // the clients lack.
    static const NetConstStringList list = {"ncs_tag_test", 11, 0, 2, tags};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
  }
  void TearDown() override {
    NetConstStrings_Reset();
    // Goes through all entity numbers, so the model instances of a, b and the prop are freed
    // without keeping track of their slots, before the level is taken down.
    for (int n = 0; n < MAX_GENTITIES; n++) Com_ServerDObjFree(n);
    BuiltinLevelTest::TearDown();
  }
  // A player's events go to the ring in the player state, those of other entities to the ring in
  // the entity state. The counter names the next free slot, so the newest event is one before it,
  // and the mask wraps the index. At a count of 0 this reads the ring's last slot, which still
  // serves for a comparison before and after a call.
  static EntityEventSlot LastEvent(const GameEntity* ent) {
    if (ent->client) return ent->client->ps.events[(ent->client->ps.eventSequence - 1) & BG_EVENT_RING_MASK];
    return ent->s.events[(ent->s.eventCounter - 1) & BG_EVENT_RING_MASK];
  }
  static std::string EffectName(int id) {
    // Larger than the longest name of 255 characters, so a name cut short in the table is not
    // mistaken for one cut short by this read.
    char text[300];
    SV_GetConfigstring(G_CS_EFFECTS + id, text, sizeof(text));
    return text;
  }
  // The player's bit in a clientMask. A set bit keeps the event from that client: a mask of 0
  // reaches everyone, and all bits but that of player 0, 0xfffffffe, reach player 0 alone.
  static uint32_t Bit(const GameEntity* ent) { return 1u << ent->s.number; }

  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
  GameEntity* prop = nullptr;
};

TEST_F(ExploderTest, EffectNamesTakeTheirPrefixAndRegisterOnlyAtStart) {
  const std::string longest(252, 'x');  // "fx/" + 252 fills 255 bytes and the terminator
  // With "fx/" in front this makes 256 characters, one more than fits.
  const std::string tooLong(253, 'z');
  // Already prefixed, so nothing is added, yet 4 + 252 is 256 characters and again one too many.
  // The limit applies to the stored name, not to the argument.
  const std::string prefixedTooLong = "vfx/" + std::string(252, 'y');
  G_GetLevel()->initializing = 1;
  const struct {
    std::string name;
    bool raises;
    std::string stored;
  } cases[] = {
      {"explosions/big", false, "fx/explosions/big"},
      {"vfx/smoke", false, "vfx/smoke"},
      {"fx/fire", false, "fx/fire"},
      {"FX/upper", false, "fx/fx/upper"},  // the prefix test is case-sensitive (the slot is lower-cased)
      {"vfxsparks", false, "fx/vfxsparks"},
      {longest, false, "fx/" + longest},
      {tooLong, true, ""},
      {prefixedTooLong, true, ""},
  };
  for (const auto& c : cases) {
    const Result r = CallFunction(LOAD_FX, {S(c.name.c_str())});
    EXPECT_EQ(r.raised, c.raises) << c.name.size();
    if (c.raises) continue;
    ASSERT_GT(r.Int(), 0) << c.name;
    EXPECT_EQ(EffectName(r.Int()), c.stored);
  }
  // Loading the name a second time must return the id of the first slot; the id is kept for the
  // check after start.
  const int big = CallFunction(LOAD_FX, {S("explosions/big")}).Int();
  EXPECT_EQ(EffectName(big), "fx/explosions/big") << "one slot per name";
  // Nothing cut short reached the table.
  for (int id = 1; id < G_CS_EFFECT_COUNT; id++) EXPECT_NE(EffectName(id), "fx/" + tooLong.substr(0, 252)) << id;

  // From here on the level counts as running: names in the table can still be looked up, but no
  // new one gets a slot.
  G_GetLevel()->initializing = 0;
  EXPECT_EQ(CallFunction(LOAD_FX, {S("explosions/big")}).Int(), big) << "a known name after start";
  EXPECT_TRUE(CallFunction(LOAD_FX, {S("explosions/late")}).raised) << "a new name after start";
  EXPECT_TRUE(CallFunction(LOAD_FX, {S("")}).raised) << "an empty name";
}

TEST_F(ExploderTest, TagEffectsCarryEffectTagAndTarget) {
  const uint32_t propNum = prop->s.number;
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    // The entity whose ring is watched. It is the one that carries the tag, not the client named
    // as target.
    const GameEntity* on;
    bool raises;
    uint32_t event;
    // The effect id fills the low 9 bits, which is why 511 is the last valid id; the tag number
    // starts at bit 9 and the target client at bit 17. Effect 5 on bone 2 for client 1 is 5 + 1024
    // + 131072 = 132101. Client 0 adds nothing, so its cases show no target term.
    uint32_t parm;
  } cases[] = {
      {"on a bone", PLAY_ON_TAG, {I(7), E(prop), S("tag_head")}, prop, false, EV_PLAY_FX_ON_TAG, 7u | 2u << 9},
      {"object space", PLAY_ON_TAG, {I(7), E(prop), S("tag_head"), E(b)}, prop, false, EV_PLAY_FX_ON_TAG_OBJ_SPACE,
       7u | 2u << 9},
      {"tag_origin falls back to bone 0", PLAY_ON_TAG, {I(9), E(prop), S("tag_origin")}, prop, false,
       EV_PLAY_FX_ON_TAG, 9u},
      {"stop has no fallback", STOP_ON_TAG, {I(9), E(prop), S("tag_origin")}, prop, true, 0, 0},
      {"effect 0", PLAY_ON_TAG, {I(0), E(prop), S("tag_head")}, prop, true, 0, 0},
      {"effect 512", PLAY_ON_TAG, {I(512), E(prop), S("tag_head")}, prop, true, 0, 0},
      {"a quote in the tag", PLAY_ON_TAG, {I(1), E(prop), S("tag\"head")}, prop, true, 0, 0},
      {"a missing tag", KILL_ON_TAG, {I(1), E(prop), S("tag_none")}, prop, true, 0, 0},
      {"two arguments", PLAY_ON_TAG, {I(1), E(prop)}, prop, true, 0, 0},
      {"stop", STOP_ON_TAG, {I(511), E(prop), S("tag_flash")}, prop, false, EV_STOP_FX_ON_TAG, 511u | 3u << 9},
      {"kill", KILL_ON_TAG, {I(3), E(prop), S("tag_weapon")}, prop, false, EV_KILL_FX_ON_TAG, 3u | 1u << 9},
      // On a player the clients' number of the tag travels, not the bone.
      {"player tag", PLAY_ON_TAG, {I(4), E(a), S("tag_flash")}, a, false, EV_PLAY_FX_ON_TAG, 4u},
      {"player tag, second", STOP_ON_TAG, {I(4), E(a), S("tag_head")}, a, false, EV_STOP_FX_ON_TAG, 4u | 1u << 9},
      {"player tag the clients lack", PLAY_ON_TAG, {I(4), E(a), S("tag_weapon")}, a, true, 0, 0},
      {"for a client", PLAY_FOR_CLIENTS, {I(5), E(prop), S("tag_head"), E(b)}, prop, false,
       EV_PLAY_FX_ON_TAG_FOR_CLIENTS, 5u | 2u << 9 | uint32_t{1} << 17},
      {"for a non-player", PLAY_FOR_CLIENTS, {I(5), E(prop), S("tag_head"), E(prop)}, prop, true, 0, 0},
      {"stop for a client", STOP_FOR_CLIENT, {I(6), E(prop), S("tag_head"), E(a)}, prop, false,
       EV_STOP_FX_ON_TAG_FOR_CLIENT, 6u | 2u << 9},
      {"kill for a client", KILL_FOR_CLIENT, {I(6), E(prop), S("tag_flash"), E(b)}, prop, false,
       EV_KILL_FX_ON_TAG_FOR_CLIENT, 6u | 3u << 9 | uint32_t{1} << 17},
      {"stop for a client, three arguments", STOP_FOR_CLIENT, {I(6), E(prop), S("tag_head")}, prop, true, 0, 0},
      {"weapon", PLAY_ON_WEAPON, {I(8), E(b), S("tag_head")}, b, false, EV_PLAY_FX_ON_WEAPON,
       8u | 1u << 9 | uint32_t{1} << 17},
      {"stop on weapon", STOP_ON_WEAPON, {I(8), E(a), S("tag_flash")}, a, false, EV_STOP_FX_ON_WEAPON, 8u},
      {"kill on weapon", KILL_ON_WEAPON, {I(8), E(b), S("tag_flash")}, b, false, EV_KILL_FX_ON_WEAPON,
       8u | uint32_t{1} << 17},
      {"weapon of a non-player", PLAY_ON_WEAPON, {I(8), E(prop), S("tag_head")}, prop, true, 0, 0},
  };
  for (const auto& c : cases) {
    // Taken before the call, because cases share the entities: after a refusal the newest slot
    // must still hold the event of the case before.
    const EntityEventSlot before = LastEvent(c.on);
    const Result r = CallFunction(c.id, c.args);
    EXPECT_EQ(r.raised, c.raises) << c.what;
    const EntityEventSlot after = LastEvent(c.on);
    if (c.raises) {
      EXPECT_EQ(after.event, before.event) << c.what << ": no event";
      EXPECT_EQ(after.parm, before.parm) << c.what << ": no event";
      continue;
    }
    EXPECT_EQ(after.event, c.event) << c.what;
    EXPECT_EQ(after.parm, c.parm) << c.what;
  }
  EXPECT_EQ(prop->s.number, propNum);
}

// An effect on a player is an event of the player's state: the player's frame hands it to the
// entity that the other clients receive, with the public events of the frame and without the
// ones for the server or the player alone, each once.
TEST_F(ExploderTest, AnEffectOnAPlayerReachesThePlayersEntityForTheOthers) {
  // The rows stand in the order in which the events are raised, and the handed ones must arrive in
  // that same order.
  const struct {
    const char* what;
    uint32_t event, parm;
    bool handed;
  } raised[] = {
      {"the script's effect", EV_PLAY_FX_ON_TAG, 4u, true},
      {"a shot for the server", EV_SV_FIRE_WEAPON, 0u, false},
      {"an event for the player alone", EV_RESET_ADS, 0u, false},
      {"the shot everyone sees", EV_FIRE_WEAPON, 0u, true},
  };
  a->client->ps.statusFlags |= G_STATUS_IN_WORLD;  // a player in the world, as the frame keeps it
  // A first pass hands over whatever the player state already held, so that the counter read next
  // is a clean starting point.
  G_PlayerStateToEntity(a);
  const int32_t counter = a->s.eventCounter;
  ASSERT_FALSE(CallFunction(PLAY_ON_TAG, {I(4), E(a), S("tag_flash")}).raised);
  for (const auto& r : raised) {
    // The first row is skipped, as the builtin call above has already raised it.
    if (r.event != EV_PLAY_FX_ON_TAG) G_AddEvent(a, r.event, r.parm);
  }
  G_PlayerStateToEntity(a);
  int32_t n = counter;
  for (const auto& r : raised) {
    if (!r.handed) continue;
    const EntityEventSlot& slot = a->s.events[n & BG_EVENT_RING_MASK];
    EXPECT_EQ(slot.event, r.event) << r.what;
    EXPECT_EQ(slot.parm, r.parm) << r.what;
    // The counter of the entity wraps at 256, while the slot is picked by the smaller ring mask.
    // Two of the four rows are handed over, so n ends two past the starting count.
    n = (n + 1) & 255;
  }
  EXPECT_EQ(a->s.eventCounter, n) << "the others' events and no more";
  G_PlayerStateToEntity(a);
  EXPECT_EQ(a->s.eventCounter, n) << "a later frame hands nothing twice";
  EXPECT_EQ(b->s.eventCounter, 0) << "the other player's entity is untouched";
}

TEST_F(ExploderTest, HeadFatalEffectGoesToEveryone) {
  ASSERT_FALSE(CallFunction(HEAD_FATAL, {V(5, 6, 7)}).raised);
  std::vector<GameEntity*> evs = Events(EV_PLAY_IMPACT_HEAD_FATAL_FX);
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(G_EventParm(&evs[0]->s), 0u);
  // No bit is set, so no client is left out.
  EXPECT_EQ(evs[0]->s.clientMask, 0u);
  // With the origin as the single argument the builtin picks the direction itself, a pitch of 270
  // degrees.
  EXPECT_FLOAT_EQ(evs[0]->s.apos.trBase[0], 270.0f);
  EXPECT_TRUE(CallFunction(HEAD_FATAL, {V(5, 6, 7), V(0, 0, 0)}).raised) << "a zero forward";
  EXPECT_TRUE(CallFunction(HEAD_FATAL, {}).raised);
  // Still the one entity from the first call: both refused calls stop before spawning theirs.
  EXPECT_EQ(Events(EV_PLAY_IMPACT_HEAD_FATAL_FX).size(), 1u);
}

TEST_F(ExploderTest, ExplodersAndTheirReceivers) {
  const uint32_t all = 0xffffffffu;
  // A time that none of the start arguments gives, so a start taken from the level clock can be
  // told from one that was passed.
  G_GetLevel()->time = 4000;
  // Plain activation: for the listed players only, started when asked.
  ASSERT_FALSE(CallFunction(ACTIVATE, {I(12), A({E(a)}), F(2.0004f)}).raised);
  std::vector<GameEntity*> evs = Events(EV_EXPLODER);
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(G_EventParm(&evs[0]->s), 12u);
  EXPECT_EQ(evs[0]->s.clientMask, all & ~Bit(a));
  // Seconds become whole milliseconds: 2.0004 gives 2000.4, and the fraction is dropped.
  EXPECT_EQ(evs[0]->s.time2, 2000);
  EXPECT_EQ(G_FindLiveExploder(12), nullptr) << "a plain exploder goes after its event";
  ASSERT_FALSE(CallFunction(ACTIVATE, {I(13), U(), F(1)}).raised);
  EXPECT_EQ(Events(EV_EXPLODER).back()->s.time2, 1000) << "a start with players undefined";
  ASSERT_FALSE(CallFunction(ACTIVATE, {I(13)}).raised);
  EXPECT_EQ(Events(EV_EXPLODER).back()->s.time2, 4000) << "no start: the level time";
  EXPECT_TRUE(CallFunction(ACTIVATE, {I(14), E(prop)}).raised) << "a receiver that is no player";

  // Reuse: one live exploder, its receivers widened.
  ASSERT_FALSE(CallFunction(ACTIVATE_REUSE, {I(20), E(a)}).raised);
  GameEntity* live = G_FindLiveExploder(20);
  ASSERT_NE(live, nullptr);
  // A single player is accepted here as well as the array used for plain activation.
  EXPECT_EQ(live->s.clientMask, all & ~Bit(a));
  // Counted before the second call, since the plain exploders raised above are in the list too.
  const size_t count = Events(EV_EXPLODER).size();
  ASSERT_FALSE(CallFunction(ACTIVATE_REUSE, {I(20), E(b)}).raised);
  EXPECT_EQ(Events(EV_EXPLODER).size(), count) << "no second entity";
  EXPECT_EQ(G_FindLiveExploder(20), live);
  // The second call clears b's bit and leaves a's clear, so the mask goes from 0xfffffffe to
  // 0xfffffffc when the players are numbers 0 and 1.
  EXPECT_EQ(live->s.clientMask, all & ~Bit(a) & ~Bit(b));

  // Stopping for players: the live one stays until every active client is listed.
  EXPECT_TRUE(CallFunction(STOP_EXPLODER, {I(255)}).raised);
  ASSERT_FALSE(CallFunction(STOP_EXPLODER, {I(20), E(a)}).raised);
  std::vector<GameEntity*> stops = Events(EV_STOP_EXPLODER);
  ASSERT_EQ(stops.size(), 1u);
  // The stop is addressed like the start: a alone receives it.
  EXPECT_EQ(stops[0]->s.clientMask, all & ~Bit(a));
  EXPECT_EQ(G_EventParm(&stops[0]->s), 20u);
  EXPECT_EQ(G_FindLiveExploder(20), live) << "b still has it";
  // The list names b alone, yet the live exploder goes, so the earlier stop for a must have been
  // remembered. The third argument turns the stop into a kill, which is a different event.
  ASSERT_FALSE(CallFunction(STOP_EXPLODER, {I(20), E(b), I(1)}).raised);
  EXPECT_EQ(Events(EV_KILL_EXPLODER).size(), 1u);
  EXPECT_EQ(G_FindLiveExploder(20), nullptr) << "the last active client listed";

  // Stopping for everyone releases it at once; a number without one only sends the stop.
  ASSERT_FALSE(CallFunction(ACTIVATE_REUSE, {I(21)}).raised);
  ASSERT_NE(G_FindLiveExploder(21), nullptr);
  EXPECT_EQ(G_FindLiveExploder(21)->s.clientMask, 0u) << "reuse without players: everyone";
  ASSERT_FALSE(CallFunction(STOP_EXPLODER, {I(21)}).raised);
  EXPECT_EQ(G_FindLiveExploder(21), nullptr);
  ASSERT_FALSE(CallFunction(STOP_EXPLODER, {I(22)}).raised);
  // One stop each for a on 20, for 21 and for 22. The call for b raised a kill event and is not
  // among them.
  EXPECT_EQ(Events(EV_STOP_EXPLODER).size(), 3u);
}

}  // namespace
