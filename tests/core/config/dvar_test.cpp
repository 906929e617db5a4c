/*
 * Checks the variable module from name hashing and text conversion through registration, set rules
 * and thread accounting to list files and saved state. The conversion tests call plain functions
 * with no variables present; the others run on a fixture that empties the registry before and
 * after, so hashes can be reused from test to test. Two paths recur: a set that comes before
 * registration makes a text variable that registration later converts, and a set that comes after
 * is filtered by flags, source and domain. Permitted and modified flags belong to the calling
 * thread, so the thread tests order their steps with joins or atomics before comparing them.
 */
#include "core/config/dvar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config_test_fixture.h"
#include "core/memory/com_intern.h"
#include "core/memory/mem_file.h"
#include "support/expect_error.h"

namespace {

// Expected hashes computed independently (python3) from the hash formula.
constexpr uint32_t HASH_NAME = 0xCE3A6324;
constexpr uint32_t HASH_PROBE = 0xA8D85215;  // "probe_value"

// Starts a test with no variables and with known guard and flag state. Emptying the registry at
// both ends keeps a variable left by one test from being taken for a re-registration by the next.
class DvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    // Some tests narrow the main thread's permitted flags or lower the guard and leave them so;
    // these lines put both back.
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Dvar_SetConfigFileGuard(1);
    // Registration itself raises modified flags, so bits left from earlier registrations on this
    // thread have to go before a test compares the mask exactly.
    Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  }
  void TearDown() override { Dvar_Shutdown(); }
};

// The null entry ends the list, since enum registration is given no count. Where a domain is
// filled by hand, stringCount is 3 and leaves the null out.
const char* const kQuality[] = {"low", "medium", "high", nullptr};

// Case is folded for plain letters only, so "name" and "NAME" hash alike. A text starting with
// lower-case 0x is read as the hash itself, which lets a variable be addressed by name or by the
// hex text of its hash.
TEST(DvarHash, NamesAndHexForms) {
  struct Case {
    const char* name;
    uint32_t hash;
  };
  const Case cases[] = {
      {"name", 0xCE3A6324},
      {"NAME", 0xCE3A6324},
      {"ui_mousePitch", 0xDB9118C7},
      {"xuid", 0xEF268943},
      {"probe_value", 0xA8D85215},
      {"Name_With_Caps", 0xB8EC30DF},
      {"", 0x50320B3B},
      {"0xce3a6324", 0xCE3A6324},
      {"0xCE3A6324", 0xCE3A6324},
      {"0X1234", 0x6B5BC467},  // capital X: a name
      {"0x12zz", 0x12},        // stops at the first non-hex character
      {"0x", 0},
      {"\xe9t\xe9", 0x699B7707},  // bytes above 127 are not folded
      {"\xc9T\xc9", 0xA6781AC7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dvar_HashName(c.name), c.hash) << c.name;
  }
}

// Letters, digits and underscores pass. Null and the empty text are refused, as are a dash, a
// space and a byte above 127.
TEST(DvarHash, ValidNames) {
  EXPECT_TRUE(Dvar_IsValidName("ui_mouse_Pitch2"));
  EXPECT_FALSE(Dvar_IsValidName(""));
  EXPECT_FALSE(Dvar_IsValidName(nullptr));
  EXPECT_FALSE(Dvar_IsValidName("a-b"));
  EXPECT_FALSE(Dvar_IsValidName("a b"));
  EXPECT_FALSE(Dvar_IsValidName("\xe9"));
}

// One variable is reached by hash, by name in another case and by hex text, and the same pointer
// must come back each time. Null and empty names find nothing.
TEST_F(DvarTest, RegisterFindAndHashText) {
  Dvar* d = Dvar_RegisterInt(HASH_NAME, "", 3, 0, 10, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Dvar_FindByHash(HASH_NAME), d);
  EXPECT_EQ(Dvar_FindByHashAny(HASH_NAME), d);
  EXPECT_EQ(Dvar_FindByName("NAME"), d);
  EXPECT_EQ(Dvar_FindByName("0xCE3A6324"), d);
  EXPECT_EQ(Dvar_FindByName(""), nullptr);
  EXPECT_EQ(Dvar_FindByName(nullptr), nullptr);
  EXPECT_STREQ(Dvar_HashToText(d), "0xCE3A6324");
}

// A second registration returns the existing variable. Its default of 5 is ignored: the value
// stays 7 and the reset value stays 3 from the first call, while the flags of both calls are
// combined.
TEST_F(DvarTest, ReregistrationKeepsValueAndOrsFlags) {
  Dvar* d = Dvar_RegisterInt(HASH_NAME, "", 3, 0, 10, DVAR_ARCHIVE);
  Dvar_SetInt(d, 7);
  Dvar* again = Dvar_RegisterInt(HASH_NAME, "", 5, 0, 10, DVAR_SERVERINFO);
  EXPECT_EQ(again, d);
  EXPECT_EQ(Dvar_GetInt(d), 7);
  EXPECT_EQ(d->reset.integer, 3);
  EXPECT_EQ(d->flags, DVAR_ARCHIVE | DVAR_SERVERINFO);
}

TEST_F(DvarTest, ValueToStringEveryType) {
  const float v[4] = {1.5f, -2.0f, 0.25f, 100.0f};
  Dvar* b = Dvar_RegisterBool(1, "", true, 0);
  Dvar* f = Dvar_RegisterFloat(2, "", 0.5f, -1.0f, 1.0f, 0);
  Dvar* v2 = Dvar_RegisterVec2(3, "", v[0], v[1], -10.0f, 10.0f, 0);
  Dvar* v3 = Dvar_RegisterVec3v(4, "", v, -10.0f, 10.0f, 0);
  Dvar* v4 = Dvar_RegisterVec4(5, "", v[0], v[1], v[2], v[3], -1000.0f, 1000.0f, 0);
  Dvar* i = Dvar_RegisterInt(6, "", -7, -10, 10, 0);
  Dvar* e = Dvar_RegisterEnum(7, "", kQuality, 2, 0);
  Dvar* s = Dvar_RegisterString(8, "", "hello world", 0);
  // Colour components are stored as bytes by floor(x * 255 + 0.5): 0.5 gives floor(128.0) = 128
  // and 0.25 gives floor(64.25) = 64. The text is made from the bytes, so it shows 0.501961 and
  // not 0.5.
  Dvar* c = Dvar_RegisterColor(9, "", 1.0f, 0.0f, 0.5f, 0.25f, 0);
  Dvar* vc = Dvar_RegisterVec3Color(10, "", 0.5f, 1.0f, 2.0f, 4.0f, 0);
  struct Case {
    Dvar* dvar;
    const char* text;
  };
  // 0.5 and 0.25 become the bytes 128 and 64: 128/255 and 64/255 as %g.
  const Case cases[] = {
      {b, "1"},
      {f, "0.5"},
      {v2, "1.5 -2"},
      {v3, "1.5 -2 0.25"},
      {v4, "1.5 -2 0.25 100"},
      {i, "-7"},
      {e, "high"},
      {s, "hello world"},
      {c, "1 0 0.501961 0.25098"},
      {vc, "0.5 1 2"},
  };
  // The text getter and the buffer form have to agree for each type, because either may be used to
  // write a value that is parsed again later.
  for (const Case& cs : cases) {
    EXPECT_STREQ(Dvar_GetValueText(cs.dvar), cs.text) << int(cs.dvar->type);
    char buffer[64];
    Dvar_ValueToStringBuffer(cs.dvar, cs.dvar->current, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, cs.text) << int(cs.dvar->type);
  }
  EXPECT_EQ(c->current.color[2], 128);
  EXPECT_EQ(c->current.color[3], 64);
  // A vec3 colour is registered with an upper bound only, the last number before the flags; its
  // lower bound is stored as 0.
  EXPECT_EQ(vc->domain.value.min, 0.0f);
  EXPECT_EQ(vc->domain.value.max, 4.0f);
}

