// Entity sounds and rumbles as the events they add, and the fields of a loaded sound alias as
// scripts read and write them, through the builtin tables by id.
#include "game/script/gsc_entity_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "database/db_registry.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_entity_query.h"
#include "sound/snd_script.h"
#include "sound/snd_types.h"

using namespace gsc_test;

namespace {

// Ids of the builtins under test. The alias and bus queries are plain functions called through
// CallFunction; the pitch, volume, stop and rumble ones act on an entity through Call.
constexpr uint32_t SET_PITCH = 0x806e, SCALE_PITCH = 0x806f, SET_VOLUME = 0x8070, SCALE_VOLUME = 0x8071,
                   STOP_SOUND = 0x854d, PLAY_RUMBLE = 0x80af, GET_ALIAS_VALUE = 0x294, SET_ALIAS_VALUE = 0x295,
                   DSP_BUS_COUNT = 0x1db, DSP_BUS_NAME = 0x1dc;

// Holds one plain entity whose event ring the tests inspect. The alias tests build on this fixture
// and share its teardown.
class EntitySoundTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    ent = G_Spawn();
  }
  void TearDown() override {
    // The bus tables outlive a test object, so buses parsed by the derived fixture would otherwise
    // still be there for the next test.
    SND_ClearBusesAndGroups();
    BuiltinLevelTest::TearDown();
  }
  // The newest event of the entity state: event and parameter.
  std::pair<uint32_t, uint32_t> LastEvent() const {
    // The counter is one past the newest event and keeps growing, so the mask turns it into a ring
    // position. The result means something only once an event has been added.
    const EntityEventSlot& e = ent->s.events[(ent->s.eventCounter - 1) & BG_EVENT_RING_MASK];
    return {e.event, e.parm};
  }
  uint32_t Self() const { return ent->s.number; }
  GameEntity* ent = nullptr;
};

TEST_F(EntitySoundTest, PitchAndVolumeEvents) {
  // The parameter packs two numbers: the value in the bits from 15 up and the time, times 1000, in
  // the low 15. Volume 0.5 gives 16383, and 16383 * 32768 = 536838144; a time of 2.0 adds 2000. A
  // time of 40 would be 40000, more than the 32767 that 15 bits hold, and is refused.
  struct Case {
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
    uint32_t event, parm;
  } cases[] = {
      {SET_VOLUME, {F(0.5f)}, false, 7, 536838144},
      {SET_VOLUME, {F(0.5f), F(2.0f)}, false, 7, 536840144},
      {SET_VOLUME, {F(1.0f), F(40.0f)}, true, 0, 0},
      {SET_VOLUME, {F(1.0f), F(-1.0f)}, true, 0, 0},
      {SET_VOLUME, {F(1.5f)}, true, 0, 0},
      {SET_VOLUME, {}, true, 0, 0},
      {SET_PITCH, {F(0.0005f)}, true, 0, 0},
      {SET_PITCH, {F(2.0f)}, false, 5, 32767u << 15},
      {SCALE_PITCH, {F(5.0f)}, true, 0, 0},
      {SCALE_PITCH, {F(0.01f)}, false, 6, 0},
      {SCALE_VOLUME, {F(4.0f), F(32.0f)}, false, 8, (32767u << 15) | 32000u},
  };
  for (const Case& c : cases) {
    // All cases share one entity, so the counter is taken anew before each call. A refused call
    // must leave it where it was.
    const int before = ent->s.eventCounter;
    const Result r = Call(c.id, Self(), c.args);
    EXPECT_EQ(r.raised, c.raised) << std::hex << c.id;
    if (c.raised) {
      EXPECT_EQ(ent->s.eventCounter, before) << std::hex << c.id;
      continue;
    }
    EXPECT_EQ(LastEvent(), std::make_pair(c.event, c.parm)) << std::hex << c.id;
  }
}

