/*
 * Checks how weapon names are taken apart and built, and how attachment combinations get their
 * indexes. The first tests work on plain text; the BgWeaponNamesTable tests register weapons and
 * attachments, pack a weapon index, camo, scope and combination index into one value and read the
 * name back. Combination indexes follow the order of creation, so the order of calls matters, and
 * the save tests empty the table and rebuild it from a buffer.
 */
#include "bgame/weapons/bg_weapon_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "core/memory/mem_file.h"
#include "support/expect_error.h"

namespace {

using namespace bg_test_weapons;

std::string Name(WeaponValue value, bool alt = false) {
  char out[BG_WEAPON_NAME_SIZE];
  return BG_GetWeaponNameEx(value, alt, out, sizeof(out));
}

TEST(BgWeaponNames, PrefixForm) {
  struct Case {
    const char* name;
    bool prefixed;
  };
  // The rows ask for a lower-case q, then a digit from 1 up, or z and a digit (5 and 9 pass, 4
  // does not), then an underscore. Nothing has to follow: q9_ counts.
  const Case cases[] = {{"q7_gun_mp", true}, {"q1_x", true},    {"q9_", true},
                        {"q0_gun", false},   {"q7gun", false},  {"qz5_x", true},
                        {"qz9_x", true},     {"qz4_x", false},  {"qz_x", false},
                        {"Q7_gun", false},   {"gun_mp", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(BG_IsPrefixedWeaponName(c.name), c.prefixed) << c.name;
  EXPECT_TRUE(BG_IsCustomWeaponComboName("#q7_ar_mp none none 0"));
  EXPECT_FALSE(BG_IsCustomWeaponComboName("acog"));
}

TEST(BgWeaponNames, SplittingFullNames) {
  struct Case {
    const char* full;
    const char* base;
    bool prefixed;
    const char* rest;
  };
  // The base runs through a _mp, _sp or _so ending, and the rest keeps its separator. A leading
  // alt_ in upper or lower case is dropped without being reported.
  const Case cases[] = {
      {"q7_gun_mp_acog_camo05", "q7_gun_mp", true, "_acog_camo05"},
      {"gun_mp+acog+camo05", "gun_mp", false, "+acog+camo05"},
      {"alt_q7_gun_mp_silencer", "q7_gun_mp", true, "_silencer"},
      {"ALT_gun_sp", "gun_sp", false, ""},
      {"gun_so+silencer", "gun_so", false, "+silencer"},
      {"q7_gun_so", "q7_gun_so", true, ""},
      // "_mpx" is no mode suffix: the base ends before it.
      {"q7_gun_mpx_acog", "q7_gun", true, "_mpx_acog"},
      {"none", "none", false, ""},
      {"qz6_blade_mp+acog", "qz6_blade_mp", true, "+acog"},
  };
  for (const Case& c : cases) {
    const char* cursor = c.full;
    char base[64];
    // Starts as the wrong answer, so a call that leaves the flag unwritten fails the row.
    bool prefixed = !c.prefixed;
    BG_SplitWeaponBaseName(&cursor, base, sizeof(base), &prefixed);
    EXPECT_STREQ(base, c.base) << c.full;
    EXPECT_EQ(prefixed, c.prefixed) << c.full;
    EXPECT_STREQ(cursor, c.rest) << c.full;
  }
}

TEST(BgWeaponNames, SuffixTokens) {
  struct Case {
    const char* text;
    bool underscore;
    const char* token;
    const char* rest;
  };
  // With underscore set, an underscore ends a token unless it opens a complete _mp, _sp or _so:
  // gun_sp+x gives gun_sp, but gun_spx gives gun. Without it acog_x stays together and the + ends
  // the token.
  const Case cases[] = {
      {"acog_camo05", true, "acog", "_camo05"},
      {"acog_x+scope3", false, "acog_x", "+scope3"},
      {"gun_mp_acog", true, "gun_mp", "_acog"},
      {"gun_so", true, "gun_so", ""},
      {"gun_sp+x", true, "gun_sp", "+x"},
      {"gun_spx", true, "gun", "_spx"},
      {"", true, "", ""},
  };
  for (const Case& c : cases) {
    const char* cursor = c.text;
    char token[64];
    EXPECT_STREQ(BG_NextWeaponNameToken(&cursor, token, sizeof(token), c.underscore), c.token);
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
  // A token longer than the buffer is cut and still terminated.
  const char* cursor = "abcdefghij_k";
  // Four characters and the terminator fit. The cursor still passes the whole token, so the cut
  // part efghij is not taken for the next suffix.
  char small[5];
  EXPECT_STREQ(BG_NextWeaponNameToken(&cursor, small, sizeof(small), true), "abcd");
  EXPECT_STREQ(cursor, "_k");
}

class BgWeaponNamesTable : public WeaponTableTest {
 protected:
  uint32_t Combo(std::vector<const AttachmentDef*> list) {
    return BG_AddAttachmentCombo("t", static_cast<int>(list.size()), list.data());
  }
};

TEST_F(BgWeaponNamesTable, FullNames) {
  const uint32_t rifle = Add(AutomaticRifle());
  const uint32_t gun = Add(WeaponBuilder("gun_mp"));
  Keep(WeaponBuilder("q7_gl_mp")).Register();
  const uint32_t withAlt = Add(BurstRifle().AltWeapon("q7_gl_mp"));
  const AttachmentDef* acog = Keep(AttachmentBuilder("acog", 2)).def();
  const AttachmentDef* silencer = Keep(AttachmentBuilder("silencer", 0)).def();
  const AttachmentDef* zoom = Keep(AttachmentBuilder("Zoom", 2)).def();
  const uint32_t pair = Combo({silencer, acog});
  const uint32_t reversed = Combo({acog, silencer});
  const uint32_t mixedCase = Combo({acog, zoom});
  struct Case {
    WeaponValue value;
    bool alt;
    const char* name;
  };
  // The weapon index sits below bit 9, the camo starts at bit 9, the scope at bit 16 and the
  // combination at bit 22. Camo 5 is 5 << 9 = 2560 and prints as camo05, padded to two digits;
  // scopes are not padded. Attachments are sorted by character code, which puts Zoom before acog,
  // and joined with _ for a prefixed weapon or + otherwise. Weapon index 0 gives none even with
  // other bits set.
  const Case cases[] = {
      {0, false, "none"},
      {5u << 9 | pair << 22, false, "none"},
      {rifle, false, "q7_ar_mp"},
      {rifle | pair << 22, false, "q7_ar_mp_acog_silencer"},
      {rifle | reversed << 22, false, "q7_ar_mp_acog_silencer"},
      {gun | pair << 22, false, "gun_mp+acog+silencer"},
      {rifle | mixedCase << 22, false, "q7_ar_mp_Zoom_acog"},
      {rifle | 5u << 9, false, "q7_ar_mp_camo05"},
      {rifle | 9u << 16, false, "q7_ar_mp_scope9"},
      {rifle | 12u << 16, false, "q7_ar_mp_scope12"},
      {rifle | 99u << 9, false, "q7_ar_mp_camo99"},
      {rifle | 127u << 9, false, "q7_ar_mp_camo127"},
      {gun | pair << 22 | 5u << 9 | 12u << 16, false, "gun_mp+acog+silencer+camo05+scope12"},
      {rifle | pair << 22, true, "alt_q7_ar_mp_acog_silencer"},
      // A combination past the count names no attachments.
      {rifle | 400u << 22 | 1u << 16, false, "q7_ar_mp_scope1"},
      // A weapon with an alternate weapon never shows suffixes.
      {withAlt | pair << 22 | 5u << 9, false, "q7_burst_mp"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.value, c.alt), c.name) << std::hex << c.value;

  char small[12];
  EXPECT_STREQ(BG_GetWeaponName(rifle | pair << 22, small, sizeof(small)), "q7_ar_mp_ac");
  // BG_BuildAttachmentComboName returns the position after its text, where the caller writes the
  // terminator, and puts the separator before the first name too. BG_GetAttachmentComboName gives
  // a finished string without the leading blank.
  char combo[64];
  *BG_BuildAttachmentComboName(pair, combo, sizeof(combo), ' ') = 0;
  EXPECT_STREQ(combo, " acog silencer");
  BG_GetAttachmentComboName(reversed, combo, sizeof(combo));
  EXPECT_STREQ(combo, "acog silencer");
}

TEST_F(BgWeaponNamesTable, CombinationsByName) {
  Keep(AttachmentBuilder("acog", 2)).Register();
  Keep(AttachmentBuilder("silencer", 0)).Register();
  // The lambda captures nothing, so it can only reach a vector that is static. That vector
  // outlives the test, so it is cleared in case the test is repeated in one process.
  static std::vector<std::string> created;
  created.clear();
  const BGComboCreatedFn note = [](uint32_t, const char* name) { created.emplace_back(name); };
  const uint32_t index = BG_FindOrCreateAttachmentCombo("silencer acog", note);
  ASSERT_NE(index, 0u);
  EXPECT_EQ(created, std::vector<std::string>{"silencer acog"});
  EXPECT_EQ(BG_FindOrCreateAttachmentCombo(" silencer acog", note), index);
  EXPECT_EQ(created.size(), 1u);
  const AttachmentDef* out[MAX_ATTACHMENTS_PER_COMBO];
  ASSERT_EQ(BG_GetWeaponAttachments(index << 22, out), 2);
  EXPECT_STREQ(out[0]->name, "silencer");
  EXPECT_STREQ(out[1]->name, "acog");
  EXPECT_EQ(BG_FindOrCreateAttachmentCombo("", note), 0u);
  EXPECT_EQ(BG_FindOrCreateAttachmentCombo("   ", note), 0u);
  // The error comes before anything is created: the callback count stays at 1 although acog itself
  // is known.
  Q7_EXPECT_COM_ERROR(BG_FindOrCreateAttachmentCombo("acog bogus", note), ERR_DROP,
                      "Unknown attachment bogus for custom weapon acog bogus\n");
  EXPECT_EQ(created.size(), 1u);
}

TEST_F(BgWeaponNamesTable, CustomWeaponCombinations) {
  const uint32_t rifle = Add(AutomaticRifle());
  // No kit table is loaded: unknown kit names stand as "none".
  const uint32_t plain = BG_FindOrCreateCustomWeaponCombo(rifle, "kit_a", "furn_b", 0, nullptr);
  ASSERT_NE(plain, 0u);
  const uint32_t emblem = BG_FindOrCreateCustomWeaponCombo(rifle, "kit_a", "furn_b", 3, nullptr);
  EXPECT_NE(emblem, plain);
  // Finds the first entry again: the camo bits do not count, and x and y turn into none just as
  // kit_a and furn_b did. The emblem does count, hence the separate entry above.
  EXPECT_EQ(BG_FindOrCreateCustomWeaponCombo(rifle | 5u << 9, "x", "y", 0, nullptr), plain);
  EXPECT_EQ(BG_GetCustomWeaponComboFromName("#q7_ar_mp none none 3", nullptr), emblem);
  EXPECT_EQ(BG_GetCustomWeaponComboFromName("#q7_nothing_mp none none 3", nullptr), 0u);

  char name[BG_WEAPON_NAME_SIZE];
  BG_GetAttachmentComboName(plain, name, sizeof(name));
  EXPECT_STREQ(name, "#q7_ar_mp none none 0");
  EXPECT_EQ(Name(rifle | plain << 22), "q7_ar_mp_a#none_f#none");
  EXPECT_EQ(Name(rifle | emblem << 22), "q7_ar_mp_a#none_f#none_emblem3");
  EXPECT_EQ(BG_GetWeaponEmblem(rifle | emblem << 22), 3u);
  EXPECT_STREQ(BG_GetCustomWeaponKitName(rifle | plain << 22), "none");
  EXPECT_STREQ(BG_GetCustomWeaponFurnitureName(rifle | plain << 22), "none");
  EXPECT_FALSE(BG_HasCustomWeaponSecondKit(rifle | plain << 22));
  // Without a custom combination the kit name is null, not the text none, so callers must test for
  // it.
  EXPECT_EQ(BG_GetCustomWeaponKitName(rifle), nullptr);
  const AttachmentCombo* record = BG_GetAttachmentCombo(plain);
  EXPECT_EQ(BG_GetWeaponIndex(record->customWeapon), rifle);
  EXPECT_EQ(BG_GetComboCustomKitIndex(plain), BG_FindCustomWeaponKit("none", "none"));
  uint8_t numbers[MAX_ATTACHMENTS_PER_COMBO];
  EXPECT_EQ(BG_GetAttachmentNumbers(rifle | plain << 22, numbers), 0);
}

TEST_F(BgWeaponNamesTable, SavedCombinationsRebuildTheSameIndexes) {
  const uint32_t rifle = Add(AutomaticRifle());
  Keep(AttachmentBuilder("acog", 2)).Register();
  Keep(AttachmentBuilder("silencer", 0)).Register();
  Keep(AttachmentBuilder("gl", 1)).Register();
  const uint32_t a = BG_FindOrCreateAttachmentCombo("acog", nullptr);
  const uint32_t b = BG_FindOrCreateCustomWeaponCombo(rifle, "k", "f", 7, nullptr);
  const uint32_t c = BG_FindOrCreateAttachmentCombo("gl silencer acog", nullptr);
  // Index 0 is the empty combination, so the three calls get 1, 2 and 3. Weapon values carry these
  // indexes, so a restore that shifted them would make a value name other attachments.
  ASSERT_EQ(c, 3u);

  static uint8_t buffer[4096];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  BG_SaveAttachmentCombos(&file);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  // Taken after the closing segment call and kept, because the file is initialised twice more for
  // reading and the same bytes serve both times.
  const uint64_t written = file.size;

  BG_ResetAttachmentCombos();
  MemFile_InitForReading(&file, written, buffer, false);
  EXPECT_TRUE(BG_RestoreAttachmentCombos(&file, nullptr));
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(BG_GetNumAttachmentCombos(), 4u);
  EXPECT_EQ(Name(rifle | a << 22), "q7_ar_mp_acog");
  EXPECT_EQ(Name(rifle | b << 22), "q7_ar_mp_a#none_f#none_emblem7");
  EXPECT_EQ(Name(rifle | c << 22), "q7_ar_mp_acog_gl_silencer");

  // A table that already holds another combination cannot take the same indexes.
  BG_ResetAttachmentCombos();
  // Silencer takes index 1, which the saved table gives to acog, so the restore reports failure.
  BG_FindOrCreateAttachmentCombo("silencer", nullptr);
  MemFile_InitForReading(&file, written, buffer, false);
  EXPECT_FALSE(BG_RestoreAttachmentCombos(&file, nullptr));
  MemFile_BeginSegmentRead(&file, -1);
}

TEST_F(BgWeaponNamesTable, SavedCountBeyondTheTableIsRefused) {
  static uint8_t buffer[256];
  MemFile file;
  MemFile_InitForWriting(&file, sizeof(buffer), buffer, true, false);
  // Only a count is written, with no entries behind it. The restore has to reject the number
  // itself and leave the table with just entry 0.
  uint32_t count = 100000;
  MemFile_WriteData(&file, sizeof(count), &count);
  MemFile_StartSegment(&file, -1, 0);
  MemFile_InitForReading(&file, file.size, buffer, false);
  EXPECT_FALSE(BG_RestoreAttachmentCombos(&file, nullptr));
  MemFile_BeginSegmentRead(&file, -1);
  EXPECT_EQ(BG_GetNumAttachmentCombos(), 1u);
}

}  // namespace