// The conversions need only a type and a domain, here a zeroed one, and no registered variable. A
// bool goes by the number in the text: "2" is true, while "yes" holds no number and is false.
TEST(DvarConvert, StringToValueEveryType) {
  DvarLimits none{};
  DvarValue v = Dvar_StringToValue(DVAR_TYPE_BOOL, none, "2");
  EXPECT_TRUE(v.enabled);
  EXPECT_FALSE(Dvar_StringToValue(DVAR_TYPE_BOOL, none, "0").enabled);
  EXPECT_FALSE(Dvar_StringToValue(DVAR_TYPE_BOOL, none, "yes").enabled);
  EXPECT_EQ(Dvar_StringToValue(DVAR_TYPE_FLOAT, none, "12.5").value, 12.5f);
  EXPECT_EQ(Dvar_StringToValue(DVAR_TYPE_INT, none, "12.5").integer, 12);
  EXPECT_EQ(Dvar_StringToValue(DVAR_TYPE_INT, none, "-3").integer, -3);

  v = Dvar_StringToValue(DVAR_TYPE_VEC2, none, "1");
  EXPECT_EQ(v.vector[0], 1.0f);
  EXPECT_EQ(v.vector[1], 0.0f);  // missing components are 0
  // Brackets and commas between the components are skipped, so this form gives the same vector as
  // "1 2 3".
  v = Dvar_StringToValue(DVAR_TYPE_VEC3, none, "( 1, 2, 3 )");
  EXPECT_EQ(v.vector[0], 1.0f);
  EXPECT_EQ(v.vector[1], 2.0f);
  EXPECT_EQ(v.vector[2], 3.0f);
  v = Dvar_StringToValue(DVAR_TYPE_VEC3_COLOR, none, "4 5 6");
  EXPECT_EQ(v.vector[2], 6.0f);
  v = Dvar_StringToValue(DVAR_TYPE_VEC4, none, "1 2 3 4");
  EXPECT_EQ(v.vector[3], 4.0f);

  const char* text = "kept";
  // This compares pointers, not characters: the string value is the caller's own text, uncopied.
  // It is valid only as long as that text, until a setter stores it.
  EXPECT_EQ(Dvar_StringToValue(DVAR_TYPE_STRING, none, text).string, text);

  v = Dvar_StringToValue(DVAR_TYPE_COLOR, none, "1 0 0.5");
  EXPECT_EQ(v.color[0], 255);
  EXPECT_EQ(v.color[1], 0);
  EXPECT_EQ(v.color[2], 128);  // floor(127.5 + 0.5)
  EXPECT_EQ(v.color[3], 0);    // missing alpha is 0
  uint8_t clamped[4];
  // Components are clamped to 0..1 before the scaling and a NaN counts as 0. The last one gives
  // floor(0.2 * 255 + 0.5) = floor(51.5) = 51.
  Dvar_StringToColor("2 -1 nan 0.2", clamped);
  EXPECT_EQ(clamped[0], 255);
  EXPECT_EQ(clamped[1], 0);
  EXPECT_EQ(clamped[2], 0);
  EXPECT_EQ(clamped[3], 51);
}

// A full name matches in any case. Otherwise an all-digit text is taken as an index, so "02" is 2.
// If that index is out of range, a name beginning with the digits is accepted: "16" is no index
// among two names but begins "16bit", giving 1. An empty text gives index 0 unless the list has no
// names, and a number too large for an integer must not wrap round to a valid index.
TEST(DvarConvert, StringToEnum) {
  DvarLimits quality{};
  quality.enumeration.stringCount = 3;
  quality.enumeration.strings = kQuality;
  const char* const bits[] = {"8bit", "16bit", nullptr};
  DvarLimits depth{};
  depth.enumeration.stringCount = 2;
  depth.enumeration.strings = bits;
  DvarLimits empty{};
  struct Case {
    const DvarLimits* domain;
    const char* text;
    int index;
  };
  const Case cases[] = {
      {&quality, "MEDIUM", 1},
      {&quality, "", 0},
      {&quality, "2", 2},
      {&quality, "02", 2},
      {&quality, "3", DVAR_INVALID_ENUM_INDEX},
      {&quality, "1x", DVAR_INVALID_ENUM_INDEX},
      {&quality, "med", DVAR_INVALID_ENUM_INDEX},  // a prefix counts only for digits
      {&quality, "99999999999999999999", DVAR_INVALID_ENUM_INDEX},
      {&depth, "16", 1},  // out of range: the name that begins with the digits
      {&depth, "1", 1},
      {&empty, "", DVAR_INVALID_ENUM_INDEX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Dvar_StringToEnum(c.domain, c.text), c.index) << c.text;
  }
}

