/*
 * Parses strings of backslash-separated keys and values into a plain struct through tables of
 * rows, each giving a key, a byte offset and a field type. The fixture fills the struct with a
 * known byte pattern before each test, so a field that was not written can be told from one set to
 * zero. Parsing reports success or failure by its return value, while broken tables and overlong
 * tokens raise a drop error, for which the fixture enters an error jump point and leaves it again
 * afterwards.
 */
#include "core/text/field_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_field_assets.h"
#include "render/resources/r_material.h"
#include "support/expect_error.h"

namespace {

struct Target {
  char text1024[1024];
  char text64[64];
  char text256[256];
  int32_t number;
  int32_t flag;
  uint8_t byteFlag;
  float value;
  float speed;
  int32_t msec;
  const void* effect;
  const void* model;
  const void* material;
  const void* alias;
  int32_t copyA;
  int32_t copyB;
  char custom[32];
  int32_t untouched;
};

// Upper-cases by clearing bit 0x20, so 'a' (0x61) becomes 'A' (0x41); this is right for letters
// only. It writes no terminator, so a reader has to know the length.
void CopyUpper(void* field, const char* value) {
  char* out = static_cast<char*>(field);
  for (int i = 0; value[i] && i < 31; i++) out[i] = static_cast<char>(value[i] & ~0x20);
}

class FieldTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The asset fields' lookups, as the database's start registers them.
    static const bool ready = (Sys_InitMainThread(), DB_RegisterFieldAssets(), true);
    (void)ready;
    // Entered for each test and left in TearDown, so the calls stay paired.
    Com_EnterErrorJumpPoint();
    std::memset(&target_, 0x5A, sizeof(target_));
  }
  void TearDown() override { Com_LeaveErrorJumpPoint(); }

  // The rows are passed without const and with hashes still 0; the tests don't prepare them first.
  // CopyUpper goes along as the handler for the callback field type.
  int32_t Parse(FieldDef* rows, int count, const char* text) {
    return Com_ParseFieldString(&target_, rows, count, text, 0, nullptr, CopyUpper);
  }

  Target target_;
};

// The trailing 0 is the name hash and marks the row as not yet prepared.
#define ROW(name, field, type) {name, static_cast<int32_t>(offsetof(Target, field)), type, 0}

// The input order is changed by the sort: the row without a name has hash 0 and comes first, then
// 0xA9F74CD9, then 0xCBF43926.
TEST_F(FieldTableTest, RowsAreHashedByCrc32AndSorted) {
  FieldDef rows[] = {
      ROW("0xCE3A6324", number, FIELD_TYPE_INT),
      ROW("123456789", value, FIELD_TYPE_FLOAT),
      ROW(nullptr, flag, FIELD_TYPE_INT),
  };
  Com_PrepareFieldTable(rows, 3);
  // CRC-32 check values: 0 for no name; 0xCBF43926 is the standard check of "123456789".
  EXPECT_EQ(rows[0].name, nullptr);
  EXPECT_EQ(rows[0].nameHash, 0u);
  EXPECT_STREQ(rows[1].name, "0xCE3A6324");
  EXPECT_EQ(rows[1].nameHash, 0xA9F74CD9u);
  EXPECT_STREQ(rows[2].name, "123456789");
  EXPECT_EQ(rows[2].nameHash, 0xCBF43926u);

  // A prepared table (first hash set) is left as it stands.
  FieldDef prepared[] = {
      {"b", 0, FIELD_TYPE_INT, 0x20000000u},
      {"a", 4, FIELD_TYPE_INT, 0x10000000u},
  };
  // The two hashes are in descending order on purpose: a sort would swap the rows, so finding "b"
  // still first shows that the table was left alone.
  Com_PrepareFieldTable(prepared, 2);
  EXPECT_STREQ(prepared[0].name, "b");
  EXPECT_EQ(prepared[0].nameHash, 0x20000000u);
}

