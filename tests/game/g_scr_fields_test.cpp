// Script fields of entities as the VM reads and writes them: the generic reader and writer by
// field type, read-only rows, the setters with conditions, fields of other record kinds, and
// the dispatch by script class.
#include <cmath>

#include "bgame/bg_entity_types.h"
#include "g_level_fixture.h"
#include "game/g_entity.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_fields.h"
#include "script/scr_test_support.h"

namespace {

using V = ScriptValueHelpers;

// Exercises script field access through Scr_ReadGameField and Scr_WriteGameField, first against a
// plain record behind its own handlers, then against a spawned entity. Entity rows are looked up
// by name at run time, so the tests do not depend on their order. The fixture starts a level,
// registers the fields and spawns the entity that its read and write helpers address by number.
// The field handlers are global, so a test that replaces them relies on the teardown to clear
// them. A vector or pointer that is read back carries a reference the test has to release.
int FieldIndex(const char* name) {
  for (int i = 0; g_entityFields[i].name; i++) {
    // A row's name points to a script string id, not to text, so the id is turned into text before
    // the comparison.
    if (std::strcmp(SL_ConvertToString(*g_entityFields[i].name), name) == 0) return i;
  }
  return -1;
}

class FieldTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    StartLevel();
    G_RegisterEntityFields();
    ent = G_Spawn();
  }
  // The handlers go first, because the record test may have left its own functions installed.
  void TearDown() override {
    Scr_SetGameFieldHandlers(nullptr, nullptr);
    LevelTest::TearDown();
  }
  ScriptValue Read(int field) { return Scr_ReadGameField(CLASS_NUM_ENTITY, ent->s.number, field); }
  // The value is taken by copy so that its address can be handed on; the result is 1 for a write
  // that was taken and 0 for one that was not.
  int Write(int field, ScriptValue v) { return Scr_WriteGameField(CLASS_NUM_ENTITY, ent->s.number, field, &v); }
  // Counts only a raised script error as a refusal: a write that merely returns 0 gives false
  // here.
  bool WriteRefused(int field, ScriptValue v) {
    return ScriptRaisesError([&] { Write(field, v); });
  }
  GameEntity* ent;
};

// A record of the test's own behind the VM's field hooks, one field per type.
struct Record {
  uint16_t u16;
  uint8_t u8;
  int16_t i16;
  float yaw;
};
Record s_record;
// The field number indexes both arrays, so types and offsets must stay in the same order: 0
// ushort, 1 byte, 2 short, 3 yaw.
constexpr ScriptFieldType kRecordTypes[] = {F_USHORT, F_BYTE, F_SHORT, F_YAW};
constexpr size_t kRecordOffsets[] = {offsetof(Record, u16), offsetof(Record, u8), offsetof(Record, i16),
                                     offsetof(Record, yaw)};
void RecordRead(uint32_t, uint32_t, int f) { Scr_ReadFieldByType(&s_record, kRecordTypes[f], kRecordOffsets[f]); }
int RecordWrite(uint32_t, uint32_t, int f) {
  Scr_WriteFieldByType(&s_record, kRecordTypes[f], kRecordOffsets[f]);
  return 1;
}

TEST_F(FieldTest, WritesByTypeKeepTheLowBitsAndRefuseNegativeUnsigned) {
  Scr_SetGameFieldHandlers(RecordRead, RecordWrite);
  const struct {
    int field;
    int32_t value;
    int32_t readBack;
  } cases[] = {
      {0, 70000, 4464}, {0, 65535, 65535}, {1, 300, 44}, {2, 40000, 40000 - 65536}, {2, -5, -5},
  };
  // Values wider than the field wrap: 70000 - 65536 = 4464, 300 - 256 = 44, and 40000 in a signed
  // short reads back as -25536.
  for (const auto& c : cases) {
    ScriptValue v = V::Int(c.value);
    ASSERT_EQ(Scr_WriteGameField(0, 0, c.field, &v), 1);
    const ScriptValue back = Scr_ReadGameField(0, 0, c.field);
    EXPECT_EQ(back.type, static_cast<uint32_t>(VAR_INTEGER));
    EXPECT_EQ(back.u.intValue, c.readBack) << c.value;
  }
  s_record.u16 = 9;
  // Only the two unsigned fields refuse a negative value; the short took -5 above.
  for (int field : {0, 1}) {
    EXPECT_TRUE(ScriptRaisesError([&] {
      ScriptValue v = V::Int(-1);
      Scr_WriteGameField(0, 0, field, &v);
    }));
  }
  EXPECT_EQ(s_record.u16, 9) << "a refused value is not stored";
  s_record.yaw = 90.0f;
  const ScriptValue yaw = Scr_ReadGameField(0, 0, 3);
  ASSERT_EQ(yaw.type, static_cast<uint32_t>(VAR_VECTOR));
  EXPECT_EQ(yaw.u.vectorValue[0], 0.0f);
  EXPECT_EQ(yaw.u.vectorValue[1], 90.0f);
  EXPECT_EQ(yaw.u.vectorValue[2], 0.0f);
  Scr_RemoveRefToValue(yaw.type, yaw.u);
}