// Checks the two halves of the domain rule side by side: whether a value is allowed, and what it
// is pulled to if not. Bounds are inclusive, so 10 is allowed in 0..10 and 11 is pulled to 10.
TEST(DvarConvert, DomainAndClamp) {
  DvarLimits ints{};
  ints.integer.min = 0;
  ints.integer.max = 10;
  DvarLimits floats{};
  floats.value.min = -1.0f;
  floats.value.max = 1.0f;
  DvarLimits quality{};
  quality.enumeration.stringCount = 3;
  quality.enumeration.strings = kQuality;
  DvarLimits noNames{};

  DvarValue v{};
  v.integer = 11;
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_INT, v, ints));
  EXPECT_EQ(Dvar_ClampValueToDomain(DVAR_TYPE_INT, v, 0, ints).integer, 10);
  v.integer = -1;
  EXPECT_EQ(Dvar_ClampValueToDomain(DVAR_TYPE_INT, v, 0, ints).integer, 0);
  v.integer = 10;
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_INT, v, ints));

  v.integer = 0;
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_ENUM, v, noNames));  // 0 always
  v.integer = 3;
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_ENUM, v, quality));
  // An enum index has no nearest neighbour to move to: 3 becomes the reset index passed in, here
  // 1, and not the last valid index 2.
  EXPECT_EQ(Dvar_ClampValueToDomain(DVAR_TYPE_ENUM, v, 1, quality).integer, 1);

  DvarValue vec{};
  vec.vector[0] = 0.5f;
  vec.vector[1] = 2.0f;
  vec.vector[2] = -3.0f;
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_VEC3, vec, floats));
  vec.vector[3] = 9.0f;  // not a vec3 component
  DvarValue clamped = Dvar_ClampValueToDomain(DVAR_TYPE_VEC3, vec, 0, floats);
  EXPECT_EQ(clamped.vector[0], 0.5f);
  EXPECT_EQ(clamped.vector[1], 1.0f);
  EXPECT_EQ(clamped.vector[2], -1.0f);
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_VEC2, clamped, floats));

  DvarValue nan{};
  // A NaN fails the range check and does not equal itself, so an equality test alone cannot settle
  // whether it may be stored. The clamp has to turn it into a number inside the bounds; which
  // number is left open here.
  nan.value = std::nanf("");
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_FLOAT, nan, floats));
  EXPECT_FALSE(Dvar_ValuesEqual(DVAR_TYPE_FLOAT, nan, nan));
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_FLOAT,
                                 Dvar_ClampValueToDomain(DVAR_TYPE_FLOAT, nan, 0, floats), floats));

  // The check and the clamp use different upper bounds for this type. With a maximum of 4 the
  // component 3.0 is allowed as it stands, but once -0.5 forces a clamp, 3.0 is pulled down to 1.0
  // as well.
  DvarLimits colourMax{};
  colourMax.value.max = 4.0f;
  DvarValue colour{};
  colour.vector[0] = 3.0f;
  EXPECT_TRUE(Dvar_ValueInDomain(DVAR_TYPE_VEC3_COLOR, colour, colourMax));
  colour.vector[1] = -0.5f;
  EXPECT_FALSE(Dvar_ValueInDomain(DVAR_TYPE_VEC3_COLOR, colour, colourMax));
  DvarValue pulled = Dvar_ClampValueToDomain(DVAR_TYPE_VEC3_COLOR, colour, 0, colourMax);
  EXPECT_EQ(pulled.vector[0], 1.0f);  // vec3 colour clamps to 0..1
  EXPECT_EQ(pulled.vector[1], 0.0f);

  // Two arrays hold equal text at different addresses, so equality has to come from the characters
  // and not from the pointers.
  DvarValue sa{}, sb{};
  char ta[] = "same", tb[] = "same";
  sa.string = ta;
  sb.string = tb;
  EXPECT_TRUE(Dvar_ValuesEqual(DVAR_TYPE_STRING, sa, sb));
}

// A set on an unknown hash has no type to convert to, so it keeps the text in a string variable
// marked DVAR_EXTERNAL. Registration later turns that same variable, at the same address, into the
// registered type.
TEST_F(DvarTest, SetCreatedTextConvertsAtRegistration) {
  Dvar_SetCommand(HASH_PROBE, "", "12.5");
  Dvar* d = Dvar_FindByHash(HASH_PROBE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, DVAR_TYPE_STRING);
  EXPECT_EQ(d->flags, DVAR_EXTERNAL);
  EXPECT_STREQ(Dvar_GetString(d), "12.5");
  // The "another type" getters read the text.
  EXPECT_EQ(Dvar_GetInt(d), 12);
  EXPECT_FLOAT_EQ(Dvar_GetFloat(d), 12.5f);
  EXPECT_TRUE(Dvar_GetBool(d));

  // The text wins over the default but still has to fit the domain: "12.5" reads as 12 and is
  // clamped to 10. The default 3 becomes the reset value, and the external mark is gone.
  Dvar* reg = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, 0);
  EXPECT_EQ(reg, d);
  EXPECT_EQ(d->type, DVAR_TYPE_INT);
  EXPECT_EQ(Dvar_GetInt(d), 10);
  EXPECT_EQ(d->reset.integer, 3);
  EXPECT_EQ(d->flags, 0u);
}

// With DVAR_INIT the earlier text is discarded, although 7 would fit the domain, and the variable
// starts at its default.
TEST_F(DvarTest, SetCreatedTextAndInitFlagTakesDefault) {
  Dvar_SetCommand(HASH_PROBE, "", "7");
  Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, DVAR_INIT);
  EXPECT_EQ(Dvar_GetInt(d), 3);
}

// Texts that match neither a name nor an index fall back to the registered default, 1. The empty
// text does match, as index 0, so it does not give the default.
TEST_F(DvarTest, SetCreatedEnumTexts) {
  struct Case {
    const char* text;
    int index;
  };
  const Case cases[] = {{"2", 2}, {"high", 2}, {"nope", 1}, {"1x", 1}, {"", 0}};
  for (const Case& c : cases) {
    // Without this the next set would reach the enum registered in the previous round, and no text
    // would be waiting for conversion.
    Dvar_Shutdown();
    Dvar_SetCommand(HASH_PROBE, "", c.text);
    Dvar* d = Dvar_RegisterEnum(HASH_PROBE, "", kQuality, 1, 0);
    EXPECT_EQ(Dvar_GetInt(d), c.index) << c.text;
  }
}

// On a registered enum an unmatched text sets the reset index instead of being dropped. The order
// of the rows shows it: "nope" follows 2 and gives 1, and "1x" follows 0 and gives 1.
TEST_F(DvarTest, EnumSetFromText) {
  Dvar* d = Dvar_RegisterEnum(HASH_PROBE, "", kQuality, 1, 0);
  struct Case {
    const char* text;
    int index;
  };
  const Case cases[] = {{"2", 2}, {"nope", 1}, {"0", 0}, {"1x", 1}, {"", 0}, {"HIGH", 2}};
  for (const Case& c : cases) {
    Dvar_SetFromString(d, c.text);
    EXPECT_EQ(Dvar_GetInt(d), c.index) << c.text;
  }
  Dvar_SetString(d, "medium");
  EXPECT_STREQ(Dvar_GetString(d), "medium");
  Dvar_SetInt(d, 7);  // outside the domain: the reset value
  EXPECT_EQ(Dvar_GetInt(d), 1);
  // This lookup takes an index text only. "3" is past the last name and "1a" is not a whole
  // number, so both give an empty text and not null.
  EXPECT_STREQ(Dvar_EnumNameFromIndexText(d, "2"), "high");
  EXPECT_STREQ(Dvar_EnumNameFromIndexText(d, ""), "low");
  EXPECT_STREQ(Dvar_EnumNameFromIndexText(d, "3"), "");
  EXPECT_STREQ(Dvar_EnumNameFromIndexText(d, "1a"), "");
}

// Once a text has been marked for archiving, it survives registration only if the registration
// archives too and does not protect the variable. Otherwise the default 3 is used, unlike a plain
// set text, which is kept without the archive flag. The flags end up exactly as registered, and
// the latched value has to follow the current one so that nothing is left pending.
TEST_F(DvarTest, SetaBeforeRegistration) {
  struct Case {
    uint32_t registeredFlags;
    int value;
    uint32_t flags;
  };
  const Case cases[] = {
      {0, 3, 0},                        // not archived: default, exact flags
      {DVAR_ARCHIVE, 8, DVAR_ARCHIVE},  // archived: keeps the text
      {DVAR_ARCHIVE | DVAR_PROTECTED, 3, DVAR_ARCHIVE | DVAR_PROTECTED},
  };
  for (const Case& c : cases) {
    Dvar_Shutdown();
    Dvar_SetCommand(HASH_PROBE, "", "8");
    Dvar_AddFlags(Dvar_FindByHash(HASH_PROBE), DVAR_ARCHIVE);  // what "seta" does
    Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, c.registeredFlags);
    EXPECT_EQ(Dvar_GetInt(d), c.value) << c.registeredFlags;
    EXPECT_EQ(d->flags, c.flags) << c.registeredFlags;
    EXPECT_EQ(d->latched.integer, c.value);
  }
}

