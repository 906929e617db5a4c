// Weapons, attachments, tracers, vehicles and vehicle tracks from JSON sources: the weapon's load
// order around offset 3080, an empty attachment list, sounds found by name, override records
// that carry text or numbers by the field they name, and the segments of a track stored once.

#include <gtest/gtest.h>

#include "bgame/weapons/bg_weapon_def.h"
#include "db_load_support.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

uintptr_t Align(uintptr_t at, uintptr_t to) { return (at + to - 1) & ~(to - 1); }

}  // namespace

// The string at 3080 is read after the two arrays at 3088 and 3104 (u16 at 3120 elements of 8
// bytes each), with no alignment; the string at 3072 comes before them.
TEST_F(RecordLoadTest, WeaponStringAt3080FollowsItsArrays) {
  ASSERT_TRUE(Load({{"weapon", "gun_mp", R"({"3072": "before", "3080": "after",
      "3088": {"u32": [1, 2, 3, 4]}, "3104": {"u32": [5, 6, 7, 8]}, "3096": {"zero": 8}})"}}));
  const uint8_t* weapon = Find(ASSET_TYPE_WEAPON, "gun_mp");
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(At<uint16_t>(weapon, 3120), 2);
  EXPECT_EQ(At<uint16_t>(weapon, 3122), 1);
  const uintptr_t before = reinterpret_cast<uintptr_t>(TextAt(weapon, 3072));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(weapon, 3088)), Align(before + 7, 4));
  EXPECT_EQ(PtrAt(weapon, 3104), PtrAt(weapon, 3088) + 16);
  EXPECT_EQ(TextAt(weapon, 3080), reinterpret_cast<const char*>(PtrAt(weapon, 3104) + 16));
  EXPECT_STREQ(TextAt(weapon, 3080), "after");
  EXPECT_EQ(At<uint32_t>(PtrAt(weapon, 3104), 12), 8u);
  EXPECT_EQ(PtrAt(weapon, 3096), reinterpret_cast<const uint8_t*>(TextAt(weapon, 3080)) + 8);
}

// An attachment list stored inline with count 0 reads nothing and still points at the aligned
// position; sounds by name: a zero field stays zero, the others become the sounds named.
TEST_F(RecordLoadTest, WeaponEmptyListsAndSoundsByName) {
  ASSERT_TRUE(Load({{"sound", "null", "{}"},
                    {"weapon", "gun_mp", R"({"88": [], "328": ["snd_fire", null, "snd_empty"], "1200": "snd_ads",
                        "920": {"0": [null, "snd_slot1"]}, "112": [{"8": ["snd_a", "snd_b"]}]})"}}));
  const uint8_t* weapon = Find(ASSET_TYPE_WEAPON, "gun_mp");
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon[1332], 0);
  // The name "gun_mp" sits after the asset list (two records) in the sub-record block, then the
  // list position is raised to 8.
  const uint8_t* data = Block(ZONE_BLOCK_DATA).data;
  const uint8_t* name = reinterpret_cast<const uint8_t*>(TextAt(weapon, 0));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(weapon, 88)), Align(reinterpret_cast<uintptr_t>(name) + 7, 8));
  EXPECT_GE(name, data);
  EXPECT_EQ(PtrAt(weapon, 328), Find(ASSET_TYPE_SOUND, "snd_fire"));
  EXPECT_EQ(PtrAt(weapon, 336), nullptr);
  EXPECT_EQ(PtrAt(weapon, 344), Find(ASSET_TYPE_SOUND, "snd_empty"));
  EXPECT_EQ(PtrAt(weapon, 1200), Find(ASSET_TYPE_SOUND, "snd_ads"));
  EXPECT_EQ(PtrAt(weapon, 1224), nullptr);
  const uint8_t* slots = PtrAt(weapon, 920);
  EXPECT_EQ(PtrAt(slots, 0), nullptr);
  EXPECT_EQ(PtrAt(slots, 8), Find(ASSET_TYPE_SOUND, "snd_slot1"));
  EXPECT_EQ(PtrAt(PtrAt(weapon, 112), 16), Find(ASSET_TYPE_SOUND, "snd_b"));
}

