/*
 * Checks the sun's settings against their file text and against the sun record, with no engine
 * process running. Text is loaded into the settings table, R_SetSunFromDvars or R_LoadSunText
 * turns the settings into a GfxSunSettings, and SunText writes the table out again for comparison.
 * The settings are shared state that a refused load may still have changed, so the record is
 * checked apart from them. The test of the defaults relies on the settings standing at their
 * defaults when it starts.
 */
#include "render/frontend/r_sun_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "frontend_dvar_fixture.h"

namespace {

using SunFileTest = FrontEndDvarTest;

// The file holds full sizes, degrees and seconds; the record holds half sizes, cosines and
// milliseconds. A flare size of 300 becomes 150, an angle of 60 becomes a cosine of 0.5, and a
// fade of 0.25 becomes 250.
TEST_F(SunFileTest, TheSettingsBecomeTheSunRecordsUnits) {
  const char* file =
      "0xC3E2E9D1 \"\"\n0xB941167D \"20\"\n0xB4A7C194 \"\"\n0x2A49B0B5 \"300\"\n0x7DE82C19 \"60\"\n"
      "0x528D338B \"1000\"\n0x5950A2C7 \"90\"\n0xFC2AA812 \"0.5\"\n0xD6522C7C \"0.0015\"\n0x55AFF2DD \"2.0004\"\n"
      "0x6630EE78 \"0\"\n0x79C38176 \"60\"\n0xB815D810 \"0.25\"\n0xE280A1B5 \"0.25\"\n0xCB7EFC5C \"1\"\n"
      "0x192BA3A8 \"90\"\n0xF7301B86 \"0\"\n0xAC314532 \"1\"\n0x60171D85 \"60\"\n0xCB721D2C \"0.0004\"\n"
      "0x5C8B7059 \"-90 0 0\"\n";
  ASSERT_TRUE(Dvar_LoadTableFromText(R_GetSunDvarTable(), GFX_SUN_DVAR_COUNT, file, "sun/t.sun", true));
  GfxSunSettings sun;
  // Starts the record from a pattern that matches none of the expected values, so a checked field
  // the conversion leaves unwritten fails below.
  std::memset(&sun, 0xEE, sizeof(sun));
  R_SetSunFromDvars(&sun);
  EXPECT_EQ(sun.valid, 1u);
  EXPECT_EQ(sun.sunMaterial, nullptr) << "an empty name is no material";
  EXPECT_EQ(sun.flareMaterial, nullptr);
  EXPECT_EQ(sun.sunSize, 20.0f);
  EXPECT_EQ(sun.flareHalfSize1, 150.0f);
  EXPECT_NEAR(sun.cosFlareAngle1, 0.5f, 1e-6f);
  EXPECT_EQ(sun.flareHalfSize2, 500.0f);
  EXPECT_NEAR(sun.cosFlareAngle2, 0.0f, 1e-6f);
  EXPECT_EQ(sun.flareIntensity, 0.5f);
  EXPECT_EQ(sun.flareFadeInMs, 2) << "1.5 ms rounds up";
  EXPECT_EQ(sun.flareFadeOutMs, 2000);
  EXPECT_NEAR(sun.effects[0].cosBeginAngle, 1.0f, 1e-6f);
  EXPECT_NEAR(sun.effects[0].cosFullAngle, 0.5f, 1e-6f);
  EXPECT_EQ(sun.effects[0].amount, 0.25f);
  EXPECT_EQ(sun.effects[0].fadeInMs, 250);
  EXPECT_EQ(sun.effects[0].fadeOutMs, 1000);
  EXPECT_NEAR(sun.effects[1].cosBeginAngle, 0.0f, 1e-6f);
  EXPECT_EQ(sun.effects[1].fadeInMs, 60000);
  EXPECT_EQ(sun.effects[1].fadeOutMs, 0);
  // Pitch -90 looks straight up.
  EXPECT_NEAR(sun.direction[0], 0.0f, 1e-6f);
  EXPECT_NEAR(sun.direction[2], 1.0f, 1e-6f);
}

// The defaults saved whole: 21 lines in table order, the sun's angles last.
TEST_F(SunFileTest, TheDefaultsSaveAsTwentyOneLinesInTableOrder) {
  char text[GFX_SUN_FILE_BYTES];
  ASSERT_TRUE(Dvar_WriteTableToText(R_GetSunDvarTable(), GFX_SUN_DVAR_COUNT, text, sizeof(text)));
  const std::string saved = text;
  const std::string head = "0xC3E2E9D1 \"sun\"\n0xB941167D \"16\"\n0xB4A7C194 \"sun_flare\"\n";
  const std::string tail = "0xCB721D2C \"3\"\n0x5C8B7059 \"0 0 0\"\n";
  EXPECT_EQ(saved.substr(0, head.size()), head);
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
  int lines = 0;
  for (char c : saved) lines += c == '\n';
  EXPECT_EQ(lines, GFX_SUN_DVAR_COUNT);
  // A material name too long for the file: the save fails whole.
  Dvar_SetString(Dvar_FindByHash(0xC3E2E9D1), std::string(8000, 'm').c_str());
  EXPECT_FALSE(R_SaveSunFile("long"));
}

// The settings as file text. A failed write gives a marker that cannot pass for a table, whose
// lines begin with a hash.
std::string SunText() {
  char text[GFX_SUN_FILE_BYTES];
  return Dvar_WriteTableToText(R_GetSunDvarTable(), GFX_SUN_DVAR_COUNT, text, sizeof(text)) ? text : "<failed>";
}

// Every setting away from its default, saved, then read back over the defaults.
TEST_F(SunFileTest, ASavedSunReadsBackToTheSameSettings) {
  const DvarListEntry* table = R_GetSunDvarTable();
  // One value for each of the 18 number rows: 21 rows less the names in rows 0 and 2 and the
  // angles in the last. The index moves on only at number rows, so row 1 takes 12.5 and row 3
  // takes 300.
  const float floats[] = {12.5f, 300, 60, 1000, 90, 0.5f, 0.25f, 2, 10, 20, 0.125f, 1.5f, 4, 80, 15, 0.375f, 0.75f, 6};
  int next = 0;
  for (int row = 0; row < GFX_SUN_DVAR_COUNT; row++) {
    Dvar* dvar = Dvar_FindByHash(table[row].hash);
    ASSERT_NE(dvar, nullptr) << row;
    if (row == 0 || row == 2) {
      Dvar_SetString(dvar, row ? "flare with spaces" : "sun_red");
    } else if (row == GFX_SUN_DVAR_COUNT - 1) {
      Dvar_SetVec3(dvar, -30.5f, 120, 7);
    } else {
      Dvar_SetFloat(dvar, floats[next++]);
    }
  }
  // Held as strings of their own, because both loads below change the settings these texts come
  // from.
  std::string before[GFX_SUN_DVAR_COUNT];
  for (int row = 0; row < GFX_SUN_DVAR_COUNT; row++) before[row] = Dvar_GetValueTextByHash(table[row].hash);
  const std::string saved = SunText();
  // With the last argument false, an empty text is accepted and puts the defaults back. Without
  // this step a second load that did nothing would still find the saved values in place.
  ASSERT_TRUE(Dvar_LoadTableFromText(table, GFX_SUN_DVAR_COUNT, "", "sun/empty.sun", false));
  EXPECT_STREQ(Dvar_GetValueTextByHash(table[1].hash), "16") << "back at the defaults";
  ASSERT_TRUE(Dvar_LoadTableFromText(table, GFX_SUN_DVAR_COUNT, saved.c_str(), "sun/saved.sun", true)) << saved;
  for (int row = 0; row < GFX_SUN_DVAR_COUNT; row++) {
    EXPECT_EQ(Dvar_GetValueTextByHash(table[row].hash), before[row]) << row;
  }
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(table[1].hash), 12.5f);
  EXPECT_EQ(SunText(), saved);
}