// A console change to a latched variable goes to the latched slot alone. The current value and the
// modified mark stay as they are until the variable is registered again.
TEST_F(DvarTest, LatchedChangeWaitsForRegistration) {
  Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, DVAR_LATCH);
  Dvar_SetCommand(HASH_PROBE, "", "5");
  EXPECT_EQ(Dvar_GetInt(d), 3);
  EXPECT_STREQ(Dvar_GetLatchedText(d), "5");
  EXPECT_STREQ(Dvar_GetCurrentText(d), "3");
  EXPECT_TRUE(Dvar_AnyLatchedPending());
  EXPECT_EQ(d->modified, 0);

  // Menu scripts and code change it at once.
  Dvar_SetIntWithSource(d, 4, DVAR_SOURCE_UISCRIPT);
  EXPECT_EQ(Dvar_GetInt(d), 4);
  // The text waits as the latched value 6. Registering again with the same arguments makes it
  // current, and the default of 3 does not come back.
  Dvar_SetCommand(HASH_PROBE, "", "6");
  Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, DVAR_LATCH);
  EXPECT_EQ(Dvar_GetInt(d), 6);
  EXPECT_FALSE(Dvar_AnyLatchedPending());
}

// Setting the value a variable already has does not mark it modified, but it does cancel a pending
// change: the latched 9 goes back to 3. Only a real change, 3 to 4, raises the mark.
TEST_F(DvarTest, SettingTheCurrentValueAgain) {
  Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, DVAR_LATCH);
  Dvar_SetCommand(HASH_PROBE, "", "9");  // latched 9
  Dvar_SetInt(d, 3);                     // the current value again, from code
  EXPECT_EQ(d->modified, 0);
  EXPECT_EQ(d->latched.integer, 3);
  Dvar_SetInt(d, 4);
  EXPECT_EQ(d->modified, 1);
  Dvar_ClearModified(d);
  Dvar_SetInt(d, 4);
  EXPECT_EQ(d->modified, 0);
}

// The value 5 lies inside the domain, so a refusal can come only from flags, source and guard. The
// guard matters for protected variables set from an external source, which need it non-zero.
// Read-only and init variables still yield to internal code. A server command gets through only
// when the variable carries DVAR_SYSTEMINFO or DVAR_CLIENT_SCRIPT.
TEST_F(DvarTest, SourceRules) {
  struct Case {
    uint32_t flags;
    DvarSetSource source;
    uint8_t guard;
    bool changes;
  };
  const Case cases[] = {
      {0, DVAR_SOURCE_EXTERNAL, 1, true},
      {DVAR_PROTECTED, DVAR_SOURCE_EXTERNAL, 0, false},
      {DVAR_PROTECTED, DVAR_SOURCE_EXTERNAL, 1, true},
      {DVAR_PROTECTED, DVAR_SOURCE_SCRIPT, 0, true},
      {DVAR_PROTECTED, DVAR_SOURCE_INTERNAL, 0, true},
      {DVAR_READONLY, DVAR_SOURCE_EXTERNAL, 1, false},
      {DVAR_READONLY, DVAR_SOURCE_UISCRIPT, 1, false},
      {DVAR_READONLY, DVAR_SOURCE_INTERNAL, 1, true},
      {DVAR_INIT, DVAR_SOURCE_SCRIPT, 1, false},
      {DVAR_INIT, DVAR_SOURCE_INTERNAL, 1, true},
      {0, DVAR_SOURCE_SERVERCMD, 1, false},
      {DVAR_SYSTEMINFO, DVAR_SOURCE_SERVERCMD, 1, true},
      {DVAR_CLIENT_SCRIPT, DVAR_SOURCE_SERVERCMD, 1, true},
  };
  for (const Case& c : cases) {
    Dvar_Shutdown();
    Dvar_SetConfigFileGuard(c.guard);
    Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, c.flags);
    Dvar_SetIntWithSource(d, 5, c.source);
    EXPECT_EQ(Dvar_GetInt(d), c.changes ? 5 : 3) << c.flags << " source " << c.source;
  }
}

// An int outside its domain is not clamped by a set: 11 does not become 10. A domain callback adds
// a second condition on top of the range, and it is also run on the current value at the moment it
// is installed.
TEST_F(DvarTest, OutOfDomainAndCallback) {
  Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 3, 0, 10, 0);
  Dvar_SetInt(d, 11);
  EXPECT_EQ(Dvar_GetInt(d), 3);

  Dvar_SetDomainFunc(d, [](Dvar*, DvarValue v) { return v.integer % 2 == 1; });
  EXPECT_EQ(Dvar_GetInt(d), 3);
  Dvar_SetInt(d, 4);
  EXPECT_EQ(Dvar_GetInt(d), 3);
  Dvar_SetInt(d, 5);
  EXPECT_EQ(Dvar_GetInt(d), 5);

  // A callback that refuses the current value at once sets the reset value.
  Dvar_SetDomainFunc(d, [](Dvar*, DvarValue v) { return v.integer < 4; });
  EXPECT_EQ(Dvar_GetInt(d), 3);
}

