// A map's art loaded as the client game starts on it: the fog records, light sets and sound
// zones its art volumes name, bound by name, and the map's own zone, fog and light set started.

#include "cgame/art/cg_art.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <string>
#include <vector>

#include "cg_art_fixture.h"
#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_sound_tables.h"
#include "collision/cm_builder.h"
#include "core/config/dvar.h"
#include "database/db_rawfile.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_voice.h"

namespace {

using q7test::CgArtTest;

TEST_F(CgArtTest, VolumesBindByExactNames) {
  CmMapBuilder map;
  map.AddArtVolume("mp_art_fog", "ls_a", "zone_a", nullptr);
  // This volume differs from the first by a capital letter in the fog's name, and names a light
  // set and a zone that no table has. Each of its three bindings must come out as none without
  // disturbing its neighbours.
  map.AddArtVolume("Mp_art_fog", "missing", "nozone", nullptr);
  map.AddArtVolume(nullptr, nullptr, nullptr, "pond");
  Install(&map);
  CG_LoadMapArt(0);
  ASSERT_EQ(CG_GetVisionSetFogTable()->count, 2u);
  // The indices are places in the fixture's tables: mp_art_fog is the second fog of the script,
  // ls_a the first light set and zone_a the second zone.
  EXPECT_EQ(B().volumeFogIndex[0], 1);
  EXPECT_EQ(B().volumeLightSetIndex[0], 0);
  EXPECT_EQ(B().volumeSoundZoneIndex[0], 1u);
  EXPECT_EQ(B().volumeFogIndex[1], CG_VISION_SET_FOG_NONE) << "a capital letter never matches a fog name";
  EXPECT_EQ(B().volumeLightSetIndex[1], CG_LIGHT_SET_NONE);
  EXPECT_EQ(B().volumeSoundZoneIndex[1], CG_ART_VOLUME_NO_ZONE);
  EXPECT_EQ(B().volumeFogIndex[2], CG_VISION_SET_FOG_NONE);
  EXPECT_EQ(B().volumeSoundZoneIndex[2], CG_ART_VOLUME_NO_ZONE);
  EXPECT_TRUE(B().artZonesNamed);
  // The map is bound by its own name, mp_art, which is the first fog but the second light set.
  EXPECT_EQ(B().mapFogIndex, 0);
  EXPECT_EQ(B().mapLightSetIndex, 1);
  // The map's own zone is entered at once, and its light set is slot 0's.
  EXPECT_STREQ(g_snd.reverbLevels[1].name, "room_preset");
  EXPECT_TRUE(SND_IsReverbLevelActive(1));
  EXPECT_EQ(CG_GetLightSetBlendState()->slots[0], &CG_GetLightSetTable()->sets[1]);
  EXPECT_EQ(CG_GetArtFrameState(0)->lastSoundZoneVolume, CG_ART_VOLUME_NONE);
  EXPECT_EQ(CG_GetArtFrameState(0)->crossfadeZoneA, 0u);
}

TEST_F(CgArtTest, TooManyVolumesLoadTheTablesButBindNothing) {
  CmMapBuilder map;
  // The loop runs up to and including the limit, so the map has exactly one volume too many.
  for (uint32_t i = 0; i <= CG_MAX_BOUND_ART_VOLUMES; i++) map.AddArtVolume("mp_art_fog", "ls_a", "zone_a", nullptr);
  Install(&map);
  // The blend state outlives a load, so the slot is emptied first; otherwise a light set from an
  // earlier map could pass for one started here.
  CG_GetLightSetBlendState()->slots[0] = nullptr;
  CG_LoadMapArt(0);
  EXPECT_EQ(CG_GetVisionSetFogTable()->count, 2u);
  EXPECT_EQ(CG_GetLightSetTable()->count, 2u);
  EXPECT_EQ(CG_GetSoundTables()->zoneCount, 2u);
  EXPECT_FALSE(B().artZonesNamed);
  EXPECT_FALSE(SND_IsReverbLevelActive(1)) << "no zone is entered";
  EXPECT_EQ(CG_GetLightSetBlendState()->slots[0], nullptr) << "no light set starts";
}

TEST_F(CgArtTest, AMapWithoutVolumesKeepsNoSoundTablesOfTheMapBefore) {
  {
    CmMapBuilder map;
    map.AddArtVolume(nullptr, nullptr, "zone_a", nullptr);
    Install(&map);
    CG_LoadMapArt(0);
    // The tables must be filled at this point, or the zero count after the bare map would prove
    // nothing.
    ASSERT_EQ(CG_GetSoundTables()->zoneCount, 2u);
  }
  CmMapBuilder bare;
  Install(&bare);
  CG_LoadMapArt(0);
  EXPECT_EQ(CG_GetSoundTables()->zoneCount, 0u);
  EXPECT_EQ(CG_GetSoundTables()->mapSoundZoneIndex, CG_SOUND_ZONE_NONE);
  EXPECT_FALSE(B().artZonesNamed);
}

}  // namespace