// An override record carries text at 8 when its key names a text field of the weapon (a string,
// a sound, an entry of a list of animations) and an f32 otherwise: 1.5 there would name an
// offset of the temporary block if it were read as a pointer.
TEST_F(RecordLoadTest, AttachmentOverridesCarryTextOrNumbersByTheirKey) {
  static_assert(offsetof(WeaponDef, penetrationMultiplier) == 1352);
  ASSERT_TRUE(Load({{"attachment", "silencer", R"({"16": {"u32": 2},
      "104": {"u16": [0, 96, 1200, 1352]},
      "112": [{"2": {"u8": 2}, "8": "_silenced"}, {"0": {"u8": 3}, "2": {"u8": 0}, "8": "anim_fire_quiet"},
              {"2": {"u8": 0}, "8": "snd_quiet"}, {"2": {"u8": 6}, "8": {"f32": 1.5}}],
      "88": ["tag_flash", "tag_a", "tag_b", "tag_c"]})"}}));
  const uint8_t* attachment = Find(ASSET_TYPE_ATTACHMENT, "silencer");
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(At<int32_t>(attachment, 120), 4);
  const uint8_t* overrides = PtrAt(attachment, 112);
  EXPECT_STREQ(TextAt(overrides, 8), "_silenced");
  EXPECT_STREQ(TextAt(overrides + 16, 8), "anim_fire_quiet");
  EXPECT_STREQ(TextAt(overrides + 32, 8), "snd_quiet");
  EXPECT_EQ(At<float>(overrides + 48, 8), 1.5f);
  EXPECT_EQ(At<uint32_t>(overrides + 48, 12), 0u);
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(attachment, 88), 0)), "tag_flash");
}

TEST_F(RecordLoadTest, TracersAndVehicles) {
  ASSERT_TRUE(Load({{"sound", "null", "{}"},
                    {"material", "m_tracer", "{}"},
                    {"fx", "fx_trail", "{}"},
                    {"physpreset", "pp_car", "{}"},
                    {"weapon", "car_gun_mp", "{}"},
                    {"tracer", "tracer_red", R"({"8": "m_tracer", "16": "fx_trail"})"},
                    {"vehicle", "car", R"({"16": "car_type", "200": {"8": "phys", "16": "pp_car", "32": {"zero": 36}, "40": "phys_end"},
                        "1392": "car_gun_mp", "1476": ["tag_a", "tag_b", "tag_c", "tag_d"], "1712": "snd_horn",
                        "1800": ["snd_slot0"], "2240": "end"})"}}));
  const uint8_t* tracer = Find(ASSET_TYPE_TRACER, "tracer_red");
  ASSERT_NE(tracer, nullptr);
  EXPECT_EQ(PtrAt(tracer, 8), Find(ASSET_TYPE_MATERIAL, "m_tracer"));
  EXPECT_EQ(PtrAt(tracer, 16), Find(ASSET_TYPE_FX, "fx_trail"));
  const uint8_t* car = Find(ASSET_TYPE_VEHICLE, "car");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(PtrAt(car, 216), Find(ASSET_TYPE_PHYSPRESET, "pp_car"));
  EXPECT_STREQ(TextAt(car, 240), "phys_end");
  EXPECT_EQ(PtrAt(car, 1392), Find(ASSET_TYPE_WEAPON, "car_gun_mp"));
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(car, 1488)), "tag_d");
  EXPECT_EQ(PtrAt(car, 1712), Find(ASSET_TYPE_SOUND, "snd_horn"));
  EXPECT_EQ(PtrAt(car, 1800), Find(ASSET_TYPE_SOUND, "snd_slot0"));
  EXPECT_STREQ(TextAt(car, 2240), "end");
}

// Segments reached a second time through another segment's list are stored as stream offsets and
// resolve to the first copy: those of the track's array and one met first in a list.
TEST_F(RecordLoadTest, VehicleTrackSegmentsAreStoredOnce) {
  ASSERT_TRUE(Load({{"vehicle_track", "track", R"({"8": [
      {"id": "a", "0": "seg_a", "8": [{"56": {"zero": 24}}], "24": [{"0": "b"}], "40": [{"0": {"id": "c", "0": "seg_c"}}]},
      {"id": "b", "0": "seg_b", "24": [{"0": "a"}, {"0": "c"}], "40": [{"0": "b"}]}]})"}}));
  const uint8_t* track = Find(ASSET_TYPE_VEHICLE_TRACK, "track");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(At<uint32_t>(track, 16), 2u);
  const uint8_t* a = PtrAt(track, 8);
  const uint8_t* b = a + 72;
  EXPECT_STREQ(TextAt(b, 0), "seg_b");
  EXPECT_EQ(PtrAt(PtrAt(a, 24), 0), b);
  EXPECT_EQ(PtrAt(PtrAt(b, 24), 0), a);
  EXPECT_EQ(PtrAt(PtrAt(b, 40), 0), b);
  const uint8_t* c = PtrAt(PtrAt(a, 40), 0);
  EXPECT_STREQ(TextAt(c, 0), "seg_c");
  EXPECT_EQ(PtrAt(PtrAt(b, 24), 8), c);
  EXPECT_EQ(At<uint32_t>(PtrAt(a, 8), 64), 2u);
}