// On a string variable the typed setters write the value as text, so the variable keeps its type
// and can be read back through any getter that parses text.
TEST_F(DvarTest, TypedSettersOnStringVariable) {
  Dvar* d = Dvar_RegisterString(HASH_PROBE, "", "x", 0);
  Dvar_SetBool(d, true);
  EXPECT_STREQ(Dvar_GetString(d), "1");
  Dvar_SetInt(d, -12);
  EXPECT_STREQ(Dvar_GetString(d), "-12");
  Dvar_SetFloat(d, 0.25f);
  EXPECT_STREQ(Dvar_GetString(d), "0.25");
  Dvar_SetVec3(d, 1.0f, 2.5f, -3.0f);
  EXPECT_STREQ(Dvar_GetString(d), "1 2.5 -3");
  // The components are written as they were given, so 0.5 stays "0.5". Rounding to bytes happens
  // when the colour is read back: 0.5 becomes 128 and returns as 128/255.
  Dvar_SetColor(d, 1.0f, 0.5f, 0.0f, 1.0f);
  EXPECT_STREQ(Dvar_GetString(d), "1 0.5 0 1");
  float colour[4];
  Dvar_GetColor(d, colour);
  EXPECT_FLOAT_EQ(colour[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
}

// Types differ in how they treat values out of range: a colour clamps its components, while a vec3
// colour drops the whole set if one component is outside.
TEST_F(DvarTest, TypedSettersOnOwnTypes) {
  Dvar* c = Dvar_RegisterColor(1, "", 0, 0, 0, 0, 0);
  Dvar_SetColor(c, 2.0f, 0.5f, -1.0f, 0.2f);
  EXPECT_EQ(c->current.color[0], 255);
  EXPECT_EQ(c->current.color[1], 128);
  EXPECT_EQ(c->current.color[2], 0);
  EXPECT_EQ(c->current.color[3], 51);

  Dvar* v = Dvar_RegisterVec3Color(2, "", 0, 0, 0, 2.0f, 0);
  Dvar_SetVec3(v, 1.5f, 0.0f, 2.0f);
  EXPECT_STREQ(Dvar_GetValueText(v), "1.5 0 2");
  Dvar_SetVec3(v, 2.5f, 0.0f, 0.0f);  // outside 0..max: dropped
  EXPECT_STREQ(Dvar_GetValueText(v), "1.5 0 2");

  Dvar* b = Dvar_RegisterBool(3, "", false, 0);
  Dvar_SetBool(b, true);
  EXPECT_TRUE(Dvar_GetBool(b));
  EXPECT_EQ(Dvar_GetInt(b), 1);

  Dvar* f = Dvar_RegisterFloat(4, "", 3.7f, -10.0f, 10.0f, 0);
  // The conversion to int cuts towards zero: 3.7 gives 3 and -3.7 gives -3, where rounding down
  // would give -4.
  EXPECT_EQ(Dvar_GetIntAnyByHash(4), 3);
  Dvar_SetFloat(f, -3.7f);
  EXPECT_EQ(Dvar_GetIntAnyByHash(4), -3);
  // The text parses to a NaN, which is in no domain, so the earlier value stays.
  Dvar_SetFromString(f, "nan");
  EXPECT_FLOAT_EQ(Dvar_GetFloat(f), -3.7f);
}

// Callers may read by hash without checking that the variable exists. Numbers come back as 0,
// texts as an empty string and not null, and the checked colour components as 1.
TEST_F(DvarTest, GettersOfAbsentVariables) {
  EXPECT_FALSE(Dvar_GetBoolByHash(HASH_PROBE));
  EXPECT_EQ(Dvar_GetIntByHash(HASH_PROBE), 0);
  EXPECT_EQ(Dvar_GetFloatByHash(HASH_PROBE), 0.0f);
  EXPECT_STREQ(Dvar_GetStringByHash(HASH_PROBE), "");
  EXPECT_STREQ(Dvar_GetValueTextByHash(HASH_PROBE), "");
  EXPECT_STREQ(Dvar_GetValueTextOr(HASH_PROBE, "fallback"), "fallback");
  // Filled beforehand to show that the call writes an empty text even when there is no variable,
  // rather than leaving the caller's old contents.
  char buffer[8] = "junk";
  Dvar_GetValueTextToBuffer(HASH_PROBE, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  float colour[4] = {};
  Dvar_GetColorByHash(HASH_PROBE, colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[3], 1.0f);
}

// With no variable to give a type, the by-hash setters store text and mark it external, just as
// the set command does. A later registration can then convert it.
TEST_F(DvarTest, ByHashSettersCreateStringVariables) {
  Dvar_SetBoolByHash(1, "", true);
  Dvar_SetIntByHash(2, "", 42);
  Dvar_SetFloatByHash(3, "", 1.5f);
  Dvar_SetStringByHash(4, "", "text");
  Dvar_SetFromStringByName("probe_value", "abc", DVAR_SOURCE_SCRIPT);
  const char* expected[] = {"1", "42", "1.5", "text"};
  for (uint32_t h = 1; h <= 4; h++) {
    Dvar* d = Dvar_FindByHash(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, DVAR_TYPE_STRING);
    EXPECT_EQ(d->flags, DVAR_EXTERNAL);
    EXPECT_STREQ(Dvar_GetString(d), expected[h - 1]);
  }
  EXPECT_STREQ(Dvar_GetStringByHash(HASH_PROBE), "abc");

  // Existing variables are converted by type.
  Dvar_RegisterInt(5, "", 0, 0, 100, 0);
  Dvar_SetStringByHash(5, "", "77");
  EXPECT_EQ(Dvar_GetIntByHash(5), 77);
}

// The two setters cut at different lengths. strlen does not count the terminator, so the limits
// are numbers of characters, and a buffer for such a text needs one more byte.
TEST_F(DvarTest, StringLengthLimits) {
  Dvar* d = Dvar_RegisterString(HASH_PROBE, "", "", 0);
  std::string longText(3000, 'a');
  Dvar_SetString(d, longText.c_str());
  EXPECT_EQ(strlen(Dvar_GetString(d)), size_t(DVAR_MAX_STRING_CHARS));
  Dvar_SetFromString(d, longText.c_str());
  EXPECT_EQ(strlen(Dvar_GetString(d)), size_t(DVAR_MAX_TEXT_CHARS));
}

// The current, latched and reset slots hold interned strings, where equal text means one shared
// pointer. A variable owns one reference per distinct pointer, however many slots hold it.
// Counting per slot would leave texts behind, and releasing per slot would free a text another
// slot still uses.
TEST_F(DvarTest, StringSlotsHoldOneReferencePerPointer) {
  Dvar* d = Dvar_RegisterString(HASH_PROBE, "", "alpha", DVAR_LATCH);
  EXPECT_EQ(d->current.string, d->reset.string);
  EXPECT_EQ(Com_InternStringRefCount("alpha"), 1);

  // Current and latched move to "beta" together and share one reference; "alpha" lives on because
  // the reset slot still holds it.
  Dvar_SetString(d, "beta");  // code: current and latched
  EXPECT_EQ(d->current.string, d->latched.string);
  EXPECT_EQ(Com_InternStringRefCount("alpha"), 1);
  EXPECT_EQ(Com_InternStringRefCount("beta"), 1);

  Dvar_SetCommand(HASH_PROBE, "", "gamma");  // console: latched only
  EXPECT_EQ(Com_InternStringRefCount("beta"), 1);
  EXPECT_EQ(Com_InternStringRefCount("gamma"), 1);

  // Latched leaves "gamma", whose last reference goes. It joins the reset slot on "alpha" without
  // adding one, so that count stays 1.
  Dvar_SetCommand(HASH_PROBE, "", "alpha");  // latched takes the reset slot's pointer
  EXPECT_EQ(d->latched.string, d->reset.string);
  EXPECT_EQ(Com_InternStringRefCount("gamma"), 0);
  EXPECT_EQ(Com_InternStringRefCount("alpha"), 1);

  Dvar_SetFromReset(d, DVAR_SOURCE_INTERNAL);  // all three slots share one pointer
  EXPECT_EQ(d->current.string, d->reset.string);
  EXPECT_EQ(Com_InternStringRefCount("beta"), 0);
  EXPECT_EQ(Com_InternStringRefCount("alpha"), 1);

  Dvar_Shutdown();
  EXPECT_EQ(Com_InternStringRefCount("alpha"), 0);
}

// Turning the text into an int drops its only reference. Registering as a string keeps it as the
// current value and adds the default as the reset value, which makes two texts with one reference
// each.
TEST_F(DvarTest, ConversionReleasesTheSetText) {
  Dvar_SetCommand(HASH_PROBE, "", "set_text_value");
  EXPECT_EQ(Com_InternStringRefCount("set_text_value"), 1);
  Dvar_RegisterInt(HASH_PROBE, "", 1, 0, 10, 0);
  EXPECT_EQ(Com_InternStringRefCount("set_text_value"), 0);

  Dvar_SetCommand(2, "", "registered_as_string");
  Dvar* s = Dvar_RegisterString(2, "", "default_text", 0);
  EXPECT_STREQ(Dvar_GetString(s), "registered_as_string");
  EXPECT_EQ(Com_InternStringRefCount("registered_as_string"), 1);
  EXPECT_EQ(Com_InternStringRefCount("default_text"), 1);
  Dvar_Shutdown();
  EXPECT_EQ(Com_InternStringRefCount("registered_as_string"), 0);
  EXPECT_EQ(Com_InternStringRefCount("default_text"), 0);
}

// Registering or changing a variable raises all of its flags in the thread's modified mask, so a
// reader can tell which groups need sending or saving. Adding a flag raises just the added one:
// the last mask lacks DVAR_ARCHIVE although the variable has it.
TEST_F(DvarTest, RegistrationOrsIntoThisThreadsModifiedFlags) {
  Dvar* d = Dvar_RegisterInt(HASH_PROBE, "", 1, 0, 10, DVAR_ARCHIVE | DVAR_USERINFO);
  EXPECT_EQ(Dvar_GetModifiedFlags(), DVAR_ARCHIVE | DVAR_USERINFO);
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
  EXPECT_EQ(Dvar_GetModifiedFlags(), DVAR_USERINFO);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Dvar_SetInt(d, 2);
  EXPECT_EQ(Dvar_GetModifiedFlags(), DVAR_ARCHIVE | DVAR_USERINFO);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Dvar_AddFlags(d, DVAR_SERVERINFO);
  EXPECT_EQ(Dvar_GetModifiedFlags(), DVAR_SERVERINFO);
}

// The second thread narrows its own permitted flags and collects its own modified flags. Values
// are shared, so the main thread sees the new 5, but its masks stay as they were. The join makes
// otherModified readable without an atomic.
TEST_F(DvarTest, ModifiedAndPermittedFlagsArePerThread) {
  Dvar* archived = Dvar_RegisterInt(1, "", 1, 0, 10, DVAR_ARCHIVE);
  Dvar* user = Dvar_RegisterInt(2, "", 1, 0, 10, DVAR_USERINFO);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);

  uint32_t otherModified = 0;
  std::thread other([&] {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS & ~DVAR_USERINFO);
    Dvar_SetInt(archived, 5);  // permitted
    Dvar_SetInt(user, 5);      // not permitted, and not the main thread: dropped
    Dvar_RegisterBool(3, "", false, DVAR_SERVERINFO);
    otherModified = Dvar_GetModifiedFlags();
  });
  other.join();
  EXPECT_EQ(Dvar_GetInt(archived), 5);
  EXPECT_EQ(Dvar_GetInt(user), 1);
  EXPECT_EQ(otherModified, DVAR_ARCHIVE | DVAR_SERVERINFO);
  EXPECT_EQ(Dvar_GetModifiedFlags(), 0u);
  EXPECT_EQ(Dvar_GetPermittedFlags(), DVAR_ALL_FLAGS);
}

// A system-information variable changed on the main thread has to be noticed by the server thread,
// which sends it on. The change is therefore recorded in the mask the server thread published and
// not in the main thread's own.
TEST_F(DvarTest, MainThreadChangesOfServerVariablesCountForTheServer) {
  Dvar* sys = Dvar_RegisterInt(1, "", 1, 0, 10, DVAR_SYSTEMINFO);
  Dvar* user = Dvar_RegisterInt(2, "", 1, 0, 10, DVAR_USERINFO);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);

  std::atomic<int> step{0};
  uint32_t serverModified = 0;
  std::thread server([&] {
    // Publishing and clearing come before step 1, so the mask read after step 2 holds only what
    // the main thread did in between. The loop also keeps this thread, and with it its mask, alive
    // until then.
    Dvar_PublishServerThreadModifiedFlags();
    Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
    step = 1;
    while (step.load() != 2) {
      std::this_thread::yield();
    }
    serverModified = Dvar_GetModifiedFlags();
  });
  while (step.load() != 1) {
    std::this_thread::yield();
  }
  // Neither flag is permitted here, yet the outcomes differ: the system-information change goes
  // through on the server's account, while the user-information change is lost.
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS & ~(DVAR_SYSTEMINFO | DVAR_USERINFO));
  Dvar_SetInt(sys, 4);   // changed, accounted to the server thread
  Dvar_SetInt(user, 4);  // user information outside the permitted flags: dropped
  step = 2;
  server.join();
  EXPECT_EQ(Dvar_GetInt(sys), 4);
  EXPECT_EQ(Dvar_GetInt(user), 1);
  EXPECT_EQ(serverModified, DVAR_SYSTEMINFO);
  EXPECT_EQ(Dvar_GetModifiedFlags(), 0u);
}

