// The project's own sounds as the build writes them into its zones: the routing files of the
// first zone and the front end's aliases, read back and played through the request path.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_mapzones.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "support/game_zones_fixture.h"
#include "database/db_zone_files.h"
#include "database/db_zonelist.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_init.h"
#include "sound/snd_request.h"
#include "sound/snd_script.h"
#include "sound/snd_voice.h"

namespace {

class ContentSounds : public GameZonesTest {
 protected:
  void SetUp() override {
    GameZonesTest::SetUp();
    Dvar_Init();
    const ZoneLoadRequest requests[] = {{"code_pre_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0},
                                        {"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT, 0}};
    DB_LoadZones(requests, 2, DB_LOAD_SYNC);
    DB_WaitForZoneLoads();
  }
  void TearDown() override {
    SND_SetInitialisedForTest(false);
    SND_ResetSoundState(0);
    SND_ClearBusesAndGroups();
    DB_WaitForZoneLoads();
    DB_UnloadAllZones();
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }
};

}  // namespace

TEST_F(ContentSounds, ThePulseSoundsLoadOnTheUiBusAndPlay) {
  SND_RegisterSettings();
  SND_LoadDspBuses();
  SND_LoadVolModGroups();
  SND_ResetSoundState(1000);
  SND_SetInitialisedForTest(true);
  SND_ClearOutputRecord();
  for (const char* name : {"ui_pulse_text_type", "ui_pulse_text_delete"}) {
    SCOPED_TRACE(name);
    SndAliasList* list = SND_FindAliasList(name);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    // Zone records lie at 4-byte boundaries: their fields are read through copies.
    const SndAlias* stored = &list->head[0];
    SndAlias alias;
    std::memcpy(&alias, stored, sizeof(alias));
    EXPECT_STREQ(alias.name, name);
    EXPECT_STREQ(SND_GetDspBusName(alias.dsp_bus), "ui");
    EXPECT_STREQ(SND_GetVolModGroupName(alias.vol_mod), "ui");
    EXPECT_NE(alias.flags & SND_ALIAS_2D, 0u);
    ASSERT_NE(alias.soundFile, nullptr);
    SndSoundFile file;
    std::memcpy(&file, alias.soundFile, sizeof(file));
    EXPECT_EQ(file.kind, SND_SOURCE_LOADED);
    ASSERT_NE(file.loaded, nullptr);
    LoadedSound sound;
    std::memcpy(&sound, file.loaded, sizeof(sound));
    EXPECT_EQ(sound.name, std::string(name) + "_tone");
    EXPECT_EQ(sound.location.kind, 0) << "a loaded sound ready to play";
    EXPECT_NE(sound.data.data, nullptr);
    EXPECT_GT(sound.data.dataSize, 0u);
    EXPECT_EQ(sound.data.dataSize % 2, 0u) << "16-bit samples";

    int voice = -1;
    SndPlayRequest r{};
    r.alias = r.blendAlias = stored;
    r.volume = r.pitch = 1.0f;
    r.timescaleWeight = 1.0f;
    r.groupId = -1;
    EXPECT_GT(SND_PlayAliasRequest(&r, &voice, 0), 0);
    ASSERT_GE(voice, 0);
    EXPECT_LT(voice, SND_FIRST_3D_VOICE) << "a 2-D voice";
    EXPECT_EQ(g_snd.voiceBus[voice], alias.dsp_bus);
  }
  EXPECT_GT(SND_PlayLocalSoundAliasByName(0, "ui_pulse_text_type", 1), 0) << "by the list's name, as the client plays it";
}