TEST_F(FieldTest, EntityRowsReadByTypeOrTheirGetters) {
  EXPECT_EQ(Read(FieldIndex("code_classname")).type, static_cast<uint32_t>(VAR_UNDEFINED))
      << "an entity of no spawn class";
  ent->health = 25;
  const ScriptValue health = Read(FieldIndex("health"));
  EXPECT_EQ(health.type, static_cast<uint32_t>(VAR_INTEGER));
  EXPECT_EQ(health.u.intValue, 25);
  const ScriptValue slide = Read(FieldIndex("slidevelocity"));
  ASSERT_EQ(slide.type, static_cast<uint32_t>(VAR_VECTOR));
  EXPECT_EQ(slide.u.vectorValue[0], 0.0f);
  Scr_RemoveRefToValue(slide.type, slide.u);
  EXPECT_EQ(Read(FieldIndex("owner")).type, static_cast<uint32_t>(VAR_UNDEFINED));
  // A client field of an entity without a client reads nothing and takes nothing.
  EXPECT_EQ(Read(FIELD_KIND_CLIENT | 0).type, static_cast<uint32_t>(VAR_UNDEFINED));
  // This answers 0 without raising an error, unlike the read-only rows.
  EXPECT_EQ(Write(FIELD_KIND_CLIENT | 0, V::Int(1)), 0);
}

TEST_F(FieldTest, SettersWithConditions) {
  for (const char* readOnly : {"classname", "code_classname", "model", "spawnflags", "birthtime"}) {
    EXPECT_TRUE(WriteRefused(FieldIndex(readOnly), V::Int(1))) << readOnly;
  }
  EXPECT_TRUE(WriteRefused(FieldIndex("slidevelocity"), V::Vector(1, 2, 3))) << "not in slide mode";
  EXPECT_TRUE(WriteRefused(FieldIndex("origin"), V::Vector(NAN, 0, 0)));
  // One write has to reach both the current origin and the base of the position trajectory, or the
  // two would disagree.
  EXPECT_EQ(Write(FieldIndex("origin"), V::Vector(5, 6, 7)), 1);
  EXPECT_EQ(ent->currentOrigin[1], 6.0f);
  EXPECT_EQ(ent->s.pos.trBase[2], 7.0f);
  ent->s.apos.trType = 11;
  EXPECT_TRUE(WriteRefused(FieldIndex("angles"), V::Vector(0, 90, 0))) << "angles moved by animation";
  // With the flag set, the write that was refused above goes through.
  ent->flags |= G_GAMEFLAG_SLIDE;
  EXPECT_EQ(Write(FieldIndex("slidevelocity"), V::Vector(1, 2, 3)), 1);
  EXPECT_EQ(ent->slideVelocity[2], 3.0f);
  // Health also reaches a player's state.
  ent = &G_GetEntities()[2];
  // Read and Write use ent, so from here on they address entity 2, which has a client.
  G_InitEntity(ent);
  EXPECT_EQ(Write(FieldIndex("health"), V::Int(80)), 1);
  EXPECT_EQ(ent->client->ps.stats[0], 80);
  // Target names take strings; undefined clears them.
  EXPECT_EQ(Write(FieldIndex("targetname"), V::String("door")), 1);
  EXPECT_STREQ(SL_ConvertToString(ent->targetname), "door");
  EXPECT_EQ(Write(FieldIndex("targetname"), ScriptValue{}), 1);
  EXPECT_EQ(ent->targetname, 0u);
}

TEST_F(FieldTest, TheOwnerIsAnEntityOrNothing) {
  GameEntity* owner = G_Spawn();
  ScriptValue v{};
  v.type = VAR_POINTER;
  v.u.pointerValue = Scr_GetEntityId(owner->s.number, CLASS_NUM_ENTITY);
  // A value built by hand has to count its own reference to the entity's object.
  Scr_AddRefToObject(v.u.pointerValue);
  EXPECT_EQ(Write(FieldIndex("owner"), v), 1);
  const ScriptValue back = Read(FieldIndex("owner"));
  ASSERT_EQ(back.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetEntityRefFromObject(back.u.pointerValue), owner->s.number);
  Scr_RemoveRefToValue(back.type, back.u);
  G_ReleaseEntity(owner);
  EXPECT_EQ(Read(FieldIndex("owner")).type, static_cast<uint32_t>(VAR_UNDEFINED)) << "the release cleared it";
  EXPECT_EQ(ent->owner.number, 0);
  // The handle is filled again directly, so that the clearing by the next write can be seen.
  EntHandle_SetEnt(&ent->owner, G_Spawn());
  // An integer is not refused: the write reports 1 and empties the handle.
  EXPECT_EQ(Write(FieldIndex("owner"), V::Int(3)), 1);
  EXPECT_EQ(ent->owner.number, 0) << "not an entity: cleared";
}

TEST_F(FieldTest, ClassDispatch) {
  EXPECT_TRUE(ScriptRaisesError([] { Scr_SetObjectField(CLASS_NUM_PATHNODE, 0, 0); }));
  EXPECT_TRUE(ScriptRaisesError([] { Scr_SetObjectField(CLASS_NUM_VEHICLENODE, 0, 0); }));
  EXPECT_TRUE(Scr_SetObjectField(CLASS_NUM_FXENTITY, 0, 0));
}

}  // namespace