// Fills the table with hashes 1 to DVAR_MAX_COUNT; 0x12345678 lies beyond them, so the last call
// needs a new slot and does not count as a re-registration. The failed creation must leave no
// entry behind.
TEST_F(DvarTest, TheVariableAfterTheLastIsFatal) {
  ComErrorJumpPoint jumpPoint;
  for (int i = 0; i < DVAR_MAX_COUNT; i++) {
    Dvar_RegisterBool(static_cast<uint32_t>(i + 1), "", false, 0);
  }
  EXPECT_NE(Dvar_FindByHash(DVAR_MAX_COUNT), nullptr);
  Q7_EXPECT_COM_ERROR(Dvar_RegisterBool(0x12345678, "probe", false, 0), ERR_FATAL,
                      "Can't create dvar 'probe': 8192 dvars already exist");
  // The lock was given back: finds still work.
  EXPECT_NE(Dvar_FindByHash(1), nullptr);
  EXPECT_EQ(Dvar_FindByHash(0x12345678), nullptr);
}

// Other flags are simply combined on a second registration, but DVAR_CLIENT_SCRIPT decides who may
// change the variable, so a differing second call is an error. The message names the variable by
// its hash.
TEST_F(DvarTest, ScriptFlagMustNotChangeBetweenRegistrations) {
  ComErrorJumpPoint jumpPoint;
  Dvar_RegisterInt(HASH_PROBE, "", 1, 0, 10, DVAR_CLIENT_SCRIPT);
  Q7_EXPECT_COM_ERROR(Dvar_RegisterInt(HASH_PROBE, "", 1, 0, 10, 0), ERR_FATAL,
                      "re-registered under a different permission set ( 0xA8D85215 )");
}

