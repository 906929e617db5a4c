#pragma once
// A sound system ready to play: routing files parsed from text, settings registered, the
// listener at the origin, the output engine's recording stand-in; aliases made in code.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_test_support.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_buses.h"
#include "sound/snd_decoder.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_init.h"
#include "sound/snd_voice.h"

namespace sndtest {

// The aliases' sound: 100 ms of silence, 16-bit mono at 48000 Hz.
constexpr uint32_t kToneFrames = 4800;
inline const int16_t* ToneSamples() {
  static const int16_t s_samples[kToneFrames] = {};
  return s_samples;
}
inline void GiveTone(LoadedSound* sound) {
  sound->data.data = reinterpret_cast<const uint8_t*>(ToneSamples());
  sound->data.dataSize = kToneFrames * 2;
  sound->data.format = SndSoundFormat{48000, kToneFrames * 2, kToneFrames, 1, 16, 2, SND_CODEC_PCM};
}

// A table built from comma-separated text, registered in the current zone; its blocks live as
// long as the program.
inline StringTable* AddStringTable(const std::string& csv, const char* name) {
  static std::vector<std::unique_ptr<uint8_t[]>> s_blocks;
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv.c_str(), &table, name, [](size_t size) -> void* {
    s_blocks.emplace_back(new uint8_t[size]());
    return s_blocks.back().get();
  });
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  return static_cast<StringTable*>(slot);
}

// Bus 0 "fx": unlimited; bus 1 "one": one voice, refused; bus 2 "oldest": two voices,
// oldest replaced; bus 3 "quiet": two voices, quieter replaced. Groups: "default",
// "mp_hit_marker", "half" (volume 0.5). The sound settings join the settings already there.
inline void StartSoundSystem() {
  static const bool s_mainThread = (Sys_InitMainThread(), true);
  (void)s_mainThread;
  Com_InitParse();
  SND_RegisterSettings();
  SND_ClearBusesAndGroups();
  SND_ParseDspBuses("name,voices,policy\nfx,,\none,1,\noldest,2,replaceOldest\nquiet,2,replaceQuieter\n",
                    "buses.csv");
  SND_ParseVolModGroups("default,1\nmp_hit_marker,1\nhalf,1,0.5\n", "groups.def");
  SND_ResetSoundState(1000);
  g_snd.effectsVolume = 1.0f;
  g_snd.listener.active = 1;
  SND_SetInitialisedForTest(true);
  // The mixer runs without its thread and device: a test runs its passes.
  SND_SetMixerThreadEnabled(false);
  SND_InitVoicePool();
  SND_InitDecoders();
}

inline void StopSoundSystem() {
  SND_SetInitialisedForTest(false);
  SND_ResetSoundState(0);
  SND_ClearBusesAndGroups();
}

// Aliases, their sound files and lists made in code; lists go into the database's current zone.
class SndAliasMaker {
 public:
  // A loaded one-shot heard from 0 to 1000 units at full volume and pitch, on bus 0.
  SndAlias& Alias(const char* name, uint32_t flags = 0) {
    files_.emplace_back();
    SndSoundFile& file = files_.back();
    file = SndSoundFile{};
    file.kind = SND_SOURCE_LOADED;
    file.present = 1;
    loaded_.emplace_back();
    loaded_.back() = LoadedSound{};
    loaded_.back().name = "tone";
    GiveTone(&loaded_.back());
    file.loaded = &loaded_.back();
    aliases_.emplace_back();
    SndAlias& a = aliases_.back();
    a = SndAlias{};
    names_.emplace_back(name);
    a.name = names_.back().c_str();
    a.soundFile = &file;
    a.poly = a.globalPoly = SND_POLY_UNLIMITED;
    a.vol_min = a.vol_max = 1.0f;
    a.pitch_min = a.pitch_max = 1.0f;
    a.dist_max = 1000.0f;
    a.priority = 1;
    a.slavepercent = 1.0f;
    a.playbackPercentage = 100;
    a.probability = 1.0f;
    a.flags = flags;
    return a;
  }
  SndAlias& Streamed(const char* name, const char* file) {
    SndAlias& a = Alias(name, SND_ALIAS_2D);
    SndSoundFile* f = const_cast<SndSoundFile*>(a.soundFile);
    f->kind = SND_SOURCE_STREAMED;
    f->file = SndFileLocation{};
    names_.emplace_back(file);
    f->file.names[1] = names_.back().c_str();  // a loose file without a folder
    return a;
  }
  // A list of the given aliases registered as a zone would.
  SndAliasList* List(const char* name, SndAlias* aliases, int count) {
    names_.emplace_back(name);
    SndAliasList header = {names_.back().c_str(), aliases, nullptr, static_cast<uint8_t>(count), 0, {}};
    XAssetHeader slot = &header;
    DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
    return static_cast<SndAliasList*>(slot);
  }
  static void SetBool(uint32_t hash, bool value) { Dvar_SetBool(Dvar_FindByHash(hash), value); }
  static int Busy(int first, int last) {
    int n = 0;
    for (int v = first; v < last; v++) n += g_snd.voices[v].state != SND_VOICE_FREE;
    return n;
  }

  // The voices playing an alias of the name.
  static int Playing(const char* name) {
    int n = 0;
    for (const SndVoice& v : g_snd.voices) n += v.state != SND_VOICE_FREE && v.alias && v.alias->name == std::string(name);
    return n;
  }

 private:
  std::deque<SndAlias> aliases_;
  std::deque<SndSoundFile> files_;
  std::deque<LoadedSound> loaded_;
  std::deque<std::string> names_;
};

class SndPlayTest : public DatabaseTest, public SndAliasMaker {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "code_post_gfx_mp", 0x4);
    Dvar_Init();
    StartSoundSystem();
  }
  void TearDown() override {
    StopSoundSystem();
    Dvar_Shutdown();
    DatabaseTest::TearDown();
  }
};

}  // namespace sndtest