TEST_F(EntitySoundTest, StopSoundOnAnEventEntityIsRefused) {
  GameEntity* ev = G_SpawnEventEntity(EV_STOPSOUNDS);
  // The alias name is fine here; it is the kind of entity that is refused.
  EXPECT_TRUE(Call(STOP_SOUND, ev->s.number, {S("weap_fire")}).raised);
  EXPECT_TRUE(Call(STOP_SOUND, Self(), {S("")}).raised);
}

TEST_F(EntitySoundTest, RumbleOnAnAgentAddsNothing) {
  // The record belongs to this test body, so Unagent has to take it off the entity before the body
  // ends.
  AgentRecord record;
  GameEntity* agent = Agent(20, &record);
  agent->svFlags |= G_SVFLAG_NOT_SENT;
  const int before = agent->s.eventCounter;
  EXPECT_FALSE(Call(PLAY_RUMBLE, agent->s.number, {S("damage_heavy")}).raised);
  // Neither the entity's own events nor those of the agent's player state may change, and the
  // not-sent flag stays set: for an agent the call succeeds without any effect.
  EXPECT_EQ(agent->s.eventCounter, before);
  EXPECT_EQ(agent->agent->ps.eventSequence, 0u);
  EXPECT_NE(agent->svFlags & G_SVFLAG_NOT_SENT, 0);
  Unagent(agent);
  // An ordinary entity is sent again, even when the count is wrong.
  ent->svFlags |= G_SVFLAG_NOT_SENT;
  EXPECT_TRUE(Call(PLAY_RUMBLE, Self()).raised);
  // The call failed for its missing name, yet the flag is gone, so it is cleared before the
  // arguments are checked.
  EXPECT_EQ(ent->svFlags & G_SVFLAG_NOT_SENT, 0);
}

TEST_F(EntitySoundTest, RumblesAtAPositionTravelOnTheirOwnEventEntity) {
  constexpr uint32_t RUMBLE_ON_POSITION = 0x1c7, STOP_ALL_RUMBLES = 0x1c9;
  // The flag is on only while the rumble is first used. G_RumbleIndex is asked afterwards with it
  // off and must still give a valid index, above 0.
  G_GetLevel()->initializing = 1;
  ASSERT_FALSE(CallFunction(RUMBLE_ON_POSITION, {S("damage_heavy"), V(10, 20, 30)}).raised);
  G_GetLevel()->initializing = 0;
  const int rumble = G_RumbleIndex("damage_heavy");
  ASSERT_GT(rumble, 0);
  GameEntity* ev = nullptr;
  for (int i = 0; i < MAX_GENTITIES; i++) {
    GameEntity* e = &G_GetEntities()[i];
    // An event entity carries its event in its type, as ET_EVENTS plus the event number. The
    // builtin does not hand the entity back, so the whole table is searched for it.
    if (e->inUse && e->s.eType == uint32_t{ET_EVENTS} + uint32_t{EV_PLAY_RUMBLE_ON_POS}) ev = e;
  }
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->s.esMember8, rumble);
  EXPECT_TRUE(CallFunction(RUMBLE_ON_POSITION, {S("damage_heavy")}).raised);
  EXPECT_TRUE(CallFunction(RUMBLE_ON_POSITION, {S(""), V(0, 0, 0)}).raised);
  EXPECT_FALSE(CallFunction(STOP_ALL_RUMBLES).raised);
}

// Adds a sound list with a single alias, amb_wind, and three buses, so that the alias builtins
// have something to find by name.
class SoundAliasFieldTest : public EntitySoundTest {
 protected:
  void SetUp() override {
    EntitySoundTest::SetUp();
    BeginZone(1, "common_mp", 0x4);
    // Clears the array first, so every field a test does not set reads as zero and the loop bits
    // start off.
    std::memset(alias, 0, sizeof(alias));
    alias[0].name = "amb_wind";
    // The list points at the fixture's own array with a count of 1. What a builtin writes can
    // therefore be read directly from alias[0].
    list = {"amb_wind", alias, nullptr, 1, 0, {}};
    XAssetHeader header = &list;
    DB_AddXAsset(ASSET_TYPE_SOUND, &header);
    // The first line names the columns and is not a bus. The others are numbered in order: master
    // 0, ambience 1, weapons 2.
    SND_ParseDspBuses("name,voices,policy\nmaster\nambience\nweapons\n", "buses.csv");
  }
  // Reads the 32-bit word at byte 100 of the alias. The copy through memcpy avoids reading the
  // bytes through a pointer of the wrong type.
  uint32_t Flags() const {
    uint32_t f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(&alias[0]) + 100, sizeof(f));
    return f;
  }
  SndAlias alias[1];
  SndAliasList list;
};