// The walk must follow creation order, not the order of hashes or buckets. A callback without
// captures gets its state through the user pointer, here the vector being filled.
TEST_F(DvarTest, ForEachInCreationOrder) {
  const uint32_t hashes[] = {0x800, 0x1, 0x801, 0x7FF};  // two share bucket 0
  for (uint32_t h : hashes) {
    Dvar_RegisterBool(h, "", false, 0);
  }
  std::vector<uint32_t> seen;
  Dvar_ForEach(
      [](Dvar* d, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(d->hash); },
      &seen);
  EXPECT_EQ(seen, std::vector<uint32_t>(std::begin(hashes), std::end(hashes)));
  for (uint32_t h : hashes) {
    ASSERT_NE(Dvar_FindByHash(h), nullptr);
    EXPECT_EQ(Dvar_FindByHash(h)->hash, h);
  }
}

TEST_F(DvarTest, ErrorInsideAReaderIsReleasedByResetLocks) {
  ComErrorJumpPoint jumpPoint;
  Dvar_RegisterBool(1, "", false, 0);
  Q7_EXPECT_COM_ERROR(
      Dvar_ForEach([](Dvar*, void*) { Com_Error(ERR_DROP, "inside the walk"); }, nullptr), ERR_DROP,
      "inside the walk");
  // The error jumped out of the walk before its reader hold was given back. Without the reset, the
  // registration below would wait for that reader for ever.
  Dvar_ResetLocks();
  // Creation takes the writer side, which waits for no readers.
  EXPECT_NE(Dvar_RegisterBool(2, "", false, 0), nullptr);
}

// An error's recovery on one thread while another thread is inside a walk: the reset drops
// only the recovering thread's holds, so once the walk ends a writer (the quit's shutdown among
// them) still gets the lock.
TEST_F(DvarTest, ResetLocksLeavesAnotherThreadsReaderItsOwn) {
  Dvar_RegisterBool(1, "", false, 0);
  // Static so that the callback, which may capture nothing, can reach them. They keep their values
  // between runs in one process, hence the explicit reset below.
  static std::atomic<bool> inside, release;
  inside = false;
  release = false;
  std::thread walker([] {
    Dvar_ForEach(
        [](Dvar*, void*) {
          inside = true;
          while (!release.load()) std::this_thread::yield();
        },
        nullptr);
  });
  while (!inside.load()) std::this_thread::yield();
  // Called while the walker is certainly inside its callback, and from a thread that holds nothing
  // itself, so there is nothing here for the reset to drop.
  Dvar_ResetLocks();
  release = true;
  walker.join();
  std::atomic<bool> registered{false};
  std::thread writer([&] {
    Dvar_RegisterBool(2, "", false, 0);
    registered = true;
  });
  // The writer waits for no readers: an upper bound only, it is at once once the walk is over.
  for (int i = 0; i < 10000 && !registered.load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!registered.load()) {
    writer.detach();
    FAIL() << "the writer never got the lock";
  }
  writer.join();
}

// Two threads create variables in ranges that cannot overlap, as 1000 is far less than 0x10000,
// while a third looks up one from the middle of the first range. The reader may find nothing yet,
// but what it finds must already carry its hash. The count of 2000 at the end shows that no
// creation was lost.
TEST_F(DvarTest, ThreadsRegisterAndFindTogether) {
  constexpr int PER_THREAD = 1000;
  auto registerRange = [](uint32_t first) {
    for (int i = 0; i < PER_THREAD; i++) {
      Dvar_RegisterInt(first + static_cast<uint32_t>(i), "", i, 0, PER_THREAD, 0);
    }
  };
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      Dvar* d = Dvar_FindByHash(0x10000 + PER_THREAD / 2);
      if (d) {
        EXPECT_EQ(d->hash, 0x10000u + PER_THREAD / 2);
      }
    }
  });
  std::thread a(registerRange, 0x10000);
  std::thread b(registerRange, 0x20000);
  a.join();
  b.join();
  done = true;
  reader.join();
  int count = 0;
  Dvar_ForEach([](Dvar*, void* user) { ++*static_cast<int*>(user); }, &count);
  EXPECT_EQ(count, 2 * PER_THREAD);
  for (int i = 0; i < PER_THREAD; i++) {
    ASSERT_NE(Dvar_FindByHash(0x10000 + i), nullptr);
    ASSERT_NE(Dvar_FindByHash(0x20000 + i), nullptr);
    EXPECT_EQ(Dvar_GetIntByHash(0x20000 + i), i);
  }
}

// Writes a list of variables as text and loads it back. Each line is the hash as eight hex digits
// and the value in quotes, in the order of the list.
TEST_F(DvarTest, ListWrittenAndReadBack) {
  Dvar_RegisterFloat(1, "", 0.5f, 0.0f, 10.0f, 0);
  Dvar_RegisterEnum(2, "", kQuality, 0, 0);
  Dvar_RegisterVec3(HASH_NAME, "", 1, 2, 3, -10, 10, 0);
  const DvarListEntry list[] = {{1, 0, "a"}, {2, 0, "b"}, {HASH_NAME, 0, "name"}};
  Dvar_SetFloat(Dvar_FindByHash(1), 2.5f);
  Dvar_SetInt(Dvar_FindByHash(2), 2);
  char text[256];
  ASSERT_TRUE(Dvar_WriteListToText(list, 3, text, sizeof(text)));
  EXPECT_STREQ(text, "0x00000001 \"2.5\"\n0x00000002 \"high\"\n0xCE3A6324 \"1 2 3\"\n");

  // The first line alone takes 17 characters, so the second cannot fit into 20 and the write
  // reports failure.
  char cut[20];
  EXPECT_FALSE(Dvar_WriteListToText(list, 3, cut, sizeof(cut)));

  // Names or hashes; one missing variable fails only the strict form.
  const char* file = "// sun\n0x00000001 7.25 trailing words\nNAME \"4 5 6\"\n";
  EXPECT_FALSE(Dvar_LoadListFromText(list, 3, file, "test.sun"));
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(1), 7.25f);
  // It held 2 before the load and the file does not mention it. Resetting the list first keeps
  // values of an earlier file from mixing with this one.
  EXPECT_EQ(Dvar_GetIntByHash(2), 0);  // set to its reset value first
  EXPECT_STREQ(Dvar_GetValueTextByHash(HASH_NAME), "4 5 6");
  EXPECT_TRUE(Dvar_LoadListFromTextPartial(list, 3, file, "test.sun"));
  EXPECT_TRUE(Dvar_LoadListFromText(list, 3, text, "round.sun"));
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(1), 2.5f);
  EXPECT_EQ(Dvar_GetIntByHash(2), 2);
  EXPECT_STREQ(Dvar_GetValueTextByHash(HASH_NAME), "1 2 3");
}