// Files with every setting load whatever their order and spelling; damaged ones are refused and
// leave the sun record as it was, whatever they did to the settings.
TEST_F(SunFileTest, DamagedSunFilesLeaveTheRecordAlone) {
  // Empty names give null materials, so the cases that load depend on no material. The size of 20
  // differs from the default of 16, which lets the check on sunSize tell the two apart.
  Dvar_SetString(Dvar_FindByHash(0xC3E2E9D1), "");
  Dvar_SetString(Dvar_FindByHash(0xB4A7C194), "");
  Dvar_SetFloat(Dvar_FindByHash(0xB941167D), 20);
  const std::string whole = SunText();
  std::vector<std::string> lines;
  // Each piece keeps its newline, so joining the pieces in their first order gives the whole text
  // again.
  for (size_t at = 0, end; (end = whole.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(whole.substr(at, end + 1 - at));
  }
  ASSERT_EQ(lines.size(), static_cast<size_t>(GFX_SUN_DVAR_COUNT));
  auto join = [](std::vector<std::string> parts) {
    std::string text;
    for (const std::string& line : parts) text += line;
    return text;
  };
  std::vector<std::string> reversed(lines.rbegin(), lines.rend());
  std::string lower = whole;
  for (char& c : lower) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  std::vector<std::string> noisy = lines;
  noisy.insert(noisy.begin() + 3, "0x12345678 \"9\"\n// a comment\n\nsome_other_setting 4\n");
  std::vector<std::string> missing = lines;
  missing.erase(missing.begin() + 7);
  std::vector<std::string> duplicate = missing;
  // This makes 21 lines again but only 20 different settings, so a loader that merely counted
  // lines would accept it.
  duplicate.push_back(lines[1]);
  std::vector<std::string> bare = lines;
  // Ten characters are "0x" and the eight hash digits, which cuts off the space and the quoted
  // value.
  bare[5] = bare[5].substr(0, 10) + "\n";
  std::vector<std::string> tooLong = lines;
  tooLong[0] = "0xC3E2E9D1 \"" + std::string(1024, 'm') + "\"\n";
  std::string noise;
  // The remainder runs from 0 to 254, so the bytes run from 1 to 255: the first is 14, the second
  // 111. No byte is zero, which would end the C string early.
  for (int i = 0; i < 4000; i++) noise += static_cast<char>(1 + (i * 97 + 13) % 255);
  struct Case {
    const char* what;
    std::string text;
    bool loads;
  } cases[] = {
      {"in table order", whole, true},
      {"in reverse order", join(reversed), true},
      {"lower-case hashes", lower, true},
      {"unknown names, comments and blank lines", join(noisy), true},
      {"one setting missing", join(missing), false},
      {"a duplicate in place of the missing one", join(duplicate), false},
      {"a hash without its value", join(bare), false},
      {"a value past 1023 characters", join(tooLong), false},
      {"empty", "", false},
      {"noise", noise, false},
  };
  for (const Case& c : cases) {
    GfxSunSettings sun;
    std::memset(&sun, 0xEE, sizeof(sun));
    EXPECT_EQ(R_LoadSunText(c.text.c_str(), "sun/case.sun", &sun), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(sun.valid, 1u) << c.what;
      EXPECT_EQ(sun.sunSize, 20.0f) << c.what;
      EXPECT_EQ(SunText(), whole) << c.what;
    } else {
      // A refused text must leave the record's bytes as they were, so the whole structure is
      // compared with the same fill, and a half-written record fails.
      GfxSunSettings untouched;
      std::memset(&untouched, 0xEE, sizeof(untouched));
      EXPECT_EQ(std::memcmp(&sun, &untouched, sizeof(sun)), 0) << c.what;
    }
  }
}

TEST_F(SunFileTest, OnlyPlainFileNamesAreRead) {
  // A climb to the parent folder, both kinds of separator and an empty name: loading and saving
  // must each turn these down.
  for (const char* name : {"../escape", "sub/dir", "back\\slash", ""}) {
    EXPECT_FALSE(R_LoadSunFile(name)) << name;
    EXPECT_FALSE(R_SaveSunFile(name)) << name;
  }
}

}  // namespace