TEST_F(FieldTableTest, KeysAndValues) {
  FieldDef rows[] = {
      ROW("a", number, FIELD_TYPE_INT),
      ROW("b", value, FIELD_TYPE_FLOAT),
  };
  EXPECT_EQ(Parse(rows, 2, "a\\1\\b\\2"), 1);
  EXPECT_EQ(target_.number, 1);
  EXPECT_EQ(target_.value, 2.0f);

  struct Case {
    const char* text;
    int32_t number;  // 0x5A5A5A5A: untouched
    float value;
  } const cases[] = {
      {"a\\7\\b", 7, -1.0f},               // a key without value at the end
      {"\\\\a\\8\\\\b\\3.5", 8, 3.5f},     // empty keys are skipped
      {"a\\\\b\\4", 0x5A5A5A5A, 4.0f},     // an empty value sets nothing
      {"zz\\9\\a\\-3", -3, -1.0f},         // unknown keys are skipped
      {"", 0x5A5A5A5A, -1.0f},
      {"a", 0x5A5A5A5A, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Refilled for each case, because the parse before it has written to the same struct.
    std::memset(&target_, 0x5A, sizeof(target_));
    // A plain -1 marks the float as untouched, as the fill pattern read as a float would be
    // awkward to compare.
    target_.value = -1.0f;
    // Skipped keys and missing values are no failure: the result is 1 even when nothing was set.
    EXPECT_EQ(Parse(rows, 2, c.text), 1);
    EXPECT_EQ(target_.number, c.number);
    EXPECT_EQ(target_.value, c.value);
  }
}

TEST_F(FieldTableTest, Conversions) {
  FieldDef rows[] = {
      ROW("s1024", text1024, FIELD_TYPE_STRING_1024),
      ROW("s64", text64, FIELD_TYPE_STRING_64),
      ROW("s256", text256, FIELD_TYPE_STRING_256),
      ROW("int", number, FIELD_TYPE_INT),
      ROW("bool", flag, FIELD_TYPE_BOOL_INT),
      ROW("byte", byteFlag, FIELD_TYPE_BOOL_BYTE),
      ROW("float", value, FIELD_TYPE_FLOAT),
      ROW("mph", speed, FIELD_TYPE_MPH_TO_IPS),
      ROW("sec", msec, FIELD_TYPE_MILLISECONDS),
      ROW("mat", material, FIELD_TYPE_MATERIAL),
      ROW("snd", alias, FIELD_TYPE_SOUND_ALIAS),
      ROW("none", untouched, FIELD_TYPE_NONE),
      ROW("custom", custom, FIELD_TYPE_CALLBACK),
  };
  // Both strings are longer than their fields, so they are cut to 63 and 255 characters, leaving
  // one byte for the terminator.
  const std::string s64(70, 'x');
  const std::string s256(300, 'y');
  const std::string text = "s1024\\hello\\s64\\" + s64 + "\\s256\\" + s256 +
                           "\\int\\-12\\bool\\3\\byte\\0\\float\\0.25\\mph\\10\\sec\\-0.0025"
                           "\\mat\\metal\\snd\\shot"
                           "\\none\\5\\custom\\abc";
  EXPECT_EQ(Parse(rows, 13, text.c_str()), 1);
  EXPECT_STREQ(target_.text1024, "hello");
  EXPECT_EQ(std::string(target_.text64), std::string(63, 'x'));
  EXPECT_EQ(std::string(target_.text256), std::string(255, 'y'));
  EXPECT_EQ(target_.number, -12);
  // The text said 3: a boolean field stores 1 for a non-zero number, not the number itself.
  EXPECT_EQ(target_.flag, 1);
  EXPECT_EQ(target_.byteFlag, 0);
  EXPECT_EQ(target_.value, 0.25f);
  // One mile is 63360 inches, so 10 * 63360 / 3600 = 176.
  EXPECT_FLOAT_EQ(target_.speed, 176.0f);  // 10 miles per hour in inches per second
  EXPECT_EQ(target_.msec, -2);             // -2.5 truncated toward zero
  // No material or sound exists here: the material lookup stores the default material, the sound
  // lookup null. (Effects, tracers and lasers are looked up in the asset database, which waits
  // for its thread: not here.)
  EXPECT_TRUE(R_IsDefaultMaterial(static_cast<const Material*>(target_.material)));
  EXPECT_EQ(target_.alias, nullptr);
  // The key matches a row, but a row of type "none" writes nothing, so the fill pattern is still
  // there.
  EXPECT_EQ(target_.untouched, 0x5A5A5A5A);
  // Compares exactly three characters, since CopyUpper adds no terminator.
  EXPECT_EQ(std::string(target_.custom, 3), "ABC");

  // Booleans.
  EXPECT_EQ(Parse(rows, 14, "bool\\0\\byte\\-4"), 1);
  EXPECT_EQ(target_.flag, 0);
  EXPECT_EQ(target_.byteFlag, 1);
}

// Pairs are handled in the order of the text. "first" is already stored when the model fails, the
// model field itself is set to null, and "last" is never reached.
TEST_F(FieldTableTest, ModelThatCannotBeFoundStopsTheParse) {
  FieldDef rows[] = {
      ROW("first", number, FIELD_TYPE_INT),
      ROW("model", model, FIELD_TYPE_MODEL),
      ROW("last", flag, FIELD_TYPE_INT),
  };
  EXPECT_EQ(Parse(rows, 3, "first\\4\\model\\no_such_model\\last\\9"), 0);
  EXPECT_EQ(target_.number, 4);
  EXPECT_EQ(target_.model, nullptr);
  EXPECT_EQ(target_.flag, 0x5A5A5A5A);
}

// One value goes to each row with its key, provided that those rows have the same type; an int and
// a float under one key raise a drop error.
TEST_F(FieldTableTest, RowsSharingAKey) {
  FieldDef rows[] = {
      ROW("x", copyA, FIELD_TYPE_INT),
      ROW("y", number, FIELD_TYPE_INT),
      ROW("x", copyB, FIELD_TYPE_INT),
  };
  EXPECT_EQ(Parse(rows, 3, "x\\21"), 1);
  EXPECT_EQ(target_.copyA, 21);
  EXPECT_EQ(target_.copyB, 21);
  EXPECT_EQ(target_.number, 0x5A5A5A5A);

  FieldDef mixed[] = {
      ROW("x", copyA, FIELD_TYPE_INT),
      ROW("x", value, FIELD_TYPE_FLOAT),
  };
  Q7_EXPECT_COM_ERROR(Parse(mixed, 2, "x\\1"), ERR_DROP,
                      "Forbidden : Fields sharing same data but not the same types.");
  FieldDef bad[] = {ROW("x", copyA, 17)};
  Q7_EXPECT_COM_ERROR(Parse(bad, 1, "x\\1"), ERR_DROP, "Bad field type 17");
  // A type beyond the table does nothing when set directly.
  bool failed = false;
  // Preset to 3 so that a write of the value "1" would show.
  target_.copyA = 3;
  Com_ParseField(&target_, &bad[0], "1", &failed, nullptr);
  EXPECT_EQ(target_.copyA, 3);
  EXPECT_FALSE(failed);
}

// A token of 1022 characters is the longest value accepted here; one more raises the error.
TEST_F(FieldTableTest, TokenLengths) {
  FieldDef rows[] = {ROW("a", text1024, FIELD_TYPE_STRING_1024)};
  const std::string ok = "a\\" + std::string(1022, 'v');
  EXPECT_EQ(Parse(rows, 1, ok.c_str()), 1);
  EXPECT_EQ(std::strlen(target_.text1024), 1022u);
  const std::string tooLong = "a\\" + std::string(1023, 'v');
  Q7_EXPECT_COM_ERROR(Parse(rows, 1, tooLong.c_str()), ERR_DROP,
                      "Too many characters (max 1024) in token vvv");

  // A key longer than 1023 characters is cut there; its rest is read as the value.
  const std::string longName(1023, 'k');
  FieldDef longRow[] = {{longName.c_str(), static_cast<int32_t>(offsetof(Target, number)),
                         FIELD_TYPE_INT, 0}};
  const std::string text = longName + "42\\other\\1";
  EXPECT_EQ(Parse(longRow, 1, text.c_str()), 1);
  EXPECT_EQ(target_.number, 42);
}

}  // namespace