// Only variables with a flag of the mask are written. On reading, an existing variable takes the
// value in its own type, and one not registered yet is created as external text, ready for a later
// registration to convert.
TEST_F(DvarTest, SavedStateRoundTrip) {
  Dvar_RegisterInt(1, "", 3, 0, 10, DVAR_SAVED);
  Dvar_RegisterString(2, "", "kept text", DVAR_SAVED);
  Dvar_RegisterInt(3, "", 3, 0, 10, 0);  // not in the mask
  Dvar_SetIntByHash(1, "", 9);
  Dvar_SetIntByHash(3, "", 9);

  static uint8_t buffer[4096];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  Dvar_WriteToMemFile(&file, DVAR_SAVED);
  // Ends the written data, so it has to come before the size is taken; the reader is given that
  // size as its limit.
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  const uint64_t written = file.size;

  Dvar_Shutdown();
  Dvar_RegisterInt(1, "", 3, 0, 10, DVAR_SAVED);
  MemFile_InitForReading(&file, written, buffer, false);
  Dvar_ReadFromMemFile(&file);
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(Dvar_GetIntByHash(1), 9);
  Dvar* created = Dvar_FindByHash(2);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->flags, DVAR_EXTERNAL);
  EXPECT_STREQ(Dvar_GetString(created), "kept text");
  EXPECT_EQ(Dvar_FindByHash(3), nullptr);
}

// The data holds nothing but a length of 1024. The read must refuse it on the length alone, before
// trying to fetch that many characters.
TEST_F(DvarTest, SavedStateWithOversizeString) {
  ComErrorJumpPoint jumpPoint;
  static uint8_t buffer[256];
  int32_t len = 1024;
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  MemFile_WriteData(&file, sizeof(len), &len);
  MemFile_StartSegment(&file, -1, 0);
  const uint64_t written = file.size;
  MemFile_InitForReading(&file, written, buffer, false);
  Q7_EXPECT_COM_ERROR(Dvar_ReadFromMemFile(&file), ERR_DROP, "SAVE_STRING_MAX_SIZE exceeded");
  // The error left the read half-way, so the lock is given back by hand; later uses of compression
  // in this process need it.
  Com_ReleaseCompressionLockForError();
}

// Sun-file lists of three settings by hash: a float, a string and a direction.
const DvarListEntry kRows[] = {{0x11111111, 0, ""}, {0x22222222, 0, ""}, {0x33333333, 0, ""}};

// Registers the three variables that kRows names. The pointers are valid only until the next
// shutdown, so they are taken anew for each test.
class DvarListTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    size_ = Dvar_RegisterFloat(0x11111111, "", 16.0f, 0.0f, 1000.0f, 0);
    material_ = Dvar_RegisterString(0x22222222, "", "sun", 0);
    angles_ = Dvar_RegisterVec3(0x33333333, "", 0, 0, 0, -360, 360, 0);
  }
  void TearDown() override { Dvar_Shutdown(); }
  bool Load(const std::string& text, bool strict = true) {
    return Dvar_LoadTableFromText(kRows, 3, text.c_str(), "sun/test.sun", strict);
  }
  std::string Write() {
    // The returned std::string copies the text before the local buffer goes away. A table longer
    // than the buffer gives the "<failed>" mark instead of a cut text.
    char buffer[256];
    return Dvar_WriteTableToText(kRows, 3, buffer, sizeof(buffer)) ? buffer : "<failed>";
  }
  Dvar *size_, *material_, *angles_;
};

// Rows are matched by hash, so their order, quoting, comments and unknown names do not matter.
// Saving follows the table, so the four inputs give the same output and a saved file does not
// change from one load and save to the next.
TEST_F(DvarListTextTest, FilesInAnyOrderAndFormLoadTheSameAndSaveInTableOrder) {
  const std::string saved = "0x11111111 \"24\"\n0x22222222 \"sun_red\"\n0x33333333 \"-30 90 0\"\n";
  const char* const texts[] = {
      "0x11111111 \"24\"\n0x22222222 \"sun_red\"\n0x33333333 \"-30 90 0\"\n",
      "0x33333333 \"-30 90 0\"\n0x11111111 24\n0x22222222 sun_red\n",            // shuffled, bare values
      "// a comment\n0x22222222 \"sun_red\" trailing words\n\n0x33333333 ( -30, 90, 0 )\n0x11111111 \"24\"",
      "0x99999999 \"9\"\n0x11111111 \"24\"\nunknown_name 5\n0x22222222 sun_red\n0x33333333 \"-30 90 0\"\n",
  };
  // The size starts from 1 in each round, so the 24 written at the end must come from this text
  // and not from the round before.
  for (const char* text : texts) {
    Dvar_SetFloat(size_, 1.0f);
    ASSERT_TRUE(Load(text)) << text;
    EXPECT_EQ(Write(), saved) << text;
  }
}

// A strict load needs each table row once, but rows already read stay applied. A repeated row
// overwrites the value, 24 then 30, without standing in for the missing one. A name alone on its
// line takes nothing from the next line, so the size falls to its reset value 16.
TEST_F(DvarListTextTest, IncompleteFilesFailStrictlyWithWhatTheyReadApplied) {
  struct Case {
    const char* what;
    const char* text;
    bool strict;
    bool loads;
    float size;
  } cases[] = {
      {"one missing", "0x11111111 \"24\"\n0x22222222 \"x\"\n", true, false, 24},
      {"a duplicate for the missing one", "0x11111111 \"24\"\n0x22222222 \"x\"\n0x11111111 \"30\"\n", true, false, 30},
      {"a name without a value", "0x11111111\n0x22222222 \"x\"\n0x33333333 \"0 0 0\"\n", true, false, 16},
      {"not strict", "0x11111111 \"24\"\n", false, true, 24},
      {"empty", "", true, false, 16},
  };
  for (const Case& c : cases) {
    Dvar_SetFloat(size_, 500.0f);  // a value before the load: the reset value replaces it
    EXPECT_EQ(Load(c.text, c.strict), c.loads) << c.what;
    EXPECT_EQ(Dvar_GetFloat(size_), c.size) << c.what;
  }
}

// The value may have 1023 characters. The other two rows are present in both texts, so only the
// long value can make the second load fail. It is refused whole and not stored cut short.
TEST_F(DvarListTextTest, AValuePastTheTokenLimitIsRefused) {
  const std::string fits(1023, 'a'), cut(1024, 'a');
  ASSERT_TRUE(Load("0x22222222 \"" + fits + "\"\n0x11111111 1\n0x33333333 \"0 0 0\"\n"));
  EXPECT_EQ(Dvar_GetString(material_), fits);
  EXPECT_FALSE(Load("0x22222222 \"" + cut + "\"\n0x11111111 1\n0x33333333 \"0 0 0\"\n"));
  EXPECT_STREQ(Dvar_GetString(material_), "sun") << "the reset value stays";
}

// The buffer is made exactly as long as the text plus its terminator, which must suffice; one byte
// less must fail.
TEST_F(DvarListTextTest, AWriteThatDoesNotFitFails) {
  const std::string text = Write();
  ASSERT_EQ(text, "0x11111111 \"16\"\n0x22222222 \"sun\"\n0x33333333 \"0 0 0\"\n");
  std::vector<char> buffer(text.size() + 1);
  EXPECT_TRUE(Dvar_WriteTableToText(kRows, 3, buffer.data(), static_cast<int>(buffer.size())));
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_FALSE(Dvar_WriteTableToText(kRows, 3, buffer.data(), static_cast<int>(buffer.size() - 1)));
}


}  // namespace