TEST_F(SoundAliasFieldTest, LoopWordsIgnoreCase) {
  // The order of the cases matters. An unknown word counts as nonlooping, and it follows rlooping,
  // so it has to clear both bits of 0x21; the last case then sets 0x1 again.
  struct Case {
    const char* word;
    uint32_t loopBits;
    const char* read;
  } cases[] = {
      {"LOOPING", 0x1, "looping"}, {"rlooping", 0x21, "rlooping"}, {"sometimes", 0, "nonlooping"}, {"looping", 0x1, "looping"}};
  for (const Case& c : cases) {
    ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("LOOP"), S(c.word)}).raised);
    // Only the two loop bits are compared, so other flags in the word do not matter.
    EXPECT_EQ(Flags() & 0x21, c.loopBits) << c.word;
    EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("loop")}).Text(), c.read) << c.word;
  }
}

TEST_F(SoundAliasFieldTest, FieldsRoundTripAndReadOnlyOnesStay) {
  // Field names ignore case as well. 0.25 is exact in binary, so the value can be compared for
  // equality.
  ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("Vol_Max"), F(0.25f)}).raised);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("vol_max")}).Float(), 0.25f);
  // An integer is accepted for a float field and reads back as a float.
  ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("stereo3dAngle"), I(90)}).raised);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("stereo3dangle")}).Float(), 90.0f);
  // The bus is found whatever the case and reads back as spelled in the bus table, which must be
  // loaded for this to work.
  ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("dsp_bus"), S("WEAPONS")}).raised);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("dsp_bus")}).Text(), "weapons");
  ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("spatialize"), S("2d")}).raised);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("spatialize")}).Text(), "2d");
  // Writing a read-only field is not an error; the value is simply not taken.
  ASSERT_FALSE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("name"), S("other")}).raised);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("name")}).Text(), "amb_wind");
  EXPECT_FALSE(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("speakermap")}).pushed);
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_wind"), S("nonesuch")}).Text(), "");
  EXPECT_EQ(CallFunction(GET_ALIAS_VALUE, {S("amb_missing"), S("vol_max")}).Text(), "");
  // Too few arguments raise an error, in contrast to the unknown field and the unknown alias
  // above, which are answered.
  EXPECT_TRUE(CallFunction(GET_ALIAS_VALUE, {S("amb_wind")}).raised);
  EXPECT_TRUE(CallFunction(SET_ALIAS_VALUE, {S("amb_wind"), S("vol_max")}).raised);
}

TEST_F(SoundAliasFieldTest, SoundExistsForLoadedLists) {
  constexpr uint32_t SOUND_EXISTS = 0x1ca;
  EXPECT_EQ(CallFunction(SOUND_EXISTS, {S("amb_wind")}).Int(), 1);
  // A name without a loaded list is a plain 0 and not an error.
  EXPECT_EQ(CallFunction(SOUND_EXISTS, {S("amb_missing")}).Int(), 0);
}

TEST_F(SoundAliasFieldTest, DspBuses) {
  EXPECT_EQ(CallFunction(DSP_BUS_COUNT).Int(), 3);
  EXPECT_EQ(CallFunction(DSP_BUS_NAME, {I(1)}).Text(), "ambience");
  // With three buses the valid indices are 0 to 2, so 3 and -1 are the nearest ones outside.
  EXPECT_TRUE(CallFunction(DSP_BUS_NAME, {I(3)}).raised);
  EXPECT_TRUE(CallFunction(DSP_BUS_NAME, {I(-1)}).raised);
}

}  // namespace
